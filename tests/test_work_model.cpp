// test_work_model.cpp: the work model's division counts against divisions
// counted here by running trial division with a counter, share by share.
#include "test_support.h"
#include "work_model.h"

#include <algorithm>
#include <vector>

namespace {

// Being even, it keeps every block start odd (3, 100003, 200003), so stepping by 2 from a start
// visits odd numbers only. The per-block comparisons hold only if the model cuts its blocks at the
// same size.
const long long span = 100000;

// The divisions trial division makes on odd n, counted as they happen.
long long counted_divisions(long long n)
{
    // Composite divisors such as 9 and 15 are tried and counted too. The division that finds a
    // factor counts as well: 25 costs 2 (by 3, then 5), while 3, 5 and 7 cost 0 because 3 * 3
    // already exceeds them.
    long long divisions = 0;
    for (long long d = 3; d * d <= n; d += 2) {
        divisions += 1;
        if (n % d == 0) {
            break;
        }
    }
    return divisions;
}

struct counted_work {
    long long divisions = 0;
    std::vector<long long> busiest;                  // per team
    std::vector<std::vector<long long>> per_thread;  // per team, per thread
    // Blocks without divisions add no entry here, so an index into this list need not be the
    // block's number, unlike in the two lists below.
    std::vector<std::vector<double>> block_imbalance; // per team, per block with divisions
    std::vector<std::vector<long long>> block_busiest; // per team, per block
    std::vector<std::vector<int>> block_busiest_thread; // per team, per block: the first with the most
};

// Blocks of `span` numbers from 3, each cut into contiguous shares in which
// the first count % P threads take one candidate more.
counted_work count_directly(long long limit, const std::vector<long long> &teams)
{
    counted_work work;
    work.busiest.assign(teams.size(), 0);
    for (long long p : teams) {
        work.per_thread.emplace_back(static_cast<std::size_t>(p), 0);
    }
    work.block_imbalance.resize(teams.size());
    work.block_busiest.resize(teams.size());
    work.block_busiest_thread.resize(teams.size());
    // The end is exclusive but the loop condition is not: limit 100003 gives a second block
    // [100003, 100003) with no candidates, which still adds an entry to block_busiest and
    // block_busiest_thread.
    for (long long low = 3; low <= limit; low += span) {
        const long long high = std::min(low + span, limit);
        std::vector<long long> cost;
        long long block_divisions = 0;
        for (long long n = low; n < high; n += 2) {
            // Costs are counted once per block and reused for every team size, since only the cut
            // into shares depends on the team.
            cost.push_back(counted_divisions(n));
            block_divisions += cost.back();
        }
        work.divisions += block_divisions;
        const long long count = static_cast<long long>(cost.size());
        for (std::size_t k = 0; k < teams.size(); ++k) {
            const long long p = teams[k];
            long long busiest = 0;
            int busiest_thread = 0;
            for (long long t = 0; t < p; ++t) {
                // The min term shifts each start by the extra candidates handed to earlier
                // threads. With 50000 candidates and 3 threads, the remainder is 2, so shares
                // start at 0, 16667 and 33334 with sizes 16667, 16667 and 16666.
                const long long first = t * (count / p) + std::min(t, count % p);
                const long long size = count / p + (t < count % p ? 1 : 0);
                long long share = 0;
                for (long long i = first; i < first + size; ++i) {
                    share += cost[i];
                }
                work.per_thread[k][t] += share;
                // The strict comparison leaves a tie with the lowest-numbered thread, and a block
                // without divisions reports thread 0 with 0.
                if (share > busiest) {
                    busiest = share;
                    busiest_thread = static_cast<int>(t);
                }
            }
            // Sums each block's largest share, whichever thread had it, so the result can exceed
            // the largest total in per_thread.
            work.busiest[k] += busiest;
            work.block_busiest[k].push_back(busiest);
            work.block_busiest_thread[k].push_back(busiest_thread);
            if (block_divisions > 0) {
                // Busiest share over the mean share: 1.0 is an even split, and p means one thread
                // did everything. The guard above avoids dividing by zero, and the cast keeps the
                // division from truncating.
                work.block_imbalance[k].push_back(static_cast<double>(busiest) / block_divisions * p);
            }
        }
    }
    return work;
}

struct work_case {
    long long limit;
    std::vector<long long> teams;
    const char *why;
};

TEST(WorkModel, SharesCostWhatTrialDivisionCounts)
{
    const work_case cases[] = {
        {250000, {1, 2, 3, 4, 5}, "two full blocks and a short one"},
        {200010, {1, 4, 5, 8}, "a last block of 4 candidates, smaller than teams of 5 and 8"},
        {100003, {1, 2, 3}, "one full block, then an empty one at the limit"},
    };
    for (const work_case &c : cases) {
        const search_work model = count_search_work(c.limit, c.teams);
        const counted_work counted = count_directly(c.limit, c.teams);
        EXPECT_EQ(model.divisions, counted.divisions) << c.why;
        EXPECT_EQ(model.primes, static_cast<long long>(sieve_primes_below(c.limit).size())) << c.why;
        EXPECT_EQ(model.blocks, (c.limit - 3) / span + 1) << c.why; // the driver's loop runs while start <= limit
        for (std::size_t k = 0; k < c.teams.size(); ++k) {
            EXPECT_EQ(model.busiest[k], counted.busiest[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.share_totals[k], counted.per_thread[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.block_busiest[k], counted.block_busiest[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.block_busiest_thread[k], counted.block_busiest_thread[k])
                << c.why << ", " << c.teams[k] << " threads";
            // Stops the test on a size mismatch, because the loop below indexes both lists by the
            // same b.
            ASSERT_EQ(model.block_imbalance[k].size(), counted.block_imbalance[k].size()) << c.why;
            for (std::size_t b = 0; b < counted.block_imbalance[k].size(); ++b) {
                EXPECT_DOUBLE_EQ(model.block_imbalance[k][b], counted.block_imbalance[k][b])
                    << c.why << ", " << c.teams[k] << " threads, block " << b;
            }
        }
    }
}

TEST(WorkModel, ThreadsBeyondTheLastBlocksCandidatesGetNothingThere)
{
    // [200003, 200010): 200003, 200005, 200007, 200009.
    const block_costs last = candidate_divisions(200003, 200010, odd_base_primes(200010));
    ASSERT_EQ(last.divisions.size(), 4u);
    const std::vector<long long> shares = share_divisions(last.divisions, 8);
    for (long long t = 0; t < 8; ++t) {
        // With 4 candidates for 8 threads, 4 / 8 is 0 and the remainder is 4, so threads 0 to 3
        // get one number each, 200003 + 2 * t, and the rest get none.
        const long long expected = t < 4 ? counted_divisions(200003 + 2 * t) : 0;
        EXPECT_EQ(shares[t], expected) << "thread " << t;
    }
}

TEST(WorkModel, DivisionsOfSingleNumbers)
{
    struct number_case {
        long long n;
        long long divisions;
    };
    const number_case cases[] = {
        {3, 0}, {5, 0}, {7, 0}, {9, 1}, {25, 2}, {49, 3}, {97, 4}, {121, 5},
        {999002449, 15803}, // 31607 squared: found by its root
        {999999937, 15810}, // prime: every odd divisor up to 31622
    };
    for (const number_case &c : cases) {
        // The half-open range [n, n + 1) holds n alone, hence the single cost asserted next.
        const block_costs costs = candidate_divisions(c.n, c.n + 1, odd_base_primes(c.n + 1));
        ASSERT_EQ(costs.divisions.size(), 1u) << c.n;
        EXPECT_EQ(costs.divisions[0], c.divisions) << "n = " << c.n;
        // Checks the counter against the table as well, so the reference used by the other tests
        // is itself pinned to known values.
        EXPECT_EQ(costs.divisions[0], counted_divisions(c.n)) << "n = " << c.n;
    }
}

} // namespace
