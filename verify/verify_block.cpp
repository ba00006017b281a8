// verify_block.cpp: one search block of candidates at a time, sieved by
// Eratosthenes, with the primes the file has shown so far and the way from
// one prime of the block to the next.
#include "verify.h"

#include "odd_sieve.h"

#include <bitset>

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

} // namespace

void sieve_block(verification &v, long long index)
{
    block_sieve &b = v.block;
    b.index = index;
    b.low = block_start_of(index);
    b.high = block_end_of(b.low, v.asked.limit);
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
}

bool is_prime_in_block(const block_sieve &b, long long n)
{
    return n % 2 == 1 && !bit(b.composite, (n - b.low) / 2);
}

bool was_seen(const block_sieve &b, long long n)
{
    return bit(b.seen, (n - b.low) / 2);
}

void mark_seen(block_sieve &b, long long n)
{
    set_bit(b.seen, (n - b.low) / 2);
    b.seen_count += 1;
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
    return prime != 0 && !was_seen(b, prime);
}

// The lowest prime of the block not yet in the file, 0 when there is none.
long long lowest_missing_prime(const block_sieve &b)
{
    for (long long n = b.low; n < b.high; n += 2) {
        if (is_prime_in_block(b, n) && !was_seen(b, n)) {
            return n;
        }
    }
    return 0;
}
