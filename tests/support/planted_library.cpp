// A library planted beside a package under the name of a system library
// that is loaded on demand (version.dll, uxtheme.dll). Should any process
// load it, it appends that process's program path to the file named
// by SXE_PLANTED_RECORD: the tests expect that file never to appear.
#include <windows.h>

static void RecordLoad()
{
    char record[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("SXE_PLANTED_RECORD", record, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[MAX_PATH + 2] = "";
    GetModuleFileNameA(NULL, line, MAX_PATH);
    line[MAX_PATH - 1] = '\0';
    lstrcatA(line, "\r\n");
    DWORD written = 0;
    WriteFile(file, line, lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        RecordLoad();
    }
    return TRUE;
}
