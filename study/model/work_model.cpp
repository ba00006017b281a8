// work_model.cpp: counts the trial divisions of a search block by block with an
// odd-only smallest-factor sieve, and what each thread's share of a block costs.
#include "work_model.h"

#include "odd_sieve.h"
#include "prvocisla.h"

#include <algorithm>

// Builds the root bit by bit from the highest, keeping a bit when the square still fits. Dividing
// n instead of squaring avoids overflow. For n = 30, 4 is kept (4 <= 7), 6 is refused (6 > 5) and
// 5 is kept (5 <= 6), which gives 5.
long long integer_sqrt(long long n)
{
    long long root = 0;
    for (long long step = 1LL << 31; step > 0; step >>= 1) {
        if ((root + step) <= n / (root + step)) {
            root += step;
        }
    }
    return root;
}

std::vector<long long> odd_base_primes(long long limit)
{
    return odd_primes_up_to(integer_sqrt(limit));
}

// Finds the smallest odd prime factor of the candidates, block_start + 2 * i at index i, and turns
// it into the number of trial divisions. The primes must come in ascending order and reach the
// root of the block's largest candidate.
block_costs candidate_divisions(long long block_start, long long block_end,
                                const std::vector<long long> &odd_primes)
{
    const long long count = candidate_count(block_start, block_end);
    // The maximum keeps a negative count from turning into a huge size. A 0 means that no factor
    // has been found.
    std::vector<long long> smallest_factor(static_cast<std::size_t>(std::max(count, 0LL)), 0);
    for (long long p : odd_primes) {
        // A composite with smallest factor p is at least p * p, so neither this prime nor a larger
        // one can be the smallest factor here.
        if (p * p >= block_end) {
            break;
        }
        for_each_odd_multiple(p, block_start, block_end, [&smallest_factor, p](long long i) {
            // The first prime to arrive is the smallest, so later ones must not overwrite it.
            if (smallest_factor[i] == 0) {
                smallest_factor[i] = p;
            }
        });
    }
    block_costs costs;
    costs.divisions.resize(smallest_factor.size());
    for (long long i = 0; i < count; ++i) {
        const long long p = smallest_factor[i];
        // The divisors are 3, 5, 7 and so on. 35 stops at its factor 5 after (5 - 1) / 2 = 2
        // divisions; the prime 31 has the root 5 and also takes 2, by 3 and 5.
        costs.divisions[i] = p != 0 ? (p - 1) / 2 : (integer_sqrt(block_start + 2 * i) - 1) / 2;
        costs.primes += p == 0;
    }
    return costs;
}

// Shares are contiguous, so each costs a difference of two running sums.
static std::vector<long long> shares_from_running_sums(const std::vector<long long> &running,
                                                       long long threads)
{
    std::vector<long long> shares(static_cast<std::size_t>(threads));
    const long long count = static_cast<long long>(running.size()) - 1;
    for (long long t = 0; t < threads; ++t) {
        const candidate_share share = thread_share(count, threads, t);
        // The share runs from first up to but not including last. Divisions 1, 2, 3, 4 have the
        // sums 0, 1, 3, 6, 10, so the share from 2 to 4 costs 10 - 3 = 7.
        shares[t] = running[share.last] - running[share.first];
    }
    return shares;
}

static std::vector<long long> running_sums(const std::vector<long long> &divisions)
{
    // One entry longer than the divisions: the leading 0 serves a share that starts at the first
    // candidate, and the last entry is the block's total.
    std::vector<long long> running(divisions.size() + 1, 0);
    for (std::size_t i = 0; i < divisions.size(); ++i) {
        running[i + 1] = running[i] + divisions[i];
    }
    return running;
}

// Sieves a block once and then splits its costs for every team, so memory for the costs is needed
// for one block at a time. The lists by team run parallel to teams. Every team must be at least 1,
// or there would be no largest share to read.
search_work count_search_work(long long limit, const std::vector<long long> &teams)
{
    search_work work;
    work.limit = limit;
    work.teams = teams;
    work.busiest.assign(teams.size(), 0);
    for (long long p : teams) {
        work.share_totals.emplace_back(static_cast<std::size_t>(p), 0);
    }
    work.block_imbalance.resize(teams.size());
    work.block_busiest.resize(teams.size());
    work.block_busiest_thread.resize(teams.size());
    work.primes = 1; // the opening line's 2
    const std::vector<long long> odd_primes = odd_base_primes(limit);
    for (long long block = 0; block < block_count(limit); ++block) {
        const long long start = block_start_of(block);
        const block_costs costs = candidate_divisions(start, block_end_of(start, limit), odd_primes);
        const std::vector<long long> running = running_sums(costs.divisions);
        work.blocks += 1;
        work.candidates += static_cast<long long>(costs.divisions.size());
        work.divisions += running.back();
        work.primes += costs.primes;
        for (std::size_t k = 0; k < teams.size(); ++k) {
            const std::vector<long long> shares = shares_from_running_sums(running, teams[k]);
            // On a tie the first largest share is taken, so the lowest thread number is recorded.
            const auto most = std::max_element(shares.begin(), shares.end());
            const long long busiest = *most;
            // Adds up the largest share of every block, since the team waits at each block's end.
            // Shares of 6 and 4, then 3 and 7, give 13, though no thread does more than 11 in all.
            work.busiest[k] += busiest;
            work.block_busiest[k].push_back(busiest);
            work.block_busiest_thread[k].push_back(static_cast<int>(most - shares.begin()));
            // A block without divisions would divide by 0 and is left out, so this list can be
            // shorter than block_busiest and must not be indexed by block number.
            if (running.back() > 0) {
                work.block_imbalance[k].push_back(static_cast<double>(busiest) * static_cast<double>(teams[k]) /
                                                  static_cast<double>(running.back()));
            }
            for (long long t = 0; t < teams[k]; ++t) {
                work.share_totals[k][t] += shares[t];
            }
        }
    }
    return work;
}
