// test_support.h: what the tests share: a fresh temporary directory per test,
// running a command to completion, the primes below a limit by a sieve of
// Eratosthenes (never by the program's trial division), and numbered lines.
#ifndef PRVOCISLA_TEST_SUPPORT_H
#define PRVOCISLA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct run_result {
    std::string output;
    int status; // exit status, -1 when the process did not exit normally
};

// Runs a shell command with no input and collects what it prints on stdout.
inline run_result run_command(const std::string &command)
{
    run_result result{"", -1};
    std::FILE *pipe = popen((command + " </dev/null").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.output.append(chunk, got);
    }
    const int wait_status = pclose(pipe);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// Lines "number:prime" for the given primes, numbered on from first_number.
inline std::string numbered_lines(const std::vector<long long> &primes, long long first_number = 1)
{
    std::string text;
    for (long long prime : primes) {
        text += std::to_string(first_number) + ":" + std::to_string(prime) + "\n";
        first_number += 1;
    }
    return text;
}

inline std::vector<long long> sieve_primes_below(long long limit)
{
    std::vector<bool> composite(static_cast<std::size_t>(limit), false);
    std::vector<long long> primes;
    for (long long n = 2; n < limit; ++n) {
        if (!composite[n]) {
            primes.push_back(n);
            for (long long m = n * n; m < limit; m += n) {
                composite[m] = true;
            }
        }
    }
    return primes;
}

// Whether two long texts are the same; when not, the first difference, its
// line and both lengths. Printing both whole could take gigabytes.
inline ::testing::AssertionResult same_text(const std::string &actual, const std::string &expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        at += 1;
    }
    const std::size_t line_start = at == 0 ? 0 : actual.rfind('\n', at - 1) + 1;
    const auto line_of = [line_start](const std::string &text) {
        return line_start >= text.size() ? std::string("(the end)") : text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return ::testing::AssertionFailure()
           << "the texts differ first at byte " << at << ", in line " << 1 + std::count(actual.begin(), actual.begin() + static_cast<long>(at), '\n')
           << ": \"" << line_of(actual) << "\" where \"" << line_of(expected) << "\" was expected; "
           << actual.size() << " bytes against " << expected.size();
}

// The same for two lists of numbers: the first index where they differ.
inline ::testing::AssertionResult same_numbers(const std::vector<long long> &actual,
                                               const std::vector<long long> &expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        at += 1;
    }
    const auto value = [at](const std::vector<long long> &list) {
        return at < list.size() ? std::to_string(list[at]) : std::string("(the end)");
    };
    return ::testing::AssertionFailure() << "the lists differ first at index " << at << ": " << value(actual)
                                         << " where " << value(expected) << " was expected; " << actual.size()
                                         << " numbers against " << expected.size();
}

// Gives each test its own empty directory, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prvocisla-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string read_file(const std::string &name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write_file(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    std::filesystem::path dir;
};

#endif
