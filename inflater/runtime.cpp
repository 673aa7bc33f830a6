// What zlib asks of a C run-time, given by the kernel: its default
// allocator's malloc and free, and memcpy. Built without loop-to-call
// rewriting, so that nothing here ends up calling memcpy itself.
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

// zlib copies every pass's output into its window and every stored block
// to the output through here: string moves, four bytes at a time, then the
// rest.
extern "C" void* memcpy(void* destination, const void* source, size_t count)
{
    void* to = destination;
    size_t words = count / 4;
    size_t rest = count % 4;
    __asm__ volatile("rep movsl\n\t"
                     "mov %[rest], %%ecx\n\t"
                     "rep movsb"
                     : "+D"(to), "+S"(source), "+c"(words)
                     : [rest] "r"(rest)
                     : "memory");
    return destination;
}
