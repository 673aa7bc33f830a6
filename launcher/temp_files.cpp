#include "launcher.h"
#include "platform.h"

static const char TEMP_PREFIX[] = "sxe";

// The longest folder for which a temporary name still fits in MAX_PATH:
// a backslash and "sxeFFFF.tmp" follow it, and the terminating zero.
static const int MAX_TEMP_FOLDER_LENGTH = MAX_PATH - 14;

UINT MakeTempFileName(const char* folder, char* nameBuffer)
{
    // Windows refuses such a folder itself; Wine makes the file and leaves
    // the buffer without its terminating zero. Refuse it here on both.
    if (lstrlenA(folder) > MAX_TEMP_FOLDER_LENGTH) {
        return 0;
    }
    UINT number = GetTempFileNameA(folder, TEMP_PREFIX, 0, nameBuffer);
    // Wine hands out a name even when it could not create the file (in a
    // folder closed to writing, say): only a file that is there is reserved.
    if (number != 0 && GetFileAttributesA(nameBuffer) == INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    return number;
}

bool WriteBufferToFile(const BYTE* data, DWORD count, const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = g_platform.WriteFile(file, data, count, &written, NULL);
    CloseHandle(file);
    return ok && written == count;
}
