// result_collector.cpp: the only road from the workers to prvocisla.txt. Workers'
// lists are merged into the shared pending buffer under the program's one lock,
// and a full buffer is written out as numbered "line:prime" lines.
#include "prvocisla.h"

#include <cstdio>
#include <cstdlib>

// Gives the freshly opened file stream full buffering with a buffer of its own,
// which also stops C runtimes that flush a text stream at every newline from
// doing so. Returns the buffer, to be freed after the stream is closed, or
// nullptr when the stream keeps its default buffering.
char *buffer_output(std::FILE *output)
{
    char *buffer = static_cast<char *>(std::malloc(OUTPUT_BUFFER_SIZE));
    if (buffer != nullptr && std::setvbuf(output, buffer, _IOFBF, OUTPUT_BUFFER_SIZE) != 0) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

// Called with the lock held, the moment the buffer holds PENDING_CAPACITY
// entries: writes them and empties the buffer.
static void flush_pending(search_state &state)
{
    write_batch(state);
    state.pending_count = 0;
    // A batch that did not reach the file gets no progress line; the driver
    // stops the run after this block and says why.
    if (state.output_damage != file_damage::none || std::ferror(state.output)) {
        return;
    }
    std::printf(PROGRESS_FORMAT, state.found_total);
    std::fflush(stdout); // shows progress at once also when the console is a pipe
}

void merge_local_results(search_state &state, const long long *local_primes,
                         std::int32_t local_count)
{
#pragma omp critical
    for (std::int32_t k = 0; k < local_count; ++k) {
        state.pending[state.pending_count] = local_primes[k];
        state.pending_count += 1;
        if (state.pending_count > PENDING_CAPACITY - 1) {
            flush_pending(state);
        }
    }
}

// Writes the pending entries as one batch into a file that still holds
// exactly the lines written before, and checks that it still does; otherwise
// marks the output damaged and writes nothing more into it.
void write_batch(search_state &state)
{
    state.output_damage = output_file_damage(state.output, state.output_length);
    if (state.output_damage != file_damage::none) {
        return;
    }
    write_pending(state);
    state.output_damage = output_file_damage(state.output, state.output_length);
}

// Writes the pending entries as numbered lines and leaves pending_count to the
// caller: the flush empties the buffer for the next entries, while the
// driver's final drain, the last use of the buffer, has nothing to reset.
void write_pending(search_state &state)
{
    lock_output(state.output);
    for (std::int32_t k = 0; k < state.pending_count; ++k) {
        state.found_total += 1;
        // What the file must hold; a failed write is the stream's error to tell.
        state.output_length += std::fprintf(state.output, LINE_FORMAT, state.found_total, state.pending[k]);
    }
    unlock_output(state.output);
    // Handed to the file before the progress line, which then never claims lines
    // that the file does not yet hold.
    std::fflush(state.output);
}
