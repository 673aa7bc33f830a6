// What zlib asks of a C run-time, given by the kernel: its default
// allocator's malloc and free, and memcpy. Built without loop-to-call
// rewriting, so that memcpy does not end up calling itself.
#include <windows.h>

#include <stddef.h>

extern "C" void* malloc(size_t size)
{
    return LocalAlloc(LPTR, size);
}

extern "C" void free(void* block)
{
    if (block != NULL) {
        LocalFree(block);
    }
}

extern "C" void* memcpy(void* destination, const void* source, size_t count)
{
    BYTE* to = static_cast<BYTE*>(destination);
    const BYTE* from = static_cast<const BYTE*>(source);
    while (count--) {
        *to++ = *from++;
    }
    return destination;
}
