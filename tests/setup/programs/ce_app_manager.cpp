// Stands in for the CE Application Manager (CEAPPMGR.EXE): appends one line
// per run to "command-line.txt" beside itself, and ends. The line holds the
// command line that it was started with and what it could read of the file
// named by its first argument, the installation INI:
//   <command line> | <size> bytes
//   <command line> | unreadable
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string WhatCanBeRead(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return "unreadable";
    }
    DWORD size = GetFileSize(file, NULL);
    CloseHandle(file);
    return std::to_string(size) + " bytes";
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    std::string record = path;
    record = record.substr(0, record.rfind('\\') + 1) + "command-line.txt";
    std::string ini = __argc > 1 ? WhatCanBeRead(__argv[1]) : "no argument";
    FILE* file = fopen(record.c_str(), "ab");
    if (file == NULL) {
        return 1;
    }
    fprintf(file, "%s | %s\n", GetCommandLineA(), ini.c_str());
    fclose(file);
    return 0;
}
