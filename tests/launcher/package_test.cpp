// Real packages, made by mkpackage around the probe payload, run under
// Wine as a user would start them.
#include "probe_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

// A broken launcher must fail its test, not hang the run: after this long a
// wait gives up (far beyond the 10 s of deletion attempts).
const DWORD kPatienceMs = 60000;

const char kErrorText[] =
    "An error has occured while executing this program. Free up harddrive space and try again.";

// Packages are made beside the test program, in packages\.
std::string Package(const std::string& name)
{
    return Beside("packages\\" + name);
}

std::string WindowsFolder()
{
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

std::set<std::string> TempFilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const std::string& name : ListFolder(folder)) {
        if (_strnicmp(name.c_str(), "sxe", 3) == 0) {
            names.insert(name);
        }
    }
    return names;
}

// The environment that the launcher is started with, and through it the
// probe; what it changed is put back as it was.
class ProbeEnvironment {
public:
    explicit ProbeEnvironment(const ScratchFolder& folder) : record_(folder.file("record.txt"))
    {
        Set("SXE_PROBE_RECORD", record_);
        Set("SXE_PROBE_HOLDER", Beside("holder.exe"));
    }
    ~ProbeEnvironment()
    {
        for (const auto& [name, value] : previous_) {
            SetEnvironmentVariableA(name.c_str(), value.empty() ? NULL : value.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        previous_.insert({name, Environment(name.c_str())});
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    std::vector<ProbeRun> Records() const { return ReadProbeRecords(record_); }

private:
    std::string record_;
    std::map<std::string, std::string> previous_;
};

// The events of one holder (or of the probes that wait): it lives until
// `release` is set and sets `ended` as it goes.
struct HolderEvents {
    explicit HolderEvents(const std::string& prefix)
        : name(prefix + "-" + std::to_string(GetCurrentProcessId())),
          release(CreateEventA(NULL, TRUE, FALSE, name.c_str())),
          ended(CreateEventA(NULL, TRUE, FALSE, (name + "-ended").c_str()))
    {
    }
    ~HolderEvents()
    {
        CloseHandle(release);
        CloseHandle(ended);
    }
    bool HolderEnded(DWORD waitMs) const { return WaitForSingleObject(ended, waitMs) == WAIT_OBJECT_0; }

    std::string name;
    HANDLE release, ended;
};

bool WaitForRuns(const ProbeEnvironment& environment, size_t runs)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < kPatienceMs; Sleep(20)) {
        if (environment.Records().size() >= runs) {
            return true;
        }
    }
    return false;
}

struct Launch {
    std::string application;  // passed as the program to start
    std::string commandLine;  // what the launcher's GetCommandLineA shows
    std::string currentFolder;
    DWORD lingeringThreadMs = 0;  // a second thread in the launcher, this long
    STARTUPINFOA startup = {sizeof(STARTUPINFOA)};
    bool inheritHandles = false;
};

struct Outcome {
    DWORD exitCode = 0xA5A5A5A5;
    std::vector<std::string> boxes;  // "caption|text" of each error box seen
};

// Every message box of the process, answered with OK as a user would.
void AnswerBoxes(DWORD processId, std::set<HWND>* seen, Outcome* outcome)
{
    for (HWND box : VisibleDialogsOf({processId})) {
        if (seen->insert(box).second) {
            char caption[256] = "", text[512] = "";
            GetWindowTextA(box, caption, sizeof caption);
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            outcome->boxes.push_back(std::string(caption) + "|" + text);
        }
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}

PROCESS_INFORMATION Start(const Launch& launch)
{
    std::string line = launch.commandLine;
    STARTUPINFOA startup = launch.startup;
    PROCESS_INFORMATION process = {};
    DWORD flags = launch.lingeringThreadMs ? CREATE_SUSPENDED : 0;
    BOOL started = CreateProcessA(launch.application.c_str(), &line[0], NULL, NULL,
                                  launch.inheritHandles, flags, NULL,
                                  launch.currentFolder.empty() ? NULL : launch.currentFolder.c_str(),
                                  &startup, &process);
    EXPECT_TRUE(started) << launch.application << ": " << GetLastError();
    if (started && launch.lingeringThreadMs) {
        AddLingeringThread(process.hProcess, launch.lingeringThreadMs);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    return process;
}

Outcome Finish(PROCESS_INFORMATION process)
{
    Outcome outcome;
    std::set<HWND> seen;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        AnswerBoxes(process.dwProcessId, &seen, &outcome);
        if (GetTickCount() - start > kPatienceMs) {
            ADD_FAILURE() << "the launcher did not end";
            TerminateProcess(process.hProcess, 0xDEAD);
        }
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hProcess);
    return outcome;
}

Outcome RunLauncher(const Launch& launch)
{
    return Finish(Start(launch));
}

// A copy of a package in a scratch folder, started by its full path.
class PackageRun : public testing::Test {
protected:
    std::string Place(const std::string& package, const std::string& subfolder = "",
                      const std::string& name = "setup.exe")
    {
        std::string folder = folder_.path() + subfolder;
        MakeFolders(folder);
        std::string path = folder + name;
        EXPECT_TRUE(CopyFileA(Package(package).c_str(), path.c_str(), FALSE))
            << package << ": " << GetLastError();
        return path;
    }
    void SetUp() override { windowsTempFilesBefore_ = TempFilesIn(WindowsFolder()); }
    void ExpectNothingLeftIn(const std::string& folder)
    {
        EXPECT_TRUE(TempFilesIn(folder).empty()) << "temporary files left in " << folder;
        EXPECT_EQ(TempFilesIn(WindowsFolder()), windowsTempFilesBefore_)
            << "temporary files left in the Windows folder";
    }

    ScratchFolder folder_;
    ScratchFolder elsewhere_;  // the launcher's current folder
    ProbeEnvironment environment_{elsewhere_};
    std::set<std::string> windowsTempFilesBefore_;
};

TEST_F(PackageRun, EveryRoadRunsTheProbeFromAnSxeFileInTheLaunchersFolder)
{
    for (const char* package : {"probe-zlib.exe", "probe-szdd.exe", "probe-plain.exe"}) {
        SCOPED_TRACE(package);
        std::string launcher = Place(package, "road\\");
        environment_.Set("SXE_PROBE_EXIT", "42");
        environment_.Set("SXE_PROBE_TAG", std::string("tag of ") + package);
        DeleteFileA(elsewhere_.file("record.txt").c_str());

        Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\" /s", elsewhere_.path()});
        EXPECT_EQ(outcome.exitCode, 42u);
        EXPECT_TRUE(outcome.boxes.empty());
        auto runs = environment_.Records();
        ASSERT_EQ(runs.size(), 1u);
        std::string payload = runs[0]["own path"];
        EXPECT_EQ(FolderOf(payload), FolderOf(launcher));
        std::string name = payload.substr(FolderOf(payload).size());
        EXPECT_EQ(_strnicmp(name.c_str(), "sxe", 3), 0) << name;
        EXPECT_EQ(runs[0]["command line"], "\"" + payload + "\"  /s");
        // The launcher's current folder and environment, not the working folder.
        EXPECT_EQ(runs[0]["current folder"] + "\\", elsewhere_.path());
        EXPECT_EQ(runs[0]["tag"], std::string("tag of ") + package);
        // The inflater is gone before the payload starts.
        EXPECT_EQ(runs[0]["sxe files"], name);
        ExpectNothingLeftIn(FolderOf(launcher));
    }
}

TEST_F(PackageRun, ExitCodesArePassedOnUnchanged)
{
    std::string launcher = Place("probe-zlib.exe");
    for (DWORD code : {0x0u, 0x1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        DeleteFileA(elsewhere_.file("record.txt").c_str());
        char text[16];
        snprintf(text, sizeof text, "0x%lX", code);
        environment_.Set("SXE_PROBE_EXIT", text);
        Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
        EXPECT_EQ(outcome.exitCode, code);
        EXPECT_TRUE(outcome.boxes.empty());
        EXPECT_EQ(environment_.Records().size(), 1u) << "the probe ran more than once";
    }
    ExpectNothingLeftIn(FolderOf(launcher));
}

TEST_F(PackageRun, ThePayloadSeesItsQuotedPathThenTheArgumentTailByteForByte)
{
    struct {
        const char* subfolder;
        bool quoted;
        std::string tail;
        const char* package = "probe-plain.exe";
    } cases[] = {
        {"plain\\", true, " /s"},
        {"plain\\", false, " /s"},
        {"with spaces in it\\", true, " /s /v"},
        {"with spaces in it\\", true, " /d \"D:\\My Files\" /s"},
        // The inflater, too, is loaded from a folder with spaces.
        {"with spaces in it\\", true, " /s", "probe-zlib.exe"},
        {"plain\\", true, ""},
        {"plain\\", true, "/x"},
        {"plain\\", true, "   a\tb  \"c d\" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " in " + c.subfolder +
                     (c.quoted ? " quoted:" : " unquoted:") + c.tail);
        DeleteFileA(elsewhere_.file("record.txt").c_str());
        std::string launcher = Place(c.package, c.subfolder);
        std::string name = c.quoted ? "\"" + launcher + "\"" : launcher;
        Outcome outcome = RunLauncher({launcher, name + c.tail, ""});
        EXPECT_EQ(outcome.exitCode, 0u);
        auto runs = environment_.Records();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["command line"], "\"" + runs[0]["own path"] + "\" " + c.tail);
        ExpectNothingLeftIn(FolderOf(launcher));
    }
}

// An unquoted name whose folder holds a space: the name ends at the space,
// and the rest of the path goes to the payload as its first argument.
TEST_F(PackageRun, AnUnquotedNameEndsAtItsFirstSpace)
{
    std::string launcher = Place("probe-plain.exe", "two words\\");
    Outcome outcome = RunLauncher({launcher, launcher + " /s", ""});
    EXPECT_EQ(outcome.exitCode, 0u);
    auto runs = environment_.Records();
    ASSERT_EQ(runs.size(), 1u);
    std::string rest = launcher.substr(launcher.find(' '));
    EXPECT_EQ(runs[0]["command line"], "\"" + runs[0]["own path"] + "\" " + rest + " /s");
}

TEST_F(PackageRun, EveryFailureEndsWithOneBoxAndMinusOneAndLeavesNothing)
{
    struct {
        const char* package;
        std::string tail;
    } cases[] = {
        {"fail-inflater-not-a-library.exe", ""},
        {"fail-inflater-without-export.exe", ""},
        {"fail-no-payload-with-inflater.exe", ""},
        {"fail-no-payload.exe", ""},
        {"fail-damaged-stream.exe", ""},
        {"fail-payload-not-a-program.exe", ""},
        {"probe-zlib.exe", " " + std::string(300, 'a')},  // command line too long
        {"probe-plain.exe", " " + std::string(300, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        std::string launcher = Place(c.package, "failure\\");
        Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"" + c.tail, ""});
        EXPECT_EQ(outcome.exitCode, 0xFFFFFFFFu);
        EXPECT_EQ(outcome.boxes, std::vector<std::string>{std::string("Error|") + kErrorText});
        EXPECT_TRUE(environment_.Records().empty()) << "the payload ran";
        ExpectNothingLeftIn(FolderOf(launcher));
    }
}

TEST_F(PackageRun, LauncherAtTheRootOfADrive)
{
    std::string launcher = "C:\\root-test-" + std::to_string(GetCurrentProcessId()) + ".exe";
    ASSERT_TRUE(CopyFileA(Package("probe-zlib.exe").c_str(), launcher.c_str(), FALSE));
    std::set<std::string> before = TempFilesIn("C:\\");
    environment_.Set("SXE_PROBE_EXIT", "3");
    Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
    DeleteFileA(launcher.c_str());
    EXPECT_EQ(outcome.exitCode, 3u);
    auto runs = environment_.Records();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(FolderOf(runs[0]["own path"]), "C:\\");
    EXPECT_EQ(TempFilesIn("C:\\"), before);
}

// A launcher path longer than 259 characters: the launcher sees its first
// 259, cut back to the last backslash in them. Such a launcher can only be
// started by a name relative to the current folder.
TEST_F(PackageRun, LauncherPathLongerThan259Characters)
{
    struct {
        size_t folderLength;
        bool runsInOwnFolder;  // otherwise the command line does not fit there
    } cases[] = {{200, true}, {245, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderLength);
        DeleteFileA(elsewhere_.file("record.txt").c_str());
        std::string deep = folder_.path() + "deep" + std::to_string(c.folderLength);
        while (deep.size() < c.folderLength) {
            deep += deep.size() % 50 == 0 ? '\\' : 'd';
        }
        deep += "\\";
        MakeFolders(deep);
        std::string name = "a-launcher-name-long-enough-to-pass-the-limit-" + std::string(20, 'n') + ".exe";
        ASSERT_GT(deep.size() + name.size(), 259u);
        Place("probe-zlib.exe", deep.substr(folder_.path().size()), name);

        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str())) << GetLastError();
        PROCESS_INFORMATION process = Start({name, "\"" + name + "\" /x", ""});
        SetCurrentDirectoryA(previous);
        Outcome outcome = Finish(process);

        EXPECT_EQ(outcome.exitCode, 0u);
        EXPECT_TRUE(outcome.boxes.empty());
        auto runs = environment_.Records();
        ASSERT_EQ(runs.size(), 1u);
        std::string expected = c.runsInOwnFolder ? deep : WindowsFolder() + "\\";
        EXPECT_EQ(FolderOf(runs[0]["own path"]), expected);
        ExpectNothingLeftIn(deep);
    }
}

// The probe's child keeps the payload file open through an inherited handle
// until it is released.
TEST_F(PackageRun, APayloadFileStillInUseIsDeletedOnceItIsFree)
{
    HolderEvents holder("sxe-hold");
    environment_.Set("SXE_PROBE_HOLD", holder.name);
    environment_.Set("SXE_PROBE_EXIT", "0x80000001");
    std::string launcher = Place("probe-zlib.exe");
    PROCESS_INFORMATION process = Start({launcher, "\"" + launcher + "\"", ""});

    // The probe has ended and its file is held: the launcher is retrying.
    ASSERT_TRUE(WaitForRuns(environment_, 1));
    std::string payload = environment_.Records()[0]["own path"];
    Sleep(500);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(FileExists(payload));

    SetEvent(holder.release);
    Outcome outcome = Finish(process);
    EXPECT_EQ(outcome.exitCode, 0x80000001u);
    EXPECT_FALSE(FileExists(payload));
    EXPECT_TRUE(holder.HolderEnded(10000));
    ExpectNothingLeftIn(FolderOf(launcher));
}

// Windows starts worker threads in every process, and others add theirs:
// the launcher's process must end with its own exit code, at once.
TEST_F(PackageRun, ALingeringThreadChangesNeitherTheExitCodeNorWhenTheLauncherEnds)
{
    struct {
        const char* package;
        const char* payloadExit;
        DWORD exitCode;
    } cases[] = {
        {"probe-zlib.exe", "0x2A", 0x2A},
        {"probe-zlib.exe", "1", 1},
        {"fail-no-payload.exe", "0", 0xFFFFFFFF},  // the launcher's own failure, after its box
    };
    const DWORD lingerMs = 30000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package + std::string(" ") + c.payloadExit);
        environment_.Set("SXE_PROBE_EXIT", c.payloadExit);
        std::string launcher = Place(c.package, "lingering\\");
        Launch launch = {launcher, "\"" + launcher + "\"", ""};
        launch.lingeringThreadMs = lingerMs;
        DWORD start = GetTickCount();
        Outcome outcome = RunLauncher(launch);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_LT(GetTickCount() - start, lingerMs / 2) << "the launcher waited for the thread";
        ExpectNothingLeftIn(FolderOf(launcher));
    }
}

// The payload gets the launcher's own start-up information and its
// inheritable handles.
TEST_F(PackageRun, ThePayloadStartsWithTheLaunchersStartUpInformationAndHandles)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    HANDLE signal = CreateEventA(&inheritable, TRUE, FALSE, NULL);
    environment_.Set("SXE_PROBE_SIGNAL", std::to_string(reinterpret_cast<UINT_PTR>(signal)));
    std::string launcher = Place("probe-zlib.exe");
    char title[] = "a title of the launcher's own";
    Launch launch = {launcher, "\"" + launcher + "\"", ""};
    launch.startup.lpTitle = title;
    launch.startup.dwFlags = STARTF_USESHOWWINDOW;
    launch.startup.wShowWindow = SW_SHOWMINNOACTIVE;
    launch.inheritHandles = true;
    Outcome outcome = RunLauncher(launch);
    EXPECT_EQ(outcome.exitCode, 0u);
    auto runs = environment_.Records();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["title"], title);
    EXPECT_EQ(runs[0]["start-up flags"], "0x1");  // STARTF_USESHOWWINDOW
    EXPECT_EQ(runs[0]["show window"], std::to_string(SW_SHOWMINNOACTIVE));
    EXPECT_EQ(WaitForSingleObject(signal, 0), (DWORD)WAIT_OBJECT_0)
        << "the payload did not inherit the launcher's handle";
    CloseHandle(signal);
    ExpectNothingLeftIn(FolderOf(launcher));
}

TEST_F(PackageRun, ThePayloadIsWaitedForHoweverLongItRuns)
{
    environment_.Set("SXE_PROBE_SLEEP", "3000");
    environment_.Set("SXE_PROBE_EXIT", "0x2A");
    std::string launcher = Place("probe-zlib.exe");
    Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
    EXPECT_EQ(outcome.exitCode, 0x2Au);
    EXPECT_EQ(environment_.Records().size(), 1u);
    ExpectNothingLeftIn(FolderOf(launcher));
}

// Libraries that the platform loads on demand, under their system names
// beside the package, where it was downloaded to. Run with Wine told to
// prefer them, as Windows searches the program's folder first for such
// names.
TEST_F(PackageRun, LibrariesPlantedBesideThePackageAreNeverLoaded)
{
    ASSERT_NE(Environment("WINEDLLOVERRIDES").find("version,uxtheme=n,b"), std::string::npos)
        << "run with WINEDLLOVERRIDES=version,uxtheme=n,b, or the planted files are never tried";
    struct {
        const char* package;
        DWORD exitCode;
        size_t boxes;
    } cases[] = {{"fail-no-payload.exe", 0xFFFFFFFF, 1}, {"probe-zlib.exe", 0, 0}};
    std::string record = elsewhere_.file("planted.txt");
    environment_.Set("SXE_PLANTED_RECORD", record);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        std::string launcher = Place(c.package, "downloads\\");
        for (const char* name : {"version.dll", "uxtheme.dll"}) {
            ASSERT_TRUE(CopyFileA(Beside("planted_library.dll").c_str(),
                                  (FolderOf(launcher) + name).c_str(), FALSE));
        }
        Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.boxes.size(), c.boxes);
        EXPECT_FALSE(FileExists(record)) << "loaded by:\n" << TextOfFile(record);
        ExpectNothingLeftIn(FolderOf(launcher));
    }
}

TEST_F(PackageRun, TheLauncherDoesNotWaitForWhatThePayloadStarted)
{
    HolderEvents holder("sxe-spawn");
    environment_.Set("SXE_PROBE_SPAWN", holder.name);
    std::string launcher = Place("probe-zlib.exe");
    Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
    EXPECT_EQ(outcome.exitCode, 0u);
    // The launcher is gone while the program that the payload started lives on.
    EXPECT_FALSE(holder.HolderEnded(0));
    ExpectNothingLeftIn(FolderOf(launcher));
    SetEvent(holder.release);
    EXPECT_TRUE(holder.HolderEnded(10000));
}

TEST_F(PackageRun, TwoLaunchersAtOnceInOneFolderWorkOnDistinctFiles)
{
    HolderEvents together("sxe-together");
    environment_.Set("SXE_PROBE_WAIT", together.name);
    environment_.Set("SXE_PROBE_EXIT", "5");
    std::string launcher = Place("probe-zlib.exe");
    PROCESS_INFORMATION first = Start({launcher, "\"" + launcher + "\" first", ""});
    PROCESS_INFORMATION second = Start({launcher, "\"" + launcher + "\" second", ""});
    // Both payloads run at the same time before either may end.
    ASSERT_TRUE(WaitForRuns(environment_, 2));
    SetEvent(together.release);
    EXPECT_EQ(Finish(first).exitCode, 5u);
    EXPECT_EQ(Finish(second).exitCode, 5u);
    auto runs = environment_.Records();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0]["own path"], runs[1]["own path"]);
    ExpectNothingLeftIn(FolderOf(launcher));
}

// As an unprivileged user, with the package in a folder closed to writing.
class UnprivilegedPackageRun : public Unprivileged {
protected:
    std::string LockedPackage(const char* name) { return locked_ + "\\" + name; }
};

TEST_F(UnprivilegedPackageRun, ALauncherInAFolderClosedToWritingRunsThePayloadFromTheWindowsFolder)
{
    ScratchFolder elsewhere;
    ProbeEnvironment environment(elsewhere);
    environment.Set("SXE_PROBE_EXIT", "0x7FFFFFFF");
    std::set<std::string> before = TempFilesIn(WindowsFolder());
    std::string launcher = LockedPackage("probe-zlib.exe");
    Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\" /q", ""});
    EXPECT_EQ(outcome.exitCode, 0x7FFFFFFFu);
    EXPECT_TRUE(outcome.boxes.empty());
    auto runs = environment.Records();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(FolderOf(runs[0]["own path"]), WindowsFolder() + "\\");
    EXPECT_EQ(runs[0]["command line"], "\"" + runs[0]["own path"] + "\"  /q");
    EXPECT_EQ(TempFilesIn(WindowsFolder()), before);
}

// Run in a prefix whose Windows folder is closed to the user as well.
TEST_F(UnprivilegedPackageRun, BothFoldersClosedGiveExactlyOneBoxAndMinusOne)
{
    ScratchFolder elsewhere;
    ProbeEnvironment environment(elsewhere);
    std::string launcher = LockedPackage("probe-zlib.exe");
    Outcome outcome = RunLauncher({launcher, "\"" + launcher + "\"", ""});
    EXPECT_EQ(outcome.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(outcome.boxes, std::vector<std::string>{std::string("Error|") + kErrorText});
    EXPECT_TRUE(environment.Records().empty());
}

}  // namespace
