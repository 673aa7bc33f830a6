#include "setup.h"

static const char MANAGER_KEY[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
static const char INI_SUFFIX[] = ".ini";
static const UINT LAST_RESOURCE_ID = 0xFFFF;

// The position just past the last backslash of `path`, or null when it has
// none. Walks by characters, so that a trail byte of a double-byte
// character that happens to be 0x5C is not taken for a backslash.
static const char* FolderEnd(const char* path)
{
    const char* folderEnd = NULL;
    for (const char* p = path; *p != '\0'; p = CharNextA(p)) {
        if (*p == '\\') {
            folderEnd = p + 1;
        }
    }
    return folderEnd;
}

bool ReadManagerPath(char* managerPath)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MANAGER_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    // One byte beyond a path buffer, so that a value stored without its
    // terminating zero can still be ended.
    char value[MAX_PATH + 1];
    DWORD type = 0;
    DWORD size = MAX_PATH;
    LONG result = RegQueryValueExA(key, NULL, NULL, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ || size > MAX_PATH) {
        return false;
    }
    value[size] = '\0';
    if (value[0] == '\0' || lstrlenA(value) >= MAX_PATH || FolderEnd(value) == NULL) {
        return false;
    }
    managerPath[0] = '\0';
    return AppendText(managerPath, MAX_PATH, value);
}

// The full path of installation file `id`: the installation folder, a
// backslash and the file's name. Returns 0, or the string number of the
// failure: a missing or empty name, or a path too long for a path buffer.
static UINT MakeFilePath(const char* folder, WORD id, char* path)
{
    char name[MAX_PATH];
    if (!CopyResourceText(SETUP_FILE_NAME_TYPE, id, name, MAX_PATH) || name[0] == '\0') {
        return IDS_SETUP_DAMAGED;
    }
    path[0] = '\0';
    if (!AppendText(path, MAX_PATH, folder) || !AppendText(path, MAX_PATH, "\\") ||
        !AppendText(path, MAX_PATH, name)) {
        return IDS_FILE_NOT_WRITTEN;
    }
    return 0;
}

static bool IsFolder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes one installation file in a single write. A file left incomplete
// is deleted. The handle is not inheritable and is closed on every road.
static bool WriteInstallationFile(const char* path, const BYTE* data, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool complete = size == 0 || (WriteFile(file, data, size, &written, NULL) && written == size);
    if (!CloseHandle(file)) {
        complete = false;
    }
    if (!complete) {
        DeleteFileA(path);
    }
    return complete;
}

// Takes back a failed installation: the files written so far, and the
// folder when this run made it.
static void RemoveInstallation(const char* folder, bool folderMade, UINT filesWritten)
{
    char path[MAX_PATH];
    for (UINT id = 1; id <= filesWritten; ++id) {
        if (MakeFilePath(folder, static_cast<WORD>(id), path) == 0) {
            DeleteFileA(path);
        }
    }
    if (folderMade) {
        RemoveDirectoryA(folder);
    }
}

UINT InstallFiles(const char* managerPath, char* iniPath)
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    char path[MAX_PATH];
    DWORD size = 0;

    // The manager's folder, with its backslash, then the folder name.
    const char* managerFolderEnd = FolderEnd(managerPath);
    DWORD folderLength = static_cast<DWORD>(managerFolderEnd - managerPath);
    for (DWORD i = 0; i < folderLength; ++i) {
        folder[i] = managerPath[i];
    }
    folder[folderLength] = '\0';
    if (!CopyResourceText(SETUP_SETTING_TYPE, SETUP_FOLDER_NAME_ID, name, MAX_PATH) ||
        name[0] == '\0') {
        return IDS_SETUP_DAMAGED;
    }
    if (!AppendText(folder, MAX_PATH, name)) {
        return IDS_FOLDER_NOT_MADE;
    }

    // Every name and path is checked before anything is made, so that a
    // damaged setup leaves no trace.
    UINT fileCount = 0;
    iniPath[0] = '\0';
    while (fileCount < LAST_RESOURCE_ID &&
           FindSetupResource(SETUP_FILE_TYPE, static_cast<WORD>(fileCount + 1), &size) != NULL) {
        ++fileCount;
        UINT failure = MakeFilePath(folder, static_cast<WORD>(fileCount), path);
        if (failure != 0) {
            return failure;
        }
        if (iniPath[0] == '\0' && EndsWithIgnoringCase(path, INI_SUFFIX)) {
            AppendText(iniPath, MAX_PATH, path);
        }
    }
    if (iniPath[0] == '\0') {
        return IDS_NO_INSTALLATION_INI;
    }

    // An existing folder is fine: a new installation replaces the files.
    bool folderMade = CreateDirectoryA(folder, NULL) != 0;
    if (!folderMade && !IsFolder(folder)) {
        return IDS_FOLDER_NOT_MADE;
    }
    for (UINT id = 1; id <= fileCount; ++id) {
        const BYTE* data = FindSetupResource(SETUP_FILE_TYPE, static_cast<WORD>(id), &size);
        bool written = data != NULL && MakeFilePath(folder, static_cast<WORD>(id), path) == 0 &&
                       WriteInstallationFile(path, data, size);
        if (!written) {
            RemoveInstallation(folder, folderMade, id - 1);
            return IDS_FILE_NOT_WRITTEN;
        }
    }
    return 0;
}

UINT StartManager(const char* managerPath, const char* iniPath)
{
    // Both paths quoted, for folders with spaces; two path buffers and the
    // quotes and the space always fit.
    char commandLine[2 * MAX_PATH + 4];
    commandLine[0] = '\0';
    AppendText(commandLine, sizeof commandLine, "\"");
    AppendText(commandLine, sizeof commandLine, managerPath);
    AppendText(commandLine, sizeof commandLine, "\" \"");
    AppendText(commandLine, sizeof commandLine, iniPath);
    AppendText(commandLine, sizeof commandLine, "\"");
    return WinExec(commandLine, SW_SHOWNORMAL);
}
