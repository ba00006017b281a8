/* fail_malloc.c: preloaded into the program by the end-to-end tests to make one
 * chosen heap allocation fail. FAIL_MALLOC_SIZE names the size in bytes,
 * FAIL_MALLOC_NTH which allocation of that size (1 = the first) returns NULL. */
#include <errno.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);

static unsigned long env_number(const char *name)
{
    const char *text = getenv(name);
    return text == NULL ? 0 : strtoul(text, NULL, 10);
}

void *malloc(size_t size)
{
    static unsigned long seen;
    if (size == env_number("FAIL_MALLOC_SIZE")
        && __atomic_add_fetch(&seen, 1, __ATOMIC_SEQ_CST) == env_number("FAIL_MALLOC_NTH")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}
