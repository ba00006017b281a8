// odd_sieve.h: the odd primes up to a bound, by a sieve of Eratosthenes over
// the odd numbers. The verifier's base primes and the work model's come from
// here; neither uses the program's trial division.
#ifndef PRVOCISLA_ODD_SIEVE_H
#define PRVOCISLA_ODD_SIEVE_H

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

#endif
