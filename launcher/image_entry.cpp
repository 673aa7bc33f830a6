// The launcher image's entry point: the platform enters here, with no
// run-time start-up code before it.
#include "launcher.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The package is started from wherever it was downloaded to, and the
// platform looks there first for the libraries that it loads on demand
// (for the error box, say). From here on, only the system folder is
// searched; the inflater is loaded by its full path, which stays allowed.
// Systems without the call keep their own search order.
static void RestrictLibrarySearch()
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    SetDefaultDllDirectoriesFunction setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories != NULL) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

// Returning from here would end this thread alone: while any other thread
// lives (Windows starts worker threads in every process), the process would
// go on and end with that thread's exit code. So the process ends here, with
// the launcher's.
extern "C" void WINAPI LauncherImageEntry(void)
{
    RestrictLibrarySearch();
    ExitProcess(LauncherEntry());
}
