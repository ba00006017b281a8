// main.cpp: the driver. Greets the OpenMP team, owns the pending buffer and the
// output file for the whole run, walks the range block by block with one
// parallel region per block, and decides the exit status. The guards of the
// file and the console live in file_guard*.cpp and console_guard.cpp.
#include "prvocisla.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <omp.h>

// The first line of --help, and all that a mistyped option gets.
static const char USAGE[] = "Pouzitie: prvocisla [--help | -h | --version]\n";
// The rest of --help, with the search limit for its number.
static const char HELP_FORMAT[] =
    "Najde vsetky prvocisla mensie ako %lld skusobnym delenim na vlaknach OpenMP\n"
    "a zapise ich, kazde na svoj cislovany riadok, do suboru 'prvocisla.txt'\n"
    "v aktualnom priecinku. Existujuci subor s tym menom nahradi.\n"
    "Uplny beh do 1000000000 trva asi 12 minut na 2 jadrach a zapise 950 MB.\n"
    "Pocet vlakien urcuje OMP_NUM_THREADS; ine argumenty sa ignoruju.\n"
    "Viac v README.md; subor overi prvocisla-verify.\n";

static void greet_threads()
{
    std::printf(GREETING_FORMAT, omp_get_thread_num());
}

// A worker lost its list, or the file stopped taking writes or lost them:
// minutes more of search would be wasted.
static bool search_must_stop(const search_state &state)
{
    return state.worker_alloc_failed || state.output_lost || std::ferror(state.output);
}

// Returns false when the search stopped early.
static bool search_all_blocks(search_state &state)
{
    for (state.block_start = FIRST_CANDIDATE; state.block_start <= SEARCH_LIMIT;
         state.block_start += BLOCK_SPAN) {
        state.block_end = block_end_of(state.block_start, SEARCH_LIMIT);
#pragma omp parallel
        search_block(state);
        if (search_must_stop(state)) {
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

static bool is_help_request(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "-?") == 0 || std::strcmp(argument, "/?") == 0;
}

// A lone "-" is no option; anything else that starts with "-" is meant as one.
static bool looks_like_option(const char *argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

// --help (also -h, -? and /?) and --version answer without touching any file,
// and a mistyped option is refused: neither may replace a finished result.
// Every other argument is ignored. Returns the status, or -1 to run.
static int answered_arguments(int argc, char **argv)
{
    for (int k = 1; k < argc; ++k) {
        if (is_help_request(argv[k])) {
            std::fputs(USAGE, stdout);
            std::printf(HELP_FORMAT, SEARCH_LIMIT);
            return console_checked(0);
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            std::printf("prvocisla %s\n", PRVOCISLA_VERSION);
            return console_checked(0);
        }
    }
    for (int k = 1; k < argc; ++k) {
        if (looks_like_option(argv[k])) {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    return -1;
}

// The run's end once the search has begun: the file closed, the memory freed,
// and the status with its message.
static int finish_run(search_state &state, char *output_buffer)
{
    const bool written = close_output(state.output);
    std::free(output_buffer);
    std::free(state.pending);
    if (state.worker_alloc_failed) {
        report_failure(ALLOCATION_FAILED);
        return 1;
    }
    if (state.output_lost) {
        std::fputs(FILE_LOST, stderr);
    }
    if (state.output_lost || !written) {
        report_failure(FILE_WRITE_FAILED);
        return 1;
    }
    std::printf(TOTAL_FORMAT, state.found_total);
    return 0;
}

// Greets, acquires, searches, drains and reports; the status before the
// console's own check.
static int run_search(bool descriptors_open)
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
    state.output = acquire_output(descriptors_open);
    if (state.output == nullptr) {
        std::free(state.pending);
        return 1;
    }
    char *output_buffer = buffer_output(state.output);
    state.found_total = 0;
    state.pending_count = 0;
    std::printf(BANNER_FORMAT, omp_get_max_threads());
    std::fflush(stdout);
    std::fwrite(OPENING_LINE, 1, sizeof OPENING_LINE - 1, state.output);
    state.found_total = 1;

    if (search_all_blocks(state)) {
        write_batch(state);
    }
    return finish_run(state, output_buffer);
}

int main(int argc, char **argv)
{
    const int answered = answered_arguments(argc, argv);
    if (answered >= 0) {
        return answered;
    }
    const bool descriptors_open = keep_standard_descriptors_open();
    const open_refusal redirected = console_is_output_file();
    if (redirected != open_refusal::none) {
        report_refusal(redirected, 0);
        return 1;
    }
    const int status = run_search(descriptors_open);
    // Without a standard descriptor the run has already said why it stopped.
    return descriptors_open ? console_checked(status) : status;
}
