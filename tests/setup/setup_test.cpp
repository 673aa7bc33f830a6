// The desktop setup, run under Wine as the launcher runs it: from a
// temporary name, with arguments that it must ignore. Its dialogs are
// answered and its error boxes read through their windows; a stand-in CE
// Application Manager, registered in the prefix, records how it is started.
#include "test_support.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

// The key is opened under HKEY_LOCAL_MACHINE, so the account that runs the tests needs the right
// to write there.
const char kManagerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
const char kManagerName[] = "CEAPPMGR.EXE";
// RunSetup tells the setup's own dialogs from message boxes by the presence of a control with this
// identifier.
const int kDialogTextId = 100;
const int kBoxTextId = 0xFFFF;  // the message of a message box

// The demo product's installation folder and files.
const std::string kDemoFolder = "Vuxa Presidents";
// The INI's name has 18 characters and the cabinet's 22. The path-length cases below use this
// difference to make room for one file but not for the other.
const std::string kDemoIni = "VuxaPresidents.ini";
const std::string kDemoCabinet = "VuxaPresidents.ARM.CAB";

// The setup's strings that the tests meet.
const UINT kManagerNotFound = 1, kFolderNotMade = 2, kFileNotWritten = 3, kSetupDamaged = 4,
           kNoInstallationIni = 5;

const std::string kSetup = Beside("setup.exe");

// A text as a multiline edit control needs it: every line ends in CR LF.
std::string WithCrLf(const std::string& text)
{
    // Only a bare line feed gains a CR; an existing pair is kept. "a\nb\r\nc" becomes
    // "a\r\nb\r\nc". The test for index 0 keeps the look at the previous character inside the
    // text.
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            result += '\r';
        }
        result += text[i];
    }
    return result;
}

std::string ImageString(const std::string& image, UINT id)
{
    // Expected messages are read from the image under test, so rewording a string there needs no
    // change here. Loading it as a data file runs none of its code.
    HMODULE module = LoadLibraryExA(image.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << image;
    char text[1024] = "";
    EXPECT_NE(LoadStringA(module, id, text, sizeof text), 0) << image << " string " << id;
    FreeLibrary(module);
    return text;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// --- The App Paths entry through which the setup finds the manager ---

void DeleteRegistration()
{
    // The result is ignored because the key may well be missing, as it is when a test starts
    // without a registration.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kManagerKey);
}

// Sets the entry's default value; with no data, the key is left without one.
void RegisterValue(DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kManagerKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                              &key, NULL),
              ERROR_SUCCESS);
    // The default value of an existing key would survive RegCreateKeyExA, so it is removed first;
    // otherwise a call without data would leave the old one in place.
    RegDeleteValueA(key, NULL);
    if (data != nullptr) {
        // The size is stored as given. A caller can therefore leave out the terminating zero or
        // use another type to imitate an odd registration.
        EXPECT_EQ(RegSetValueExA(key, NULL, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

void RegisterManager(const std::string& path)
{
    RegisterValue(REG_SZ, path.c_str(), static_cast<DWORD>(path.size() + 1));
}

// The tests own the entry while they run, and put back what was there.
class RegistrationKeeper : public testing::Environment {
public:
    // Runs once before the first test and remembers which of three states it found: no key, a key
    // without a default value, or a key with one, whose type is kept along with its bytes.
    void SetUp() override
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kManagerKey, 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS) {
            return;
        }
        registered_ = true;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegQueryValueExA(key, NULL, NULL, &type_, data, &size) == ERROR_SUCCESS) {
            value_.assign(data, data + size);
            hasValue_ = true;
        }
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // Whatever the last test registered goes first, so that a machine that had no entry ends
        // without one.
        DeleteRegistration();
        if (registered_) {
            RegisterValue(type_, hasValue_ ? value_.data() : nullptr,
                          static_cast<DWORD>(value_.size()));
        }
    }

private:
    bool registered_ = false;
    bool hasValue_ = false;
    DWORD type_ = REG_SZ;
    Bytes value_;
};

// The initializer registers the keeper before main runs the tests. googletest takes ownership of
// the object, so nothing here may delete it.
testing::Environment* const g_registrationKeeper =
    testing::AddGlobalTestEnvironment(new RegistrationKeeper);

// --- Running the setup ---

struct Window {
    std::string caption;
    std::string text;  // a dialog's text, or a box's message
    // Lets EXPECT_EQ compare whole lists of windows, captions and texts alike, including their
    // order.
    bool operator==(const Window&) const = default;
};

// googletest finds this function by its name and argument type when it reports a mismatch. Long
// texts are cut, as a readme can have 65535 bytes: one of 100 bytes is printed as its first 70
// followed by "(100 bytes)".
void PrintTo(const Window& window, std::ostream* out)
{
    *out << "{" << window.caption << ": \"" << window.text.substr(0, 70)
         << (window.text.size() > 70 ? "...\" (" + std::to_string(window.text.size()) + " bytes)"
                                     : "\"")
         << "}";
}

Window Welcome(const std::string& text = WithCrLf(TextOfFile(Beside("README.txt"))))
{
    return {"Welcome", text};
}

Window Licence(const std::string& text = WithCrLf(TextOfFile(Beside("LICENCE.txt"))))
{
    return {"Licence Agreement", text};
}

// An error box with the setup's string `id`, under the platform's caption.
Window Box(UINT id, const std::string& image = kSetup)
{
    return {"Error", ImageString(image, id)};
}

// What the user does at each of the setup's dialogs, in turn. Every error
// box gets OK, its only button.
enum Answer { kOk = IDOK, kCancel = IDCANCEL, kCloseButton = -1 };
// Next and Accept are both the OK button, and declining is Cancel. The -1 of kCloseButton is no
// button's identifier; RunSetup turns it into WM_CLOSE.
const Answer kNext = kOk, kAccept = kOk, kDecline = kCancel;

struct Outcome {
    DWORD exitCode = 0xA5A5A5A5;
    std::vector<Window> windows;  // every dialog and box, in the order shown
    DWORD runMs = 0;              // from the start of its first thread to the process's end
};

std::string TextOfWindow(HWND window)
{
    // The text is asked for by message because the window belongs to another process, where
    // GetWindowText would not fetch the text of a control.
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    std::string text(length + 1, '\0');
    LRESULT copied =
        SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    // WM_GETTEXT returns the number of characters copied without the terminating zero. Cutting to
    // it drops that zero, and any surplus if the announced length was larger than the text.
    text.resize(copied);
    return text;
}

// The process and every process started under it: a package runs the setup
// as its child.
std::set<DWORD> ProcessFamily(DWORD root)
{
    std::vector<std::pair<DWORD, DWORD>> parentAndChild;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Process32First fails unless the structure's size is set beforehand.
    PROCESSENTRY32 entry = {sizeof entry};
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        parentAndChild.push_back({entry.th32ParentProcessID, entry.th32ProcessID});
    }
    CloseHandle(snapshot);
    std::set<DWORD> family = {root};
    // The snapshot need not list parents before their children, so the passes repeat until one
    // adds nothing. With root 10 and the pairs (20, 30), (10, 20), the first pass adds 20, the
    // second 30, and the third ends the loop.
    for (bool grown = true; grown;) {
        grown = false;
        for (auto [parent, child] : parentAndChild) {
            // The insertion has to stand before "|| grown": the other way round, once one process
            // had been added, short-circuiting would skip the rest of that pass. A child already
            // in the family does not count as growth, so the loop ends.
            grown = (family.count(parent) && family.insert(child).second) || grown;
        }
    }
    return family;
}

// How the setup's process is started, and what is done to it besides
// answering its dialogs.
struct RunOptions {
    std::string name = "sxe4F2A.tmp";  // the program's name, as the launcher gives it
    DWORD lingeringThreadMs = 0;       // when not 0, a second thread that sleeps this long
    std::vector<std::string> plants;   // copies of the planted library beside the program
    std::function<void(const PROCESS_INFORMATION&)> atFirstDialog;  // once it is visible
};

// Runs a setup image as the launcher would: copied under a temporary name
// and started with arguments, which it must not look at.
Outcome RunSetup(const std::string& image, const std::vector<Answer>& answers,
                 const RunOptions& options = {})
{
    Outcome outcome;
    ScratchFolder run;
    std::string program = run.file(options.name);
    EXPECT_TRUE(CopyFileA(image.c_str(), program.c_str(), FALSE))
        << image << ": " << GetLastError();
    const std::string plantedLibrary = Beside("planted_library.dll");
    for (const std::string& plant : options.plants) {
        EXPECT_TRUE(CopyFileA(plantedLibrary.c_str(), run.file(plant).c_str(), FALSE))
            << plant << ": " << GetLastError();
    }
    std::string line = "\"" + program + "\" /s \"" + run.file("other.ini") + "\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &line[0], NULL, NULL, FALSE, CREATE_SUSPENDED, NULL,
                        run.path().c_str(), &startup, &process)) {
        ADD_FAILURE() << program << ": " << GetLastError();
        return outcome;
    }
    if (options.lingeringThreadMs != 0) {
        AddLingeringThread(process.hProcess, options.lingeringThreadMs);
    }
    ResumeThread(process.hThread);
    DWORD resumed = GetTickCount();

    std::set<HWND> answered;
    size_t nextAnswer = 0;
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        for (HWND window : VisibleDialogsOf(ProcessFamily(process.dwProcessId))) {
            if (!answered.insert(window).second) {
                continue;
            }
            if (answered.size() == 1 && options.atFirstDialog) {
                options.atFirstDialog(process);
            }
            HWND dialogText = GetDlgItem(window, kDialogTextId);
            int answer = IDOK;
            if (dialogText != NULL) {
                answer = nextAnswer < answers.size() ? answers[nextAnswer++] : IDCANCEL;
            }
            HWND text = dialogText != NULL ? dialogText : GetDlgItem(window, kBoxTextId);
            outcome.windows.push_back({TextOfWindow(window), TextOfWindow(text)});
            if (answer == kCloseButton) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            } else {
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
            }
        }
    }
    outcome.runMs = GetTickCount() - resumed;
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

// What WinExec gives for the command line that the setup builds: the
// setup's exit code once it has started the manager.
UINT WinExecResult(const std::string& manager)
{
    // The INI need not exist, because only the result of the start matters. WinExec gives a value
    // above 31 on success and an error code of at most 31 otherwise; measuring it here avoids
    // fixing a platform's exact success value in the tests.
    std::string line = "\"" + manager + "\" \"C:\\reference.ini\"";
    return WinExec(line.c_str(), SW_SHOWNORMAL);
}

UINT StartedManagerResult()
{
    static UINT result = [] {
        ScratchFolder folder;
        std::string manager = folder.file(kManagerName);
        CopyFileA(Beside("ce_app_manager.exe").c_str(), manager.c_str(), FALSE);
        return WinExecResult(manager);
    }();
    return result;
}

// --- An error box that cannot be shown ---

template <typename T>
T ReadRemote(HANDLE process, UINT_PTR address)
{
    T value = {};
    SIZE_T read = 0;
    EXPECT_TRUE(ReadProcessMemory(process, reinterpret_cast<void*>(address), &value, sizeof value,
                                  &read) &&
                read == sizeof value)
        << "at 0x" << std::hex << address << ": " << std::dec << GetLastError();
    return value;
}

// Byte by byte: a name may end just before the end of the image.
std::string ReadRemoteName(HANDLE process, UINT_PTR address)
{
    std::string name;
    for (char c; name.size() < 64 && (c = ReadRemote<char>(process, address + name.size()));) {
        name += c;
    }
    return name;
}

// The address of the program's import slot for `library`'s `function`, read
// from the headers in its memory; 0 when it has none.
UINT_PTR ImportSlot(const PROCESS_INFORMATION& process, const char* library, const char* function)
{
    // The program's own module comes first.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.dwProcessId);
    MODULEENTRY32 module = {sizeof module};
    BOOL found = snapshot != INVALID_HANDLE_VALUE && Module32First(snapshot, &module);
    CloseHandle(snapshot);
    if (!found) {
        ADD_FAILURE() << "no module list: " << GetLastError();
        return 0;
    }
    HANDLE memory = process.hProcess;
    UINT_PTR base = reinterpret_cast<UINT_PTR>(module.modBaseAddr);
    auto dos = ReadRemote<IMAGE_DOS_HEADER>(memory, base);
    auto headers = ReadRemote<IMAGE_NT_HEADERS32>(memory, base + dos.e_lfanew);
    UINT_PTR descriptor =
        base + headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (;; descriptor += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        auto imports = ReadRemote<IMAGE_IMPORT_DESCRIPTOR>(memory, descriptor);
        if (imports.Name == 0) {
            return 0;
        }
        if (_stricmp(ReadRemoteName(memory, base + imports.Name).c_str(), library) != 0) {
            continue;
        }
        for (UINT_PTR i = 0;; ++i) {
            auto name = ReadRemote<DWORD>(memory, base + imports.OriginalFirstThunk + 4 * i);
            if (name == 0) {
                break;
            }
            if (!(name & IMAGE_ORDINAL_FLAG32) &&
                ReadRemoteName(memory, base + name + 2) == function) {
                return base + imports.FirstThunk + 4 * i;
            }
        }
    }
}

// Points the program's import of MessageBoxA at a stub that returns 0 at
// once, as MessageBoxA does when it cannot show its box. The loader has
// filled the slot by the time the program shows a dialog.
void MakeMessageBoxFail(const PROCESS_INFORMATION& process)
{
    UINT_PTR slot = ImportSlot(process, "user32.dll", "MessageBoxA");
    ASSERT_NE(slot, 0u) << "no import of USER32's MessageBoxA";
    // user32 lies at the same address in every process of a session.
    EXPECT_EQ(ReadRemote<UINT_PTR>(process.hProcess, slot),
              reinterpret_cast<UINT_PTR>(reinterpret_cast<void*>(
                  GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA"))));

    const BYTE stub[] = {0x31, 0xC0, 0xC2, 0x10, 0x00};  // xor eax, eax; ret 16
    void* code = VirtualAllocEx(process.hProcess, NULL, sizeof stub, MEM_COMMIT | MEM_RESERVE,
                                PAGE_EXECUTE_READWRITE);
    ASSERT_NE(code, nullptr) << GetLastError();
    SIZE_T written = 0;
    ASSERT_TRUE(WriteProcessMemory(process.hProcess, code, stub, sizeof stub, &written))
        << GetLastError();
    FlushInstructionCache(process.hProcess, code, sizeof stub);
    void* slotAddress = reinterpret_cast<void*>(slot);
    DWORD protection = 0;
    ASSERT_TRUE(VirtualProtectEx(process.hProcess, slotAddress, sizeof code, PAGE_READWRITE,
                                 &protection))
        << GetLastError();
    EXPECT_TRUE(WriteProcessMemory(process.hProcess, slotAddress, &code, sizeof code, &written))
        << GetLastError();
    VirtualProtectEx(process.hProcess, slotAddress, sizeof code, protection, &protection);
}

// Each test has a folder of its own for the manager and the installation.
class SetupRun : public testing::Test {
protected:
    // Every test of this fixture begins with no App Paths entry, whatever the previous one left
    // behind.
    void SetUp() override { DeleteRegistration(); }

    // Puts the stand-in manager into `folder` (made as needed), registers it
    // and returns its path.
    std::string InstallManager(const std::string& folder)
    {
        // `folder` must end in a backslash, as the manager's name is appended to it directly.
        MakeFolders(folder);
        std::string manager = folder + kManagerName;
        EXPECT_TRUE(CopyFileA(Beside("ce_app_manager.exe").c_str(), manager.c_str(), FALSE))
            << manager << ": " << GetLastError();
        RegisterManager(manager);
        return manager;
    }

    // The command lines with which the manager in `folder` was started.
    static std::vector<std::string> ManagerRuns(const std::string& folder)
    {
        std::vector<std::string> runs;
        std::string record = folder + "command-line.txt";
        if (!FileExists(record)) {
            return runs;
        }
        std::string text = TextOfFile(record);
        size_t start = 0;
        // A line counts only when its line feed is there: "a\nb\n" gives two runs, and text after
        // the last line feed is left out.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            runs.push_back(text.substr(start, end - start));
        }
        return runs;
    }

    // What the stand-in records when it is started as the setup should: with
    // the quoted INI path alone, the INI complete and no longer held open.
    static std::string ManagerRun(const std::string& manager, const std::string& ini)
    {
        return "\"" + manager + "\" \"" + ini + "\" | " +
               std::to_string(ReadFileBytes(ini).size()) + " bytes";
    }

    // A folder under the test's own whose path has exactly `length` characters.
    std::string FolderOfLength(size_t length)
    {
        // The length must leave room for at least one 'd' and the backslash; a smaller one would
        // make the subtraction wrap. With a root path of 40 characters and a length of 100, 59
        // letters and the backslash are added. The folder is only named here, not made.
        EXPECT_GT(length, root_.path().size() + 1);
        return root_.path() + std::string(length - root_.path().size() - 1, 'd') + "\\";
    }

    ScratchFolder root_;
};

TEST_F(SetupRun, LeavingAtEitherDialogEndsWithZeroAndTouchesNothing)
{
    // With a working manager registered, a setup that went on in spite of the answer would have
    // somewhere to install and something to start.
    std::string manager = InstallManager(root_.path() + "ActiveSync\\");
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::vector<Window> windows;
    };
    const Case cases[] = {
        {"Cancel at Welcome", {kCancel}, {Welcome()}},
        {"closing Welcome", {kCloseButton}, {Welcome()}},
        {"declining the licence", {kNext, kDecline}, {Welcome(), Licence()}},
        {"closing the licence", {kNext, kCloseButton}, {Welcome(), Licence()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = RunSetup(kSetup, c.answers);
        EXPECT_EQ(outcome.exitCode, 0u);
        EXPECT_EQ(outcome.windows, c.windows);
        EXPECT_EQ(ListFolder(FolderOf(manager)), std::vector<std::string>{kManagerName});
    }
}

TEST_F(SetupRun, AcceptingInstallsTheFilesAndStartsTheManagerWithTheIni)
{
    const std::string spaces = root_.path() + "Program Files\\Microsoft ActiveSync\\";
    // The longest manager folder for which the longest file's path still
    // fits in a path buffer.
    const size_t longest = MAX_PATH - 1 - (kDemoFolder + "\\" + kDemoCabinet).size();
    struct Case {
        const char* what;
        std::string managerFolder;
        bool valueTerminated;
        bool folderExists;
    };
    const Case cases[] = {
        {"a manager folder without spaces", root_.path() + "ActiveSync\\", true, false},
        {"a folder with spaces, its path stored without a terminating zero", spaces, false, false},
        {"an existing installation folder", spaces, true, true},
        {"the longest paths that fit", FolderOfLength(longest), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string manager = InstallManager(c.managerFolder);
        if (!c.valueTerminated) {
            // Registers the same path again, this time without counting the terminating zero, so
            // the setup has to end the string itself.
            RegisterValue(REG_SZ, manager.data(), static_cast<DWORD>(manager.size()));
        }
        // In the last case the manager folder has 259 - 38 = 221 characters, 38 being the length
        // of "Vuxa Presidents\VuxaPresidents.ARM.CAB". The cabinet's path then has 259 and fills a
        // MAX_PATH buffer together with its zero.
        std::string folder = c.managerFolder + kDemoFolder + "\\";
        std::vector<std::string> expectedFiles = {kDemoCabinet, kDemoIni};
        if (c.folderExists) {
            MakeFolders(folder);
            // The old INI has to be replaced, while the unrelated notes.txt has to survive the
            // installation.
            WriteFileBytes(folder + kDemoIni, BytesOf("stale"));
            WriteFileBytes(folder + "notes.txt", BytesOf("the user's own"));
            expectedFiles.push_back("notes.txt");
        }

        Outcome outcome = RunSetup(kSetup, {kNext, kAccept});
        EXPECT_EQ(outcome.exitCode, StartedManagerResult());
        EXPECT_EQ(outcome.windows, (std::vector<Window>{Welcome(), Licence()}));
        EXPECT_EQ(Sorted(ListFolder(folder)), Sorted(expectedFiles));
        EXPECT_EQ(ReadFileBytes(folder + kDemoIni), ReadFileBytes(Beside(kDemoIni)));
        EXPECT_EQ(ReadFileBytes(folder + kDemoCabinet), ReadFileBytes(Beside(kDemoCabinet)));
        EXPECT_EQ(ManagerRuns(c.managerFolder),
                  std::vector<std::string>{ManagerRun(manager, folder + kDemoIni)});
        // Two cases share the folder with spaces. Its record is appended to, so without this
        // removal the second of them would find two runs instead of one.
        RemoveTree(c.managerFolder);
    }
}

TEST_F(SetupRun, AManagerThatDoesNotStartShowsOnlyInTheExitCode)
{
    std::string managerFolder = root_.path() + "ActiveSync\\";
    MakeFolders(managerFolder);
    std::string missingManager = managerFolder + kManagerName;
    // The folder exists but the program does not, so the installation can succeed and only the
    // start fails.
    RegisterManager(missingManager);

    Outcome outcome = RunSetup(kSetup, {kNext, kAccept});
    EXPECT_EQ(outcome.exitCode, WinExecResult(missingManager));
    // Confirms that the reference start really failed; the equality above would also hold for two
    // successful starts.
    EXPECT_LE(outcome.exitCode, 31u);
    EXPECT_EQ(outcome.windows, (std::vector<Window>{Welcome(), Licence()}));
    // The installed files stay in place even though the manager could not be started.
    EXPECT_EQ(Sorted(ListFolder(managerFolder + kDemoFolder)),
              Sorted({kDemoCabinet, kDemoIni}));
}

TEST_F(SetupRun, ARegistrationThatCannotServeGivesOneBoxAndMakesNothing)
{
    auto managerOfLength = [this](size_t length) {
        // The manager's name takes 12 of the characters, so a length of 260 gives a folder of 248
        // and a length of 259 one of 247.
        return FolderOfLength(length - strlen(kManagerName)) + kManagerName;
    };
    const size_t folderName = kDemoFolder.size();
    const std::string tooLong = managerOfLength(MAX_PATH);
    const std::string binaryPath = root_.path() + kManagerName;
    struct Case {
        const char* what;
        // Called in the loop and not while the table is built, as all the cases write to the same
        // registry key.
        std::function<void()> registration;
        UINT box;
    };
    const Case cases[] = {
        {"no App Paths entry", [] {}, kManagerNotFound},
        {"an entry without a default value", [] { RegisterValue(REG_SZ, nullptr, 0); },
         kManagerNotFound},
        {"a path stored as binary data",
         [&] {
             // The path itself is well formed and terminated, which leaves the value's type as the
             // reason for refusing it.
             RegisterValue(REG_BINARY, binaryPath.c_str(),
                           static_cast<DWORD>(binaryPath.size() + 1));
         },
         kManagerNotFound},
        {"an empty path", [] { RegisterManager(""); }, kManagerNotFound},
        {"a path without a folder", [] { RegisterManager(kManagerName); }, kManagerNotFound},
        {"a path of 260 characters", [&] { RegisterManager(tooLong); }, kManagerNotFound},
        {"260 characters without a terminating zero",
         [&] { RegisterValue(REG_SZ, tooLong.data(), static_cast<DWORD>(tooLong.size())); },
         kManagerNotFound},
        {"a path of 1000 characters", [&] { RegisterManager(managerOfLength(1000)); },
         kManagerNotFound},
        {"a path of 259 characters, too long for the installation folder",
         [&] { RegisterManager(managerOfLength(MAX_PATH - 1)); }, kFolderNotMade},
        {"an installation folder of 259 characters, too long for its files",
         [&] { RegisterManager(FolderOfLength(MAX_PATH - 1 - folderName) + kManagerName); },
         kFileNotWritten},
        {"room for the INI's path but not for the cabinet's",
         [&] {
             // The folder gets 259 - 34 = 225 characters. The INI's path then has exactly 259,
             // while the cabinet's would have 225 + 38 = 263.
             RegisterManager(FolderOfLength(MAX_PATH - 1 - (kDemoFolder + "\\" + kDemoIni).size()) +
                             kManagerName);
         },
         kFileNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRegistration();
        c.registration();
        Outcome outcome = RunSetup(kSetup, {kNext, kAccept});
        EXPECT_EQ(outcome.exitCode, 1u);
        EXPECT_EQ(outcome.windows, (std::vector<Window>{Welcome(), Licence(), Box(c.box)}));
        // The cases register paths without making their folders, so the root starts empty and
        // anything the setup left would be listed.
        EXPECT_EQ(ListFolder(root_.path()), std::vector<std::string>{});
    }
}

TEST_F(SetupRun, ABlockedPathGivesOneBoxAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::string blocker;  // under the installation folder; a folder when it ends in '\'
        UINT box;
    };
    const Case cases[] = {
        {"a file in place of the installation folder", "", kFolderNotMade},
        {"a folder in place of the INI", kDemoIni + "\\", kFileNotWritten},
        {"a folder in place of the cabinet, written after the INI", kDemoCabinet + "\\",
         kFileNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that one case's blocker cannot get in the way of the
        // next.
        ScratchFolder managerFolder;
        InstallManager(managerFolder.path());
        std::string folder = managerFolder.file(kDemoFolder);
        if (c.blocker.empty()) {
            WriteFileBytes(folder, BytesOf("not a folder"));
        } else {
            // The blocker's trailing backslash makes the last component a folder too, standing
            // where the setup wants to write a file.
            MakeFolders(folder + "\\" + c.blocker);
        }

        Outcome outcome = RunSetup(kSetup, {kNext, kAccept});
        EXPECT_EQ(outcome.exitCode, 1u);
        EXPECT_EQ(outcome.windows, (std::vector<Window>{Welcome(), Licence(), Box(c.box)}));
        // An incomplete installation must not be handed to the manager.
        EXPECT_TRUE(ManagerRuns(managerFolder.path()).empty());
        if (c.blocker.empty()) {
            EXPECT_EQ(TextOfFile(folder), "not a folder");
        } else {
            std::string blockerName = c.blocker.substr(0, c.blocker.size() - 1);
            // Only the blocker may remain. In the cabinet's case this means that the INI written
            // before it has been removed again.
            EXPECT_EQ(ListFolder(folder), std::vector<std::string>{blockerName});
        }
    }
}

TEST_F(SetupRun, TheExitCodeHoldsWithAnotherThreadAliveOrABoxThatCannotBeShown)
{
    // The extra thread would hold the process for 30 s; the setup ends long
    // before, and the bound only tells the two apart.
    const DWORD lingering = 30000, bound = 15000;
    struct Case {
        const char* what;
        bool managerRegistered;
        RunOptions options;
        std::vector<Window> windows;
    };
    const Case cases[] = {
        {"the manager started, another thread alive", true, {.lingeringThreadMs = lingering},
         {Welcome(), Licence()}},
        {"the manager not found, another thread alive", false, {.lingeringThreadMs = lingering},
         {Welcome(), Licence(), Box(kManagerNotFound)}},
        {"the manager not found, its box failing", false, {.atFirstDialog = MakeMessageBoxFail},
         {Welcome(), Licence()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRegistration();
        if (c.managerRegistered) {
            InstallManager(root_.path() + "ActiveSync\\");
        }
        Outcome outcome = RunSetup(kSetup, {kNext, kAccept}, c.options);
        EXPECT_EQ(outcome.exitCode, c.managerRegistered ? StartedManagerResult() : 1u);
        EXPECT_EQ(outcome.windows, c.windows);
        if (c.options.lingeringThreadMs != 0) {
            EXPECT_LT(outcome.runMs, bound);
        }
        RemoveTree(root_.path() + "ActiveSync\\");
    }
}

TEST_F(SetupRun, EveryInstallationFileIsWrittenByteForByteUpToTheFirstGap)
{
    const std::string image = Beside("setup-fixture.exe");
    std::string manager = InstallManager(root_.path() + "ActiveSync\\");
    // The fixture image carries a product folder name of its own, different from the demo's.
    std::string folder = FolderOf(manager) + "Fixture Product\\";

    Outcome outcome = RunSetup(image, {kNext, kAccept});
    EXPECT_EQ(outcome.exitCode, StartedManagerResult());
    // The texts' bare line feeds are shown as line ends too.
    EXPECT_EQ(outcome.windows,
              (std::vector<Window>{
                  Welcome("Fixture README\r\nsecond line\r\nthird line\r\n\r\nlast line"),
                  Licence("Fixture licence\r\nline two\r\n")}));
    // The listing is compared as a whole, so a file installed from beyond the gap would fail the
    // test just as a missing one would.
    EXPECT_EQ(Sorted(ListFolder(folder)),
              Sorted({"data.bin", "empty.dat", "Setup.INI", "second.ini"}));
    EXPECT_EQ(ReadFileBytes(folder + "data.bin"), ReadFileBytes(Beside("all-bytes.bin")));
    EXPECT_EQ(ReadFileBytes(folder + "empty.dat"), Bytes());
    EXPECT_EQ(ReadFileBytes(folder + "Setup.INI"), ReadFileBytes(Beside("fixture.ini")));
    EXPECT_EQ(ReadFileBytes(folder + "second.ini"), ReadFileBytes(Beside("fixture.ini")));
    // Of the two INI files, Setup.INI is the one to be passed on, although its extension is in
    // capitals.
    EXPECT_EQ(ManagerRuns(FolderOf(manager)),
              std::vector<std::string>{ManagerRun(manager, folder + "Setup.INI")});
}

TEST_F(SetupRun, ADamagedSetupGivesOneBoxAndMakesNothing)
{
    // The registration is in order, so that the damage to the image is the only reason for an
    // error box.
    std::string manager = InstallManager(root_.path() + "ActiveSync\\");
    const Window welcome = Welcome("Fixture README\r\nsecond line\r\nthird line\r\n\r\nlast line");
    const Window licence = Licence("Fixture licence\r\nline two\r\n");
    struct Case {
        const char* image;
        std::vector<Answer> answers;
        std::vector<Window> windowsBeforeTheBox;
        UINT box;
    };
    // For the two readme cases the box must come before any dialog. If Welcome did appear,
    // RunSetup would cancel it and the additional window would fail the comparison.
    const Case cases[] = {
        {"setup-without-readme.exe", {}, {}, kSetupDamaged},
        {"setup-oversized-readme.exe", {}, {}, kSetupDamaged},
        {"setup-without-folder-name.exe", {kNext, kAccept}, {welcome, licence}, kSetupDamaged},
        {"setup-without-file-name.exe", {kNext, kAccept}, {welcome, licence}, kSetupDamaged},
        {"setup-without-ini.exe", {kNext, kAccept}, {welcome, licence}, kNoInstallationIni},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string image = Beside(c.image);
        Outcome outcome = RunSetup(image, c.answers);
        EXPECT_EQ(outcome.exitCode, 1u);
        std::vector<Window> expected = c.windowsBeforeTheBox;
        // The message is taken from the damaged image itself, not from the regular setup.
        expected.push_back(Box(c.box, image));
        EXPECT_EQ(outcome.windows, expected);
        EXPECT_EQ(ListFolder(FolderOf(manager)), std::vector<std::string>{kManagerName});
    }
}

TEST_F(SetupRun, TheLongestReadmeThatADialogHoldsIsShownWhole)
{
    // 65535 bytes with its CR LF line ends, as the build writes it; one
    // byte more is refused (see the damaged setups).
    std::string readme;
    // 1008 lines of 63 + 2 bytes make 65520, and the 15 added after the loop bring the text to
    // 65535.
    for (int i = 0; i < 1008; ++i) {
        readme += std::string(63, 'x') + "\r\n";
    }
    readme += std::string(15, 'x');
    ASSERT_EQ(readme.size(), 65535u);
    Outcome outcome = RunSetup(Beside("setup-longest-readme.exe"), {kCancel});
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.windows, std::vector<Window>{Welcome(readme)});
}

TEST_F(SetupRun, TheDemoPackageRunsThisSetup)
{
    const std::string package = Beside("vuxa-presidents-setup.exe");
    std::string manager = InstallManager(root_.path() + "ActiveSync\\");
    std::string folder = FolderOf(manager) + kDemoFolder + "\\";

    Outcome left = RunSetup(package, {kCancel}, {.name = "vuxa-presidents-setup.exe"});
    EXPECT_EQ(left.exitCode, 0u);
    EXPECT_EQ(left.windows, std::vector<Window>{Welcome()});
    EXPECT_FALSE(FolderExists(folder));

    Outcome installed = RunSetup(package, {kNext, kAccept}, {.name = "vuxa-presidents-setup.exe"});
    EXPECT_EQ(installed.exitCode, StartedManagerResult());
    EXPECT_EQ(installed.windows, (std::vector<Window>{Welcome(), Licence()}));
    EXPECT_EQ(ReadFileBytes(folder + kDemoCabinet), ReadFileBytes(Beside(kDemoCabinet)));
    EXPECT_EQ(ManagerRuns(FolderOf(manager)),
              std::vector<std::string>{ManagerRun(manager, folder + kDemoIni)});
}

// The setup runs from the package's folder, where a downloaded library may
// lie under the name of a system library that dialogs load on demand. Not
// version.dll: Wine's own user32 imports it, so under Wine one beside the
// program is loaded with user32, before the setup's first instruction.
TEST_F(SetupRun, LibrariesPlantedBesideThePackageAreNotLoaded)
{
    ASSERT_NE(Environment("WINEDLLOVERRIDES").find("uxtheme=n,b"), std::string::npos)
        << "run with WINEDLLOVERRIDES=uxtheme=n,b, or the planted file is never tried";
    const std::string package = Beside("vuxa-presidents-setup.exe");
    const std::string record = root_.file("planted-loads.txt");
    SetEnvironmentVariableA("SXE_PLANTED_RECORD", record.c_str());
    const RunOptions planted = {.name = "vuxa-presidents-setup.exe",
                                .plants = {"uxtheme.dll"}};
    struct Case {
        const char* what;
        bool managerRegistered;
        DWORD exitCode;
        std::vector<Window> windows;
    };
    const Case cases[] = {
        {"the manager started", true, StartedManagerResult(), {Welcome(), Licence()}},
        {"the manager not found", false, 1, {Welcome(), Licence(), Box(kManagerNotFound)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRegistration();
        std::string managerFolder = root_.path() + "ActiveSync\\";
        if (c.managerRegistered) {
            InstallManager(managerFolder);
        }
        Outcome outcome = RunSetup(package, {kNext, kAccept}, planted);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.windows, c.windows);
        EXPECT_EQ(ManagerRuns(managerFolder).size(), c.managerRegistered ? 1u : 0u);
        EXPECT_FALSE(FileExists(record)) << "loaded by:\n" << TextOfFile(record);
        RemoveTree(managerFolder);
        DeleteFileA(record.c_str());
    }
    SetEnvironmentVariableA("SXE_PLANTED_RECORD", NULL);
}

// A manager folder where the user may create nothing, as under Program
// Files for a user without administrator rights.
class UnprivilegedSetupRun : public Unprivileged {};

TEST_F(UnprivilegedSetupRun, AManagerFolderClosedToTheUserGivesTheFolderBox)
{
    // This fixture does not derive from SetupRun, so no registration is deleted beforehand;
    // RegisterManager replaces whatever default value is there. No manager is copied into the
    // folder, since the run has to end before one would be started.
    RegisterManager(locked_ + "\\" + kManagerName);
    Outcome outcome = RunSetup(kSetup, {kNext, kAccept});
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.windows, (std::vector<Window>{Welcome(), Licence(), Box(kFolderNotMade)}));
    EXPECT_TRUE(ListFolder(locked_).empty());
}

}  // namespace
