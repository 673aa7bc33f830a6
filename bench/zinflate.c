/* The limit of the zlib road, on the host: inflates one zlib stream from a
 * file into another file with the host's zlib, in the inflater's way: the
 * whole input in memory, output passes of 32 KiB, one write per pass.
 * usage: zinflate INPUT OUTPUT; exit code 0 when the whole stream, its check
 * value included, went into OUTPUT. zinflate --version prints zlib's. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

enum { PASS = 32768 };

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s\n", zlibVersion());
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: zinflate INPUT OUTPUT\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    unsigned char* input = mmap(NULL, st.st_size ? st.st_size : 1, PROT_READ, MAP_PRIVATE, in, 0);
    if (input == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    z_stream stream = {0};
    stream.next_in = input;
    stream.avail_in = (uInt)st.st_size;
    if (inflateInit(&stream) != Z_OK) {
        return 1;
    }
    static unsigned char buffer[PASS];
    for (;;) {
        stream.next_out = buffer;
        stream.avail_out = PASS;
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status < 0 || status == Z_NEED_DICT) {
            fprintf(stderr, "zinflate: inflate: %d\n", status);
            return 1;
        }
        size_t produced = PASS - stream.avail_out;
        if (write(out, buffer, produced) != (ssize_t)produced) {
            perror("write");
            return 1;
        }
        if (status == Z_STREAM_END) {
            break;
        }
    }
    inflateEnd(&stream);
    return close(out) == 0 ? 0 : 1;
}
