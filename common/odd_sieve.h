// odd_sieve.h: the odd primes up to a bound, by a sieve of Eratosthenes over
// the odd numbers, and the walk over a block's odd multiples of one of them.
// The verifier and the work model sieve with these; neither uses the
// program's trial division.
#ifndef PRVOCISLA_ODD_SIEVE_H
#define PRVOCISLA_ODD_SIEVE_H

#include <algorithm>
#include <cstddef>
#include <vector>

inline std::vector<long long> odd_primes_up_to(long long bound)
{
    std::vector<bool> composite(static_cast<std::size_t>(bound > 0 ? bound + 1 : 1), false);
    std::vector<long long> primes;
    for (long long n = 3; n <= bound; n += 2) {
        if (!composite[n]) {
            primes.push_back(n);
            for (long long m = n * n; m <= bound; m += 2 * n) {
                composite[m] = true;
            }
        }
    }
    return primes;
}

// Calls mark(i) for the index i of every odd multiple of the odd prime p, from
// p * p up, among a block's odd candidates low + 2i below high (low odd).
template <typename Mark>
void for_each_odd_multiple(long long p, long long low, long long high, Mark mark)
{
    long long first = std::max(p * p, (low + p - 1) / p * p);
    if (first % 2 == 0) {
        first += p;
    }
    const long long count = (high - low + 1) / 2;
    for (long long i = (first - low) / 2; i < count; i += p) {
        mark(i);
    }
}

#endif
