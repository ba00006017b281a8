/* fail_close.c: preloaded into the program by the end-to-end tests to make the
 * close of prvocisla.txt fail, as on a file system that reports a deferred write
 * error only at the close (NFS): the stream is closed, and fclose says EIO. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Whether the stream writes the file named prvocisla.txt, by its descriptor's link. */
static int is_output_file(FILE *stream)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    const char *name = strrchr(target, '/');
    return name != NULL && strcmp(name, "/prvocisla.txt") == 0;
}

int fclose(FILE *stream)
{
    int (*real_fclose)(FILE *);
    *(void **)&real_fclose = dlsym(RTLD_NEXT, "fclose");
    const int failing = is_output_file(stream);
    const int result = real_fclose(stream);
    if (failing) {
        errno = EIO;
        return EOF;
    }
    return result;
}
