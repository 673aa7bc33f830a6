/* The bench's payload program: a GUI program without a window that ends at
 * once. Its exit code tells whether its arguments came through: 42 when the
 * arguments after its own name are exactly "alpha beta" (spaces around them
 * aside), 3 otherwise. The bench appends filler to its image to reach each
 * payload size; the platform loads only the image's own sections. */
#include <windows.h>

static const char EXPECTED[] = "alpha beta";

static int arguments_came_through(const char* p)
{
    /* Skip the program's own name, quoted or not. */
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p && *p != ' ' && *p != '\t') {
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    const char* e = EXPECTED;
    while (*e && *p == *e) {
        ++p;
        ++e;
    }
    if (*e) {
        return 0;
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return *p == 0;
}

void __stdcall PayloadEntry(void)
{
    ExitProcess(arguments_came_through(GetCommandLineA()) ? 42 : 3);
}
