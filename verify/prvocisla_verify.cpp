// prvocisla_verify.cpp: proves a prvocisla.txt right, or names the first line
// that is wrong. Primes are decided by a sieve of Eratosthenes, one search block
// at a time, so the check shares no method with the program's trial division and
// needs only a few kilobytes besides its read buffer.
#include <bitset>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// The program's constants and its block walk: [3, 100003), [100003, 200003), ...
#include "odd_sieve.h"
#include "prvocisla.h"

namespace {

constexpr std::size_t READ_SIZE = 1 << 20;   // bytes per read
constexpr std::size_t LONGEST_LINE = 64;     // far more than "line:prime" of any valid file
constexpr int MOST_DIGITS = 18;              // keeps every parsed number within 64 bits
constexpr std::size_t LONGEST_CONSOLE_LINE = 128; // the banner, the longest, has fewer than 100
// More threads than any system runs at once: Linux numbers every thread below
// PID_MAX_LIMIT, 2^22.
constexpr long long MOST_THREADS = 4194304;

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

[[noreturn]] void fail(long long line, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "prvocisla-verify: line %lld: ", line);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(1);
}

[[noreturn]] void usage_error(const char *format, const char *detail)
{
    std::fprintf(stderr, "prvocisla-verify: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\nTry 'prvocisla-verify --help'.\n");
    std::exit(2);
}

void print_help()
{
    std::printf(
        "Usage: prvocisla-verify [FILE] [--limit N] [--threads T | --groups G] [--console LOG]\n"
        "       prvocisla-verify --help | -h | --version\n"
        "Checks a prvocisla.txt written by prvocisla (FILE, default prvocisla.txt;\n"
        "- reads standard input):\n"
        "  - every line is \"number:prime\" in plain decimal, ended by \"\\n\", or\n"
        "    every line by \"\\r\\n\", as a run on Windows writes them;\n"
        "  - the lines are numbered 1, 2, 3, ... and the first is \"1:2\";\n"
        "  - the file holds every prime below N (default 1000000000) exactly once\n"
        "    and nothing else, as found by a sieve of Eratosthenes;\n"
        "  - the blocks of 100000 numbers, [3, 100003), [100003, 200003), ...,\n"
        "    come one after another in ascending order;\n"
        "  - with --threads T, the file of a run with a team of T threads: each\n"
        "    block's primes come as one ascending group per thread whose share of\n"
        "    the block holds primes, each group the whole of its share, the groups\n"
        "    in any order (the whole file ascends with --threads 1);\n"
        "  - with --groups G, for a run with an unknown or varying team: each block\n"
        "    holds at most G ascending groups of consecutive primes, split anywhere;\n"
        "  - with neither, the order within a block is not checked, unless\n"
        "    --console gives the team;\n"
        "  - with --console LOG, LOG is the run's standard output: one greeting\n"
        "    from each thread 0 to T-1 in any order, an empty line, the banner\n"
        "    with T or more threads (OMP_THREAD_LIMIT can hold the team below it),\n"
        "    an empty line, a progress line for every 100000 lines of the file,\n"
        "    the closing line with the file's total, nothing more; all lines ended\n"
        "    as the file's are. Without --threads or --groups the team T is the\n"
        "    number of greetings, and the file is checked as with --threads T.\n"
        "    The log is read a line at a time; no line may exceed 128 bytes.\n"
        "  - --threads takes at most 4194304, more threads than any system runs.\n"
        "Stops at the first fault and names its line on standard error.\n"
        "Exit status: 0 valid, 1 a fault in the file, 2 a usage or read error.\n");
}

// Plain decimal digits without a leading zero, as the file's own numbers.
long long parse_count(const char *text, const char *option)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 19 || text[0] == '0' ||
        std::strspn(text, "0123456789") != length) {
        usage_error("%s needs a positive whole number in plain digits", option);
    }
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > 4000000000000000000LL) {
        usage_error("%s is above 4000000000000000000", option);
    }
    return value;
}

long long *option_target(verification &v, const char *argument)
{
    if (std::strcmp(argument, "--limit") == 0) {
        return &v.limit;
    }
    if (std::strcmp(argument, "--threads") == 0) {
        return &v.team;
    }
    if (std::strcmp(argument, "--groups") == 0) {
        return &v.allowed_groups;
    }
    return nullptr;
}

void parse_arguments(verification &v, int argc, char **argv)
{
    bool have_file = false;
    for (int k = 1; k < argc; ++k) {
        const char *argument = argv[k];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            print_help();
            std::exit(0);
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("prvocisla-verify %s\n", PRVOCISLA_VERSION);
            std::exit(0);
        } else if (std::strcmp(argument, "--console") == 0) {
            if (k + 1 == argc) {
                usage_error("%s needs a value", argument);
            }
            v.console_name = argv[++k];
        } else if (long long *target = option_target(v, argument)) {
            if (k + 1 == argc) {
                usage_error("%s needs a value", argument);
            }
            *target = parse_count(argv[++k], argument);
        } else if (argument[0] == '-' && argument[1] != '\0') {
            usage_error("unknown option %s", argument);
        } else if (have_file) {
            usage_error("more than one file given (%s)", argument);
        } else {
            v.file_name = argument;
            have_file = true;
        }
    }
    if (v.team > MOST_THREADS) {
        usage_error("--threads is above %s: no system runs so many threads", std::to_string(MOST_THREADS).c_str());
    }
    if (v.team > 0 && v.allowed_groups > 0) {
        usage_error("%s: give either --threads or --groups", "--threads");
    }
    if (v.limit < 3) {
        usage_error("%s: the limit must be at least 3, since the file always holds 2", "--limit");
    }
}

// Grows the base primes to cover every number below `high`, only as far as the
// blocks the file reaches need: a short file is judged at once, whatever the limit.
void ensure_base_primes(verification &v, long long high)
{
    long long root = v.base_root;
    while ((root + 1) * (root + 1) < high) {
        root += 1;
    }
    if (root == v.base_root) {
        return;
    }
    root = root > 2 * v.base_root ? root : 2 * v.base_root; // grow by doubling
    v.base_root = root;
    v.base_primes = odd_primes_up_to(root);
}

bool bit(const std::vector<std::uint64_t> &bits, long long i)
{
    return (bits[i >> 6] >> (i & 63)) & 1;
}

void set_bit(std::vector<std::uint64_t> &bits, long long i)
{
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void sieve_block(verification &v, long long index)
{
    block_sieve &b = v.block;
    b.index = index;
    b.low = block_start_of(index);
    b.high = block_end_of(b.low, v.limit);
    const long long candidates = (b.high - b.low + 1) / 2;
    ensure_base_primes(v, b.high);
    b.composite.assign(static_cast<std::size_t>(candidates / 64 + 1), 0);
    b.seen.assign(b.composite.size(), 0);
    for (long long p : v.base_primes) {
        if (p * p >= b.high) {
            break;
        }
        for_each_odd_multiple(p, b.low, b.high, [&b](long long i) { set_bit(b.composite, i); });
    }
    b.prime_count = candidates;
    for (std::uint64_t word : b.composite) {
        b.prime_count -= static_cast<long long>(std::bitset<64>(word).count());
    }
    b.seen_count = 0;
    b.missing_runs = b.prime_count > 0 ? 1 : 0;
    v.groups = 0;
    v.previous = 0;
    v.share_end = 0;
}

bool is_prime_in_block(const block_sieve &b, long long n)
{
    return n % 2 == 1 && !bit(b.composite, (n - b.low) / 2);
}

long long next_prime_in_block(const block_sieve &b, long long n)
{
    for (long long m = n + 2; m < b.high; m += 2) {
        if (is_prime_in_block(b, m)) {
            return m;
        }
    }
    return 0;
}

long long previous_prime_in_block(const block_sieve &b, long long n)
{
    for (long long m = n - 2; m >= b.low; m -= 2) {
        if (is_prime_in_block(b, m)) {
            return m;
        }
    }
    return 0;
}

bool is_missing(const block_sieve &b, long long prime)
{
    return prime != 0 && !bit(b.seen, (prime - b.low) / 2);
}

// The lowest prime of the block not yet in the file, 0 when there is none.
long long lowest_missing_prime(const block_sieve &b)
{
    for (long long n = b.low; n < b.high; n += 2) {
        if (is_prime_in_block(b, n) && !bit(b.seen, (n - b.low) / 2)) {
            return n;
        }
    }
    return 0;
}

// Every prime of the current block must have been seen before the file moves on.
void close_block(const verification &v, long long line)
{
    const block_sieve &b = v.block;
    if (b.index < 0 || b.seen_count == b.prime_count) {
        return;
    }
    fail(line, "the prime %lld is missing (its block [%lld, %lld) ended before it)",
         lowest_missing_prime(b), b.low, b.high);
}

// Moves to block `index`, checking that the blocks passed over hold no primes.
void enter_block(verification &v, long long index, long long line)
{
    close_block(v, line);
    for (long long skipped = v.block.index + 1; skipped <= index; ++skipped) {
        sieve_block(v, skipped);
        if (skipped < index) {
            close_block(v, line);
        }
    }
}

void start_group(verification &v, long long prime)
{
    const block_sieve &b = v.block;
    v.groups += 1;
    v.most_groups = v.groups > v.most_groups ? v.groups : v.most_groups;
    if (v.allowed_groups > 0 && v.groups > v.allowed_groups) {
        fail(v.line, "%lld starts group %lld of block [%lld, %lld), but only %lld allowed "
                     "(each group must ascend through consecutive primes)",
             prime, v.groups, b.low, b.high, v.allowed_groups);
    }
}

// Writing `prime` splits, shortens or ends its run of missing primes.
void count_missing_runs(block_sieve &b, long long prime)
{
    const bool below_missing = is_missing(b, previous_prime_in_block(b, prime));
    const bool above_missing = is_missing(b, next_prime_in_block(b, prime));
    b.missing_runs += below_missing && above_missing ? 1 : !below_missing && !above_missing ? -1 : 0;
}

// With --groups, after every line: each run of primes still missing needs a
// group of its own, except the run the open group can go on into. The first
// line after which they cannot all be held is the first wrong one.
void check_groups_can_cover(const verification &v, long long prime)
{
    const block_sieve &b = v.block;
    const bool open_goes_on = is_missing(b, next_prime_in_block(b, prime));
    const long long needed = b.missing_runs - (open_goes_on ? 1 : 0);
    if (needed > v.allowed_groups - v.groups) {
        fail(v.line, "the primes still missing from block [%lld, %lld), from %lld up, form %lld "
                     "runs; the group open at %lld %s, and only %lld more group(s) allowed",
             b.low, b.high, lowest_missing_prime(b), b.missing_runs, prime,
             open_goes_on ? "can go on into one of them" : "cannot go on", v.allowed_groups - v.groups);
    }
}

// The thread whose share of the current block holds `prime`, and that share
// as numbers [first, end): the program's static schedule over the block's odd
// candidates, in which the first count % T threads take one candidate more.
// Worked out here on purpose, not taken from the program: it checks the program's.
long long find_share(const verification &v, long long prime, long long &first, long long &end)
{
    const block_sieve &b = v.block;
    const long long count = (b.high - b.low + 1) / 2;
    const long long q = count / v.team;
    const long long r = count % v.team;
    const long long i = (prime - b.low) / 2;
    const long long thread = i < r * (q + 1) ? i / (q + 1) : r + (i - r * (q + 1)) / q;
    const long long size = thread < r ? q + 1 : q;
    first = b.low + 2 * (thread * q + (thread < r ? thread : r));
    end = first + 2 * size;
    return thread;
}

// With --threads: a group is one thread's whole share, from its lowest prime
// through its highest, and it ends only there.
void check_share(verification &v, long long prime)
{
    const block_sieve &b = v.block;
    if (v.share_end > 0) {
        const long long expected = next_prime_in_block(b, v.previous);
        if (prime != expected) {
            fail(v.line, "%lld cannot come here: the group before it must go on with %lld, "
                         "the next prime of its share [%lld, %lld) of block [%lld, %lld)",
                 prime, expected, v.share_first, v.share_end, b.low, b.high);
        }
    } else {
        const long long thread = find_share(v, prime, v.share_first, v.share_end);
        const long long first = v.share_first;
        const long long lowest = is_prime_in_block(b, first) ? first : next_prime_in_block(b, first);
        if (prime != lowest) {
            fail(v.line, "%lld cannot start a group: it lies in the share [%lld, %lld) of thread %lld "
                         "of %lld in block [%lld, %lld), whose group must start at %lld",
                 prime, first, v.share_end, thread, v.team, b.low, b.high, lowest);
        }
        v.groups += 1;
        v.most_groups = v.groups > v.most_groups ? v.groups : v.most_groups;
    }
    const long long next = next_prime_in_block(b, prime);
    if (next == 0 || next >= v.share_end) {
        v.share_end = 0;
    }
}

void check_prime(verification &v, long long prime)
{
    if (v.line == 1) {
        if (prime != 2) {
            fail(1, "the first line must be \"1:2\", found the prime %lld", prime);
        }
        return;
    }
    if (prime >= v.limit) {
        fail(v.line, "%lld is not below the limit %lld", prime, v.limit);
    }
    if (prime < FIRST_CANDIDATE) {
        fail(v.line, "%lld %s", prime, prime == 2 ? "appears again after line 1" : "is not prime");
    }
    const long long index = block_of(prime);
    if (index < v.block.index) {
        fail(v.line, "%lld belongs to block [%lld, %lld), which came before the current block [%lld, %lld)",
             prime, block_start_of(index), block_start_of(index + 1),
             v.block.low, v.block.high);
    }
    if (index > v.block.index) {
        enter_block(v, index, v.line);
    }
    block_sieve &b = v.block;
    if (!is_prime_in_block(b, prime)) {
        fail(v.line, "%lld is not prime", prime);
    }
    const long long i = (prime - b.low) / 2;
    if (bit(b.seen, i)) {
        fail(v.line, "the prime %lld appears a second time", prime);
    }
    if (v.team > 0) {
        check_share(v, prime);
    } else if (v.previous == 0 || next_prime_in_block(b, v.previous) != prime) {
        start_group(v, prime);
    }
    set_bit(b.seen, i);
    b.seen_count += 1;
    if (v.allowed_groups > 0) {
        count_missing_runs(b, prime);
        check_groups_can_cover(v, prime);
    }
    v.previous = prime;
    v.largest = prime > v.largest ? prime : v.largest;
}

// Reads one unsigned decimal number at text[at], moving at past it.
long long parse_number(const char *text, std::size_t length, std::size_t &at, long long line,
                       const char *what)
{
    const std::size_t start = at;
    long long value = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        if (at - start == MOST_DIGITS) {
            fail(line, "the %s has more than %d digits", what, MOST_DIGITS);
        }
        value = value * 10 + (text[at] - '0');
        at += 1;
    }
    if (at == start) {
        fail(line, "the %s is missing or does not start with a digit", what);
    }
    if (text[start] == '0' && at - start > 1) {
        fail(line, "the %s has a leading zero", what);
    }
    return value;
}

// A file's lines all end in "\n", or all in "\r\n" (a text stream on Windows):
// the first line sets the style. Returns the length without the "\r".
std::size_t strip_line_end(verification &v, const char *text, std::size_t length)
{
    const bool crlf = length > 0 && text[length - 1] == '\r';
    if (v.line == 1) {
        v.crlf = crlf;
    } else if (crlf != v.crlf) {
        fail(v.line, crlf ? "the line ends in \"\\r\\n\", the lines before it in \"\\n\""
                          : "the line ends in \"\\n\", the lines before it in \"\\r\\n\"");
    }
    return crlf ? length - 1 : length;
}

// One line without its newline.
void check_line(verification &v, const char *text, std::size_t length)
{
    v.line += 1;
    length = strip_line_end(v, text, length);
    if (length == 0) {
        fail(v.line, "the line is empty");
    }
    if (std::memchr(text, '\r', length) != nullptr) {
        fail(v.line, "the line holds a carriage return");
    }
    std::size_t at = 0;
    const long long number = parse_number(text, length, at, v.line, "line number");
    if (at == length || text[at] != ':') {
        fail(v.line, "expected ':' after the line number");
    }
    at += 1;
    const long long prime = parse_number(text, length, at, v.line, "prime");
    if (at != length) {
        fail(v.line, "unexpected characters after the prime");
    }
    if (number != v.line) {
        fail(v.line, "the line is numbered %lld", number);
    }
    check_prime(v, prime);
}

// The lowest prime below the limit that the file has not reached: one missing
// from the last line's block, or the lowest of the first later block with one.
long long lowest_unreached_prime(verification &v)
{
    if (v.block.index >= 0 && v.block.seen_count < v.block.prime_count) {
        return lowest_missing_prime(v.block);
    }
    for (long long index = v.block.index + 1; index < block_count(v.limit); ++index) {
        sieve_block(v, index);
        if (v.block.prime_count > 0) {
            return lowest_missing_prime(v.block);
        }
    }
    return 0;
}

void check_end(verification &v)
{
    const long long missing = lowest_unreached_prime(v);
    if (missing != 0) {
        fail(v.line + 1, "the file ends before the limit %lld: the prime %lld is missing "
                         "(for a file made with a lower limit, give that limit with --limit)",
             v.limit, missing);
    }
}

void check_file(verification &v, std::FILE *in)
{
    std::vector<char> buffer(READ_SIZE + LONGEST_LINE);
    std::size_t held = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + held, 1, READ_SIZE, in);
        if (got == 0) {
            break;
        }
        const char *data = buffer.data();
        const std::size_t end = held + got;
        std::size_t at = 0;
        while (const char *newline = static_cast<const char *>(std::memchr(data + at, '\n', end - at))) {
            check_line(v, data + at, static_cast<std::size_t>(newline - (data + at)));
            at = static_cast<std::size_t>(newline - data) + 1;
        }
        held = end - at;
        if (held > LONGEST_LINE) {
            fail(v.line + 1, "the line is longer than %zu bytes", LONGEST_LINE);
        }

        std::memmove(buffer.data(), data + at, held);
    }
    if (std::ferror(in)) {
        std::fprintf(stderr, "prvocisla-verify: cannot read %s\n", v.file_name);
        std::exit(2);
    }
    if (held > 0) {
        fail(v.line + 1, "the last line has no newline");
    }
    if (v.line == 0) {
        fail(1, "the file is empty; the first line must be \"1:2\"");
    }
    check_end(v);
}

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

[[noreturn]] void console_fail(const console_log &log, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "prvocisla-verify: %s line %lld: ", log.name, log.line);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(1);
}

// Moves to the next line; every line ends as the first one does.
void next_console_line(console_log &log)
{
    log.text.clear();
    log.line += 1;
    int c;
    while ((c = std::getc(log.in)) != EOF && c != '\n') {
        if (log.text.size() == LONGEST_CONSOLE_LINE) {
            console_fail(log, "the line is longer than %zu bytes", LONGEST_CONSOLE_LINE);
        }
        log.text.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(log.in)) {
        std::fprintf(stderr, "prvocisla-verify: cannot read %s\n", log.name);
        std::exit(2);
    }
    log.held = c != EOF;
    if (c == EOF && !log.text.empty()) {
        console_fail(log, "the line does not end in \"%s\"", log.crlf ? "\\r\\n" : "\\n");
    }
    if (!log.held) {
        return;
    }
    const bool crlf = !log.text.empty() && log.text.back() == '\r';
    if (log.line == 1) {
        log.crlf = crlf;
    } else if (crlf != log.crlf) {
        console_fail(log, "the line does not end in \"%s\", as the first line does", log.crlf ? "\\r\\n" : "\\n");
    }
    log.text.resize(log.text.size() - (crlf ? 1 : 0));
}

void open_console(console_log &log, const char *name)
{
    log.name = name;
    log.in = std::fopen(name, "rb");
    if (log.in == nullptr) {
        std::fprintf(stderr, "prvocisla-verify: cannot open %s: %s\n", name, std::strerror(errno));
        std::exit(2);
    }
    next_console_line(log);
}

void expect_console_line(console_log &log, const std::string &expected)
{
    if (!log.held) {
        console_fail(log, "the console ends; expected \"%s\"", expected.c_str());
    }
    if (log.text != expected) {
        console_fail(log, "expected \"%s\", found \"%s\"", expected.c_str(), log.text.c_str());
    }
    next_console_line(log);
}

const std::string GREETING = "Ahoj z vlakna ";

// The thread number of a greeting in plain digits, or -1 when the line is
// no greeting of a thread the program can have.
long long greeting_thread(const console_log &log)
{
    if (!log.held || log.text.compare(0, GREETING.size(), GREETING) != 0) {
        return -1;
    }
    const std::string number = log.text.substr(GREETING.size());
    const bool plain = !number.empty() && number.size() <= 7 && (number == "0" || number[0] != '0') &&
                       number.find_first_not_of("0123456789") == std::string::npos;
    const long long thread = plain ? std::atoll(number.c_str()) : -1;
    return thread < MOST_THREADS ? thread : -1;
}

// One greeting from each thread 0 to T - 1, in any order, where T is the team
// given with --threads, or else the number of greetings. Returns T.
long long check_greetings(console_log &log, long long team)
{
    std::vector<bool> greeted(static_cast<std::size_t>(team > 0 ? team : MOST_THREADS), false);
    long long threads = 0;
    long long highest = -1;
    while (team == 0 ? log.held && log.text.compare(0, GREETING.size(), GREETING) == 0 : threads < team) {
        const long long thread = greeting_thread(log);
        if (thread < 0 || (team > 0 && thread >= team) || greeted[thread]) {
            console_fail(log, "expected a greeting from one of the %s threads not yet greeted, found \"%s\"",
                         team > 0 ? std::to_string(team).c_str() : "team's",
                         log.held ? log.text.c_str() : "(the end of the console)");
        }
        greeted[thread] = true;
        highest = thread > highest ? thread : highest;
        threads += 1;
        next_console_line(log);
    }
    if (threads == 0) {
        console_fail(log, "expected \"Ahoj z vlakna 0\", the first greeting");
    }
    if (highest >= threads) {
        console_fail(log, "%lld threads greeted, but thread %lld among them: a thread below it did not greet",
                     threads, highest);
    }
    return threads;
}

// The banner names omp_get_max_threads(), which OMP_THREAD_LIMIT or
// OMP_DYNAMIC can leave above the team that greeted, never below it.
void check_banner(console_log &log, long long threads)
{
    const std::string before = "Hladam prvocisla pomocou ";
    const std::string after = " jadier a zapisujem do suboru 'prvocisla.txt'...";
    const std::string &text = log.text;
    const bool framed = log.held && text.size() > before.size() + after.size() &&
                        text.compare(0, before.size(), before) == 0 &&
                        text.compare(text.size() - after.size(), after.size(), after) == 0;
    const std::string number = framed ? text.substr(before.size(), text.size() - before.size() - after.size()) : "";
    const bool plain = !number.empty() && number.size() <= 10 && number[0] != '0' &&
                       number.find_first_not_of("0123456789") == std::string::npos;
    if (!plain || std::atoll(number.c_str()) < threads) {
        console_fail(log, "expected \"%s%lld%s\" with %lld or more threads, found \"%s\"", before.c_str(),
                     threads, after.c_str(), threads, log.held ? text.c_str() : "(the end of the console)");
    }
    next_console_line(log);
}

// The rest of the console a complete run prints, after its greetings,
// against the file just checked.
void check_console_after_greetings(const verification &v, console_log &log, long long threads)
{
    if (log.crlf != v.crlf) {
        log.line = 1;
        console_fail(log, "the line does not end in \"%s\", as the file's lines do", v.crlf ? "\\r\\n" : "\\n");
    }
    expect_console_line(log, "");
    check_banner(log, threads);
    expect_console_line(log, "");
    for (long long written = PENDING_CAPACITY + 1; written <= v.line; written += PENDING_CAPACITY) {
        expect_console_line(log, "Najdenych " + std::to_string(written) + " prvocisiel...");
    }
    expect_console_line(log, "Hotovo! Celkovo najdenych: " + std::to_string(v.line));
    if (log.held) {
        console_fail(log, "expected the end of the console, found \"%s\"", log.text.c_str());
    }
    std::fclose(log.in);
}

} // namespace

int main(int argc, char **argv)
{
    verification v;
    parse_arguments(v, argc, argv);
    // Without --threads or --groups the team is read from the greetings first,
    // and the file's groups are checked as that team's shares.
    console_log log;
    long long threads = 0;
    if (v.console_name != nullptr) {
        open_console(log, v.console_name);
        threads = check_greetings(log, v.team);
        v.team = v.allowed_groups == 0 ? threads : 0;
    }
    const bool from_stdin = std::strcmp(v.file_name, "-") == 0;
#ifdef _WIN32
    // Standard input is read as bytes, as a named file is, "\r\n" and all.
    if (from_stdin) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
#endif
    std::FILE *in = from_stdin ? stdin : std::fopen(v.file_name, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "prvocisla-verify: cannot open %s: %s\n", v.file_name, std::strerror(errno));
        return 2;
    }
    if (from_stdin) {
        v.file_name = "standard input";
    }
    check_file(v, in);
    if (!from_stdin) {
        std::fclose(in);
    }
    if (v.console_name != nullptr) {
        check_console_after_greetings(v, log, threads);
    }
    std::printf("%s is valid: %lld prime%s below %lld, the largest %lld", v.file_name, v.line,
                v.line == 1 ? "" : "s", v.limit, v.line == 1 ? 2 : v.largest);
    if (v.most_groups > 0) {
        std::printf("; at most %lld group%s in a block", v.most_groups, v.most_groups == 1 ? "" : "s");
    }
    if (v.console_name != nullptr) {
        std::printf("; the console %s is exact for a team of %lld", v.console_name, threads);
    }
    std::printf("\n");
    return 0;
}
