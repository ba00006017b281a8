// test_end_to_end.cpp: runs the real program, built with a lowered search limit,
// in a fresh temporary directory, and checks its console output and its file
// byte for byte against primes computed here by a sieve.
#include "test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const long long block_span = 100000;
const long long buffer_lines = 100000;
const std::string file_name = "prvocisla.txt";

class EndToEndTest : public TempDirTest {
protected:
    // Runs the program in dir with a team of the given size and extra environment.
    run_result run(int threads, const std::string &environment = "")
    {
        return run_command("cd '" + dir.string() + "' && env OMP_NUM_THREADS=" +
                           std::to_string(threads) + " " + environment + " '" + SMALL_PROGRAM + "'");
    }
};

std::string greeting(int thread)
{
    return "Ahoj z vlakna " + std::to_string(thread) + "\n";
}

std::string banner(int threads)
{
    return "Hladam prvocisla pomocou " + std::to_string(threads) +
           " jadier a zapisujem do suboru 'prvocisla.txt'...\n\n";
}

// Checks that the console starts with one greeting from each thread, in any
// order, and returns what follows them.
std::string after_greetings(const std::string &console, int threads)
{
    std::vector<std::string> seen;
    std::size_t at = 0;
    for (int t = 0; t < threads; ++t) {
        const std::size_t end = console.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "only " << t << " greeting lines in:\n" << console;
            return "";
        }
        seen.push_back(console.substr(at, end + 1 - at));
        at = end + 1;
    }
    std::vector<std::string> expected;
    for (int t = 0; t < threads; ++t) {
        expected.push_back(greeting(t));
    }
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    return console.substr(at);
}

// Parses "number:prime\n" lines strictly; returns the primes in file order and
// fails the test at the first malformed or misnumbered line.
std::vector<long long> parse_numbered_lines(const std::string &text)
{
    std::vector<long long> primes;
    std::istringstream lines(text);
    std::string line;
    long long expected_number = 1;
    while (std::getline(lines, line)) {
        const std::string prefix = std::to_string(expected_number) + ":";
        const std::string value = line.substr(std::min(prefix.size(), line.size()));
        const bool digits_only = !value.empty() && value[0] != '0' &&
                                 value.find_first_not_of("0123456789") == std::string::npos;
        if (line.compare(0, prefix.size(), prefix) != 0 || !digits_only) {
            ADD_FAILURE() << "line " << expected_number << " is \"" << line << "\"";
            return primes;
        }
        primes.push_back(std::stoll(value));
        expected_number += 1;
    }
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line has no newline";
    return primes;
}

// Blocks must follow one another in ascending order, and within a block the
// primes must come as at most `threads` groups, each an ascending run of
// consecutive primes of the block (one worker's contiguous share).
void expect_block_order(const std::vector<long long> &primes, int threads)
{
    std::size_t at = 1; // the opening line "1:2" belongs to no block
    while (at < primes.size()) {
        const long long block = (primes[at] - 3) / block_span;
        std::size_t next = at;
        while (next < primes.size() && (primes[next] - 3) / block_span == block) {
            next += 1;
        }
        std::vector<long long> ascending(primes.begin() + at, primes.begin() + next);
        std::sort(ascending.begin(), ascending.end());
        std::size_t groups = 1;
        for (std::size_t k = at + 1; k < next; ++k) {
            const auto previous = std::lower_bound(ascending.begin(), ascending.end(), primes[k - 1]);
            if (previous + 1 == ascending.end() || previous[1] != primes[k]) {
                groups += 1;
            }
        }
        EXPECT_LE(groups, static_cast<std::size_t>(threads)) << "block " << block;
        if (next < primes.size()) {
            ASSERT_GT((primes[next] - 3) / block_span, block)
                << "block " << block << " comes back at line " << next + 1;
        }
        at = next;
    }
}

class CompleteRun : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompleteRun, ConsoleAndFileAreExact)
{
    const int threads = GetParam();
    const run_result result = run(threads);
    ASSERT_EQ(result.status, 0) << result.output;

    const std::vector<long long> expected = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const long long total = static_cast<long long>(expected.size());
    std::string rest = "\n" + banner(threads);
    for (long long lines = buffer_lines + 1; lines <= total; lines += buffer_lines) {
        rest += "Najdenych " + std::to_string(lines) + " prvocisiel...\n";
    }
    rest += "Hotovo! Celkovo najdenych: " + std::to_string(total) + "\n";
    EXPECT_EQ(after_greetings(result.output, threads), rest);

    const std::string text = read_file(file_name);
    ASSERT_EQ(text.compare(0, 4, "1:2\n"), 0) << "the file starts with " << text.substr(0, 20);
    const std::vector<long long> primes = parse_numbered_lines(text);
    if (threads == 1) {
        EXPECT_EQ(primes, expected);
    }
    std::vector<long long> sorted = primes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected) << "the file must hold every prime below the limit exactly once";
    expect_block_order(primes, threads);
}

// 8 threads: more than the cores, and more than the 7 candidates of the last block.
INSTANTIATE_TEST_SUITE_P(TeamSizes, CompleteRun, ::testing::Values(1, 2, 3, 8));

TEST_F(EndToEndTest, OutputNameTakenByADirectoryEndsAfterTheGreetings)
{
    fs::create_directory(dir / file_name);
    const run_result result = run(2);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(after_greetings(result.output, 2), "\n");
}

TEST_F(EndToEndTest, FailedWriteIsReportedAndStopsTheSearch)
{
    fs::create_symlink("/dev/full", dir / file_name);
    const run_result result = run(1);
    EXPECT_EQ(result.status, 1);
    // The first batch fails to reach the disk; the search stops after that block.
    EXPECT_EQ(after_greetings(result.output, 1), "\n" + banner(1) +
                                                      "Najdenych 100001 prvocisiel...\n"
                                                      "Chyba pri zapise do suboru!\n");
}

struct allocation_failure_case {
    const char *what;
    int threads;
    int failing_allocation; // which allocation of 800000 bytes fails, from 1
    std::string console_after_greetings;
    std::string file_after;
};

TEST_F(EndToEndTest, AllocationFailuresEndTheRunWithStatusOne)
{
#ifdef PRVOCISLA_SANITIZED
    GTEST_SKIP() << "the allocation shim cannot be preloaded under the sanitizers";
#endif
    const std::string old_file = "stary obsah\n";
    const allocation_failure_case cases[] = {
        {"pending buffer", 2, 1, "\nChyba pri alokacii pamate!\n", old_file},
        {"only worker's list", 1, 2, "\n" + banner(1) + "Chyba pri alokacii pamate!\n", "1:2\n"},
        {"second worker's list", 2, 3, "\n" + banner(2) + "Chyba pri alokacii pamate!\n", "1:2\n"},
    };
    for (const allocation_failure_case &c : cases) {
        write_file(file_name, old_file);
        const std::string environment = std::string("LD_PRELOAD='") + FAIL_MALLOC_LIBRARY +
                                        "' FAIL_MALLOC_SIZE=800000 FAIL_MALLOC_NTH=" +
                                        std::to_string(c.failing_allocation);
        const run_result result = run(c.threads, environment);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(after_greetings(result.output, c.threads), c.console_after_greetings) << c.what;
        EXPECT_EQ(read_file(file_name), c.file_after) << c.what;
    }
}

} // namespace
