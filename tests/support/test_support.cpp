#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

ScratchFolder::ScratchFolder()
{
    // Wine hands out the same process ids run after run, so a name that is
    // taken (by what an earlier run could not remove) is skipped.
    static LONG counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // CreateDirectoryA fails on a name that exists, so success proves that the folder is new. The
    // counter gives each attempt another name even within one tick of GetTickCount.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%ssxe-test-%lu-%lu-%ld\\", temp, GetCurrentProcessId(),
                 GetTickCount(), InterlockedIncrement(&counter));
        if (CreateDirectoryA(name, NULL)) {
            path_ = name;
            return;
        }
    }
    ADD_FAILURE() << "cannot make a scratch folder in " << temp << ": " << GetLastError();
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path_);
}

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Bytes ReadFileBytes(const std::string& path)
{
    Bytes data;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << path << ": " << GetLastError();
        return data;
    }
    DWORD size = GetFileSize(file, NULL);
    data.resize(size);
    DWORD read = 0;
    // An empty file skips ReadFile and gives an empty result. After a failed read the returned
    // buffer still has the file's full size; only the recorded test failure tells the difference.
    if (size && (!ReadFile(file, data.data(), size, &read, NULL) || read != size)) {
        ADD_FAILURE() << "cannot read " << path << ": " << GetLastError();
    }
    CloseHandle(file);
    return data;
}

std::string TextOfFile(const std::string& path)
{
    Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const Bytes& data)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    // The ASSERT_ macros return from this function only, so the calling test goes on unless it
    // checks for fatal failures itself.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
    DWORD written = 0;
    BOOL ok = WriteFile(file, data.data(), (DWORD)data.size(), &written, NULL);
    // Closed before the assertion, which would return early and leave the handle open.
    CloseHandle(file);
    ASSERT_TRUE(ok && written == data.size()) << path << ": " << GetLastError();
}

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != '\\') {
        pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder that is missing or cannot be searched gives the same empty list as an empty
        // one.
        return names;
    }
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void MakeFolders(const std::string& path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
        }
    }
}

// Through the wide calls with the \\?\ prefix, so that folders deeper than
// MAX_PATH go too.
static void RemoveTreeW(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // In a do-while, continue jumps to the condition, so FindNextFileW still advances the
            // search.
            if (name == L"." || name == L"..") continue;
            std::wstring entry = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeW(entry);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(entry.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search handle can keep the folder from being removed, so it is closed before
        // RemoveDirectoryW, which also needs the folder to be empty by then.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool RemoveTree(const std::string& path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    std::wstring wide(folder.begin(), folder.end());
    RemoveTreeW(L"\\\\?\\" + wide);
    return !FolderExists(folder);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('\\');
    // Keeping the backslash lets a name be appended directly: C:\a\b.txt gives C:\a\, while a bare
    // b.txt gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Carries the search through the LPARAM of EnumWindows. The set is only borrowed, which holds
// because EnumWindows returns after its last callback.
struct DialogSearch {
    const std::set<DWORD>* processIds;
    std::vector<HWND> found;
};

static BOOL CALLBACK CollectVisibleDialog(HWND window, LPARAM context)
{
    auto search = reinterpret_cast<DialogSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (search->processIds->count(owner) && strcmp(className, "#32770") == 0 &&
        IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    // TRUE keeps the enumeration going, so it does not stop at the first match.
    return TRUE;
}

std::vector<HWND> VisibleDialogsOf(const std::set<DWORD>& processIds)
{
    DialogSearch search = {&processIds, {}};
    EnumWindows(CollectVisibleDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string Beside(const std::string& name)
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, MAX_PATH);
    return FolderOf(path) + name;
}

bool AddLingeringThread(HANDLE process, DWORD sleepMs)
{
    // kernel32 lies at the same address in every process of a session.
    auto sleep = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep")));
    HANDLE thread = CreateRemoteThread(process, NULL, 0, sleep,
                                       reinterpret_cast<void*>(static_cast<UINT_PTR>(sleepMs)), 0,
                                       NULL);
    if (thread == NULL) {
        ADD_FAILURE() << "cannot start a thread in the process: " << GetLastError();
        return false;
    }
    CloseHandle(thread);
    return true;
}

std::string Environment(const char* name)
{
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // On success the length leaves out the terminating zero; for a buffer that is too small it is
    // the size needed, hence the upper bound. Unset and empty variables both give an empty string.
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

void Unprivileged::SetUp()
{
    locked_ = Environment("SXE_LOCKED_DIR");
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_FALSE(locked_.empty()) << "SXE_LOCKED_DIR is not set: run as an unprivileged test";
    ASSERT_TRUE(FolderExists(locked_)) << locked_;
}
