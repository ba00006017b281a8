// prvocisla.h: the one record shared by the driver and the workers of a block,
// the program's fixed constants, and the functions of the search and the collector.
#ifndef PRVOCISLA_H
#define PRVOCISLA_H

#include <cstdint>
#include <cstdio>

// The shipped program searches below 1000000000; the small build and the
// scripts' shorter runs lower the limit at compile time.
constexpr long long COMPLETE_SEARCH_LIMIT = 1000000000LL;
#ifndef PRVOCISLA_SEARCH_LIMIT
#define PRVOCISLA_SEARCH_LIMIT COMPLETE_SEARCH_LIMIT
#endif

// Candidates, divisors, bounds, primes and line numbers are all "long long",
// signed 64-bit here, so they print with "%lld" as they are.
static_assert(sizeof(long long) == 8, "the search needs signed 64-bit integers");

constexpr long long SEARCH_LIMIT = PRVOCISLA_SEARCH_LIMIT;
constexpr long long BLOCK_SPAN = 100000;
constexpr long long FIRST_CANDIDATE = 3;
constexpr std::int32_t PENDING_CAPACITY = 100000;
constexpr std::int32_t LOCAL_CAPACITY = 100000;
// A worker's list is written without a bound: it must hold every odd
// candidate of a whole block, which a team of one thread takes.
static_assert(LOCAL_CAPACITY >= BLOCK_SPAN / 2,
              "LOCAL_CAPACITY must be at least BLOCK_SPAN / 2: raise it with BLOCK_SPAN");
// Every block must start on an odd number, as the first one does.
static_assert(BLOCK_SPAN % 2 == 0 && FIRST_CANDIDATE % 2 == 1,
              "BLOCK_SPAN must be even and FIRST_CANDIDATE odd");
constexpr const char *OUTPUT_FILE_NAME = "prvocisla.txt";
// A line of the output file, and the first one, which the driver writes as it is.
constexpr const char *LINE_FORMAT = "%lld:%lld\n";
constexpr char OPENING_LINE[] = "1:2\n";

// The console's texts, in Slovak without diacritics. The verifier keeps its
// own copy on purpose: it checks these.
constexpr const char *GREETING_FORMAT = "Ahoj z vlakna %d\n";
constexpr const char *BANNER_FORMAT =
    "Hladam prvocisla pomocou %d jadier a zapisujem do suboru 'prvocisla.txt'...\n\n";
constexpr const char *PROGRESS_FORMAT = "Najdenych %lld prvocisiel...\n";
constexpr const char *TOTAL_FORMAT = "Hotovo! Celkovo najdenych: %lld\n";
constexpr const char *ALLOCATION_FAILED = "Chyba pri alokacii pamate!\n";
constexpr const char *FILE_WRITE_FAILED = "Chyba pri zapise do suboru!\n";
// On standard error: why the run stopped before or after its work.
constexpr const char *OPEN_FAILED_FORMAT = "Subor 'prvocisla.txt' sa neda otvorit: %s\n";
constexpr const char *FILE_LOCKED = "Do suboru 'prvocisla.txt' uz zapisuje iny beh programu!\n";
// Windows refuses the open while any other program holds the file without
// sharing it for writing, another run or a viewer alike.
constexpr const char *FILE_HELD = "Subor 'prvocisla.txt' drzi otvoreny iny program!\n";
// The file the run writes was emptied, cut, removed or replaced under it.
constexpr const char *FILE_LOST = "Subor 'prvocisla.txt' bol pocas behu skrateny alebo odstraneny!\n";
// Another program wrote into the file beside the run (a shell's `>>` takes no lock).
constexpr const char *FILE_GROWN = "Do suboru 'prvocisla.txt' pocas behu zapisoval iny program!\n";
constexpr const char *CONSOLE_IS_FILE = "Konzola je presmerovana do suboru 'prvocisla.txt'!\n";
constexpr const char *CONSOLE_CLOSED = "Konzola je zatvorena a '/dev/null' sa neda otvorit!\n";
constexpr const char *CONSOLE_WRITE_FAILED = "Chyba pri zapise na konzolu!\n";
// A refused option, on standard error: "NAME: neznama volba 'OPTION'" (the
// option quoted between the first two), the usage line, which also opens
// --help, and where to go from here; %s is the program's name.
constexpr const char *REFUSED_PREFIX_FORMAT = "%s: neznama volba '";
constexpr const char *REFUSED_SUFFIX = "'\n";
constexpr const char *USAGE_FORMAT = "Pouzitie: %s [--help | -h | --version]\n";
constexpr const char *REFUSAL_HINT_FORMAT = "Pocet vlakien urcuje premenna OMP_NUM_THREADS; viac povie '%s --help'.\n";

// The block walk, the driver's and every tool's: block k starts at
// FIRST_CANDIDATE + k * BLOCK_SPAN, the blocks run while a block's start is at
// most the limit (block_count), and the last block's end is cut at the limit.
constexpr long long block_start_of(long long block)
{
    return FIRST_CANDIDATE + block * BLOCK_SPAN;
}

constexpr long long block_end_of(long long block_start, long long limit)
{
    return block_start + BLOCK_SPAN > limit ? limit : block_start + BLOCK_SPAN;
}

// The block that holds the candidate n.
constexpr long long block_of(long long n)
{
    return (n - FIRST_CANDIDATE) / BLOCK_SPAN;
}

// The blocks the driver walks below the limit (the last may be empty).
constexpr long long block_count(long long limit)
{
    return block_of(limit) + 1;
}
// The file stream's buffer: a batch of 100000 lines (1.4 to 1.9 MB) leaves in
// six to eight writes. A buffer of 1 MiB measured slower: it outgrows the cache.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 256 * 1024;

// What a batch, or the close, found done to the file the run writes, by
// another program.
enum class file_damage { none, lost, grown };

// The file the run writes, as the system knows it, and the size it must have.
// Only a regular file is judged: a pipe or a device holds no count of its own.
struct output_identity {
    bool judged;
    unsigned long long volume; // the device or volume that holds the file
    unsigned long long index;  // the file's number on it
    long long size;            // the bytes the run put into it
};

struct search_state {
    long long found_total;      // lines written so far, and the number of the last one
    long long block_start;      // first candidate of the current block, always odd
    long long block_end;        // exclusive end of the current block
    long long *pending;         // PENDING_CAPACITY primes waiting to be written
    std::FILE *output;          // the open output file
    std::int32_t pending_count; // entries in use in pending
    bool worker_alloc_failed;   // a worker could not allocate its list: the block is incomplete
    file_damage output_damage;  // the file lost lines, left its folder, or took another's
    long long output_length;    // characters handed to the output stream
};

// The contiguous range [first, last) of candidate indices that one thread tests.
struct candidate_share {
    long long first;
    long long last;
};

// Block worker
long long candidate_count(long long block_start, long long block_end);
candidate_share thread_share(long long count, long long threads, long long thread);
bool is_prime_odd(long long n);
void search_block(search_state &state);

// Result collector
char *buffer_output(std::FILE *output);
void merge_local_results(search_state &state, const long long *local_primes,
                         std::int32_t local_count);
void write_pending(search_state &state);
void write_batch(search_state &state);

// Why the output file was not opened. is_stdout: standard output is the file;
// is_stderr: standard error is, and the reason goes to standard output;
// is_both: both are, and nothing can be said.
enum class open_refusal { none, failed, locked, held, is_stdout, is_stderr, is_both, console_closed };

// The file guard, one source for each platform's calls: the descriptors, the
// console that is the file, the open, the file's check
// and the stream's lock
bool keep_standard_descriptors_open();
open_refusal console_is_output_file();
std::FILE *open_output(open_refusal &refusal, int &error);
output_identity identify_output(std::FILE *output, long long handed);
file_damage named_output_damage(const output_identity &run);
void lock_output(std::FILE *output);
void unlock_output(std::FILE *output);

// The file guard's portable part
open_refusal console_refusal_of(bool stdout_is_file, bool stderr_is_file);
void report_refusal(open_refusal refusal, int error);
std::FILE *acquire_output();
file_damage output_file_damage(std::FILE *output, long long handed);
bool close_output(search_state &state);

// The console guard
open_refusal guard_console();
void report_failure(const char *message);
int console_checked(int status);

// The command line
int answered_arguments(int argc, char **argv, long long limit);

#endif
