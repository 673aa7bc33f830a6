// The inflater library: expands one zlib stream into a file. It needs no
// C run-time; zlib's memory comes from the kernel's local heap.
#include <windows.h>
#include <zlib.h>

static const DWORD OUTPUT_BUFFER_SIZE = 32768;

// Loading and unloading never fail on our account; no state is kept.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Expands the zlib stream of `count` bytes at `input` into the file
// `outputPath`, created anew or emptied. `workingFolder` is not used.
// Returns 1 when the whole stream, its check value included, went into the
// file; 0 otherwise, and then no output file is left. Bytes after the end of
// the stream are ignored.
extern "C" int DllInflate(const BYTE* input, DWORD count, const char* workingFolder,
                          const char* outputPath)
{
    (void)workingFolder;
    HANDLE file = CreateFileA(outputPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }

    // Every field by hand: a zeroing initialiser may become a call to
    // memset, which this image has not got.
    z_stream stream;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = count;
    stream.total_in = 0;
    stream.next_out = Z_NULL;
    stream.avail_out = 0;
    stream.total_out = 0;
    stream.msg = Z_NULL;
    stream.state = Z_NULL;
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.data_type = 0;
    stream.adler = 0;
    stream.reserved = 0;
    BYTE* buffer = NULL;
    bool expanded = false;

    // A failed set-up (no memory for zlib's state) leaves nothing to end.
    bool started = inflateInit_(&stream, "1.1.3", sizeof stream) == Z_OK;
    if (started) {
        buffer = static_cast<BYTE*>(LocalAlloc(LPTR, OUTPUT_BUFFER_SIZE));
    }
    if (buffer != NULL) {
        for (;;) {
            stream.next_out = buffer;
            stream.avail_out = OUTPUT_BUFFER_SIZE;
            int status = inflate(&stream, Z_NO_FLUSH);
            // No dictionary is at hand; an input that ends early shows as
            // Z_BUF_ERROR on the first pass that makes no progress.
            if (status < 0 || status == Z_NEED_DICT) {
                break;
            }
            DWORD produced = OUTPUT_BUFFER_SIZE - stream.avail_out;
            DWORD written = 0;
            if (!WriteFile(file, buffer, produced, &written, NULL) || written != produced) {
                break;
            }
            if (status == Z_STREAM_END) {
                expanded = true;
                break;
            }
        }
    }

    if (started) {
        inflateEnd(&stream);
    }
    if (buffer != NULL) {
        LocalFree(buffer);
    }
    CloseHandle(file);
    if (!expanded) {
        DeleteFileA(outputPath);
        return 0;
    }
    return 1;
}
