// test_verify.cpp: prvocisla-verify accepts the files real runs write and
// rejects each kind of fault at the line where it first shows.
#include "test_support.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the verifier as a separate process on files and consoles built in a temporary directory,
// and checks its exit status and its message. The primes come from a sieve; numbered_lines makes
// them a valid file, and the helpers then damage a line, reorder groups or build a console to
// match, so the line to be named follows from the change. Status 0 means accepted, 1 a fault found
// or a report that could not be written, and 2 bad arguments or unreadable input. The last test
// checks a file written by the small search program itself.
const long long limit = 250000; // three blocks: [3, 100003), [100003, 200003), [200003, 250000)

// Byte offset where line `line` (from 1) starts.
std::size_t line_start(const std::string &text, long long line)
{
    // Each step goes past one newline. The text must have at least line - 1 of them: a failed find
    // gives npos, and npos + 1 wraps to 0, the start of the text.
    std::size_t at = 0;
    for (long long k = 1; k < line; ++k) {
        at = text.find('\n', at) + 1;
    }
    return at;
}

std::string replace_line(const std::string &text, long long line, const std::string &with)
{
    const std::size_t start = line_start(text, line);
    const std::size_t end = text.find('\n', start);
    return text.substr(0, start) + with + text.substr(end);
}

// The same lines ended by "\r\n", as a text stream on Windows writes them.
std::string with_crlf(const std::string &text)
{
    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return crlf;
}

long long line_of(const std::vector<long long> &primes, long long prime)
{
    return std::find(primes.begin(), primes.end(), prime) - primes.begin() + 1;
}

class VerifyTest : public TempDirTest {
protected:
    // Standard error is joined to the output, so messages can be compared. The arguments go to the
    // shell as they are: it splits them at blanks, and a test can quote one itself, as in "--limit
    // ' 5'". Without a file name the verifier reads prvocisla.txt in dir.
    run_result verify(const std::string &arguments)
    {
        return run_command("cd '" + dir.string() + "' && '" + VERIFY_PROGRAM + "' " + arguments +
                           " 2>&1");
    }
};

struct fault_case {
    const char *what;
    std::string text;
    const char *options;
    long long line;
    const char *says = ""; // a part of the message, where its wording matters
};

TEST_F(VerifyTest, EachFaultIsRejectedAtItsLine)
{
    const std::vector<long long> primes = sieve_primes_below(limit);
    // Both the number of primes and the number of the valid file's last line.
    const long long last = static_cast<long long>(primes.size());
    const std::string valid = numbered_lines(primes);

    std::vector<long long> missing = primes;
    missing.erase(missing.begin() + 99); // the 100th prime, 541
    std::vector<long long> without_3 = primes;
    without_3.erase(without_3.begin() + 1);
    // Ends just before 200003, at a block boundary, so only the limit shows that more primes are
    // due.
    const std::vector<long long> below_block2(primes.begin(), primes.begin() + line_of(primes, 200003) - 1);
    std::vector<long long> twice = primes;
    twice[19] = twice[18];
    std::vector<long long> swapped_blocks = primes; // block [100003, 200003) before [3, 100003)
    // An index, and so also the count of primes below 100003, which is 9592.
    const long long first_of_block1 = line_of(primes, 100003) - 1;
    const long long first_of_block2 = line_of(primes, 200003) - 1;
    std::rotate(swapped_blocks.begin() + 1, swapped_blocks.begin() + first_of_block1,
                swapped_blocks.begin() + first_of_block2);
    // Block [3, 100003) as three groups, its top third, middle third and bottom third.
    const long long third = (first_of_block1 - 1) / 3;
    std::vector<long long> three_groups(primes.begin(), primes.begin() + 1);
    three_groups.insert(three_groups.end(), primes.begin() + 1 + 2 * third, primes.begin() + first_of_block1);
    three_groups.insert(three_groups.end(), primes.begin() + 1 + third, primes.begin() + 1 + 2 * third);
    three_groups.insert(three_groups.end(), primes.begin() + 1, primes.begin() + 1 + third);
    three_groups.insert(three_groups.end(), primes.begin() + first_of_block1, primes.end());
    // Block [3, 100003) as two ascending groups, the upper first, split at 30011
    // where two threads split it at 50003.
    std::vector<long long> split_elsewhere = primes;
    std::rotate(split_elsewhere.begin() + 1, split_elsewhere.begin() + line_of(primes, 30011) - 1,
                split_elsewhere.begin() + first_of_block1);
    // 113 is the 30th prime and 127 the 31st. The line numbers stay in order and only the primes
    // change places, so the fault lies in the order alone.
    const std::string swapped_pair = replace_line(replace_line(valid, 30, "30:127"), 31, "31:113");
    const std::string crlf = with_crlf(valid);

    const fault_case cases[] = {
        {"missing final newline", valid.substr(0, valid.size() - 1), "", last},
        {"one \\r\\n line among \\n lines", replace_line(valid, 5, "5:11\r"), "", 5,
         "the line ends in \"\\r\\n\", the lines before it in \"\\n\""},
        {"one \\n line among \\r\\n lines", replace_line(crlf, 7, "7:17"), "", 7,
         "the line ends in \"\\n\", the lines before it in \"\\r\\n\""},
        {"\\n first, \\r\\n after", replace_line(crlf, 1, "1:2"), "", 2},
        {"lone carriage return, \\n lines", replace_line(valid, 9, "9:2\r3"), "", 9, "carriage return"},
        {"lone carriage return, \\r\\n lines", replace_line(crlf, 9, "9:2\r3\r"), "", 9, "carriage return"},
        {"\\r\\n file, missing final newline", crlf.substr(0, crlf.size() - 2), "", last},
        {"empty line", replace_line(valid, 4, "\n4:7"), "", 4},
        {"trailing bytes", valid + "junk", "", last + 1},
        {"trailing line", valid + "x\n", "", last + 1},
        {"leading zero in the prime", replace_line(valid, 10, "10:029"), "", 10},
        {"leading zero in the number", replace_line(valid, 10, "010:29"), "", 10},
        {"sign", replace_line(valid, 10, "+10:29"), "", 10},
        {"blank", replace_line(valid, 10, "10: 29"), "", 10},
        {"no colon", replace_line(valid, 10, "10 29"), "", 10},
        {"gap in the numbering", replace_line(valid, 7, "8:17"), "", 7},
        {"repeated number", replace_line(valid, 8, "7:19"), "", 8},
        {"first line not 1:2", replace_line(valid, 1, "1:3"), "", 1},
        {"empty file", "", "", 1},
        {"2 again", replace_line(valid, 2, "2:2"), "", 2},
        {"composite", replace_line(valid, 50, "50:231"), "", 50},
        {"prime above the limit", replace_line(valid, last, std::to_string(last) + ":250007"), "", last},
        // 250007 is prime: the limit itself is never written.
        {"prime at the limit", valid + std::to_string(last + 1) + ":250007\n", "--limit 250007", last + 1,
         "250007 is not below the limit 250007"},
        {"1 is not prime", replace_line(valid, 2, "2:1"), "", 2},
        {"missing prime", numbered_lines(missing), "", first_of_block1},
        {"missing last prime", numbered_lines(std::vector<long long>(primes.begin(), primes.end() - 1)),
         "", last},
        {"prime twice", numbered_lines(twice), "", 20},
        {"blocks out of order", numbered_lines(swapped_blocks), "", 2},
        // Two threads' shares are [3, 50003) and [50003, 100003).
        {"three groups for two threads", numbered_lines(three_groups), "--threads 2", 2,
         "cannot start a group: it lies in the share [50003, 100003) of thread 1 of 2"},
        {"split off the shares' boundary", numbered_lines(split_elsewhere), "--threads 2", 2,
         "30011 cannot start a group: it lies in the share [3, 50003) of thread 0 of 2"},
        // With at most two groups, the second leaves two runs missing: below it and above it.
        {"three groups, two allowed", numbered_lines(three_groups), "--groups 2",
         2 + (first_of_block1 - 1 - 2 * third), "form 2 runs"},
        {"not ascending for one thread", numbered_lines(three_groups), "--threads 1", 2},
        {"all but 3 for one thread", numbered_lines(without_3), "--threads 1", 2, "must start at 3"},
        // 127 in place of 113 breaks the group 3..109, and starts a second group.
        {"swapped pair, one thread", swapped_pair, "--threads 1", 30, "must go on with 113"},
        {"swapped pair, three threads", swapped_pair, "--threads 3", 30, "must go on with 113"},
        {"swapped pair, one group allowed", swapped_pair, "--groups 1", 30,
         "127 starts group 2 of block [3, 100003), but only 1 allowed"},
        // Groups 3..109, 127 and 113: the last group cannot go on past 113.
        {"swapped pair, three groups allowed", swapped_pair, "--groups 3", 31,
         "the group open at 113 cannot go on, and only 0 more group(s) allowed"},
        // 7 then 3 leaves {5} and {11 ... 29} missing, split by the 7 already written.
        {"two runs left for the open group alone", numbered_lines({2, 7, 3, 5, 11, 13, 17, 19, 23, 29}),
         "--limit 30 --groups 2", 3, "from 5 up, form 2 runs"},
        // 7 then 13 leaves {3, 5}, {11} and {17 ... 29}: too many for one more group.
        {"three runs left for two groups", numbered_lines({2, 7, 13, 17, 19, 3, 5, 11, 23, 29}),
         "--limit 30 --groups 3", 3, "from 3 up, form 3 runs"},
        {"stops at a block boundary", numbered_lines(below_block2), "", static_cast<long long>(below_block2.size()) + 1,
         "the file ends before the limit 250000: the prime 200003 is missing (for a file made with a lower limit"},
        {"short file, huge limit", "1:2\n", "--limit 4000000000000000000", 2, "the prime 3 is missing"},
        // The reader keeps an unfinished line for the next read only up to the longest valid one.
        {"a line longer than a read, no newline", "1:2\n" + std::string(3 << 20, '7'), "", 2,
         "the line is longer than 64 bytes"},
        {"one byte over the longest line, no newline", "1:2\n" + std::string(65, '7'), "", 2,
         "the line is longer than 64 bytes"},
        {"the longest line, no newline", "1:2\n" + std::string(64, '7'), "", 2, "the last line has no newline"},
        {"a prime of 19 digits", "1:2\n2:1000000000000000003\n", "", 2, "the prime has more than 18 digits"},
        {"empty input, huge limit", "", "--limit 4000000000000000000", 1},
    };
    for (const fault_case &c : cases) {
        write_file("prvocisla.txt", c.text);
        // The case's options come after the common limit, so a case with its own --limit replaces
        // it.
        const run_result result =
            verify(std::string("--limit ") + std::to_string(limit) + " " + c.options);
        EXPECT_EQ(result.status, 1) << c.what << ": " << result.output;
        const std::string expected = "prvocisla-verify: line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(result.output.compare(0, expected.size(), expected), 0)
            << c.what << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.what << ": " << result.output;
    }
}

// Every file a team could write for the one block below 30 with at most
// `groups` groups: the block's primes cut into at most that many runs of
// consecutive primes, the runs in every order.
std::set<std::vector<long long>> files_with_groups(const std::vector<long long> &block, int groups)
{
    // A set, because different cuts can give the same file: 3 and then 5, 7 as two runs in order
    // read the same as one run 3, 5, 7.
    std::set<std::vector<long long>> files;
    const int cuts = static_cast<int>(block.size()) - 1;
    // Bit k of the mask cuts after block[k]. Nine primes have eight places to cut, which makes 256
    // masks. For 3, 5, 7 the mask 1 gives the runs {3} and {5, 7}, and so the files 2, 3, 5, 7 and
    // 2, 5, 7, 3. The block must be short and not empty.
    for (int mask = 0; mask < (1 << cuts); ++mask) {
        std::vector<std::vector<long long>> runs(1);
        for (std::size_t k = 0; k < block.size(); ++k) {
            runs.back().push_back(block[k]);
            if (k < block.size() - 1 && (mask >> k & 1)) {
                runs.emplace_back();
            }
        }
        if (static_cast<int>(runs.size()) > groups) {
            continue;
        }
        // next_permutation reaches all orders only when it starts from the sorted one. The runs
        // differ in their first prime, so m runs give m! orders.
        std::sort(runs.begin(), runs.end());
        do {
            std::vector<long long> file{2};
            for (const std::vector<long long> &run : runs) {
                file.insert(file.end(), run.begin(), run.end());
            }
            files.insert(file);
        } while (std::next_permutation(runs.begin(), runs.end()));
    }
    return files;
}

// With --groups the verifier names the first line that no valid file has
// there: checked against all valid files, on seeded shuffles of the block.
TEST_F(VerifyTest, GroupsFaultIsNamedAtTheFirstLineNoValidFileHas)
{
    const std::vector<long long> block = {3, 5, 7, 11, 13, 17, 19, 23, 29};
    std::mt19937 random(20261215);
    for (int groups = 1; groups <= 4; ++groups) {
        const std::set<std::vector<long long>> valid = files_with_groups(block, groups);
        // All beginnings of all valid files. A file agrees with some valid file just as long as
        // its beginning is in this set.
        std::set<std::vector<long long>> prefixes;
        for (const std::vector<long long> &file : valid) {
            for (std::size_t length = 1; length <= file.size(); ++length) {
                prefixes.insert(std::vector<long long>(file.begin(), file.begin() + length));
            }
        }
        for (int trial = 0; trial < 40; ++trial) {
            // Starts from a valid file and swaps two of its lines after the first. The two places
            // may be the same, or the swap may give another valid file; such trials expect
            // acceptance.
            std::vector<long long> file = *std::next(valid.begin(), random() % valid.size());
            std::swap(file[1 + random() % block.size()], file[1 + random() % block.size()]);
            std::size_t good = 0;
            while (good < file.size() &&
                   prefixes.count(std::vector<long long>(file.begin(), file.begin() + good + 1))) {
                good += 1;
            }
            write_file("prvocisla.txt", numbered_lines(file));
            const run_result result = verify("--limit 30 --groups " + std::to_string(groups));
            const std::string expected =
                good == file.size() ? "prvocisla.txt is valid"
                                    : "prvocisla-verify: line " + std::to_string(good + 1) + ": ";
            EXPECT_EQ(result.output.compare(0, expected.size(), expected), 0)
                << "--groups " << groups << ", file " << numbered_lines(file) << result.output;
        }
    }
}

TEST_F(VerifyTest, ValidArrangementsAreAccepted)
{
    std::vector<long long> primes = sieve_primes_below(limit);
    const std::string ascending = numbered_lines(primes);
    write_file("ascending.txt", ascending);
    run_result result = verify("ascending.txt --limit 250000 --threads 1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "ascending.txt is valid: " + std::to_string(primes.size()) +
                                 " primes below 250000, the largest 249989; at most 1 group in a block\n");

    write_file("crlf.txt", with_crlf(ascending));
    result = verify("crlf.txt --limit 250000 --threads 1");
    EXPECT_EQ(result.status, 0) << "lines ended by \\r\\n: " << result.output;

    // Two threads' shares of block [3, 100003), the upper one first.
    const long long first_of_block1 = line_of(primes, 100003) - 1;
    std::rotate(primes.begin() + 1, primes.begin() + line_of(primes, 50021) - 1,
                primes.begin() + first_of_block1);
    write_file("prvocisla.txt", numbered_lines(primes));
    for (const char *options : {"--threads 2", "--groups 2", "--groups 3", ""}) {
        result = verify(std::string("--limit 250000 ") + options);
        EXPECT_EQ(result.status, 0) << options << ": " << result.output;
    }
    // One thread or one group must ascend throughout. Three threads split the block at 33337 and
    // 66671, so 50021 lies inside a share and cannot start a group.
    for (const char *options : {"--threads 1", "--threads 3", "--groups 1"}) {
        EXPECT_EQ(verify(std::string("--limit 250000 ") + options).status, 1) << options;
    }
}

TEST_F(VerifyTest, ReadsStandardInputAndCountsInGoodEnglish)
{
    write_file("prvocisla.txt", numbered_lines(sieve_primes_below(limit)));
    // The braces matter: run_command adds its own input redirection at the end, which without them
    // would apply to the verifier and take the place of the pipe.
    run_result result = run_command("cd '" + dir.string() + "' && { cat prvocisla.txt | '" +
                                    VERIFY_PROGRAM + "' - --limit 250000 --threads 1; }");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.rfind("standard input is valid: 22044 primes below 250000", 0), 0u)
        << result.output;

    // The smallest valid file, with a single prime, so the message must say "prime" and not
    // "primes".
    write_file("prvocisla.txt", "1:2\n");
    result = verify("--limit 3");
    EXPECT_EQ(result.output, "prvocisla.txt is valid: 1 prime below 3, the largest 2\n");
}

TEST_F(VerifyTest, UsageAndReadErrorsExitWithTwo)
{
    write_file("prvocisla.txt", "1:2\n");
    // Status 2 sets these apart from a file found wrong. Numbers must be plain digits, with no
    // blank, sign or leading zero. Some values lie one step outside a bound accepted elsewhere in
    // these tests: the limits 2 and 4000000000000000001, and 4194305 threads. --threads and
    // --groups exclude each other, and --help takes no value.
    for (const char *arguments : {"missing.txt", "--limit", "--limit 0", "--threads x", "--bogus",
                                  "a.txt b.txt", ".", "--limit ' 5'", "--limit +3000017",
                                  "--limit 010", "--limit 4000000000000000001",
                                  "--threads 2 --groups 2", "--threads 4194305 --console c.txt",
                                  "--threads 4000000000000000000 --console c.txt", "--console",
                                  "--limit 2", "--limit=", "--threads=x", "--help=1", "--console=missing.txt"}) {
        EXPECT_EQ(verify(arguments).status, 2) << arguments;
    }
    EXPECT_EQ(verify("missing.txt").output,
              "prvocisla-verify: cannot open missing.txt: No such file or directory\n");
    // A directory can be opened but not read, hence "read" here where the missing file says
    // "open".
    EXPECT_EQ(verify(".").output, "prvocisla-verify: cannot read .: Is a directory\n");
    EXPECT_EQ(verify("--limit 3 --console .").output, "prvocisla-verify: cannot read .: Is a directory\n");
    // The documented bounds are accepted: 4194304 threads, the limit 3.
    for (const char *arguments : {"--limit 3 --threads 4194304", "--limit 3", "--limit=3 --threads=1"}) {
        EXPECT_EQ(verify(arguments).status, 0) << arguments;
    }
    for (const char *option : {"--help", "-h"}) {
        const run_result help = verify(option);
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.output.rfind("Usage: prvocisla-verify", 0), 0u) << option;
    }
    const run_result version = verify("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("prvocisla-verify ") + PRVOCISLA_VERSION + "\n");
}

// A complete run's console, for a file of `total` lines and a team of `threads`.
std::string run_console(const std::vector<int> &greeting_order, int threads, long long total)
{
    std::string text;
    // The greetings keep the order given, since threads may greet in any order.
    for (int thread : greeting_order) {
        text += "Ahoj z vlakna " + std::to_string(thread) + "\n";
    }
    text += "\nHladam prvocisla pomocou " + std::to_string(threads) +
            " jadier a zapisujem do suboru 'prvocisla.txt'...\n\n";
    // The first line of the file is counted before the first batch, so progress goes 100001,
    // 200001 and so on. A total of 216816 gives two such lines, 100001 gives one and 100000 none.
    for (long long written = 100001; written <= total; written += 100000) {
        text += "Najdenych " + std::to_string(written) + " prvocisiel...\n";
    }
    return text + "Hotovo! Celkovo najdenych: " + std::to_string(total) + "\n";
}

// Takes the number as text, so that a case can hold one too large for an int.
std::string banner_line(const std::string &threads)
{
    return "Hladam prvocisla pomocou " + threads + " jadier a zapisujem do suboru 'prvocisla.txt'...";
}

struct console_case {
    const char *what;
    std::string console;
    std::string arguments; // the file, its limit and any options
    long long line;        // the console's line named; 0: accepted
    const char *says = "";
};

TEST_F(VerifyTest, ConsoleIsCheckedLineByLineAgainstTheFile)
{
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT); // two progress lines
    write_file("prvocisla.txt", numbered_lines(primes));
    write_file("crlf.txt", with_crlf(numbered_lines(primes)));
    // 1299721 is the 100001st prime: a run below 1299722 writes one whole batch
    // after the opening line, and its last progress line is its total.
    const std::vector<long long> one_batch = sieve_primes_below(1299722);
    // Makes sure the limit gives exactly one line and one batch; otherwise the cases on this file
    // would test something else.
    ASSERT_EQ(one_batch.size(), 100001u);
    write_file("one-batch.txt", numbered_lines(one_batch));
    const long long total = static_cast<long long>(primes.size());
    // Eight lines: two greetings, a blank, the banner, a blank, two progress lines and the total.
    // The cases that replace a line rely on this layout.
    const std::string valid = run_console({1, 0}, 2, total);
    const std::string limit_option = " --limit " + std::to_string(SMALL_SEARCH_LIMIT);
    const std::string file = "prvocisla.txt" + limit_option;
    const console_case cases[] = {
        {"two threads, any order", valid, file, 0},
        {"the team given", valid, file + " --threads 2", 0},
        {"any team with --groups", valid, file + " --groups 5", 0},
        {"Windows line ends", with_crlf(valid), "crlf.txt" + limit_option, 0},
        // A console captured through a terminal ends its lines in "\r\n".
        {"\n lines for a \r\n file", valid, "crlf.txt" + limit_option, 0},
        {"\r\n lines for a \n file", with_crlf(valid), file, 0},
        {"a line ended otherwise than the first", replace_line(valid, 3, "\r"), file, 3},
        {"a team smaller than the banner (OMP_THREAD_LIMIT)", run_console({0}, 2, total), file, 0},
        {"a team of three, banner 8", run_console({2, 0, 1}, 8, total), file, 0},
        {"a banner below the team", run_console({1, 0}, 1, total), file, 4, "with 2 to 2147483647 threads"},
        {"a banner of the largest int", run_console({0}, 2147483647, total), file, 0},
        {"a banner above an int", replace_line(run_console({0}, 1, total), 3, banner_line("2147483648")), file, 3},
        {"a banner of ten nines", replace_line(run_console({0}, 1, total), 3, banner_line("9999999999")), file, 3},
        {"a banner number with a leading zero", replace_line(run_console({0}, 1, total), 3,
         "Hladam prvocisla pomocou 01 jadier a zapisujem do suboru 'prvocisla.txt'..."), file, 3},
        {"a greeting twice", run_console({1, 1}, 2, total), file, 2},
        {"a thread below the others did not greet", run_console({1}, 2, total), file, 2,
         "a thread below it did not greet"},
        {"fewer greetings than the team given", run_console({0}, 2, total),
         file + " --threads 2", 2},
        {"a greeting beyond the team given", run_console({0, 5}, 8, total), file + " --threads 2", 2,
         "one of the 2 threads not yet greeted"},
        {"a greeting from a thread no system has", run_console({4194304}, 2, total), file, 1},
        {"a progress line missing", replace_line(valid, 6, "Najdenych 200001 prvocisiel..."), file, 6},
        {"a progress line with more after it", replace_line(valid, 6, "Najdenych 100001 prvocisiel...."), file, 6},
        {"a wrong total", replace_line(valid, 8, "Hotovo! Celkovo najdenych: 216815"), file, 8},
        {"a total with a digit more", replace_line(valid, 8, "Hotovo! Celkovo najdenych: 2168160"), file, 8},
        {"the total's line twice", valid + "Hotovo! Celkovo najdenych: 216816\n", file, 9},
        {"a line more", valid + "\n", file, 9},
        {"the last line cut", valid.substr(0, valid.size() - 1), file, 8},
        {"an endless line", valid + std::string(1 << 20, 'x'), file, 9, "longer than 128 bytes"},
        {"nothing", "", file, 1},
        {"a run of one whole batch", run_console({0}, 1, 100001), "one-batch.txt --limit 1299722", 0},
        {"one whole batch without its progress line", run_console({0}, 1, 100000).replace(
             run_console({0}, 1, 100000).rfind("100000"), 6, "100001"), "one-batch.txt --limit 1299722", 5},
    };
    for (const console_case &c : cases) {
        write_file("console.txt", c.console);
        const run_result result = verify(c.arguments + " --console console.txt");
        // For an accepted console the report must also say that it was checked; status 0 alone
        // would hold for the file without it.
        if (c.line == 0) {
            EXPECT_EQ(result.status, 0) << c.what << ": " << result.output;
            EXPECT_NE(result.output.find("; the console console.txt is exact"), std::string::npos) << c.what;
            continue;
        }
        EXPECT_EQ(result.status, 1) << c.what << ": " << result.output;
        // A fault in the console is named with its file name before the line, while one in the
        // primes file says only "line", so the two cannot be mixed up.
        const std::string expected = "prvocisla-verify: console.txt line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(result.output.compare(0, expected.size(), expected), 0) << c.what << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.what << ": " << result.output;
    }
}

// The primes of block [low, high) as the shares of a team would hand them in,
// the highest thread's first: the static schedule over the block's odd
// candidates, in which the first count % team threads take one more.
std::vector<long long> shares_reversed(const std::vector<long long> &primes, long long low, long long high, long long team)
{
    // Counts the odd numbers from low, which must be odd, to below high: (100003 - 3 + 1) / 2 =
    // 50000.
    const long long count = (high - low + 1) / 2;
    std::vector<long long> lines;
    for (long long thread = team - 1; thread >= 0; --thread) {
        const long long size = count / team + (thread < count % team ? 1 : 0);
        // Each earlier thread has taken count / team candidates, and those among the first count %
        // team one more. For 50000 candidates and a team of 3 the sizes are 16667, 16667 and
        // 16666, so the shares start at 3, 33337 and 66671.
        const long long first = low + 2 * (thread * (count / team) + std::min(thread, count % team));
        for (long long prime : primes) {
            if (prime >= first && prime < first + 2 * size) {
                lines.push_back(prime);
            }
        }
    }
    return lines;
}

// Block [low, high) of the primes, the rest as they are, in the order given.
std::vector<long long> with_block(const std::vector<long long> &primes, long long low, long long high,
                                  const std::vector<long long> &block)
{
    // The new block goes in once, where the old block's first prime stood, and the other old
    // primes of that block are dropped. The search for that prime needs only that all numbers
    // below low come before the rest, so an earlier block may already be reordered, as when
    // several blocks are replaced in turn.
    std::vector<long long> file;
    for (long long prime : primes) {
        if (prime < low || prime >= high) {
            file.push_back(prime);
        } else if (prime == *std::lower_bound(primes.begin(), primes.end(), low)) {
            file.insert(file.end(), block.begin(), block.end());
        }
    }
    return file;
}

// The primes of [from, to).
std::vector<long long> primes_between(const std::vector<long long> &primes, long long from, long long to)
{
    // The list must ascend, as both ends are found by binary search. The bounds need not be primes
    // themselves: 25003 is 11 * 2273, so the range from there starts at the next prime.
    return std::vector<long long>(std::lower_bound(primes.begin(), primes.end(), from),
                                  std::lower_bound(primes.begin(), primes.end(), to));
}

// With a console and neither --threads nor --groups, each block's groups must
// be the shares of some team from 1 up to the banner's number, whatever team
// greeted: with OMP_DYNAMIC the team may change from region to region.
TEST_F(VerifyTest, EachBlockMayBeTheSharesOfAnotherTeamUpToTheBanner)
{
    const long long three_blocks = 300003;
    const std::vector<long long> primes = sieve_primes_below(three_blocks);
    const long long total = static_cast<long long>(primes.size());
    // Each of the three blocks is written by a team of another size: 4, then 2, then 3.
    std::vector<long long> file = with_block(primes, 3, 100003, shares_reversed(primes, 3, 100003, 4));
    file = with_block(file, 100003, 200003, shares_reversed(primes, 100003, 200003, 2));
    file = with_block(file, 200003, 300003, shares_reversed(primes, 200003, 300003, 3));
    write_file("prvocisla.txt", numbered_lines(file));
    write_file("four.txt", run_console({0, 1, 2, 3}, 4, total));
    // One greeting under a banner of 4: the banner, not the number of greetings, sets the largest
    // team allowed.
    write_file("one.txt", run_console({0}, 4, total));
    for (const char *console : {"four.txt", "one.txt"}) {
        const run_result result = verify("--limit 300003 --console " + std::string(console));
        EXPECT_EQ(result.status, 0) << console << ": " << result.output;
        // Team 4 also splits block [100003, 200003) in its middle, where team 2 does.
        EXPECT_NE(result.output.find("; the blocks' teams, of 1 to 4 threads: 2 or 4 in 1 block, 3 in 1 block, 4 in 1 block"),
                  std::string::npos) << console << ": " << result.output;
    }
    // Below the banner's number: team 4's block fits no team of 1 to 3 threads.
    write_file("three.txt", run_console({0, 1, 2}, 3, total));
    run_result result = verify("--limit 300003 --console three.txt");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output.rfind("prvocisla-verify: line 2: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("no team of 1 to 3 threads"), std::string::npos) << result.output;

    // Block [3, 100003) cut where team 4 splits it (25003) and then where only
    // team 3 does (33337): each cut fits a team, both together none.
    std::vector<long long> no_team = primes_between(primes, 25003, 33337);
    const std::vector<long long> below = primes_between(primes, 3, 25003);
    const std::vector<long long> above = primes_between(primes, 33337, 100003);
    no_team.insert(no_team.end(), below.begin(), below.end());
    no_team.insert(no_team.end(), above.begin(), above.end());
    write_file("prvocisla.txt", numbered_lines(with_block(primes, 3, 100003, no_team)));
    result = verify("--limit 300003 --console four.txt");
    EXPECT_EQ(result.status, 1) << result.output;
    // The group alone is still possible; the fault shows on the line after it, where 3 starts a
    // new group too early for a team of 4.
    const long long first_wrong = 2 + static_cast<long long>(primes_between(primes, 25003, 33337).size());
    EXPECT_EQ(result.output.rfind("prvocisla-verify: line " + std::to_string(first_wrong) + ": ", 0), 0u) << result.output;
    // --groups asks only for the number of groups: the greetings impose no team.
    result = verify("--limit 300003 --console one.txt --groups 3");
    EXPECT_EQ(result.status, 0) << result.output;

    // Blocks whose primes ascend throughout fit every team, and say why.
    write_file("prvocisla.txt", numbered_lines(primes));
    // An ascending block shows no cut at all, so it says nothing about the team that wrote it.
    result = verify("--limit 300003 --console four.txt");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("of 1 to 4 threads: any team (primes ascending) in 3 blocks"), std::string::npos)
        << result.output;
}

// A report that cannot be written is no verdict: status 1 and the reason.
TEST_F(VerifyTest, ConsoleThatCannotTakeTheReportFailsTheCheck)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full, a device that is always full (Linux)";
    }
    write_file("prvocisla.txt", "1:2\n");
    for (const char *arguments : {"--limit 3", "--help", "--version"}) {
        // The order of the redirections matters: standard error is first joined to the pipe, and
        // only then does standard output go to the full device. The other way round the message
        // would be lost there too.
        const run_result result = run_command("cd '" + dir.string() + "' && '" VERIFY_PROGRAM "' " + arguments +
                                              " 2>&1 >/dev/full");
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.output, "prvocisla-verify: cannot write standard output: No space left on device\n") << arguments;
    }
}

// Every option also as --name=value, as GNU tools take them.
TEST_F(VerifyTest, OptionsTakeTheirValueAfterAnEqualsSign)
{
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    write_file("prvocisla.txt", numbered_lines(primes));
    write_file("console.txt", run_console({0}, 1, static_cast<long long>(primes.size())));
    const std::string limit = std::to_string(SMALL_SEARCH_LIMIT);
    const run_result result = verify("--limit=" + limit + " --threads=1 --console=console.txt");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("the console console.txt is exact"), std::string::npos) << result.output;
    EXPECT_EQ(verify("--limit=" + limit + " --groups=1").status, 0);
}

// Adds a team size as parameter to the verifier's fixture.
class VerifyRealRun : public VerifyTest, public ::testing::WithParamInterface<int> {};

TEST_P(VerifyRealRun, FileOfASmallLimitRunIsValid)
{
    const int threads = GetParam();
    // Run inside dir, the program leaves its prvocisla.txt where verify looks for it by default.
    const run_result run = run_command("cd '" + dir.string() + "' && OMP_NUM_THREADS=" +
                                       std::to_string(threads) + " '" + SMALL_PROGRAM + "'");
    ASSERT_EQ(run.status, 0);
    // --threads is stricter than a limit alone: each block's groups must be the shares of a team
    // of exactly this size, in any order.
    const run_result result = verify("--limit " + std::to_string(SMALL_SEARCH_LIMIT) +
                                     " --threads " + std::to_string(threads));
    EXPECT_EQ(result.status, 0) << result.output;
    const std::vector<long long> primes = sieve_primes_below(SMALL_SEARCH_LIMIT);
    EXPECT_NE(result.output.find(std::to_string(primes.size()) + " primes below " +
                                 std::to_string(SMALL_SEARCH_LIMIT) + ", the largest " +
                                 std::to_string(primes.back())),
              std::string::npos)
        << result.output;
}

// Each size is a test of its own with a fresh directory, so no file is left over from another
// size.
INSTANTIATE_TEST_SUITE_P(TeamSizes, VerifyRealRun, ::testing::Values(1, 2, 3));

} // namespace
