#include "platform.h"

// Constant-initialised: no start-up code runs before the launcher's entry.
constinit PlatformCalls g_platform = {
    ::WriteFile,
    ::GetWindowsDirectoryA,
    ::GetExitCodeProcess,
    ::CreateProcessA,
    ::DeleteFileA,
    ::Sleep,
};
