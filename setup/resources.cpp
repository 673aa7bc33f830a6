#include "setup.h"

const BYTE* FindSetupResource(WORD type, WORD id, DWORD* size)
{
    HRSRC entry = FindResourceA(NULL, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (entry == NULL) {
        return NULL;
    }
    HGLOBAL loaded = LoadResource(NULL, entry);
    if (loaded == NULL) {
        return NULL;
    }
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
    if (bytes == NULL) {
        return NULL;
    }
    *size = SizeofResource(NULL, entry);
    return bytes;
}

// Text entries may or may not carry a terminating zero, depending on how
// their resource script wrote them: the text ends at the first zero byte.
static bool CopyText(WORD type, WORD id, char* buffer, DWORD capacity, bool forDisplay)
{
    DWORD size = 0;
    const BYTE* text = FindSetupResource(type, id, &size);
    if (text == NULL || capacity == 0) {
        return false;
    }
    DWORD length = 0;
    for (DWORD i = 0; i < size && text[i] != '\0'; ++i) {
        bool bareLineFeed = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        bool addReturn = forDisplay && bareLineFeed;
        // What is copied, and the terminating zero after it, must fit.
        if (length + (addReturn ? 2 : 1) >= capacity) {
            return false;
        }
        if (addReturn) {
            buffer[length++] = '\r';
        }
        buffer[length++] = static_cast<char>(text[i]);
    }
    buffer[length] = '\0';
    return true;
}

bool CopyResourceText(WORD type, WORD id, char* buffer, DWORD capacity)
{
    return CopyText(type, id, buffer, capacity, false);
}

bool CopyDisplayText(WORD type, WORD id, char* buffer, DWORD capacity)
{
    return CopyText(type, id, buffer, capacity, true);
}
