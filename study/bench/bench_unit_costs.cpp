// bench_unit_costs.cpp: the unit costs of the projection to more cores, each
// per the unit the work model counts: one trial division (alone and with every
// core busy), one block region's fork and join per team size, and one merged entry.
#include "prvocisla.h"
#include "work_model.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdlib>
#include <vector>

namespace {

// block_start of blocks spread over the range, where nearly all divisions are.
const long long sample_blocks[] = {FIRST_CANDIDATE + 2500 * BLOCK_SPAN, FIRST_CANDIDATE + 5000 * BLOCK_SPAN,
                                   FIRST_CANDIDATE + 7500 * BLOCK_SPAN, FIRST_CANDIDATE + 9999 * BLOCK_SPAN};

long long block_divisions(long long block_start)
{
    const long long block_end = block_start + BLOCK_SPAN;
    long long total = 0;
    for (long long d : candidate_divisions(block_start, block_end, odd_base_primes(block_end)).divisions) {
        total += d;
    }
    return total;
}

long long primes_in_block(long long block_start)
{
    long long primes = 0;
    for (long long i = 0; i < BLOCK_SPAN / 2; ++i) {
        primes += is_prime_odd(block_start + 2 * i);
    }
    return primes;
}

void per_unit(benchmark::State &state, const char *name, long long units)
{
    state.counters[name] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The time per division, and the block's divisions to weigh the blocks by.
void division_counters(benchmark::State &state, long long block_start)
{
    const long long divisions = block_divisions(block_start);
    per_unit(state, "per_division", divisions);
    state.counters["divisions"] = static_cast<double>(divisions);
}

void BM_TrialDivision(benchmark::State &state)
{
    const long long block_start = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(primes_in_block(block_start));
    }
    division_counters(state, block_start);
}

// Every thread of the default team tests the same whole block, as every core
// does in a run; the wall time per thread's division is what a share costs.
void BM_TrialDivisionAllCoresBusy(benchmark::State &state)
{
    const long long block_start = state.range(0);
    for (auto _ : state) {
#pragma omp parallel
        benchmark::DoNotOptimize(primes_in_block(block_start));
    }
    division_counters(state, block_start);
}

void division_blocks(benchmark::internal::Benchmark *benchmark)
{
    for (long long block_start : sample_blocks) {
        benchmark->Arg(block_start);
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_TrialDivision)->Apply(division_blocks);
// Its CPU time is the whole team's, so that a busy machine shows.
BENCHMARK(BM_TrialDivisionAllCoresBusy)->Apply(division_blocks)->MeasureProcessCPUTime();

// A record for regions and merges that write nothing: the buffer never fills.
struct quiet_record {
    quiet_record()
    {
        record.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
    }
    ~quiet_record() { std::free(record.pending); }
    search_state record{};
};

// A block region without candidates: the fork, every worker's list allocated,
// merged empty under the lock and freed, and the join.
void BM_EmptyBlockRegion(benchmark::State &state)
{
    quiet_record quiet;
    quiet.record.block_start = FIRST_CANDIDATE;
    quiet.record.block_end = FIRST_CANDIDATE;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
#pragma omp parallel num_threads(threads)
        search_block(quiet.record);
    }
}
// Every team size up to the cores of the machine it runs on.
void team_sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->DenseRange(1, omp_get_num_procs())->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK(BM_EmptyBlockRegion)->Apply(team_sizes);

// One worker's merge of a list as long as a share of a block at the top of the range.
void BM_MergeLocalResults(benchmark::State &state)
{
    quiet_record quiet;
    const std::int32_t entries = static_cast<std::int32_t>(state.range(0));
    std::vector<long long> list(static_cast<std::size_t>(entries), 999999937);
    for (auto _ : state) {
        quiet.record.pending_count = 0;
        merge_local_results(quiet.record, list.data(), entries);
    }
    per_unit(state, "per_entry", entries);
}
BENCHMARK(BM_MergeLocalResults)->Arg(2400)->Unit(benchmark::kMicrosecond);

} // namespace
