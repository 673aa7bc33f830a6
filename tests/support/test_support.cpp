#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

ScratchFolder::ScratchFolder()
{
    static LONG counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%ssxe-test-%lu-%ld\\", temp,
             GetCurrentProcessId(), InterlockedIncrement(&counter));
    path_ = name;
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), NULL)) {
        ADD_FAILURE() << "cannot make " << path_ << ": " << GetLastError();
    }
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
    if (size && (!ReadFile(file, data.data(), size, &read, NULL) || read != size)) {
        ADD_FAILURE() << "cannot read " << path << ": " << GetLastError();
    }
    CloseHandle(file);
    return data;
}

void WriteFileBytes(const std::string& path, const Bytes& data)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
    DWORD written = 0;
    BOOL ok = WriteFile(file, data.data(), (DWORD)data.size(), &written, NULL);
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

bool RemoveTree(const std::string& path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    for (const std::string& name : ListFolder(folder)) {
        std::string entry = folder + "\\" + name;
        if (FolderExists(entry)) {
            RemoveTree(entry);
        } else {
            SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(entry.c_str());
        }
    }
    RemoveDirectoryA(folder.c_str());
    return !FolderExists(folder);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Environment(const char* name)
{
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

void Unprivileged::SetUp()
{
    locked_ = Environment("SXE_LOCKED_DIR");
    ASSERT_FALSE(locked_.empty()) << "SXE_LOCKED_DIR is not set: run as an unprivileged test";
    ASSERT_TRUE(FolderExists(locked_)) << locked_;
}
