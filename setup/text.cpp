/*
 * Joins and compares zero-terminated text with Win32 string calls, not C run-time ones.
 */
#include "setup.h"

bool AppendText(char* buffer, DWORD capacity, const char* text)
{
    DWORD used = static_cast<DWORD>(lstrlenA(buffer));
    DWORD added = static_cast<DWORD>(lstrlenA(text));
    // The zero needs a byte too: 259 characters fit in 260 bytes.
    if (used + added >= capacity) {
        return false;
    }
    for (DWORD i = 0; i <= added; ++i) {
        buffer[used + i] = text[i];
    }
    return true;
}

bool EndsWithIgnoringCase(const char* text, const char* suffix)
{
    int textLength = lstrlenA(text);
    int suffixLength = lstrlenA(suffix);
    return textLength >= suffixLength && lstrcmpiA(text + textLength - suffixLength, suffix) == 0;
}
