// The payload of the test packages: records what it was given and ends
// with the exit code that it is told, all through its environment (which
// it inherits from the launcher):
//   SXE_PROBE_RECORD  file to which one record is appended per run
//   SXE_PROBE_EXIT    exit code (strtoul syntax); 0 when unset
//   SXE_PROBE_TAG     recorded, to show that the environment came through
//   SXE_PROBE_WAIT    name of an event to wait for before ending
//   SXE_PROBE_SLEEP   milliseconds to run before ending
//   SXE_PROBE_SIGNAL  value of an event handle that the probe sets, to show
//                     that it inherited the launcher's handles
//   SXE_PROBE_HOLDER  holder.exe; with SXE_PROBE_HOLD (an event name) the
//                     probe starts it holding an inherited handle on the
//                     probe's own file, with SXE_PROBE_SPAWN without one;
//                     the holder lives until that event is set
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static std::string Variable(const char* name)
{
    char value[4096];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

static void StartHolder(const std::string& event, bool holdOwnFile)
{
    HANDLE own = INVALID_HANDLE_VALUE;
    if (holdOwnFile) {
        char path[MAX_PATH];
        GetModuleFileNameA(NULL, path, MAX_PATH);
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
        own = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, NULL);
    }
    std::string line = "\"" + Variable("SXE_PROBE_HOLDER") + "\" " + event;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (CreateProcessA(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (own != INVALID_HANDLE_VALUE) {
        CloseHandle(own);
    }
}

// The names in `folder` that begin with "sxe", sorted, joined by commas:
// what the launcher left beside the payload while it runs.
static std::string TempFilesBeside(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "sxe*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char ownPath[MAX_PATH], currentFolder[MAX_PATH];
    GetModuleFileNameA(NULL, ownPath, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, currentFolder);

    std::string record = Variable("SXE_PROBE_RECORD");
    if (!record.empty()) {
        FILE* file = fopen(record.c_str(), "ab");
        if (file) {
            std::string own = ownPath;
            STARTUPINFOA startup = {sizeof startup};
            GetStartupInfoA(&startup);
            fprintf(file,
                    "command line=%s\nown path=%s\ncurrent folder=%s\ntag=%s\n"
                    "sxe files=%s\ntitle=%s\nstart-up flags=0x%lX\nshow window=%u\n.\n",
                    GetCommandLineA(), ownPath, currentFolder, Variable("SXE_PROBE_TAG").c_str(),
                    TempFilesBeside(own.substr(0, own.rfind('\\') + 1)).c_str(),
                    startup.lpTitle ? startup.lpTitle : "(none)", startup.dwFlags,
                    startup.wShowWindow);
            fclose(file);
        }
    }
    if (!Variable("SXE_PROBE_HOLD").empty()) {
        StartHolder(Variable("SXE_PROBE_HOLD"), true);
    }
    if (!Variable("SXE_PROBE_SPAWN").empty()) {
        StartHolder(Variable("SXE_PROBE_SPAWN"), false);
    }
    if (!Variable("SXE_PROBE_SIGNAL").empty()) {
        SetEvent(reinterpret_cast<HANDLE>(strtoul(Variable("SXE_PROBE_SIGNAL").c_str(), NULL, 0)));
    }
    if (!Variable("SXE_PROBE_SLEEP").empty()) {
        Sleep(strtoul(Variable("SXE_PROBE_SLEEP").c_str(), NULL, 0));
    }
    if (!Variable("SXE_PROBE_WAIT").empty()) {
        HANDLE event = CreateEventA(NULL, TRUE, FALSE, Variable("SXE_PROBE_WAIT").c_str());
        WaitForSingleObject(event, 60000);
        CloseHandle(event);
    }
    ExitProcess(strtoul(Variable("SXE_PROBE_EXIT").c_str(), NULL, 0));
}
