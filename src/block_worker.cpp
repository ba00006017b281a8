// block_worker.cpp: the body of each block's parallel region. Every thread tests
// its contiguous share of the block's odd candidates by trial division and hands
// the primes it found to the collector.
#include "prvocisla.h"

#include <cmath>
#include <cstdlib>

#include <omp.h>

long long candidate_count(long long block_start, long long block_end)
{
    return (block_end - block_start + 1) / 2;
}

// A static schedule without a chunk size: the first count % threads threads
// take one candidate more than the others.
candidate_share thread_share(long long count, long long threads, long long thread)
{
    long long q = count / threads;
    long long r = count % threads;
    if (thread < r) {
        q = q + 1;
        r = 0;
    }
    const long long first = q * thread + r;
    return candidate_share{first, first + q};
}

bool is_prime_odd(long long n)
{
    const long long limit = static_cast<long long>(std::sqrt(static_cast<double>(n)));
    for (long long d = 3; d <= limit; d += 2) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

// The driver ends the run after this block's region; the flag is shared, so it
// is set under the same lock as every other shared write.
static void report_worker_alloc_failure(search_state &state)
{
#pragma omp critical
    state.worker_alloc_failed = true;
}

void search_block(search_state &state)
{
    long long *local_primes =
        static_cast<long long *>(std::malloc(LOCAL_CAPACITY * sizeof(long long)));
    if (local_primes == nullptr) {
        report_worker_alloc_failure(state);
        return;
    }
    const long long block_start = state.block_start;
    const candidate_share share = thread_share(candidate_count(block_start, state.block_end),
                                               omp_get_num_threads(), omp_get_thread_num());
    std::int32_t local_count = 0;
    for (long long i = share.first; i < share.last; ++i) {
        const long long n = block_start + 2 * i;
        if (is_prime_odd(n)) {
            local_primes[local_count] = n;
            local_count += 1;
        }
    }
    merge_local_results(state, local_primes, local_count);
    std::free(local_primes);
}
