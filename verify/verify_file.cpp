// verify_file.cpp: checks a prvocisla.txt line by line: the format and the
// numbering, every prime below the limit exactly once, and the blocks in
// order; each block's groups go to the group rule (verify_groups.cpp).
#include "verify.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Every prime of the current block must have been seen before the file moves on.
void close_block(verification &v, long long line)
{
    const block_sieve &b = v.block;
    if (b.index < 0) {
        return;
    }
    if (b.seen_count != b.prime_count) {
        report_fault(nullptr, line, "the prime %lld is missing (its block [%lld, %lld) ended before it)",
                     lowest_missing_prime(b), b.low, b.high);
    }
    close_block_groups(v, line);
}

// Moves to block `index`, checking that the blocks passed over hold no primes.
void enter_block(verification &v, long long index, long long line)
{
    close_block(v, line);
    for (long long skipped = v.block.index + 1; skipped <= index; ++skipped) {
        sieve_block(v, skipped);
        open_block_groups(v);
        v.previous = 0;
        if (skipped < index) {
            close_block(v, line);
        }
    }
}

// The block that holds `prime`, entered if it is a later one.
void find_block(verification &v, long long prime)
{
    const long long index = block_of(prime);
    if (index < v.block.index) {
        report_fault(nullptr, v.line, "%lld belongs to block [%lld, %lld), which came before the current block [%lld, %lld)",
                     prime, block_start_of(index), block_start_of(index + 1), v.block.low, v.block.high);
    }
    if (index > v.block.index) {
        enter_block(v, index, v.line);
    }
}

// The number on a line after the first: below the limit, in a block no
// earlier than the current one, prime, and new.
void check_prime(verification &v, long long prime)
{
    if (prime >= v.asked.limit) {
        report_fault(nullptr, v.line, "%lld is not below the limit %lld", prime, v.asked.limit);
    }
    if (prime < FIRST_CANDIDATE) {
        report_fault(nullptr, v.line, "%lld %s", prime, prime == 2 ? "appears again after line 1" : "is not prime");
    }
    find_block(v, prime);
    block_sieve &b = v.block;
    if (!is_prime_in_block(b, prime)) {
        report_fault(nullptr, v.line, "%lld is not prime", prime);
    }
    if (was_seen(b, prime)) {
        report_fault(nullptr, v.line, "the prime %lld appears a second time", prime);
    }
    mark_seen(b, prime);
    check_groups(v, prime);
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
    if (v.line > 1) {
        check_prime(v, prime);
    } else if (prime != 2) {
        report_fault(nullptr, 1, "the first line must be \"1:2\", found the prime %lld", prime);
    }
}

// The lowest prime below the limit that the file has not reached: one missing
// from the last line's block, or the lowest of the first later block with one.
long long lowest_unreached_prime(verification &v)
{
    if (v.block.index >= 0 && v.block.seen_count < v.block.prime_count) {
        return lowest_missing_prime(v.block);
    }
    close_block_groups(v, v.line + 1);
    for (long long index = v.block.index + 1; index < block_count(v.asked.limit); ++index) {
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
                     v.asked.limit, missing);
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
        tool_unreadable("read", v.asked.file_name, errno);
    }
    if (held > 0) {
        report_fault(nullptr, v.line + 1, "the last line has no newline");
    }
    if (v.line == 0) {
        report_fault(nullptr, 1, "the file is empty; the first line must be \"1:2\"");
    }
    check_end(v);
}
