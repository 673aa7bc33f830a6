// The launcher's entry called inside this test program, whose own resources
// make it a package (the probe, stored plain, and no inflater), with the
// platform calls that cannot fail for real replaced.
#include "launcher.h"
#include "platform.h"
#include "probe_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

int g_windowsFolderCalls;
int g_writeCalls;

UINT WINAPI CountedWindowsFolder(LPSTR buffer, UINT size)
{
    ++g_windowsFolderCalls;
    return GetWindowsDirectoryA(buffer, size);
}

// The folder that GetWindowsDirectoryA reports, by the length it gives:
// 0 (no folder), or MAX_PATH and more (a folder that did not fit). The
// buffer holds the real folder, so that a launcher that goes on anyway
// would make a second try and be seen.
UINT g_windowsFolderLength;

UINT WINAPI WindowsFolderOfLength(LPSTR buffer, UINT size)
{
    ++g_windowsFolderCalls;
    GetWindowsDirectoryA(buffer, size);
    return g_windowsFolderLength;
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

// Answers the launcher's error boxes, shown on this very thread, from
// another; only this process's boxes count.
struct BoxAnswerer {
    LONG boxes = 0;
    volatile LONG stop = 0;
};

DWORD WINAPI AnswerBoxes(LPVOID context)
{
    auto answerer = static_cast<BoxAnswerer*>(context);
    std::set<HWND> seen;
    while (!answerer->stop) {
        for (HWND box : VisibleDialogsOf({GetCurrentProcessId()})) {
            if (seen.insert(box).second) {
                InterlockedIncrement(&answerer->boxes);
            }
            PostMessageA(box, WM_COMMAND, IDOK, 0);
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
        g_platform.CreateProcessA = ::CreateProcessA;
        g_platform.DeleteFileA = ::DeleteFileA;
        g_platform.Sleep = ::Sleep;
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

TEST_F(LauncherEntryInProcess, NoUsableWindowsFolderMeansOneTryThenTheBox)
{
    for (UINT length : {0u, (UINT)MAX_PATH, (UINT)MAX_PATH + 1}) {
        SCOPED_TRACE(length);
        g_writeCalls = 0;
        g_windowsFolderCalls = 0;
        g_windowsFolderLength = length;
        g_platform.WriteFile = FailedWrite;  // the own folder's try fails
        g_platform.GetWindowsDirectoryA = WindowsFolderOfLength;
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

// What the launcher hands to the payload's start.
struct ProcessStart {
    bool applicationNamed, environmentGiven, currentFolderGiven;
    BOOL inheritHandles;
    DWORD creationFlags;
    STARTUPINFOA startup;
} g_start;

BOOL WINAPI RecordedStart(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                          LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD creationFlags,
                          LPVOID environment, LPCSTR currentFolder, LPSTARTUPINFOA startup,
                          LPPROCESS_INFORMATION information)
{
    g_start = {application != NULL, environment != NULL, currentFolder != NULL, inheritHandles,
               creationFlags, *startup};
    return CreateProcessA(application, commandLine, process, thread, inheritHandles,
                          creationFlags, environment, currentFolder, startup, information);
}

TEST_F(LauncherEntryInProcess, ThePayloadStartsAtNormalPriorityWithTheLaunchersOwnStartUp)
{
    g_platform.CreateProcessA = RecordedStart;
    EXPECT_EQ(LauncherEntry(), 77u);
    EXPECT_FALSE(g_start.applicationNamed);
    EXPECT_EQ(g_start.inheritHandles, TRUE);
    EXPECT_EQ(g_start.creationFlags, (DWORD)NORMAL_PRIORITY_CLASS);
    EXPECT_FALSE(g_start.environmentGiven);
    EXPECT_FALSE(g_start.currentFolderGiven);
    STARTUPINFOA own;
    GetStartupInfoA(&own);
    EXPECT_EQ(memcmp(&g_start.startup, &own, sizeof own), 0);
}

// The payload file's deletion, failing a given number of times before the
// real one is made, and the pauses between the attempts, counted, not slept.
int g_deletionFailures;
std::vector<std::string> g_deletions;
std::vector<DWORD> g_pauses;

BOOL WINAPI DeletionThatFails(LPCSTR path)
{
    g_deletions.push_back(path);
    if ((int)g_deletions.size() <= g_deletionFailures) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return DeleteFileA(path);
}

void WINAPI CountedPause(DWORD milliseconds)
{
    g_pauses.push_back(milliseconds);
}

TEST_F(LauncherEntryInProcess, ThePayloadFileIsDeletedInAtMostAHundredAttempts)
{
    struct {
        int failures, deletions;
        bool fileLeft;
    } cases[] = {{0, 1, false}, {1, 2, false}, {99, 100, false}, {100, 100, true}, {1000, 100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        DeleteFileA(record_.c_str());
        g_deletionFailures = c.failures;
        g_deletions.clear();
        g_pauses.clear();
        g_platform.DeleteFileA = DeletionThatFails;
        g_platform.Sleep = CountedPause;
        ScratchFolder work;
        DWORD exitCode = 0xA5A5A5A5;
        EXPECT_TRUE(ExtractAndRunPayload(work.path().c_str(), &exitCode));
        EXPECT_EQ(exitCode, 77u);
        auto runs = ReadProbeRecords(record_);
        ASSERT_EQ(runs.size(), 1u);
        const std::string payload = runs[0]["own path"];
        EXPECT_EQ(g_deletions, std::vector<std::string>(c.deletions, payload));
        // A pause after every failed attempt, the last one included.
        EXPECT_EQ(g_pauses, std::vector<DWORD>(std::min(c.failures, 100), 100));
        EXPECT_EQ(FileExists(payload), c.fileLeft);
        EXPECT_EQ(ListFolder(work.path()).size(), c.fileLeft ? 1u : 0u);
    }
}

}  // namespace
