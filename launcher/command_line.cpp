/*
 * Cuts the launcher's command line just past the program name and joins the rest to the quoted
 * payload path, giving the line that starts the payload.
 */
#include "launcher.h"

const char* FindArgumentTail(const char* commandLine)
{
    const char* p = commandLine;
    bool quoted = false;
    if (*p == '"') {
        quoted = true;
        ++p;
    }
    for (;;) {
        if (*p == '\0') {
            return p;
        }
        if (*p == ' ' && !quoted) {
            return p;
        }
        if (*p == '"') {
            return p + 1;
        }
        ++p;
    }
}

bool BuildPayloadCommandLine(const char* payloadPath, const char* tail,
                             char* commandLine)
{
    // Two quotes, a space and the terminating zero besides the two texts.
    if (lstrlenA(payloadPath) + lstrlenA(tail) > MAX_PATH - 4) {
        commandLine[0] = '\0';
        return false;
    }
    lstrcpyA(commandLine, "\"");
    lstrcatA(commandLine, payloadPath);
    // The tail brings its own leading space, so a launcher started as "a.exe" x gives two spaces
    // before x.
    lstrcatA(commandLine, "\" ");
    lstrcatA(commandLine, tail);
    return true;
}
