// test_facts.cpp: prvocisla-facts prints the headers' own values, compared
// with the constants compiled into this test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "prvocisla.h"
#include "tool_status.h"
#include "verify.h"

namespace {

// Runs the program named by FACTS_PROGRAM once and checks that its JSON output holds each listed
// constant with the value compiled into this test. The helpers turn strings and the team list into
// JSON text, integers go through std::to_string, and the test pairs each result with its name.
// Every pair is then searched for in the one captured output, so the comparison is on exact text,
// spacing included, and no JSON is parsed.
std::string facts_output()
{
    std::string text;
    std::FILE *pipe = popen(FACTS_PROGRAM, "r");
    if (pipe == nullptr) {
        // With no pipe the text stays empty, so every search in the test fails and reports its
        // entry.
        return text;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        // fread adds no terminating zero, so the byte count must be passed along.
        text.append(chunk, got);
    }
    pclose(pipe);
    return text;
}

// The JSON form of a console text: the texts hold no quote, backslash or
// control byte but their newlines.
std::string json_string(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '\n' ? std::string("\\u000a") : std::string(1, c);
    }
    return quoted + "\"";
}

// The JSON list of the teams the build gives the end-to-end tests.
std::string teams_json()
{
    // The macro expands to a comma-separated list of integers, which must not be empty.
    const int teams[] = {END_TO_END_TEAMS};
    std::string listed = "[";
    for (int team : teams) {
        // A size above 1 means a team already follows the bracket: 1, 2 and 4 would give "[1, 2,
        // 4]".
        listed += (listed.size() > 1 ? ", " : "") + std::to_string(team);
    }
    return listed + "]";
}

struct expected_fact {
    const char *name;
    // Already in JSON form, quotes or brackets included, because it is matched as it stands.
    std::string json_value;
};

} // namespace

TEST(Facts, JsonHoldsEveryValueOfTheHeader)
{
    const expected_fact facts[] = {
        {"COMPLETE_SEARCH_LIMIT", std::to_string(COMPLETE_SEARCH_LIMIT)},
        {"SMALL_SEARCH_LIMIT", std::to_string(SMALL_SEARCH_LIMIT)},
        {"BLOCK_SPAN", std::to_string(BLOCK_SPAN)},
        {"PENDING_CAPACITY", std::to_string(PENDING_CAPACITY)},
        {"MOST_THREADS", std::to_string(MOST_THREADS)},
        {"MOST_BANNER_THREADS", std::to_string(MOST_BANNER_THREADS)},
        {"END_TO_END_TEAMS", teams_json()},
        {"VERSION", json_string(PRVOCISLA_VERSION)},
        {"RELEASE_DATE", json_string(PRVOCISLA_RELEASE_DATE)},
        {"GREETING_FORMAT", json_string(GREETING_FORMAT)},
        {"BANNER_FORMAT", json_string(BANNER_FORMAT)},
        {"PROGRESS_FORMAT", json_string(PROGRESS_FORMAT)},
        {"TOTAL_FORMAT", json_string(TOTAL_FORMAT)},
        {"ALLOCATION_FAILED", json_string(ALLOCATION_FAILED)},
        {"FILE_WRITE_FAILED", json_string(FILE_WRITE_FAILED)},
        {"OPEN_FAILED_FORMAT", json_string(OPEN_FAILED_FORMAT)},
        {"FILE_LOCKED", json_string(FILE_LOCKED)},
        {"FILE_HELD", json_string(FILE_HELD)},
        {"FILE_LOST", json_string(FILE_LOST)},
        {"FILE_GROWN", json_string(FILE_GROWN)},
        {"CONSOLE_IS_FILE", json_string(CONSOLE_IS_FILE)},
        {"CONSOLE_CLOSED", json_string(CONSOLE_CLOSED)},
        {"CONSOLE_WRITE_FAILED", json_string(CONSOLE_WRITE_FAILED)},
        {"REFUSED_PREFIX_FORMAT", json_string(REFUSED_PREFIX_FORMAT)},
        {"REFUSED_SUFFIX", json_string(REFUSED_SUFFIX)},
        {"USAGE_FORMAT", json_string(USAGE_FORMAT)},
        {"REFUSAL_HINT_FORMAT", json_string(REFUSAL_HINT_FORMAT)},
        {"WELL", std::to_string(TOOL_WELL)},
        {"WRONG", std::to_string(TOOL_WRONG)},
        {"USAGE", std::to_string(TOOL_USAGE)},
    };
    const std::string output = facts_output();
    for (const expected_fact &fact : facts) {
        // The quotes around the name keep "USAGE" from matching inside "USAGE_FORMAT".
        const std::string entry = "\"" + std::string(fact.name) + "\": " + fact.json_value;
        // EXPECT lets the loop go on, so one run reports every missing entry.
        EXPECT_NE(output.find(entry), std::string::npos) << fact.name << ": no " << entry << " in\n" << output;
    }
}
