/* count_regions.c: preloaded into the program by the end-to-end tests to count
 * the parallel regions it opens: under libgomp through its entry GOMP_parallel,
 * under LLVM's libomp as a tool of its tools interface (OMP_TOOL_LIBRARIES).
 * At exit it writes the count to the file COUNT_REGIONS_FILE names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static long regions; /* only the main thread opens regions: none is nested */

static void write_count(void)
{
    const char *path = getenv("COUNT_REGIONS_FILE");
    FILE *out = path != NULL ? fopen(path, "w") : NULL;
    if (out != NULL) {
        fprintf(out, "%ld\n", regions);
        fclose(out);
    }
}

static void count_region(void)
{
    if (regions == 0) {
        atexit(write_count);
    }
    regions += 1;
}

void GOMP_parallel(void (*body)(void *), void *data, unsigned threads, unsigned flags)
{
    void (*real_parallel)(void (*)(void *), void *, unsigned, unsigned);
    *(void **)&real_parallel = dlsym(RTLD_NEXT, "GOMP_parallel");
    count_region();
    real_parallel(body, data, threads, flags);
}

#if defined(__has_include)
#if __has_include(<omp-tools.h>)
#include <omp-tools.h>

static void on_parallel_begin(ompt_data_t *task, const ompt_frame_t *frame, ompt_data_t *parallel,
                              unsigned int requested, int flags, const void *code)
{
    (void)task, (void)frame, (void)parallel, (void)requested, (void)flags, (void)code;
    count_region();
}

static int initialize(ompt_function_lookup_t lookup, int device, ompt_data_t *data)
{
    (void)device, (void)data;
    ompt_set_callback_t set_callback = (ompt_set_callback_t)lookup("ompt_set_callback");
    set_callback(ompt_callback_parallel_begin, (ompt_callback_t)on_parallel_begin);
    return 1;
}

static void finalize(ompt_data_t *data)
{
    (void)data;
}

ompt_start_tool_result_t *ompt_start_tool(unsigned int version, const char *runtime)
{
    (void)version, (void)runtime;
    static ompt_start_tool_result_t result = {initialize, finalize, {0}};
    return &result;
}
#endif
#endif
