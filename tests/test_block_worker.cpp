// test_block_worker.cpp: the primality test by trial division and the way one
// block's candidates are shared among the threads of a team.
#include "prvocisla.h"
#include "test_support.h"

#include <vector>

namespace {

struct primality_case {
    long long n;
    bool prime;
};

// The squares are the sharpest cases: 9, 25, 49 or 999002449 has no prime divisor below its own
// root, so a trial division that stops one divisor short calls it prime.
TEST(IsPrimeOdd, SmallPrimesSquaresAndNumbersNearTheLimitAreToldApart)
{
    const primality_case cases[] = {
        {3, true},          {5, true},          {7, true},          {11, true},
        {9, false},         {25, false},        {49, false},        {15, false},
        {121, false},       {169, false},       {961, false},       {1369, false},
        {999002449, false}, // 31607 squared: the largest square of a prime below the limit
        {998812807, false}, // 31601 * 31607
        {999999999, false}, {999999937, true},  {999999929, true},  {999999997, false},
    };
    for (const primality_case &c : cases) {
        EXPECT_EQ(is_prime_odd(c.n), c.prime) << "n = " << c.n;
    }
}

// Checks is_prime_odd against a second method, so a mistake in the division cannot hide in the
// expected values. The vector is indexed by the number itself.
TEST(IsPrimeOdd, AgreesWithASieveOnEveryOddNumberBelowTwoMillion)
{
    const long long limit = 2000000;
    std::vector<bool> prime(limit, false);
    for (long long p : sieve_primes_below(limit)) {
        prime[p] = true;
    }
    // Starts at 3 and steps by 2 because the function is only asked about odd numbers; 2 is in the
    // sieve but is never looked up.
    for (long long n = 3; n < limit; n += 2) {
        // ASSERT ends the test at the first mismatch, where EXPECT could print a failure for each
        // of almost a million numbers.
        ASSERT_EQ(is_prime_odd(n), prime[n]) << "n = " << n;
    }
}

// The walk as the driver makes it: [3, 100003), [100003, 200003), ...,
// [999900003, 1000000000), 10000 blocks, only the last one cut short.
TEST(BlockWalk, BlocksOfTheWholeRangeAndOfTheLoweredLimit)
{
    EXPECT_EQ(block_count(1000000000), 10000);
    EXPECT_EQ(block_start_of(0), 3);
    EXPECT_EQ(block_end_of(3, 1000000000), 100003);
    EXPECT_EQ(block_start_of(9999), 999900003);
    // A full block would end at 1000000003, so the end is cut to the limit.
    EXPECT_EQ(block_end_of(999900003, 1000000000), 1000000000);
    // 100002 and 100003 lie on either side of a boundary: the first block's end is exclusive and
    // is the next block's start.
    EXPECT_EQ(block_of(100002), 0);
    EXPECT_EQ(block_of(100003), 1);
    EXPECT_EQ(block_of(999999999), 9999);
    // 3000017: 31 blocks, the last [3000003, 3000017) of 7 candidates.
    EXPECT_EQ(block_count(3000017), 31);
    EXPECT_EQ(block_end_of(block_start_of(30), 3000017), 3000017);
    EXPECT_EQ(candidate_count(block_start_of(30), 3000017), 7);
    // At a limit on a block's start, the driver still walks that block, empty.
    EXPECT_EQ(block_count(100003), 2);
    EXPECT_EQ(candidate_count(100003, block_end_of(100003, 100003)), 0);
}

TEST(CandidateCount, OddNumbersOfAHalfOpenBlock)
{
    EXPECT_EQ(candidate_count(3, 100003), 50000);
    // The odd numbers 999900003 to 999999999: (999999999 - 999900003) / 2 + 1 = 49999, one fewer
    // than in a full block.
    EXPECT_EQ(candidate_count(999900003, 1000000000), 49999);
    EXPECT_EQ(candidate_count(3000003, 3000017), 7);
    EXPECT_EQ(candidate_count(3000003, 3000003), 0);
}

// Shares are half-open ranges of candidate indexes, not of the numbers tested. The list needs one
// entry per thread, since the test indexes it by thread.
struct share_case {
    long long count;
    long long threads;
    std::vector<candidate_share> shares; // one per thread, in thread order
};

TEST(ThreadShare, FirstThreadsTakeOneMoreWhenTheCountDoesNotDivide)
{
    // For 10 candidates and 4 threads, 10 / 4 is 2 with 2 left over, so threads 0 and 1 take 3
    // each and the others 2.
    const share_case cases[] = {
        {50000, 4, {{0, 12500}, {12500, 25000}, {25000, 37500}, {37500, 50000}}},
        {10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
        {3, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}}}, // more threads than candidates
        {49999, 1, {{0, 49999}}},
        {7, 3, {{0, 3}, {3, 5}, {5, 7}}},
    };
    for (const share_case &c : cases) {
        for (long long t = 0; t < c.threads; ++t) {
            const candidate_share share = thread_share(c.count, c.threads, t);
            EXPECT_EQ(share.first, c.shares[t].first)
                << "count " << c.count << ", " << c.threads << " threads, thread " << t;
            EXPECT_EQ(share.last, c.shares[t].last)
                << "count " << c.count << ", " << c.threads << " threads, thread " << t;
        }
    }
}

TEST(ThreadShare, FirstBlockWithFourThreadsTestsTheDocumentedNumbers)
{
    const long long first_numbers[] = {3, 25003, 50003, 75003};
    const long long last_numbers[] = {25001, 50001, 75001, 100001};
    for (long long t = 0; t < 4; ++t) {
        const candidate_share share = thread_share(candidate_count(3, 100003), 4, t);
        // Index k stands for the odd number 3 + 2k: thread 1 starts at index 12500, which is
        // 25003.
        EXPECT_EQ(3 + 2 * share.first, first_numbers[t]) << "thread " << t;
        // The last index is exclusive, hence the - 1: thread 1 ends before 25000, so its last
        // number is 3 + 2 * 24999 = 50001.
        EXPECT_EQ(3 + 2 * (share.last - 1), last_numbers[t]) << "thread " << t;
    }
}

TEST(ThreadShare, SharesAreContiguousAndCoverTheBlockForAnyTeam)
{
    for (long long count : {0LL, 1LL, 7LL, 49999LL, 50000LL}) {
        for (long long threads = 1; threads <= 9; ++threads) {
            // Where the previous share ended. Each share must start there, which rules out both
            // gaps and overlaps.
            long long next = 0;
            for (long long t = 0; t < threads; ++t) {
                const candidate_share share = thread_share(count, threads, t);
                ASSERT_EQ(share.first, next) << count << " / " << threads << ", thread " << t;
                // Equality is allowed because a thread may get an empty share, as when 9 threads
                // split 7 candidates or none.
                ASSERT_LE(share.first, share.last) << count << " / " << threads << ", thread " << t;
                next = share.last;
            }
            // Contiguity alone would accept shares that stop early; ending at count shows that no
            // candidate is left over.
            ASSERT_EQ(next, count) << count << " candidates, " << threads << " threads";
        }
    }
}

} // namespace
