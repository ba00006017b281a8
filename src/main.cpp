// main.cpp: the driver. Greets the OpenMP team, owns the pending buffer and the
// output file for the whole run, walks the range block by block with one
// parallel region per block, and decides the exit status.
#include "prvocisla.h"

#include <cstdio>
#include <cstdlib>

#include <omp.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

void greet_threads()
{
    std::printf("Ahoj z vlakna %d\n", omp_get_thread_num());
}

// Returns false when the search stopped early: a worker lost its list, or the
// file stopped taking writes, and minutes more of search would be wasted.
static bool search_all_blocks(search_state &state)
{
    for (state.block_start = FIRST_CANDIDATE; state.block_start <= SEARCH_LIMIT;
         state.block_start += BLOCK_SPAN) {
        state.block_end = state.block_start + BLOCK_SPAN;
        if (state.block_end > SEARCH_LIMIT) {
            state.block_end = SEARCH_LIMIT;
        }
#pragma omp parallel
        search_block(state);
        if (state.worker_alloc_failed || std::ferror(state.output)) {
            return false;
        }
    }
    return true;
}

// Closes the file and reports whether everything handed to it reached it.
static bool close_output(std::FILE *output)
{
    const bool written = !std::ferror(output);
    const bool closed = std::fclose(output) == 0;
    return written && closed;
}

// Started with a standard descriptor closed, the process would hand it to
// prvocisla.txt, and the console lines would be written into the file. The null
// device takes each closed one first, as careful Unix tools do: the console
// lines are then lost instead, as with any console that takes no output.
static void keep_standard_descriptors_open()
{
#ifndef _WIN32
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1) {
            open("/dev/null", O_RDWR); // the lowest free descriptor: this one
        }
    }
#endif
}

int main(int, char **)
{
    keep_standard_descriptors_open();
#pragma omp parallel
    greet_threads();
    std::printf("\n");
    // A console that is a pipe or a file is fully buffered; the run takes minutes.
    std::fflush(stdout);

    search_state state{};
    state.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
    if (state.pending == nullptr) {
        std::printf("Chyba pri alokacii pamate!\n");
        return 1;
    }
    state.output = std::fopen(OUTPUT_FILE_NAME, "w");
    if (state.output == nullptr) {
        std::free(state.pending);
        return 1;
    }
    char *output_buffer = buffer_output(state.output);
    state.found_total = 0;
    state.pending_count = 0;
    std::printf("Hladam prvocisla pomocou %d jadier a zapisujem do suboru 'prvocisla.txt'...\n\n",
                omp_get_max_threads());
    std::fflush(stdout);
    std::fwrite("1:2\n", 1, 4, state.output);
    state.found_total = 1;

    if (search_all_blocks(state)) {
        write_pending(state);
    }
    const bool written = close_output(state.output);
    std::free(output_buffer);
    std::free(state.pending);
    if (state.worker_alloc_failed) {
        std::printf("Chyba pri alokacii pamate!\n");
        return 1;
    }
    if (!written) {
        std::printf("Chyba pri zapise do suboru!\n");
        return 1;
    }
    std::printf("Hotovo! Celkovo najdenych: %lld\n", state.found_total);
    return 0;
}
