/* The bench's timer on the host, the harness's counterpart: reads commands
 * on its standard input, one a line, and answers each with one line.
 *
 *   run<TAB>[<INPUT<TAB>][>OUTPUT<TAB>]PROGRAM<TAB>ARGUMENT...
 *       runs PROGRAM with its arguments (standard input from INPUT, standard
 *       output into OUTPUT, created anew, when given), waits for it and
 *       answers "ok NANOSECONDS EXIT-CODE PEAK-RSS": the time from just before
 *       fork to the end of the wait (CLOCK_MONOTONIC) and the program's peak
 *       resident set in bytes (ru_maxrss of wait4), or "err MESSAGE".
 *
 * A small process of its own, so that the peak resident set of a child is
 * not that of a large parent it was forked from. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(void)
{
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        if (line[length - 1] == '\n') {
            line[--length] = 0;
        }
        char* argv[64];
        int argc = 0;
        const char* input = NULL;
        const char* output = NULL;
        char* field = strtok(line, "\t");
        if (field == NULL || strcmp(field, "run") != 0) {
            printf("err bad-command\n");
            fflush(stdout);
            continue;
        }
        while ((field = strtok(NULL, "\t")) != NULL && argc < 63) {
            if (argc == 0 && field[0] == '<') {
                input = field + 1;
            } else if (argc == 0 && field[0] == '>') {
                output = field + 1;
            } else {
                argv[argc++] = field;
            }
        }
        argv[argc] = NULL;
        if (argc == 0) {
            printf("err no-program\n");
            fflush(stdout);
            continue;
        }
        long long before = now_ns();
        pid_t child = fork();
        if (child == 0) {
            if (input != NULL) {
                int fd = open(input, O_RDONLY);
                if (fd < 0 || dup2(fd, 0) < 0) {
                    _exit(126);
                }
                close(fd);
            }
            if (output != NULL) {
                int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 1) < 0) {
                    _exit(126);
                }
                close(fd);
            }
            execvp(argv[0], argv);
            _exit(127);
        }
        if (child < 0) {
            printf("err fork %d\n", errno);
            fflush(stdout);
            continue;
        }
        int status;
        struct rusage usage;
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        long long after = now_ns();
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        printf("ok %lld %d %lld\n", after - before, code, (long long)usage.ru_maxrss * 1024);
        fflush(stdout);
    }
    free(line);
    return 0;
}
