// test_end_to_end.cpp: runs the real program, built with a lowered search limit,
// in a fresh temporary directory, and checks its console output and its file
// byte for byte against primes computed here by a sieve.
#include "prvocisla.h"
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const long long buffer_lines = PENDING_CAPACITY;
const std::string file_name = OUTPUT_FILE_NAME;

class EndToEndTest : public TempDirTest {
protected:
    // Runs the program in dir with a team of the given size, extra environment
    // and the shell's redirections.
    run_result run(int threads, const std::string &environment = "",
                   const std::string &redirections = "")
    {
        return run_command("cd '" + dir.string() + "' && env OMP_NUM_THREADS=" +
                           std::to_string(threads) + " " + environment + " '" + SMALL_PROGRAM +
                           "' " + redirections);
    }

    // The environment that has the run count its parallel regions into regions.txt.
    std::string region_counter() const
    {
#if defined(COUNT_REGIONS_LIBRARY) && !defined(PRVOCISLA_SANITIZED)
        return std::string("LD_PRELOAD='" COUNT_REGIONS_LIBRARY "' OMP_TOOL_LIBRARIES='" COUNT_REGIONS_LIBRARY
                           "' COUNT_REGIONS_FILE='") + (dir / "regions.txt").string() + "'";
#else
        return "";
#endif
    }

    // The greetings' region and one a block: a search that goes on after a
    // failure opens more.
    void expect_regions(long long expected) const
    {
#if defined(COUNT_REGIONS_LIBRARY) && !defined(PRVOCISLA_SANITIZED)
        EXPECT_EQ(read_file("regions.txt"), std::to_string(expected) + "\n") << "parallel regions opened";
#else
        std::printf("the regions are not counted here: the shim needs Linux's preloading, without sanitizers\n");
        (void)expected;
#endif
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
        const long long block = block_of(primes[at]);
        std::size_t next = at;
        while (next < primes.size() && block_of(primes[next]) == block) {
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
            ASSERT_GT(block_of(primes[next]), block)
                << "block " << block << " comes back at line " << next + 1;
        }
        at = next;
    }
}

// The file a single thread writes up to its line `lines`: the primes ascending.
std::string numbered_file(const std::vector<long long> &primes, std::size_t lines)
{
    return numbered_lines(std::vector<long long>(primes.begin(), primes.begin() + static_cast<long>(lines)));
}

class CompleteRun : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompleteRun, ConsoleAndFileAreExact)
{
    const int threads = GetParam();
    const run_result result = run(threads, region_counter());
    ASSERT_EQ(result.status, 0) << result.output;
    // One region for the greetings and one a block: [3, 100003), [100003, 200003),
    // ... while a block's start is at most the limit.
    long long blocks = 0;
    for (long long start = 3; start <= SMALL_SEARCH_LIMIT; start += 100000) {
        blocks += 1;
    }
    expect_regions(1 + blocks);

    const std::vector<long long> expected = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const std::string text = read_file(file_name);
    ASSERT_EQ(text.compare(0, 4, "1:2\n"), 0) << "the file starts with " << text.substr(0, 20);
    const std::vector<long long> primes = parse_numbered_lines(text);
    if (threads == 1) {
        EXPECT_TRUE(same_numbers(primes, expected));
    }
    std::vector<long long> sorted = primes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(same_numbers(sorted, expected)) << "the file must hold every prime below the limit exactly once";
    expect_block_order(primes, threads);
    // The shares of the team in the file, and the console line by line against it.
    write_file("console.txt", result.output);
    const run_result verified = run_command(
        "cd '" + dir.string() + "' && '" VERIFY_PROGRAM "' " + file_name + " --limit " +
        std::to_string(SMALL_SEARCH_LIMIT) + " --threads " + std::to_string(threads) + " --console console.txt 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("the console console.txt is exact"), std::string::npos) << verified.output;
}

// The build's teams: 8 threads are more than the cores, and more than the 7
// candidates of the last block.
INSTANTIATE_TEST_SUITE_P(TeamSizes, CompleteRun, ::testing::Values(END_TO_END_TEAMS));

// OMP_THREAD_LIMIT holds the team below the banner's omp_get_max_threads():
// one thread greets, the banner says 2, and the verifier takes the team from
// the greetings.
TEST_F(EndToEndTest, TeamHeldBelowTheBannerIsVerifiedByItsGreetings)
{
    const run_result result = run(2, "OMP_THREAD_LIMIT=1");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(after_greetings(result.output, 1).substr(0, 1 + banner(2).size()), "\n" + banner(2));
    write_file("console.txt", result.output);
    const run_result verified = run_command("cd '" + dir.string() + "' && '" VERIFY_PROGRAM "' --limit " +
                                            std::to_string(SMALL_SEARCH_LIMIT) + " --console console.txt 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("exact for a team of 1"), std::string::npos) << verified.output;
}

struct argument_case {
    const char *arguments;
    int status;
    std::string output; // the start of standard output
    std::string errors; // for a refusal: the refused argument alone
};

// A help request or a mistyped option must not replace a finished result:
// --help, -h, -?, /?, /h and /help and --version answer, other options (also
// those typed with a dash a formatted document gives) are refused, naming
// themselves and where to go, and neither touches the file; arguments that
// are no options are ignored. The small build names itself.
TEST_F(EndToEndTest, ArgumentsNeverReplaceAFinishedFileUnlessTheyStartARun)
{
    const std::string finished = numbered_lines(sieve_primes_below(SMALL_SEARCH_LIMIT));
    const std::string usage = "Pouzitie: prvocisla_small [--help | -h | --version]\n";
    const std::string version = std::string("prvocisla ") + PRVOCISLA_VERSION +
                                ", mala zostava: hlada len prvocisla mensie ako " +
                                std::to_string(SMALL_SEARCH_LIMIT) + "\n";
    const std::string minus_sign = "\xE2\x88\x92", en_dash = "\xE2\x80\x93", em_dash = "\xE2\x80\x94";
    const argument_case cases[] = {
        {"--help", 0, usage, ""}, {"-h", 0, usage, ""}, {"'-?'", 0, usage, ""}, {"'/?'", 0, usage, ""},
        {"/h", 0, usage, ""}, {"/help", 0, usage, ""}, {"--bogus -h", 0, usage, ""},
        {"/HELP", 0, usage, ""}, {"/H", 0, usage, ""}, {"/Help", 0, usage, ""},
        {"--version", 0, version, ""},
        {"-v", 2, "", "-v"}, {"-V", 2, "", "-V"}, {"--HELP", 2, "", "--HELP"}, {"-help", 2, "", "-help"},
        {"--help=1", 2, "", "--help=1"}, {"-hv", 2, "", "-hv"}, {"--vers", 2, "", "--vers"},
        {"--threads=2", 2, "", "--threads=2"}, {"bogus --", 2, "", "--"},
        // What cannot be shown as it is, escaped: a terminal's escape sequence,
        // a tab, DEL, a byte that is no UTF-8, a C1 control; a letter of UTF-8 stays.
        {"\"$(printf '%s\\033[31mred' --)\"", 2, "", "--\\x1B[31mred"},
        {"\"$(printf '%s\\tb\\177' -a)\"", 2, "", "-a\\x09b\\x7F"},
        {"\"$(printf '%s\\377\\302\\233x' -)\"", 2, "", "-\\xFF\\xC2\\x9Bx"},
        {"\"$(printf '%s\\355\\240\\200' -)\"", 2, "", "-\\xED\\xA0\\x80"},
        {"-\xC4\x8D" "erveny", 2, "", "-\xC4\x8D" "erveny"},
        {"--help >/dev/full", 1, "", "Chyba pri zapise na konzolu!\n"},
        {"--version >/dev/full", 1, "", "Chyba pri zapise na konzolu!\n"},
    };
    std::vector<argument_case> all(std::begin(cases), std::end(cases));
    for (const std::string &dash : {minus_sign, en_dash, em_dash}) {
        for (const std::string &word : {std::string("h"), dash + "help", std::string("version")}) {
            all.push_back({nullptr, 2, "", dash + word});
        }
    }
    for (const argument_case &c : all) {
        const std::string arguments = c.arguments != nullptr ? c.arguments : "'" + c.errors + "'";
        const std::string errors = c.status != 2 ? c.errors
                                   : "prvocisla_small: neznama volba '" + c.errors + "'\n" + usage +
                                         "Pocet vlakien urcuje premenna OMP_NUM_THREADS; viac povie "
                                         "'prvocisla_small --help'.\n";
        write_file(file_name, finished);
        const run_result result = run(2, "", arguments + " 2>errors.txt");
        EXPECT_EQ(result.status, c.status) << arguments;
        EXPECT_EQ(result.output.compare(0, c.output.size(), c.output), 0) << arguments << ": " << result.output;
        EXPECT_TRUE(c.status != 0 || result.output.find("Ahoj") == std::string::npos) << arguments;
        EXPECT_TRUE(read_file(file_name) == finished) << arguments << ": the file changed";
        EXPECT_EQ(read_file("errors.txt"), errors) << arguments;
    }
    for (const char *ignored : {"bogus help", "-", "/bogus", "h\xE2\x88\x92"}) {
        write_file(file_name, "stary obsah\n");
        const run_result ordinary = run(1, "", ignored);
        EXPECT_EQ(ordinary.status, 0) << ignored;
        EXPECT_TRUE(read_file(file_name) == finished) << ignored << ": an argument that is no option must start an ordinary run";
    }
}

struct size_limit_case {
    const char *arguments; // with the console's redirections
    int limit;             // bytes a file may hold
    int status;
    std::string errors; // what errors.txt holds, itself under the limit
};

// A limit on file size met by a console in a file fails the write from the
// first line on: the status says so (1, or 2 for a refusal), and never death
// by SIGXFSZ (153 from the shell). The file meets the same limit in a run.
TEST_F(EndToEndTest, FileSizeLimitFailsTheConsoleFromItsFirstLine)
{
    if (run_command("command -v prlimit >/dev/null").status != 0) {
        GTEST_SKIP() << "needs prlimit (util-linux)";
    }
    const size_limit_case cases[] = {
        {"--help >out.txt", 32, 1, "Chyba pri zapise na konzolu!\n"},
        {"--version >out.txt", 32, 1, "Chyba pri zapise na konzolu!\n"},
        {"--bogus >out.txt", 32, 2, "prvocisla_small: neznama volba '"},
#ifndef PRVOCISLA_LIBOMP
        // LLVM's libomp dies by SIGBUS under such a limit: its shared-memory
        // registration needs a file of a kilobyte (README: not preventable).
        {">out.txt", 16, 1, "Chyba pri zapise"},
#endif
    };
    for (const size_limit_case &c : cases) {
        fs::remove(dir / file_name);
        const run_result result = run_command("cd '" + dir.string() + "' && OMP_NUM_THREADS=1 prlimit --fsize=" +
                                              std::to_string(c.limit) + " '" + SMALL_PROGRAM + "' " +
                                              c.arguments + " 2>errors.txt");
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_EQ(read_file("errors.txt"), c.errors) << c.arguments;
    }
#ifndef PRVOCISLA_LIBOMP
    EXPECT_EQ(read_file("out.txt"), greeting(0)) << "the run's console, cut at 16 bytes";
#endif
}

// The shipped program answers as the small build does, with its own limit and
// a plain version; neither may leave a file behind.
TEST_F(EndToEndTest, CompleteProgramAnswersWithItsOwnLimitAndVersion)
{
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const run_result version = run_command(in_dir + "'" COMPLETE_PROGRAM "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("prvocisla ") + PRVOCISLA_VERSION + "\n");
    const run_result help = run_command(in_dir + "'" COMPLETE_PROGRAM "' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("mensie ako 1000000000 "), std::string::npos) << help.output;
    EXPECT_EQ(help.output.rfind("Pouzitie: prvocisla [", 0), 0u) << help.output;
    const run_result refused = run_command(in_dir + "'" COMPLETE_PROGRAM "' --threads=2 2>&1");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output.rfind("prvocisla: neznama volba '--threads=2'\nPouzitie: prvocisla [", 0), 0u)
        << refused.output;
    const run_result small_help = run(1, "", "--help");
    EXPECT_NE(small_help.output.find("mensie ako " + std::to_string(SMALL_SEARCH_LIMIT) + " "), std::string::npos)
        << small_help.output;
    EXPECT_TRUE(fs::is_empty(dir)) << "--help or --version left a file";
}

struct sanitizer_case {
    const char *name;    // as a test preset promises it
    const char *options; // the runtime's variable, whose help=1 names it
    const char *says;
};

// Each test preset promises the sanitizer its build has (none, address or
// thread): a preset that lost its build option would otherwise pass its tests
// with nothing checked. The program under test must carry exactly that one.
TEST_F(EndToEndTest, ProgramCarriesTheSanitizerItsPresetPromises)
{
    const char *promised = std::getenv("PRVOCISLA_PROMISED_SANITIZER");
    if (promised == nullptr) {
        GTEST_SKIP() << "run without a test preset, which says what the build promises";
    }
    const sanitizer_case cases[] = {
        {"address", "ASAN_OPTIONS", "Available flags for AddressSanitizer"},
        {"thread", "TSAN_OPTIONS", "Available flags for ThreadSanitizer"},
    };
    for (const sanitizer_case &c : cases) {
        const run_result result =
            run_command(std::string("env ") + c.options + "=help=1 '" + SMALL_PROGRAM + "' --version 2>&1");
        EXPECT_EQ(result.output.find(c.says) != std::string::npos, std::string(promised) == c.name)
            << c.name << ", promised: " << promised;
    }
}

const std::string open_message = "Subor 'prvocisla.txt' sa neda otvorit: ";

TEST_F(EndToEndTest, OutputNameTakenByADirectoryEndsAfterTheGreetingsAndSaysWhy)
{
    fs::create_directory(dir / file_name);
    const run_result result = run(2, "", "2>errors.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(after_greetings(result.output, 2), "\n");
    EXPECT_EQ(read_file("errors.txt"), open_message + "Is a directory\n");
}

// A folder the run may not write: by its mode for an ordinary user, by a
// read-only mount for root, whom modes do not stop.
TEST_F(EndToEndTest, ReadOnlyFolderEndsAfterTheGreetingsAndSaysWhy)
{
    const fs::path folder = dir / "read-only";
    fs::create_directory(folder);
    const std::string program = "OMP_NUM_THREADS=2 '" + std::string(SMALL_PROGRAM) + "' 2>'" +
                                (dir / "errors.txt").string() + "'";
    std::string command;
    std::string reason;
    if (geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        command = "cd '" + folder.string() + "' && " + program;
        reason = "Permission denied\n";
    } else {
        const std::string mount = "mount --bind '" + folder.string() + "' '" + folder.string() +
                                  "' && mount -o remount,ro,bind '" + folder.string() + "' '" +
                                  folder.string() + "'";
        if (run_command("unshare -m sh -c \"" + mount + "\" 2>/dev/null").status != 0) {
            GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
        }
        command = "unshare -m sh -c \"" + mount + " && cd '" + folder.string() + "' && " + program + "\"";
        reason = "Read-only file system\n";
    }
    const run_result result = run_command(command);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(after_greetings(result.output, 2), "\n");
    EXPECT_EQ(read_file("errors.txt"), open_message + reason);
    EXPECT_FALSE(fs::exists(folder / file_name));
}

// Every progress line claims lines that the file holds, each of them right:
// checked after a run against the primes by the sieve.
void expect_progress_borne_out(const std::string &console, const std::string &file,
                               const std::vector<long long> &primes)
{
    const std::string progress = "Najdenych ";
    for (std::size_t at = console.find(progress); at != std::string::npos;
         at = console.find(progress, at + 1)) {
        const long long claimed = std::stoll(console.substr(at + progress.size()));
        const std::string lines = numbered_file(primes, static_cast<std::size_t>(claimed));
        EXPECT_EQ(file.compare(0, lines.size(), lines), 0)
            << "the console says " << claimed << " primes, the file holds fewer right lines";
    }
}

TEST_F(EndToEndTest, FailedWriteIsReportedAndStopsTheSearch)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full, a device that is always full (Linux)";
    }
    fs::create_symlink("/dev/full", dir / file_name);
    const run_result result = run(1, region_counter());
    EXPECT_EQ(result.status, 1);
    // The first batch fails to reach the disk: no progress line claims it, and
    // the search stops after that block.
    EXPECT_EQ(after_greetings(result.output, 1), "\n" + banner(1) + "Chyba pri zapise do suboru!\n");
    // The batch fills with the 100000th odd prime; its block is the last one searched.
    const long long failing_block = block_of(sieve_primes_below(SMALL_SEARCH_LIMIT)[PENDING_CAPACITY]);
    expect_regions(1 + failing_block + 1);
}

struct size_cap_case {
    const char *what;
    std::size_t lines_that_fit; // the file's size is capped at that many lines, less one byte
    std::string progress;       // the progress lines the run prints
};

// A file that cannot grow past a size (a full disk, a quota, a limit on file
// size): the batches that reached it are announced, the one that did not is
// not, and the run says why. The limit's SIGXFSZ, which would kill the run
// without a word, is the program's to ignore: the shell here leaves it be.
TEST_F(EndToEndTest, FileThatCannotGrowIsReportedAfterItsLastWholeBatch)
{
    if (run_command("command -v prlimit >/dev/null").status != 0) {
        GTEST_SKIP() << "needs prlimit (util-linux) to cap the file's size";
    }
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const size_cap_case cases[] = {
        {"inside the second batch", 150000, "Najdenych 100001 prvocisiel...\n"},
        {"inside the last lines, written after the search", primes.size(),
         "Najdenych 100001 prvocisiel...\nNajdenych 200001 prvocisiel...\n"},
    };
    for (const size_cap_case &c : cases) {
        fs::remove(dir / file_name);
        const std::size_t cap = numbered_file(primes, c.lines_that_fit).size() - 1;
        const run_result result = run_command(
            "cd '" + dir.string() + "' && OMP_NUM_THREADS=1 prlimit --fsize=" +
            std::to_string(cap) + " '" + SMALL_PROGRAM + "'");
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(after_greetings(result.output, 1),
                  "\n" + banner(1) + c.progress + "Chyba pri zapise do suboru!\n")
            << c.what;
        EXPECT_EQ(fs::file_size(dir / file_name), cap) << c.what;
        expect_progress_borne_out(result.output, read_file(file_name), primes);
    }
}

// Every line reaches the file, and only its close fails, as a file system
// that reports a deferred write error at the close does.
TEST_F(EndToEndTest, FailedCloseOfACompleteFileIsReported)
{
#ifdef PRVOCISLA_SANITIZED
    GTEST_SKIP() << "the close shim cannot be preloaded under the sanitizers";
#endif
#ifndef FAIL_CLOSE_LIBRARY
    GTEST_SKIP() << "the close shim finds the file through /proc (Linux)";
#else
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const run_result result = run(2, std::string("LD_PRELOAD='") + FAIL_CLOSE_LIBRARY + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(after_greetings(result.output, 2), "\n" + banner(2) +
                                                      "Najdenych 100001 prvocisiel...\n"
                                                      "Najdenych 200001 prvocisiel...\n"
                                                      "Chyba pri zapise do suboru!\n");
    std::vector<long long> written = parse_numbered_lines(read_file(file_name));
    std::sort(written.begin(), written.end());
    EXPECT_TRUE(same_numbers(written, primes)) << "the file must be complete: only its close failed";
#endif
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
#ifndef FAIL_MALLOC_LIBRARY
    GTEST_SKIP() << "the allocation shim wraps glibc's __libc_malloc, which this C library lacks";
#else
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
#endif
}

struct closed_console_case {
    const char *redirections;
    bool console_kept; // standard output stays open, and holds the whole console
};

// Started with a standard descriptor closed, the program must not let the
// file take it: the console lines, or the reasons on standard error, would be
// written into the file.
TEST_F(EndToEndTest, ClosedConsoleNeverWritesIntoTheFile)
{
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const std::string expected_console =
        greeting(0) + "\n" + banner(1) + "Najdenych 100001 prvocisiel...\n"
        "Najdenych 200001 prvocisiel...\nHotovo! Celkovo najdenych: 216816\n";
    const closed_console_case cases[] = {
        {">&-", false},
        {"2>&-", true},
        {">&- 2>&-", false},
        {"<&- 2>&-", true},
    };
    for (const closed_console_case &c : cases) {
        fs::remove(dir / file_name);
        const run_result result = run_command("cd '" + dir.string() + "' && { OMP_NUM_THREADS=1 '" +
                                              SMALL_PROGRAM + "' " + c.redirections +
                                              "; echo \"status $?\"; }");
        EXPECT_EQ(result.output, (c.console_kept ? expected_console : "") + "status 0\n") << c.redirections;
        EXPECT_TRUE(read_file(file_name) == numbered_file(primes, primes.size()))
            << c.redirections << ": the file is not exact";
    }
}

// A console that takes no writes fails the run with a word on standard error;
// the file is complete all the same.
TEST_F(EndToEndTest, ConsoleThatCannotBeWrittenFailsTheRun)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full, a device that is always full (Linux)";
    }
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const run_result result = run(2, "", ">/dev/full 2>errors.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file("errors.txt"), "Chyba pri zapise na konzolu!\n");
    std::vector<long long> written = parse_numbered_lines(read_file(file_name));
    std::sort(written.begin(), written.end());
    EXPECT_TRUE(same_numbers(written, primes));
}

// A program started in the background, its standard output on a pipe or on
// a terminal.
struct background_run {
    pid_t pid;
    int output;
};

enum class console_kind { pipe, terminal };

// In the child: standard output onto the pseudo-terminal whose controller is
// `terminal`, where the C library buffers the console line by line.
void attach_terminal(int terminal)
{
    setsid();
    const int side = open(ptsname(terminal), O_RDWR);
    dup2(side, STDOUT_FILENO);
    close(side);
    close(terminal);
}

background_run start_in_background(const std::string &command, console_kind console = console_kind::pipe)
{
    int ends[2] = {-1, -1};
    if (console == console_kind::pipe && pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {-1, -1};
    }
    if (console == console_kind::terminal) {
        ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {-1, -1};
        }
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (console == console_kind::terminal) {
            attach_terminal(ends[0]);
        } else {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
        }
        execl("/bin/sh", "sh", "-c", (command + " </dev/null").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (ends[1] >= 0) {
        close(ends[1]);
    }
    return {pid, ends[0]};
}

// Reads from fd into text until it holds at least `bytes` bytes, the end of
// input comes or the time runs out; reports whether it got them.
bool read_at_least(int fd, std::string &text, std::size_t bytes, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    char chunk[65536];
    while (text.size() < bytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return false; // the end, or a terminal whose program has closed it
        }
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return true;
}

// prvocisla.txt is a named pipe that the test stops reading after the first
// batch, so the program cannot finish: the progress line must reach the
// console pipe while the program still runs.
TEST_F(EndToEndTest, ProgressReachesAPipedConsoleWhileTheRunGoesOn)
{
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const std::string first_batch = numbered_file(primes, buffer_lines + 1);
    const std::string expected_console =
        greeting(0) + "\n" + banner(1) + "Najdenych 100001 prvocisiel...\n";
    ASSERT_EQ(mkfifo((dir / file_name).c_str(), 0600), 0);

    background_run program = start_in_background("cd '" + dir.string() +
                                                 "' && OMP_NUM_THREADS=1 exec '" + SMALL_PROGRAM + "'");
    ASSERT_GT(program.pid, 0);
    const int file = open((dir / file_name).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(file, 0);
    // The whole first batch leaves before its progress line; the program then
    // blocks on the full pipe with most of the file still to write.
    std::string file_text;
    const bool batch_read =
        read_at_least(file, file_text, first_batch.size(), std::chrono::seconds(120));
    std::string console;
    const bool progress_read =
        batch_read && read_at_least(program.output, console, expected_console.size(),
                                    std::chrono::seconds(60));
    const bool still_running = waitpid(program.pid, nullptr, WNOHANG) == 0;
    if (!progress_read) {
        kill(program.pid, SIGKILL);
    }
    read_at_least(file, file_text, SIZE_MAX, std::chrono::seconds(120));
    int status = 0;
    waitpid(program.pid, &status, 0);
    close(file);
    close(program.output);

    ASSERT_TRUE(batch_read) << "the first batch did not reach the file";
    ASSERT_TRUE(progress_read) << "the console got only \"" << console << "\"";
    EXPECT_TRUE(still_running);
    EXPECT_EQ(console.substr(0, expected_console.size()), expected_console);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(file_text == numbered_file(primes, primes.size())) << "the file is not exact";
}

} // namespace

namespace {

// Takes the lock a run takes on prvocisla.txt, for as long as the object lives.
struct held_output_lock {
    explicit held_output_lock(const fs::path &file) : fd(open(file.c_str(), O_WRONLY))
    {
        struct flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        held = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
    }
    ~held_output_lock() { close(fd); }
    int fd;
    bool held;
};

const std::string old_file = "stary obsah\n";
const std::string locked_message = "Do suboru 'prvocisla.txt' uz zapisuje iny beh programu!\n";
const std::string console_message = "Konzola je presmerovana do suboru 'prvocisla.txt'!\n";

TEST_F(EndToEndTest, SecondRunLeavesALockedFileAloneUntilTheLockIsGone)
{
    write_file(file_name, old_file);
    {
        const held_output_lock lock(dir / file_name);
        ASSERT_TRUE(lock.held);
        const run_result refused = run(2, "", "2>errors.txt");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(after_greetings(refused.output, 2), "\n");
        EXPECT_EQ(read_file("errors.txt"), locked_message);
        EXPECT_EQ(read_file(file_name), old_file);
    }
    const run_result after = run(2, "", "2>errors.txt");
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(read_file("errors.txt"), "");
    EXPECT_EQ(read_file(file_name).compare(0, 4, "1:2\n"), 0);
}

struct console_into_file_case {
    const char *redirections;
    std::string file_after; // the shell's ">" has emptied it already
    std::string errors;     // the reason is never written into the file itself
};

// The reason goes to whichever console stream is not the file (errors.txt
// here), through a hard link too; with both on the file nothing can be said.
TEST_F(EndToEndTest, ConsoleRedirectedIntoTheFileIsRefusedBeforeAnythingIsWritten)
{
    const console_into_file_case cases[] = {
        {">>prvocisla.txt 2>errors.txt", old_file, console_message},
        {">prvocisla.txt 2>errors.txt", "", console_message},
        {"2>>prvocisla.txt >errors.txt", old_file, console_message},
        {"2>>link.txt >errors.txt", old_file, console_message},
        {">>link.txt 2>errors.txt", old_file, console_message},
        {">>prvocisla.txt 2>&1", old_file, ""},
    };
    for (const console_into_file_case &c : cases) {
        write_file(file_name, old_file);
        fs::remove(dir / "link.txt");
        fs::create_hard_link(dir / file_name, dir / "link.txt");
        write_file("errors.txt", "");
        const run_result result = run(2, "", c.redirections);
        EXPECT_EQ(result.status, 1) << c.redirections;
        EXPECT_EQ(read_file(file_name), c.file_after) << c.redirections;
        EXPECT_EQ(read_file("errors.txt"), c.errors) << c.redirections;
    }
}

// Without a null device a closed standard output cannot be filled, and the file
// would take its descriptor: the run stops before the file is opened.
TEST_F(EndToEndTest, ClosedConsoleWithoutANullDeviceStopsBeforeTheFileIsOpened)
{
    // /dev is empty but for the folder of shared memory that LLVM's libomp needs.
    const std::string empty_dev = "unshare -m sh -c 'mount -t tmpfs tmpfs /dev && mkdir /dev/shm && ";
    if (run_command(empty_dev + "true' 2>/dev/null").status != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    }
    const run_result result =
        run_command("cd '" + dir.string() + "' && " + empty_dev + "OMP_NUM_THREADS=1 exec '" +
                    SMALL_PROGRAM + "' >&- 2>errors.txt'; echo \"status $?\"");
    EXPECT_EQ(result.output, "status 1\n");
    EXPECT_EQ(read_file("errors.txt"), "Konzola je zatvorena a '/dev/null' sa neda otvorit!\n");
    EXPECT_FALSE(fs::exists(dir / file_name));
}

struct lost_file_case {
    const char *what;
    void (*damage)(const fs::path &folder);
    const char *reason; // on standard error
};

// What another writer's `>>` adds: a shell's append takes no lock.
void append_to_file(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::app) << text;
}

// The damages that another program does to the file in the run's folder.
void empty_output(const fs::path &folder)
{
    fs::resize_file(folder / "prvocisla.txt", 0);
}

void remove_output(const fs::path &folder)
{
    fs::remove(folder / "prvocisla.txt");
}

void replace_output(const fs::path &folder)
{
    std::ofstream(folder / "other.txt") << "1:2\n";
    fs::rename(folder / "other.txt", folder / "prvocisla.txt");
}

void append_a_line(const fs::path &folder)
{
    append_to_file(folder / "prvocisla.txt", "9:99\n");
}

// The run stopped at its first progress line while its file is emptied,
// removed, replaced or added to by another writer: the next batch finds it
// so, writes nothing more, and the run fails and says why.
TEST_F(EndToEndTest, FileLostUnderTheRunFailsIt)
{
    const lost_file_case cases[] = {
        {"emptied", empty_output, FILE_LOST},
        {"removed", remove_output, FILE_LOST},
        {"its folder removed", [](const fs::path &folder) { fs::remove_all(folder); }, FILE_LOST},
        {"replaced", replace_output, FILE_LOST},
        {"grown by 4 MB of another writer's text",
         [](const fs::path &folder) { append_to_file(folder / "prvocisla.txt", std::string(4000000, 'A') + "\n"); },
         FILE_GROWN},
        {"grown by 5 bytes", append_a_line, FILE_GROWN},
    };
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    for (const lost_file_case &c : cases) {
        const fs::path folder = dir / "run";
        fs::create_directories(folder);
        fs::remove(dir / "regions.txt");
        background_run program = start_in_background(
            "cd '" + folder.string() + "' && OMP_NUM_THREADS=1 " + region_counter() + " exec '" + SMALL_PROGRAM +
            "' 2>'" + (dir / "errors.txt").string() + "'");
        ASSERT_GT(program.pid, 0);
        const std::string first_progress = "Najdenych 100001 prvocisiel...\n";
        std::string console;
        while (console.find(first_progress) == std::string::npos &&
               read_at_least(program.output, console, console.size() + 1, std::chrono::seconds(120))) {
        }
        kill(program.pid, SIGSTOP);
        c.damage(folder);
        const std::uintmax_t size_after_damage = fs::exists(folder / file_name) ? fs::file_size(folder / file_name) : 0;
        kill(program.pid, SIGCONT);
        read_at_least(program.output, console, SIZE_MAX, std::chrono::seconds(120));
        int status = 0;
        waitpid(program.pid, &status, 0);
        close(program.output);

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what;
        EXPECT_EQ(after_greetings(console, 1), "\n" + banner(1) + first_progress + "Chyba pri zapise do suboru!\n")
            << c.what;
        EXPECT_EQ(read_file("errors.txt"), c.reason) << c.what;
        if (fs::exists(folder / file_name)) {
            EXPECT_EQ(fs::file_size(folder / file_name), size_after_damage) << c.what << ": written into after the damage";
        }
        // The second batch finds the damage: its block is the last one searched.
        expect_regions(1 + block_of(primes[2 * PENDING_CAPACITY]) + 1);
        fs::remove_all(folder);
    }
}

// Stops the run by SIGSTOP at its `when`-th call of `syscall` on prvocisla.txt,
// just after the call, through strace; returns the run and the stopped pid.
struct stopped_run {
    background_run program;
    pid_t stopped;
};

stopped_run run_stopped_at(const fs::path &folder, int threads, const std::string &syscall, int when,
                           const fs::path &errors)
{
    const fs::path trace = folder.parent_path() / "strace.txt";
    fs::remove(trace);
    background_run program = start_in_background(
        // LeakSanitizer cannot work under ptrace; the sanitized build's other tests look for leaks.
        "cd '" + folder.string() + "' && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 OMP_NUM_THREADS=" +
        std::to_string(threads) + " exec strace -f -o '" +
        trace.string() + "' -P '" + (folder / file_name).string() + "' -e trace=" + syscall + " -e inject=" +
        syscall + ":signal=SIGSTOP:when=" + std::to_string(when) + " '" + SMALL_PROGRAM + "' 2>'" +
        errors.string() + "'");
    const std::string stopped = "--- stopped by SIGSTOP ---";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string text;
    while (text.find(stopped) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           waitpid(program.pid, nullptr, WNOHANG) == 0) {
        std::ifstream in(trace);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::size_t at = text.find(stopped);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the run was never stopped at " << syscall << " " << when << ":\n" << text;
        return {program, -1};
    }
    const std::size_t line = text.rfind('\n', at);
    return {program, static_cast<pid_t>(std::stoll(text.substr(line == std::string::npos ? 0 : line + 1)))};
}

// The run's status and its whole console, once it has been let go.
int finish_stopped_run(const stopped_run &run, std::string &console)
{
    if (run.stopped > 0) {
        kill(run.stopped, SIGCONT);
    }
    read_at_least(run.program.output, console, SIZE_MAX, std::chrono::seconds(120));
    int status = 0;
    waitpid(run.program.pid, &status, 0);
    close(run.program.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have_strace()
{
    return run_command("command -v strace >/dev/null").status == 0;
}

// Damage between two of a batch's writes: the run is stopped after the third
// write into its file, inside the first batch (the opening line leaves alone,
// at the first batch's check), and the file is damaged there. The rest of the
// batch must not make it whole again; the run fails at the batch's end and
// writes nothing more.
TEST_F(EndToEndTest, FileDamagedInsideABatchFailsTheRun)
{
    if (!have_strace()) {
        GTEST_SKIP() << "needs strace to stop the run between two writes";
    }
    const lost_file_case cases[] = {
        {"emptied", empty_output, FILE_LOST},
        {"cut short", [](const fs::path &folder) { fs::resize_file(folder / "prvocisla.txt", 1000); }, FILE_LOST},
        {"removed", remove_output, FILE_LOST},
        {"replaced", replace_output, FILE_LOST},
        {"grown by 5 bytes", append_a_line, FILE_GROWN},
    };
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    const std::uintmax_t first_batch = numbered_file(primes, buffer_lines + 1).size();
    for (const int threads : {1, 2}) {
        for (const lost_file_case &c : cases) {
            const std::string what = std::string(c.what) + ", " + std::to_string(threads) + " thread(s)";
            const fs::path folder = dir / "run";
            fs::create_directories(folder);
            const stopped_run run = run_stopped_at(folder, threads, "write", 3, dir / "errors.txt");
            const std::uintmax_t written_before = fs::exists(folder / file_name) ? fs::file_size(folder / file_name) : 0;
            c.damage(folder);
            const bool replaced = std::string(c.what) == "replaced";
            const std::uintmax_t size_after_damage =
                fs::exists(folder / file_name) ? fs::file_size(folder / file_name) : 0;
            std::string console;
            const int status = finish_stopped_run(run, console);

            EXPECT_EQ(status, 1) << what;
            EXPECT_EQ(after_greetings(console, threads), "\n" + banner(threads) + "Chyba pri zapise do suboru!\n")
                << what;
            EXPECT_EQ(read_file("errors.txt"), c.reason) << what;
            // The rest of the first batch went where the file's end was; nothing after it.
            const std::uintmax_t rest = replaced || !fs::exists(folder / file_name) ? 0 : first_batch - written_before;
            if (fs::exists(folder / file_name)) {
                EXPECT_EQ(fs::file_size(folder / file_name), size_after_damage + rest) << what;
            }
            fs::remove_all(folder);
        }
    }
}

// Damage in the moment after the file is closed: the run looks at the file by
// its name once more before it says it is done.
TEST_F(EndToEndTest, FileDamagedAsItIsClosedFailsTheRun)
{
    if (!have_strace()) {
        GTEST_SKIP() << "needs strace to stop the run at the file's close";
    }
    const lost_file_case cases[] = {
        {"emptied", empty_output, FILE_LOST},
        {"removed", remove_output, FILE_LOST},
        {"grown by junk", [](const fs::path &folder) { append_to_file(folder / "prvocisla.txt", "junk"); },
         FILE_GROWN},
    };
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    for (const lost_file_case &c : cases) {
        const fs::path folder = dir / "run";
        fs::create_directories(folder);
        const stopped_run run = run_stopped_at(folder, 2, "close", 1, dir / "errors.txt");
        EXPECT_TRUE(read_file("run/" + file_name).size() == numbered_file(primes, primes.size()).size())
            << c.what << ": stopped before the file was complete";
        c.damage(folder);
        std::string console;
        const int status = finish_stopped_run(run, console);

        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(after_greetings(console, 2), "\n" + banner(2) + "Najdenych 100001 prvocisiel...\n"
                                               "Najdenych 200001 prvocisiel...\nChyba pri zapise do suboru!\n")
            << c.what;
        EXPECT_EQ(read_file("errors.txt"), c.reason) << c.what;
        fs::remove_all(folder);
    }
}

// A full disk under a full console: the file's failure is still said, on
// standard error, before the console's own.
TEST_F(EndToEndTest, FileFailureIsSaidWhenTheConsoleIsLostToo)
{
    if (!fs::exists("/dev/full") || run_command("command -v prlimit >/dev/null").status != 0) {
        GTEST_SKIP() << "needs /dev/full and prlimit (Linux, util-linux)";
    }
    const run_result result = run_command("cd '" + dir.string() +
                                          "' && OMP_NUM_THREADS=1 prlimit --fsize=1000000 '" +
                                          SMALL_PROGRAM + "' >/dev/full 2>errors.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file("errors.txt"), "Chyba pri zapise do suboru!\nChyba pri zapise na konzolu!\n");
    EXPECT_EQ(fs::file_size(dir / file_name), 1000000u);
}

// With OMP_DYNAMIC the runtime may give each region a team of its own size:
// libgomp from the load average, which swing_load sets to 1 for the greetings
// and to 0 after; LLVM's libomp at random. The verifier accepts such a run by
// its console alone.
TEST_F(EndToEndTest, RunWhoseTeamChangesIsVerifiedByItsConsole)
{
#if !defined(SWING_LOAD_LIBRARY) || defined(PRVOCISLA_SANITIZED)
    GTEST_SKIP() << "the load shim is preloaded, which Linux does, and not under the sanitizers";
#else
    const run_result result = run(4, "OMP_DYNAMIC=true KMP_DYNAMIC_MODE=random LD_PRELOAD='" SWING_LOAD_LIBRARY "'");
    ASSERT_EQ(result.status, 0) << result.output;
    write_file("console.txt", result.output);
    const run_result verified = run_command("cd '" + dir.string() + "' && '" VERIFY_PROGRAM "' --limit " +
                                            std::to_string(SMALL_SEARCH_LIMIT) + " --console console.txt 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("the blocks' teams, of 1 to 4 threads:"), std::string::npos)
        << verified.output;
    std::vector<long long> written = parse_numbered_lines(read_file(file_name));
    std::sort(written.begin(), written.end());
    EXPECT_TRUE(same_numbers(written, sieve_primes_below(SMALL_SEARCH_LIMIT)));
#endif
}

long long complete_lines(const std::string &text)
{
    return static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
}

class ProgressBorneOut : public EndToEndTest,
                         public ::testing::WithParamInterface<std::tuple<int, console_kind>> {};

// Stopped at each progress line, the run's file holds at least that many lines;
// on a terminal each line leaves the moment it is printed.
TEST_P(ProgressBorneOut, EveryProgressLineIsAlreadyInTheFile)
{
    const int threads = std::get<0>(GetParam());
    background_run program = start_in_background(
        "cd '" + dir.string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) + " exec '" +
        SMALL_PROGRAM + "'", std::get<1>(GetParam()));
    ASSERT_GT(program.pid, 0);
    const std::string progress = "Najdenych ";
    std::string console;
    std::size_t line_start = 0;
    int progress_lines = 0;
    while (read_at_least(program.output, console, console.size() + 1, std::chrono::seconds(120))) {
        for (std::size_t end; (end = console.find('\n', line_start)) != std::string::npos;
             line_start = end + 1) {
            if (console.compare(line_start, progress.size(), progress) != 0) {
                continue;
            }
            kill(program.pid, SIGSTOP);
            const long long claimed = std::stoll(console.substr(line_start + progress.size()));
            EXPECT_GE(complete_lines(read_file(file_name)), claimed) << console;
            progress_lines += 1;
            kill(program.pid, SIGCONT);
        }
    }
    int status = 0;
    waitpid(program.pid, &status, 0);
    close(program.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(progress_lines, 2);
}

INSTANTIATE_TEST_SUITE_P(TeamsAndConsoles, ProgressBorneOut,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::Values(console_kind::pipe, console_kind::terminal)),
                         [](const ::testing::TestParamInfo<std::tuple<int, console_kind>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "_threads_on_a_" +
                                    (std::get<1>(info.param) == console_kind::pipe ? "pipe" : "terminal");
                         });

} // namespace
