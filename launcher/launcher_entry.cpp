#include "launcher.h"
#include "platform.h"

static const DWORD LAUNCHER_FAILURE = 0xFFFFFFFF;

static const char ERROR_TEXT[] =
    "An error has occured while executing this program. Free up harddrive space and try again.";
static const char ERROR_CAPTION[] = "Error";

// Cuts a path just past its last backslash, so that a folder keeps its
// trailing backslash (a drive's root included). Only the byte 0x5C counts.
static void CutToFolder(char* path)
{
    char* folderEnd = NULL;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '\\') {
            folderEnd = p + 1;
        }
    }
    if (folderEnd != NULL) {
        *folderEnd = '\0';
    }
}

// The error box is the launcher's only use of the user-interface library.
// Loading that library at start costs more than the rest of a launch under
// Wine, so it is loaded only when the box is to be shown.
static void ShowErrorBox()
{
    typedef int(WINAPI * MessageBoxFunction)(HWND, LPCSTR, LPCSTR, UINT);
    HMODULE user = LoadLibraryA("user32.dll");
    if (user == NULL) {
        return;
    }
    MessageBoxFunction messageBox = reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void*>(GetProcAddress(user, "MessageBoxA")));
    if (messageBox != NULL) {
        messageBox(NULL, ERROR_TEXT, ERROR_CAPTION, MB_OK);
    }
}

extern "C" DWORD WINAPI LauncherEntry(void)
{
    char ownFolder[MAX_PATH];
    char windowsFolder[MAX_PATH];
    // What the launcher reports should the payload's exit code be unreadable.
    DWORD exitCode = LAUNCHER_FAILURE;

    if (GetModuleFileNameA(NULL, ownFolder, MAX_PATH) != 0) {
        // A path cut to fit may come without its terminating zero.
        ownFolder[MAX_PATH - 1] = '\0';
        CutToFolder(ownFolder);
        if (ExtractAndRunPayload(ownFolder, &exitCode)) {
            return exitCode;
        }
    }

    UINT length = g_platform.GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    if (length != 0 && length < MAX_PATH) {
        if (ExtractAndRunPayload(windowsFolder, &exitCode)) {
            return exitCode;
        }
    }

    ShowErrorBox();
    return LAUNCHER_FAILURE;
}
