// The platform calls whose failures cannot be produced for real go through
// this table, so that a test can put a failing wrapper in place of one of
// them. The launcher itself never changes it.
#pragma once

#include <windows.h>

struct PlatformCalls {
    decltype(&::WriteFile) WriteFile;
    decltype(&::GetWindowsDirectoryA) GetWindowsDirectoryA;
    decltype(&::GetExitCodeProcess) GetExitCodeProcess;
    // Wine ignores the priority class of a new process; a test sees the
    // start's arguments here.
    decltype(&::CreateProcessA) CreateProcessA;
    // The payload file's deletion and the pause between its attempts.
    decltype(&::DeleteFileA) DeleteFileA;
    decltype(&::Sleep) Sleep;
};

extern PlatformCalls g_platform;
