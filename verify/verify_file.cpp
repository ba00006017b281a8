// verify_file.cpp: checks a prvocisla.txt line by line: the format and the
// numbering, every prime below the limit exactly once by a sieve of
// Eratosthenes one search block at a time, the blocks in order, and the
// groups of a block as a team's shares or as at most G runs.
#include "verify.h"

#include "odd_sieve.h"

#include <bitset>
#include <cstdlib>
#include <cstring>

namespace {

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
    report_fault(nullptr, line, "the prime %lld is missing (its block [%lld, %lld) ended before it)",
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
        report_fault(nullptr, v.line, "%lld starts group %lld of block [%lld, %lld), but only %lld allowed "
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
        report_fault(nullptr, v.line, "the primes still missing from block [%lld, %lld), from %lld up, form %lld "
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
            report_fault(nullptr, v.line, "%lld cannot come here: the group before it must go on with %lld, "
                         "the next prime of its share [%lld, %lld) of block [%lld, %lld)",
                 prime, expected, v.share_first, v.share_end, b.low, b.high);
        }
    } else {
        const long long thread = find_share(v, prime, v.share_first, v.share_end);
        const long long first = v.share_first;
        const long long lowest = is_prime_in_block(b, first) ? first : next_prime_in_block(b, first);
        if (prime != lowest) {
            report_fault(nullptr, v.line, "%lld cannot start a group: it lies in the share [%lld, %lld) of thread %lld "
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
            report_fault(nullptr, 1, "the first line must be \"1:2\", found the prime %lld", prime);
        }
        return;
    }
    if (prime >= v.limit) {
        report_fault(nullptr, v.line, "%lld is not below the limit %lld", prime, v.limit);
    }
    if (prime < FIRST_CANDIDATE) {
        report_fault(nullptr, v.line, "%lld %s", prime, prime == 2 ? "appears again after line 1" : "is not prime");
    }
    const long long index = block_of(prime);
    if (index < v.block.index) {
        report_fault(nullptr, v.line, "%lld belongs to block [%lld, %lld), which came before the current block [%lld, %lld)",
             prime, block_start_of(index), block_start_of(index + 1),
             v.block.low, v.block.high);
    }
    if (index > v.block.index) {
        enter_block(v, index, v.line);
    }
    block_sieve &b = v.block;
    if (!is_prime_in_block(b, prime)) {
        report_fault(nullptr, v.line, "%lld is not prime", prime);
    }
    const long long i = (prime - b.low) / 2;
    if (bit(b.seen, i)) {
        report_fault(nullptr, v.line, "the prime %lld appears a second time", prime);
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
            report_fault(nullptr, line, "the %s has more than %d digits", what, MOST_DIGITS);
        }
        value = value * 10 + (text[at] - '0');
        at += 1;
    }
    if (at == start) {
        report_fault(nullptr, line, "the %s is missing or does not start with a digit", what);
    }
    if (text[start] == '0' && at - start > 1) {
        report_fault(nullptr, line, "the %s has a leading zero", what);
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
        report_fault(nullptr, v.line, crlf ? "the line ends in \"\\r\\n\", the lines before it in \"\\n\""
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
        report_fault(nullptr, v.line, "the line is empty");
    }
    if (std::memchr(text, '\r', length) != nullptr) {
        report_fault(nullptr, v.line, "the line holds a carriage return");
    }
    std::size_t at = 0;
    const long long number = parse_number(text, length, at, v.line, "line number");
    if (at == length || text[at] != ':') {
        report_fault(nullptr, v.line, "expected ':' after the line number");
    }
    at += 1;
    const long long prime = parse_number(text, length, at, v.line, "prime");
    if (at != length) {
        report_fault(nullptr, v.line, "unexpected characters after the prime");
    }
    if (number != v.line) {
        report_fault(nullptr, v.line, "the line is numbered %lld", number);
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
        report_fault(nullptr, v.line + 1, "the file ends before the limit %lld: the prime %lld is missing "
                         "(for a file made with a lower limit, give that limit with --limit)",
             v.limit, missing);
    }
}

} // namespace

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
            report_fault(nullptr, v.line + 1, "the line is longer than %zu bytes", LONGEST_LINE);
        }

        std::memmove(buffer.data(), data + at, held);
    }
    if (std::ferror(in)) {
        std::fprintf(stderr, "prvocisla-verify: cannot read %s\n", v.file_name);
        std::exit(2);
    }
    if (held > 0) {
        report_fault(nullptr, v.line + 1, "the last line has no newline");
    }
    if (v.line == 0) {
        report_fault(nullptr, 1, "the file is empty; the first line must be \"1:2\"");
    }
    check_end(v);
}
