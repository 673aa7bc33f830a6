#include "launcher.h"

// LZOpenFileA keeps the full path in its OFSTRUCT, which holds at most
// OFS_MAXPATHNAME characters, and refuses a longer one. A longer path is
// opened with CreateFileA and handed to the same service as LZOpenFileA
// does it: the source through LZInit, whose refusal of a header leaves the
// plain handle for LZCopy to decide on; the destination as a plain handle.
static INT OpenLzFile(const char* path, OFSTRUCT* openRecord, WORD style)
{
    if (lstrlenA(path) < OFS_MAXPATHNAME) {
        return LZOpenFileA(const_cast<LPSTR>(path), openRecord, style);
    }
    bool reading = style == OF_READ;
    HANDLE file = CreateFileA(path, reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return reading ? LZERROR_BADINHANDLE : LZERROR_BADOUTHANDLE;
    }
    HFILE handle = static_cast<HFILE>(reinterpret_cast<INT_PTR>(file));
    if (!reading) {
        return handle;
    }
    INT source = LZInit(handle);
    return source > 0 ? source : handle;
}

int ExpandLzBufferToFile(const BYTE* input, DWORD count, const char* workingFolder,
                         const char* outputPath)
{
    char intermediatePath[MAX_PATH];
    if (MakeTempFileName(workingFolder, intermediatePath) == 0) {
        return 0;
    }
    int result = 0;
    if (WriteBufferToFile(input, count, intermediatePath)) {
        OFSTRUCT openRecord;
        INT source = OpenLzFile(intermediatePath, &openRecord, OF_READ);
        if (source >= 0) {
            INT destination = OpenLzFile(outputPath, &openRecord, OF_CREATE | OF_READWRITE);
            if (destination >= 0) {
                // Any non-negative count is success: it is not compared with
                // the size that a compressed file's header announces.
                if (LZCopy(source, destination) >= 0) {
                    result = 1;
                }
                LZClose(source);
                LZClose(destination);
            } else {
                LZClose(source);
            }
        }
    }
    // Only once every handle on it is closed; a refused deletion is ignored.
    DeleteFileA(intermediatePath);
    return result;
}
