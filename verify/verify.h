// verify.h: what the verifier's parts share: the verification of one file
// (its options, the block being sieved, the groups so far), the console being
// read a line at a time, and the one way a fault is reported.
#ifndef PRVOCISLA_VERIFY_H
#define PRVOCISLA_VERIFY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The program's constants and its block walk: [3, 100003), [100003, 200003), ...
#include "prvocisla.h"

inline constexpr std::size_t READ_SIZE = 1 << 20;   // bytes per read
inline constexpr std::size_t LONGEST_LINE = 64;     // far more than "line:prime" of any valid file
inline constexpr int MOST_DIGITS = 18;              // keeps every parsed number within 64 bits
inline constexpr std::size_t LONGEST_CONSOLE_LINE = 128; // the banner, the longest, has fewer than 100
// More threads than any system runs at once: Linux numbers every thread below
// PID_MAX_LIMIT, 2^22.
inline constexpr long long MOST_THREADS = 4194304;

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

struct verification {
    const char *file_name = "prvocisla.txt";
    const char *console_name = nullptr; // --console: the run's standard output, checked too
    long long limit = SEARCH_LIMIT;
    long long team = 0;          // --threads: the groups are this team's shares; 0: not checked
    long long allowed_groups = 0; // --groups: at most this many groups in a block; 0: any number
    std::vector<long long> base_primes; // odd primes up to base_root
    long long base_root = 0;
    block_sieve block;
    long long line = 0;          // number of the line being checked
    long long previous = 0;      // prime on the line before, within the current block
    long long groups = 0;        // groups of the current block so far
    long long share_first = 0;   // with --threads: the share [share_first, share_end) whose
    long long share_end = 0;     // group is still open; share_end 0 when none is
    long long most_groups = 0;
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

// Names the fault's line, in the console LOG or (log_name nullptr) in the
// file, on standard error, and exits with 1.
[[noreturn]] void report_fault(const char *log_name, long long line, const char *format, ...);

// verify_options.cpp: the command line into v; answers --help and --version.
void parse_arguments(verification &v, int argc, char **argv);

// verify_file.cpp: the whole file, line by line.
void check_file(verification &v, std::FILE *in);

// verify_console.cpp: the greetings (giving the team), then the rest against the file.
void open_console(console_log &log, const char *name);
long long check_greetings(console_log &log, long long team);
void check_console_after_greetings(const verification &v, console_log &log, long long threads);

#endif
