// bench_prvocisla.cpp: the costs that decide a run's time: trial division of one
// block's candidates at the bottom, middle and top of the range, one block's
// parallel region with the default team, and the collector's batch write.
#include "prvocisla.h"
#include "tool_status.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

namespace {

// block_start of the first block, of block 5000 and of the last one.
const long long bottom_block = FIRST_CANDIDATE;
const long long middle_block = FIRST_CANDIDATE + 5000 * BLOCK_SPAN;
const long long top_block = FIRST_CANDIDATE + 9999 * BLOCK_SPAN;

void per_candidate(benchmark::State &state, long long candidates)
{
    state.counters["per_candidate"] =
        benchmark::Counter(static_cast<double>(candidates),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_IsPrimeOddOverABlock(benchmark::State &state)
{
    const long long block_start = state.range(0);
    const long long count = candidate_count(block_start, block_start + BLOCK_SPAN);
    for (auto _ : state) {
        long long primes = 0;
        for (long long i = 0; i < count; ++i) {
            primes += is_prime_odd(block_start + 2 * i);
        }
        benchmark::DoNotOptimize(primes);
    }
    per_candidate(state, count);
}
BENCHMARK(BM_IsPrimeOddOverABlock)->Arg(bottom_block)->Arg(middle_block)->Arg(top_block)
    ->Unit(benchmark::kMillisecond);

// A record as the driver sets it up, writing to the given stream.
struct bench_record {
    explicit bench_record(std::FILE *output)
    {
        record.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
        record.output = output;
        output_buffer = buffer_output(output);
    }
    ~bench_record()
    {
        std::fclose(record.output);
        std::free(output_buffer);
        std::free(record.pending);
    }
    search_state record{};
    char *output_buffer;
};

void BM_SearchBlockRegion(benchmark::State &state)
{
    bench_record bench(std::fopen("/dev/null", "w"));
    bench.record.block_start = state.range(0);
    bench.record.block_end = state.range(0) + BLOCK_SPAN;
    for (auto _ : state) {
        bench.record.pending_count = 0; // a block never fills the buffer by itself
#pragma omp parallel
        search_block(bench.record);
    }
    per_candidate(state, candidate_count(bench.record.block_start, bench.record.block_end));
}
BENCHMARK(BM_SearchBlockRegion)->Arg(bottom_block)->Arg(top_block)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// One batch write as a run makes it: a full buffer of lines as long as at the
// top of the range, appended to prvocisla.txt opened as the run opens it, in a
// folder of its own. A fixed count of batches keeps the file within 200 MB.
void BM_BatchWrite(benchmark::State &state)
{
    namespace fs = std::filesystem;
    const fs::path started_in = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("prvocisla-bench-" + std::to_string(std::random_device()()));
    std::error_code error;
    // A folder that is there already may be another benchmark's.
    const bool created = fs::create_directory(folder, error);
    fs::current_path(folder, error);
    std::FILE *file = created && !error ? acquire_output() : nullptr;
    fs::current_path(started_in, error);
    if (!created) {
        state.SkipWithError("cannot create a temporary folder of its own");
        return;
    }
    // Gone at once where an open file outlives its name (POSIX), so that a
    // benchmark stopped by a signal leaves no folder behind; elsewhere at the end.
    fs::remove_all(folder, error);
    if (file == nullptr) {
        state.SkipWithError("cannot create prvocisla.txt in a temporary folder");
        return;
    }
    {
        bench_record bench(file);
        for (std::int32_t k = 0; k < PENDING_CAPACITY; ++k) {
            bench.record.pending[k] = 999000001 + 2 * k;
        }
        bench.record.found_total = 50000001;
        // A run's process has its team of threads, and the C library locks its
        // streams only from the first thread on.
#pragma omp parallel
        benchmark::DoNotOptimize(bench.record.found_total);
        for (auto _ : state) {
            bench.record.pending_count = PENDING_CAPACITY;
            write_pending(bench.record);
        }
        state.SetItemsProcessed(state.iterations() * PENDING_CAPACITY);
    }
    fs::remove_all(folder, error);
}
BENCHMARK(BM_BatchWrite)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Google Benchmark's own main, with the project's start and end: a limit on
// file size fails the report's writes, and a report that could not be written
// fails the run.
int main(int argc, char **argv)
{
    tool_start("prvocisla_bench");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return TOOL_USAGE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return tool_finish(std::cout.good() ? TOOL_WELL : TOOL_WRONG);
}
