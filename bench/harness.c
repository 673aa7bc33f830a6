/* The bench's timer under Wine: a console program that reads commands on
 * its standard input, one a line, and answers each with one line.
 *
 *   run COMMAND-LINE   starts COMMAND-LINE with CreateProcessA, waits for it
 *                      (WaitForSingleObject, INFINITE) and answers
 *                      "ok NANOSECONDS EXIT-CODE" (the time from just before
 *                      CreateProcessA to the end of the wait, by
 *                      QueryPerformanceCounter), or "err CODE"
 *   mem COMMAND-LINE   the same, but while the process runs it is sampled
 *                      every millisecond with GetProcessMemoryInfo, and the
 *                      answer is "ok NANOSECONDS EXIT-CODE PEAK-WORKING-SET
 *                      PEAK-PRIVATE" in bytes: the last PeakWorkingSetSize
 *                      seen and the largest PagefileUsage seen. Wine answers
 *                      the query from /proc/PID/status of the process's
 *                      Unix side (VmHWM; RssAnon) and gives zeros once the
 *                      process has ended, hence the sampling; its
 *                      PeakPagefileUsage is only the current value, hence
 *                      the largest of the samples. The time of such a run is
 *                      disturbed by the sampling and is not used.
 *   quit               ends the harness
 *
 * A case that has not ended after ten minutes (a launcher showing its error
 * box, say) is ended with TerminateProcess and answered "err timeout".
 *
 * The harness stays up for the whole bench, so that neither its own start
 * nor Wine's is in any figure. Nothing of the harness is inherited by the
 * cases: no handle, and no console (they are GUI programs). */
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <string.h>

static char line[8192];
static const DWORD TIME_LIMIT_MS = 10 * 60 * 1000;

/* One line from standard input, without its end; false at the end of input. */
static BOOL read_line(HANDLE input)
{
    DWORD length = 0;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(input, &c, 1, &got, NULL) || got == 0) {
            line[length] = 0;
            return length > 0;
        }
        if (c == '\n') {
            break;
        }
        if (c != '\r' && length + 1 < sizeof line) {
            line[length++] = c;
        }
    }
    line[length] = 0;
    return TRUE;
}

static void answer(HANDLE output, const char* text)
{
    DWORD written;
    WriteFile(output, text, (DWORD)strlen(text), &written, NULL);
}

int main(void)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    char reply[256];

    while (read_line(input)) {
        if (strcmp(line, "quit") == 0) {
            break;
        }
        BOOL sample = strncmp(line, "mem ", 4) == 0;
        if (strncmp(line, "run ", 4) != 0 && !sample) {
            answer(output, "err bad-command\n");
            continue;
        }
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        LARGE_INTEGER before, after;

        DWORD startTick = GetTickCount();
        QueryPerformanceCounter(&before);
        BOOL started = CreateProcessA(NULL, line + 4, NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS,
                                      NULL, NULL, &startup, &process);
        if (!started) {
            snprintf(reply, sizeof reply, "err %lu\n", GetLastError());
            answer(output, reply);
            continue;
        }
        SIZE_T peakWorkingSet = 0, peakPrivate = 0;
        if (sample) {
            do {
                PROCESS_MEMORY_COUNTERS counters;
                memset(&counters, 0, sizeof counters);
                counters.cb = sizeof counters;
                if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
                    if (counters.PeakWorkingSetSize > peakWorkingSet) {
                        peakWorkingSet = counters.PeakWorkingSetSize;
                    }
                    if (counters.PagefileUsage > peakPrivate) {
                        peakPrivate = counters.PagefileUsage;
                    }
                }
            } while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT &&
                     GetTickCount() - startTick < TIME_LIMIT_MS);
        } else {
            WaitForSingleObject(process.hProcess, TIME_LIMIT_MS);
        }
        QueryPerformanceCounter(&after);
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            answer(output, "err timeout\n");
            continue;
        }

        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);

        double ns = (double)(after.QuadPart - before.QuadPart) * 1e9 / (double)frequency.QuadPart;
        if (sample) {
            snprintf(reply, sizeof reply, "ok %.0f %lu %lu %lu\n", ns, exitCode,
                     (unsigned long)peakWorkingSet, (unsigned long)peakPrivate);
        } else {
            snprintf(reply, sizeof reply, "ok %.0f %lu\n", ns, exitCode);
        }
        answer(output, reply);
    }
    return 0;
}
