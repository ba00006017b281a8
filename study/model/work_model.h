// work_model.h: the exact work of a search, counted without searching. A
// composite n costs (spf(n) - 1) / 2 trial divisions, where spf is its smallest
// prime factor, a prime (isqrt(n) - 1) / 2; an odd-only sieve finds spf block
// by block, and the program's own static schedule cuts each block into shares.
#ifndef PRVOCISLA_WORK_MODEL_H
#define PRVOCISLA_WORK_MODEL_H

#include <vector>

// The search's work below one limit, for a list of team sizes.
struct search_work {
    long long limit = 0;
    long long blocks = 0;
    long long candidates = 0;
    long long primes = 0;                // primes written, 2 included
    long long divisions = 0;             // all trial divisions of the search
    std::vector<long long> teams;        // team sizes P
    std::vector<long long> busiest;      // per P: sum over blocks of the busiest share's divisions
    std::vector<std::vector<long long>> share_totals; // per P, per thread: divisions over all blocks
    std::vector<std::vector<double>> block_imbalance; // per P, per block: busiest share / even share
    std::vector<std::vector<long long>> block_busiest; // per P, per block: the busiest share's divisions
    std::vector<std::vector<int>> block_busiest_thread; // per P, per block: its thread (the first, on a tie)
};

long long integer_sqrt(long long n);

// The trial divisions is_prime_odd makes for each odd candidate of a block.
struct block_costs {
    std::vector<long long> divisions; // per candidate, in candidate order
    long long primes = 0;
};

block_costs candidate_divisions(long long block_start, long long block_end,
                                const std::vector<long long> &odd_primes);

// Odd primes up to the square root of every number below limit.
std::vector<long long> odd_base_primes(long long limit);

// Walks the blocks below limit as the driver does and sums the work per team size.
search_work count_search_work(long long limit, const std::vector<long long> &teams);

#endif
