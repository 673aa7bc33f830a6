/* A limit of the SZDD road, on the host: expands one file in the LZ
 * compressed-file format ("SZDD", mode "A") into another, with the whole
 * input in memory and output written in passes of 32 KiB. Debian's msexpand
 * does the same with one system call per byte, which makes it no limit.
 * usage: szddexpand INPUT OUTPUT; exit code 0 on success.
 *
 * The format: a 14-byte header ("SZDD", 0x88 0xF0 0x27 0x33, "A", a name
 * character, the expanded length in 32 bits little-endian), then groups of
 * a flag byte and eight items, the flag's low bit first: 1 is a literal
 * byte, 0 a two-byte reference into a 4096-byte ring of the output (ring
 * position: low byte, then the high nibble of the second byte; length: its
 * low nibble plus 3). The ring starts filled with spaces, written from
 * position 4096 - 16. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { PASS = 32768, RING = 4096 };

static unsigned char out_buffer[PASS];
static size_t out_used;
static int out_fd;

static int flush_output(void)
{
    if (out_used && write(out_fd, out_buffer, out_used) != (ssize_t)out_used) {
        return 0;
    }
    out_used = 0;
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: szddexpand INPUT OUTPUT\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || st.st_size < 14) {
        perror(argv[1]);
        return 1;
    }
    const unsigned char* p = mmap(NULL, st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
    if (p == MAP_FAILED || memcmp(p, "SZDD\x88\xf0\x27\x33", 8) != 0 || p[8] != 'A') {
        fprintf(stderr, "szddexpand: not an SZDD file of mode A\n");
        return 1;
    }
    out_fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0) {
        perror(argv[2]);
        return 1;
    }
    unsigned char ring[RING];
    memset(ring, ' ', sizeof ring);
    unsigned pos = RING - 16;
    const unsigned char* end = p + st.st_size;
    p += 14;
    while (p < end) {
        unsigned flags = *p++;
        for (int bit = 0; bit < 8 && p < end; ++bit, flags >>= 1) {
            if (flags & 1) {
                unsigned char c = *p++;
                ring[pos] = c;
                pos = (pos + 1) & (RING - 1);
                out_buffer[out_used++] = c;
                if (out_used == PASS && !flush_output()) {
                    return 1;
                }
            } else {
                if (end - p < 2) {
                    p = end;
                    break;
                }
                unsigned from = p[0] | ((p[1] & 0xF0u) << 4);
                unsigned count = (p[1] & 0x0Fu) + 3;
                p += 2;
                while (count--) {
                    unsigned char c = ring[from];
                    from = (from + 1) & (RING - 1);
                    ring[pos] = c;
                    pos = (pos + 1) & (RING - 1);
                    out_buffer[out_used++] = c;
                    if (out_used == PASS && !flush_output()) {
                        return 1;
                    }
                }
            }
        }
    }
    return flush_output() && close(out_fd) == 0 ? 0 : 1;
}
