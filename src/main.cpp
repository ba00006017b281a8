// main.cpp: the driver. Greets the OpenMP team, owns the pending buffer and the
// output file for the whole run, walks the range block by block with one
// parallel region per block, and decides the exit status. The command line is
// answered in arguments.cpp; the file and the console are guarded in
// file_guard*.cpp and console_guard.cpp.
#include "prvocisla.h"
#include "file_size_limit.h"

#include <cstdio>
#include <cstdlib>

#include <omp.h>

static void greet_threads()
{
    std::printf(GREETING_FORMAT, omp_get_thread_num());
}

// A worker lost its list, or the file stopped taking writes or lost them:
// minutes more of search would be wasted.
static bool search_must_stop(const search_state &state)
{
    return state.worker_alloc_failed || state.output_damage != file_damage::none || std::ferror(state.output);
}

// Returns false when the search stopped early.
static bool search_all_blocks(search_state &state)
{
    for (long long block = 0; block < block_count(SEARCH_LIMIT); ++block) {
        state.block_start = block_start_of(block);
        state.block_end = block_end_of(state.block_start, SEARCH_LIMIT);
#pragma omp parallel
        search_block(state);
        if (search_must_stop(state)) {
            return false;
        }
    }
    return true;
}

// The run's end once the search has begun: the file closed, the memory freed,
// and the status with its message.
static int finish_run(search_state &state, char *output_buffer)
{
    const bool written = close_output(state);
    std::free(output_buffer);
    std::free(state.pending);
    if (state.worker_alloc_failed) {
        report_failure(ALLOCATION_FAILED);
        return 1;
    }
    if (state.output_damage != file_damage::none) {
        std::fputs(state.output_damage == file_damage::lost ? FILE_LOST : FILE_GROWN, stderr);
    }
    if (state.output_damage != file_damage::none || !written) {
        report_failure(FILE_WRITE_FAILED);
        return 1;
    }
    std::printf(TOTAL_FORMAT, state.found_total);
    return 0;
}

// Greets, acquires, searches, drains and reports; the status before the
// console's own check.
static int run_search()
{
#pragma omp parallel
    greet_threads();
    std::printf("\n");
    // A console that is a pipe or a file is fully buffered; the run takes minutes.
    std::fflush(stdout);

    search_state state{};
    state.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
    if (state.pending == nullptr) {
        report_failure(ALLOCATION_FAILED);
        return 1;
    }
    state.output = acquire_output();
    if (state.output == nullptr) {
        std::free(state.pending);
        return 1;
    }
    char *output_buffer = buffer_output(state.output);
    state.found_total = 0;
    state.pending_count = 0;
    std::printf(BANNER_FORMAT, omp_get_max_threads());
    std::fflush(stdout);
    state.output_length = static_cast<long long>(std::fwrite(OPENING_LINE, 1, sizeof OPENING_LINE - 1, state.output));
    state.found_total = 1;

    if (search_all_blocks(state)) {
        write_batch(state);
    }
    return finish_run(state, output_buffer);
}

int main(int argc, char **argv)
{
    let_file_size_limit_fail_writes();
    const int answered = answered_arguments(argc, argv, SEARCH_LIMIT);
    if (answered >= 0) {
        return answered;
    }
    const open_refusal refusal = guard_console();
    if (refusal != open_refusal::none) {
        report_refusal(refusal, 0);
        return 1;
    }
    return console_checked(run_search());
}
