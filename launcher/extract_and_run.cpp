#include "launcher.h"
#include "platform.h"

static const int PAYLOAD_DELETE_ATTEMPTS = 100;
static const DWORD PAYLOAD_DELETE_PAUSE_MS = 100;

// The payload's file may still be held for a while after its process ended
// (by a virus scanner, or a child that inherited a handle on it).
static void DeletePayloadFile(const char* payloadPath)
{
    for (int attempt = 0; attempt < PAYLOAD_DELETE_ATTEMPTS; ++attempt) {
        if (g_platform.DeleteFileA(payloadPath)) {
            return;
        }
        g_platform.Sleep(PAYLOAD_DELETE_PAUSE_MS);
    }
}

bool ExtractAndRunPayload(const char* workingFolder, DWORD* exitCode)
{
    DWORD resourceSize = 0;
    char inflaterPath[MAX_PATH];
    char payloadPath[MAX_PATH];
    char commandLine[MAX_PATH];
    ExpandFunction expand = ExpandLzBufferToFile;
    HMODULE inflater = NULL;
    bool inflaterFileMade = false;
    bool payloadFileMade = false;
    bool ready = true;

    const BYTE* inflaterData = FindPayloadResource(INFLATER_RESOURCE_ID, &resourceSize);
    if (inflaterData != NULL) {
        inflaterFileMade = MakeTempFileName(workingFolder, inflaterPath) != 0;
        ready = inflaterFileMade &&
                ExpandLzBufferToFile(inflaterData, resourceSize, workingFolder, inflaterPath);
        if (ready) {
            inflater = LoadLibraryA(inflaterPath);
            ready = inflater != NULL;
        }
        if (ready) {
            FARPROC exported = GetProcAddress(inflater, "DllInflate");
            expand = reinterpret_cast<ExpandFunction>(reinterpret_cast<void*>(exported));
            ready = expand != NULL;
        }
    }

    const BYTE* payloadData = NULL;
    if (ready) {
        payloadData = FindPayloadResource(PAYLOAD_RESOURCE_ID, &resourceSize);
        ready = payloadData != NULL;
    }
    if (ready) {
        payloadFileMade = MakeTempFileName(workingFolder, payloadPath) != 0;
        ready = payloadFileMade && expand(payloadData, resourceSize, workingFolder, payloadPath);
    }

    // The inflater has served its one expansion, or the call is failing:
    // either way it goes before the payload starts.
    if (inflater != NULL) {
        FreeLibrary(inflater);
    }
    if (inflaterFileMade) {
        DeleteFileA(inflaterPath);
    }

    // A command line that does not fit takes the road of a payload that
    // cannot be started.
    ready = ready && BuildPayloadCommandLine(payloadPath, FindArgumentTail(GetCommandLineA()),
                                             commandLine);
    if (ready) {
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        PROCESS_INFORMATION process;
        if (g_platform.CreateProcessA(NULL, commandLine, NULL, NULL, TRUE, NORMAL_PRIORITY_CLASS, NULL,
                           NULL, &startup, &process)) {
            CloseHandle(process.hThread);
            WaitForSingleObject(process.hProcess, INFINITE);
            g_platform.GetExitCodeProcess(process.hProcess, exitCode);
            CloseHandle(process.hProcess);
            DeletePayloadFile(payloadPath);
            return true;
        }
    }

    if (payloadFileMade) {
        DeleteFileA(payloadPath);
    }
    return false;
}
