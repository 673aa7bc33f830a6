// Helpers for the Windows test programs: scratch folders and files.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh, empty folder under the Windows temporary folder, removed with
// everything in it when the object goes. path() ends in a backslash.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
Bytes ReadFileBytes(const std::string& path);
std::string TextOfFile(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& data);
Bytes BytesOf(const std::string& text);

// The names (not paths) of the entries of a folder, "." and ".." left out.
std::vector<std::string> ListFolder(const std::string& folder);

// Makes every folder of `path` that is missing.
void MakeFolders(const std::string& path);

// Removes a folder and everything in it; true when it is gone.
bool RemoveTree(const std::string& path);

// The folder part of a path, with its trailing backslash.
std::string FolderOf(const std::string& path);

// The path of `name` in the running test program's folder, where the build
// puts the images and files that the test uses.
std::string Beside(const std::string& name);

// The visible dialogs and message boxes (window class "#32770") that
// belong to any of the processes.
std::vector<HWND> VisibleDialogsOf(const std::set<DWORD>& processIds);

// Gives `process`, started suspended, a second thread that sleeps for
// `sleepMs` in kernel32's Sleep before it ends, like the worker threads that
// Windows starts in every process. False when the thread was not made.
bool AddLingeringThread(HANDLE process, DWORD sleepMs);

// The value of an environment variable, or "" when it is not set.
std::string Environment(const char* name);

// Tests of this suite run as an unprivileged user (the test's ctest entry
// filters them in), with SXE_LOCKED_DIR naming a folder that belongs to
// root, where that user can create nothing.
class Unprivileged : public testing::Test {
protected:
    void SetUp() override;
    std::string locked_;
};
