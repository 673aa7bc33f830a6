// The setup image's entry point: the platform enters here, with no run-time
// start-up code before it.
#include "setup.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The setup runs from the folder that the package was downloaded to, and
// the platform looks there first for the libraries that its dialogs load on
// demand. From here on, only the system folder is searched. Systems without
// the call keep their own search order.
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
// lives, the process would go on and end with that thread's exit code, and
// the launcher would pass that on. So the process ends here, with the
// setup's.
extern "C" void WINAPI SetupImageEntry(void)
{
    RestrictLibrarySearch();
    ExitProcess(SetupEntry());
}
