// verify.h: what the verifier's parts share: what the user asked for, the
// pass over one file (the block being sieved, the books of its groups), the
// console being read a line at a time, and the one way a fault is reported.
#ifndef PRVOCISLA_VERIFY_H
#define PRVOCISLA_VERIFY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The program's constants and its block walk: [3, 100003), [100003, 200003), ...
#include "prvocisla.h"
#include "tool_status.h"

inline constexpr std::size_t READ_SIZE = 1 << 20;   // bytes per read
inline constexpr std::size_t LONGEST_LINE = 64;     // far more than "line:prime" of any valid file
inline constexpr int MOST_DIGITS = 18;              // keeps every parsed number within 64 bits
inline constexpr std::size_t LONGEST_CONSOLE_LINE = 128; // the banner, the longest, has fewer than 100
// More threads than any system runs at once: Linux numbers every thread below
// PID_MAX_LIMIT, 2^22.
inline constexpr long long MOST_THREADS = 4194304;
// The banner prints omp_get_max_threads(), an int.
inline constexpr long long MOST_BANNER_THREADS = 2147483647;

// The command line.
struct verify_request {
    const char *file_name = "prvocisla.txt";
    const char *console_name = nullptr; // --console: the run's standard output, checked too
    long long limit = SEARCH_LIMIT;
    long long team = 0;           // --threads: the groups are this team's shares; 0: not given
    long long allowed_groups = 0; // --groups: at most this many groups in a block; 0: not given
};

// The block of candidates the file's current primes belong to, sieved.
struct block_sieve {
    long long index = -1;  // -1 before the first prime after "1:2"
    long long low = 0;     // first odd number of the block
    long long high = 0;    // exclusive end
    std::vector<std::uint64_t> composite; // bit i: low + 2i is not prime
    std::vector<std::uint64_t> seen;      // bit i: low + 2i was in the file
    long long prime_count = 0;
    long long seen_count = 0;
    long long missing_runs = 0; // runs of consecutive primes not yet in the file
};

// The rule a block's groups are held to, chosen once from the request.
enum class group_rule {
    none,       // the order within a block is not checked
    exact_team, // --threads T: the groups are T's shares
    team_range, // a console's run: each block the shares of some team from 1 to the banner's
    at_most,    // --groups G: at most G runs of consecutive primes
};

// What the group rule has seen of the current block and of the file so far.
struct group_books {
    long long groups = 0;        // groups of the current block so far
    long long most_groups = 0;   // in any block so far
    long long share_first = 0;   // exact_team: the share [share_first, share_end)
    long long share_end = 0;     // whose group is still open; share_end 0 when none is
    bool every_team_fits = true; // team_range: the block has not yet been cut anywhere
    std::vector<long long> fitting_teams; // team_range, once cut: the teams whose shares fit the cuts
    std::map<std::string, long long> blocks_of_teams; // team_range: the teams that fit a block, and how many blocks
};

// One pass over a file.
struct verification {
    verify_request asked;
    group_rule rule = group_rule::none;
    long long most_team = 0;     // team_range: the banner's number of threads
    std::vector<long long> base_primes; // odd primes up to base_root
    long long base_root = 0;
    block_sieve block;
    group_books books;
    long long line = 0;          // number of the line being checked
    long long previous = 0;      // prime on the line before, within the current block
    long long largest = 0;
    bool crlf = false;           // the file's lines end in "\r\n", as a Windows run writes them
};

// The console of a run, read one line at a time, so that memory stays small
// whatever the log holds.
struct console_log {
    const char *name = nullptr;
    std::FILE *in = nullptr;
    long long line = 0;    // number of the line held
    std::string text;      // the line held, without its end
    bool held = false;     // false: the console has ended
    bool crlf = false;     // the lines end in "\r\n": set by the first line
};

// What the console's head says: the threads that greeted and the banner's number.
struct console_head {
    long long greeted = 0;
    long long banner = 0;
};

// Names the fault's line, in the console LOG or (log_name nullptr) in the
// file, on standard error, and exits with 1.
[[noreturn]] void report_fault(const char *log_name, long long line, const char *format, ...);

// verify_options.cpp: the command line; answers --help and --version.
verify_request parse_arguments(int argc, char **argv);

// verify_block.cpp: one block of candidates, sieved, and its primes.
void sieve_block(verification &v, long long index);
bool is_prime_in_block(const block_sieve &b, long long n);
bool was_seen(const block_sieve &b, long long n);
void mark_seen(block_sieve &b, long long n);
long long next_prime_in_block(const block_sieve &b, long long n);
long long previous_prime_in_block(const block_sieve &b, long long n);
long long lowest_missing_prime(const block_sieve &b);
bool is_missing(const block_sieve &b, long long prime);

// verify_groups.cpp: the rule a block's groups are held to.
void open_block_groups(verification &v);
void check_groups(verification &v, long long prime);
void close_block_groups(verification &v, long long line);

// verify_file.cpp: the whole file, line by line.
void check_file(verification &v, std::FILE *in);

// verify_console.cpp: the greetings and the banner before the file is read,
// the rest against the file after it.
void open_console(console_log &log, const char *name);
console_head check_console_head(console_log &log, long long team);
void check_console_tail(const verification &v, console_log &log);

#endif
