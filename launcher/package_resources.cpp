/*
 * Finds a numbered resource in the running executable and returns a pointer into the mapped image,
 * so callers free nothing.
 */
#include "launcher.h"

const BYTE* FindPayloadResource(WORD id, DWORD* sizeOut)
{
    HRSRC entry = FindResourceA(NULL, MAKEINTRESOURCEA(id),
                                MAKEINTRESOURCEA(PAYLOAD_RESOURCE_TYPE));
    if (entry == NULL) {
        return NULL;
    }
    *sizeOut = SizeofResource(NULL, entry);
    return static_cast<const BYTE*>(LockResource(LoadResource(NULL, entry)));
}
