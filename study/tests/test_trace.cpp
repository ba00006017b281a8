// test_trace.cpp: the OMPT trace of a real run of the lowered-limit program,
// with teams of 1, 2 and 3: every thread searches and holds the lock once per
// block, the batch writes it marks are the progress lines the program printed,
// no state lacks its closing event, the trace spans the run as this test's
// own clock saw it, and the thread with the most divisions to make searches
// longest; and a probe with a known answer for the thread labels.
#include "csv_table.h"
#include "prvocisla.h"
#include "share_divisions.h"
#include "test_support.h"
#include "work_model.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {


struct json_slice {
    std::string name;
    int tid;
    double ts;
    double dur;
    int block;
};

// trace.json holds one event per line; the slices are the "ph":"X" ones.
std::vector<json_slice> read_slices(const std::string &text)
{
    std::vector<json_slice> slices;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64];
        json_slice s{"", 0, 0, 0, -2};
        if (std::sscanf(line.c_str(), "{\"name\":\"%63[^\"]\",\"ph\":\"X\",\"pid\":1,\"tid\":%d,\"ts\":%lf,\"dur\":%lf,\"args\":{\"block\":%d}",
                        name, &s.tid, &s.ts, &s.dur, &s.block) >= 4) {
            s.name = name;
            slices.push_back(s);
        }
    }
    return slices;
}

// The rows of trace-summary.csv with seconds, by thread and state: seconds and share.
std::map<std::pair<std::string, std::string>, std::pair<double, double>> read_summary(const std::string &text)
{
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> rows;
    const csv_table table = read_csv(text);
    for (std::size_t k = 0; k < table.rows.size(); ++k) {
        if (!table.field(k, "seconds").empty()) {
            rows[{table.field(k, "thread"), table.field(k, "state")}] = {table.number(k, "seconds"),
                                                                          table.number(k, "share_of_wall")};
        }
    }
    return rows;
}

// The search seconds of trace-blocks.csv, by block and thread.
std::map<std::pair<int, int>, double> read_block_searches(const std::string &text)
{
    std::map<std::pair<int, int>, double> searches;
    const csv_table table = read_csv(text);
    for (std::size_t k = 0; k < table.rows.size(); ++k) {
        searches[{static_cast<int>(table.number(k, "block")), static_cast<int>(table.number(k, "thread"))}] =
            table.number(k, "search_seconds");
    }
    return searches;
}

// Full blocks in which one share has at least 5% more divisions than any other,
// by the work model's exact counts: block -> that share's thread.
std::map<int, int> clearly_busiest_threads(long long limit, int threads)
{
    std::map<int, int> busiest;
    const std::vector<long long> odd_primes = odd_base_primes(limit);
    for (int block = 0; block < block_count(limit); ++block) {
        const long long start = block_start_of(block);
        const block_costs costs = candidate_divisions(start, block_end_of(start, limit), odd_primes);
        std::vector<long long> shares = share_divisions(costs.divisions, threads);
        const auto most = std::max_element(shares.begin(), shares.end());
        const int thread = static_cast<int>(most - shares.begin());
        const long long most_divisions = *most;
        *most = 0;
        const long long runner_up = *std::max_element(shares.begin(), shares.end());
        if (costs.divisions.size() == BLOCK_SPAN / 2 && runner_up * 105 <= most_divisions * 100) {
            busiest[block] = thread;
        }
    }
    return busiest;
}

class TracedRun : public TempDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(TracedRun, EveryThreadSearchesAndHoldsTheLockOncePerBlock)
{
    const int threads = GetParam();
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const auto started = std::chrono::steady_clock::now();
    const run_result run = run_command(in_dir + "OMP_NUM_THREADS=" + std::to_string(threads) +
                                       " OMP_TOOL_LIBRARIES='" TRACE_TOOL "' PRVOCISLA_TRACE_OUT=events.txt '" +
                                       SMALL_PROGRAM + "'");
    const std::chrono::duration<double> child_wall = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 0) << run.output;
    const run_result report = run_command(in_dir + "'" TRACE_REPORT "' events.txt .");
    ASSERT_EQ(report.status, 0) << report.output;
    ASSERT_EQ(run_command("command -v python3 >/dev/null").status, 0)
        << "python3 is missing (Debian package python3): it checks that trace.json parses";
    EXPECT_EQ(run_command(in_dir + "python3 -c 'import json; json.load(open(\"trace.json\"))'").status, 0)
        << "trace.json does not parse";

    const std::vector<json_slice> slices = read_slices(read_file("trace.json"));
    const int blocks = static_cast<int>(block_count(SMALL_SEARCH_LIMIT));
    std::map<int, json_slice> regions; // by block, from the regions track
    std::map<std::pair<int, int>, int> searches, holds; // by thread and block
    int batch_writes = 0;
    for (const json_slice &s : slices) {
        if (s.tid == threads) {
            regions[s.block] = s;
        }
        searches[{s.tid, s.block}] += s.name == "search";
        holds[{s.tid, s.block}] += s.name == "lock hold" || s.name == "batch write";
        batch_writes += s.name == "batch write";
    }
    ASSERT_EQ(regions.size(), static_cast<std::size_t>(blocks + 1)) << "the greeting and every block";
    for (int t = 0; t < threads; ++t) {
        for (int b = 0; b < blocks; ++b) {
            EXPECT_EQ(searches[std::make_pair(t, b)], 1) << "thread " << t << ", block " << b;
            EXPECT_EQ(holds[std::make_pair(t, b)], 1) << "thread " << t << ", block " << b;
        }
    }
    std::size_t progress_lines = 0;
    for (std::size_t at = 0; (at = run.output.find("Najdenych ", at)) != std::string::npos; ++at) {
        progress_lines += 1;
    }
    EXPECT_EQ(batch_writes, static_cast<int>(progress_lines));
    const std::string summary_text = read_file("trace-summary.csv");
    EXPECT_NE(summary_text.find("\nall,unclosed states,,,0\n"), std::string::npos)
        << "a state without its closing event";
    // The trace's own span, by the tool's clock, against the child's wall time
    // by this test's: inside it, and all of it but the process's start and end
    // (about 25 ms here).
    auto summary = read_summary(summary_text);
    const double traced_wall = summary[{"all", "wall"}].first;
    EXPECT_LE(traced_wall, child_wall.count());
    EXPECT_GE(traced_wall, 0.8 * child_wall.count()) << "the child ran " << child_wall.count() << " s";
}

INSTANTIATE_TEST_SUITE_P(TeamSizes, TracedRun, ::testing::Values(1, 2, 3));

// A thread's search is as long as its divisions only where every thread has
// a core of its own. Shares of the same block differ by 1 to 3% in most
// blocks, about as much as one core's speed from another's here, so only the
// blocks with a clear difference count (the first four, for two threads);
// over three runs, the longest traced search must be the share with the most
// divisions in most of them: a short block can lose a millisecond to the system.
TEST_F(TempDirTest, TheShareWithTheMostDivisionsSearchesLongest)
{
    const int threads = 2;
    if (std::thread::hardware_concurrency() < threads) {
        GTEST_SKIP() << "needs a core for each of 2 threads";
    }
    const std::map<int, int> expected = clearly_busiest_threads(SMALL_SEARCH_LIMIT, threads);
    ASSERT_GE(expected.size(), 3u);
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    std::size_t agree = 0;
    std::string votes;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(run_command(in_dir + "OMP_NUM_THREADS=2 OMP_TOOL_LIBRARIES='" TRACE_TOOL
                                       "' PRVOCISLA_TRACE_OUT=events.txt '" SMALL_PROGRAM "' >/dev/null").status, 0);
        ASSERT_EQ(run_command(in_dir + "'" TRACE_REPORT "' events.txt . >/dev/null").status, 0);
        std::map<std::pair<int, int>, double> searches = read_block_searches(read_file("trace-blocks.csv"));
        for (const auto &[block, thread] : expected) {
            const int longest = searches[std::make_pair(block, 1)] > searches[std::make_pair(block, 0)] ? 1 : 0;
            agree += longest == thread;
            votes += " " + std::to_string(block) + ":" + std::to_string(longest) + "/" + std::to_string(thread);
        }
    }
    EXPECT_GT(2 * agree, 3 * expected.size()) << "block:longest traced search/most divisions" << votes;
}

// The probe's thread t sleeps (t + 1) * 25 ms before the lock: in every region
// the search slice of the thread the trace calls t must be longer than that of
// t - 1. Eight threads start in a different order from run to run; waiting
// threads sleep, so that the 2 cores are free for those that wake up.
TEST_F(TempDirTest, TracksAreLabelledByTheOpenMPThreadNumber)
{
    const int threads = 8;
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    for (int run = 0; run < 4; ++run) {
        ASSERT_EQ(run_command(in_dir + "OMP_NUM_THREADS=8 OMP_WAIT_POLICY=passive OMP_TOOL_LIBRARIES='" TRACE_TOOL
                                       "' PRVOCISLA_TRACE_OUT=events.txt '" TRACE_PROBE "'").status, 0);
        ASSERT_EQ(run_command(in_dir + "'" TRACE_REPORT "' events.txt .").status, 0);
        std::map<std::pair<int, int>, double> search; // by region and thread, in microseconds
        for (const json_slice &s : read_slices(read_file("trace.json"))) {
            if (s.name == "search") {
                search[{s.block, s.tid}] = s.dur;
            }
        }
        ASSERT_EQ(search.size(), 3u * threads) << "run " << run;
        for (const auto &entry : search) {
            const auto [region, thread] = entry.first;
            if (thread > 0) {
                const double previous = search[std::make_pair(region, thread - 1)];
                EXPECT_GT(entry.second, previous + 1000)
                    << "run " << run << ", region " << region + 1 << ": thread " << thread
                    << " searched no longer than thread " << thread - 1;
            }
        }
    }
}

} // namespace

namespace {

struct tool_trouble_case {
    const char *environment;
    const char *says; // on the traced program's standard error
};

// What the tool cannot do it says on standard error; a trace that lost events
// says so in the events file too, and the report refuses it.
TEST_F(TempDirTest, TheToolSaysWhatItCouldNotRecordOrWrite)
{
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const tool_trouble_case cases[] = {
        {"PRVOCISLA_TRACE_CAPACITY=100", "prvocisla trace: thread 0 dropped "},
        {"PRVOCISLA_TRACE_OUT=/dev/full",
         "prvocisla trace: cannot write the events to /dev/full: the trace is lost\n"},
        {"PRVOCISLA_TRACE_CAPACITY=' 5'", "PRVOCISLA_TRACE_CAPACITY= 5 refused"},
        {"PRVOCISLA_TRACE_CAPACITY='5 '", "PRVOCISLA_TRACE_CAPACITY=5  refused"},
        {"PRVOCISLA_TRACE_CAPACITY=0", "PRVOCISLA_TRACE_CAPACITY=0 refused"},
    };
    for (const tool_trouble_case &c : cases) {
        const run_result run = run_command(in_dir + "env OMP_NUM_THREADS=2 OMP_TOOL_LIBRARIES='" TRACE_TOOL
                                                    "' PRVOCISLA_TRACE_OUT=events.txt " +
                                           c.environment + " '" SMALL_PROGRAM "' >/dev/null 2>errors.txt");
        EXPECT_EQ(run.status, 0) << c.environment;
        EXPECT_NE(read_file("errors.txt").find(c.says), std::string::npos)
            << c.environment << ": " << read_file("errors.txt");
    }
    const run_result report = run_command(in_dir + "'" TRACE_REPORT "' events.txt . 2>&1");
    EXPECT_EQ(report.status, 0) << "a refused capacity keeps the default: " << report.output;
    run_command(in_dir + "OMP_NUM_THREADS=2 OMP_TOOL_LIBRARIES='" TRACE_TOOL
                         "' PRVOCISLA_TRACE_OUT=events.txt PRVOCISLA_TRACE_CAPACITY=100 '" SMALL_PROGRAM
                         "' >/dev/null 2>&1");
    const run_result refused = run_command(in_dir + "'" TRACE_REPORT "' events.txt . 2>&1");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("dropped"), std::string::npos) << refused.output;
}

// Threads the tool could not give a buffer (here: no memory under a cap on
// the address space) are recorded in the events file, and the report refuses
// the trace instead of summing the others.
TEST_F(TempDirTest, ThreadsWithoutMemoryMakeTheReportRefuse)
{
    if (run_command("command -v prlimit >/dev/null").status != 0) {
        GTEST_SKIP() << "needs prlimit (util-linux) to cap the address space";
    }
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const run_result run = run_command(in_dir + "env OMP_NUM_THREADS=8 OMP_TOOL_LIBRARIES='" TRACE_TOOL
                                                "' PRVOCISLA_TRACE_OUT=events.txt PRVOCISLA_TRACE_CAPACITY=20000000 "
                                                "prlimit --as=1500000000 '" SMALL_PROGRAM "' >/dev/null 2>errors.txt");
    ASSERT_EQ(run.status, 0) << read_file("errors.txt");
    ASSERT_NE(read_file("errors.txt").find("no memory for the events of thread"), std::string::npos)
        << "the cap left every thread its buffer: " << read_file("errors.txt");
    const run_result report = run_command(in_dir + "'" TRACE_REPORT "' events.txt . 2>&1");
    EXPECT_EQ(report.status, 1) << report.output;
    EXPECT_NE(report.output.find("threads were not traced"), std::string::npos) << report.output;
}

// The events file is never the program's result: the tool refuses to write
// it there, and the result stays whole.
TEST_F(TempDirTest, EventsAreNeverWrittenOverTheResult)
{
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    for (const char *events : {"prvocisla.txt", "./prvocisla.txt"}) {
        const run_result run = run_command(in_dir + "env OMP_NUM_THREADS=2 OMP_TOOL_LIBRARIES='" TRACE_TOOL
                                                    "' PRVOCISLA_TRACE_OUT=" + events + " '" SMALL_PROGRAM
                                                    "' >/dev/null 2>errors.txt");
        EXPECT_EQ(run.status, 0) << events;
        EXPECT_NE(read_file("errors.txt").find("is the program's own prvocisla.txt: refused"), std::string::npos)
            << events << ": " << read_file("errors.txt");
        const run_result verified = run_command(in_dir + "'" VERIFY_PROGRAM "' --limit " +
                                                std::to_string(SMALL_SEARCH_LIMIT) + " 2>&1");
        EXPECT_EQ(verified.status, 0) << events << ": " << verified.output;
    }
}

} // namespace
