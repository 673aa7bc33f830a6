// The launcher's entry called inside this test program, whose own resources
// make it a package (the probe, stored plain, and no inflater), with the
// platform calls that cannot fail for real replaced.
#include "launcher.h"
#include "platform.h"
#include "probe_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int g_windowsFolderCalls;
int g_writeCalls;

UINT WINAPI CountedWindowsFolder(LPSTR buffer, UINT size)
{
    ++g_windowsFolderCalls;
    return GetWindowsDirectoryA(buffer, size);
}

UINT WINAPI NoWindowsFolder(LPSTR, UINT)
{
    ++g_windowsFolderCalls;
    return 0;
}

BOOL WINAPI FailedWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    ++g_writeCalls;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI FailedExitCode(HANDLE, LPDWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Answers the launcher's error box, shown on this very thread, from another.
struct BoxAnswerer {
    LONG boxes = 0;
    volatile LONG stop = 0;
};

DWORD WINAPI AnswerBoxes(LPVOID context)
{
    auto answerer = static_cast<BoxAnswerer*>(context);
    while (!answerer->stop) {
        HWND box = FindWindowA("#32770", "Error");
        if (box != NULL) {
            InterlockedIncrement(&answerer->boxes);
            SendMessageA(box, WM_COMMAND, IDOK, 0);
        }
        Sleep(20);
    }
    return 0;
}

class LauncherEntryInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        g_windowsFolderCalls = 0;
        g_writeCalls = 0;
        SetEnvironmentVariableA("SXE_PROBE_RECORD", record_.c_str());
        SetEnvironmentVariableA("SXE_PROBE_EXIT", "77");
    }
    void TearDown() override
    {
        g_platform.GetWindowsDirectoryA = ::GetWindowsDirectoryA;
        g_platform.WriteFile = ::WriteFile;
        g_platform.GetExitCodeProcess = ::GetExitCodeProcess;
        SetEnvironmentVariableA("SXE_PROBE_RECORD", NULL);
        SetEnvironmentVariableA("SXE_PROBE_EXIT", NULL);
    }
    size_t Runs() { return ReadProbeRecords(record_).size(); }
    ScratchFolder folder_;
    std::string record_ = folder_.file("record.txt");
};

TEST_F(LauncherEntryInProcess, OwnFolderServesAndTheWindowsFolderIsNotAskedFor)
{
    g_platform.GetWindowsDirectoryA = CountedWindowsFolder;
    EXPECT_EQ(LauncherEntry(), 77u);
    EXPECT_EQ(g_windowsFolderCalls, 0);
    EXPECT_GT(Runs(), 0u);
}

TEST_F(LauncherEntryInProcess, NoWindowsFolderMeansOneTryThenTheBox)
{
    g_platform.WriteFile = FailedWrite;  // the own folder's try fails
    g_platform.GetWindowsDirectoryA = NoWindowsFolder;
    BoxAnswerer answerer;
    HANDLE thread = CreateThread(NULL, 0, AnswerBoxes, &answerer, 0, NULL);
    DWORD result = LauncherEntry();
    answerer.stop = 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(result, 0xFFFFFFFFu);
    EXPECT_EQ(g_writeCalls, 1) << "more than one try";
    EXPECT_EQ(g_windowsFolderCalls, 1);
    EXPECT_EQ(answerer.boxes, 1);
    EXPECT_EQ(Runs(), 0u);
}

// The payload ran, but its exit code cannot be read: the launcher reports
// its own failure code, not whatever the variable held.
TEST_F(LauncherEntryInProcess, AnUnreadableExitCodeIsReportedAsMinusOne)
{
    g_platform.GetExitCodeProcess = FailedExitCode;
    g_platform.GetWindowsDirectoryA = CountedWindowsFolder;
    EXPECT_EQ(LauncherEntry(), 0xFFFFFFFFu);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(g_windowsFolderCalls, 0) << "a started payload must not be tried again";
}

}  // namespace
