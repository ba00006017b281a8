// test_trace_report.cpp: prvocisla-trace-report on events files made by hand:
// malformed ones are refused with one line that names the events file's line,
// and a seeded fuzz of a valid file never crashes it or prints a non-number.
#include "test_support.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Two threads, the greeting's region and one block; thread 1 merges first.
const std::vector<std::string> two_thread_events = {
    "# thread kind region time_ns value",
    "-1 S -1 1000 0",
    "0 P 0 2000 2",
    "0 B 0 2100 0",
    "1 B 0 2300 1",
    "0 W 0 2500 0",
    "1 W 0 2600 0",
    "0 X 0 2700 0",
    "1 X 0 2700 0",
    "0 E 0 2800 0",
    "0 P 1 3000 2",
    "0 B 1 3100 0",
    "1 B 1 3200 1",
    "1 R 1 5000 0",
    "1 A 1 5100 4",
    "1 L 1 5300 0",
    "1 W 1 5400 0",
    "0 R 1 6000 0",
    "0 A 1 6100 4",
    "0 L 1 6200 0",
    "0 W 1 6300 0",
    "0 X 1 6400 0",
    "1 X 1 6400 0",
    "0 E 1 6500 4",
    "-1 F -1 7000 4",
};

// The last line gets its newline too, since the report refuses a file without one.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// Lines count from 1, as in the report's errors: 13 replaces lines[12], "1 B 1 3200 1". The list
// is passed by value, so the shared valid events stay unchanged for the next case.
std::vector<std::string> with_line(std::vector<std::string> lines, std::size_t line, const std::string &text)
{
    lines[line - 1] = text;
    return lines;
}

class TraceReportTest : public TempDirTest {
protected:
    // Runs the report on events.txt in dir; its standard error goes to errors.txt.
    run_result report(const std::string &events = "events.txt")
    {
        // A report that hangs is ended after 20 seconds with a status of timeout's own, 124, which
        // none of the tests accept. The events name is put in unquoted, relative to dir or
        // absolute, and the final dot makes dir the place where the fuzz test finds the output
        // files.
        return run_command("cd '" + dir.string() + "' && timeout 20 '" + TRACE_REPORT + "' " + events +
                           " . 2>errors.txt");
    }
};

struct malformed_case {
    const char *what;
    std::string events;
    long long line; // the events file's line the error names
};

TEST_F(TraceReportTest, MalformedEventsAreRefusedAtTheirLine)
{
    const std::vector<std::string> &valid = two_thread_events;
    std::vector<std::string> dropped = valid;
    dropped.insert(dropped.end() - 1, "1 D -1 7000 12");
    std::vector<std::string> untraced = valid;
    untraced.insert(untraced.end() - 1, "-1 U -1 7000 3");
    const malformed_case cases[] = {
        {"team index far out of range", joined(with_line(valid, 13, "1 B 1 3200 100000000")), 13},
        {"team index -1", joined(with_line(valid, 13, "1 B 1 3200 -1")), 13},
        {"two threads with one team index", joined(with_line(valid, 13, "1 B 1 3200 0")), 13},
        {"thread beyond the traced ones", joined(with_line(valid, 14, "5000 R 1 5000 0")), 14},
        {"finish at the start", joined(with_line(valid, 25, "-1 F -1 1000 4")), 25},
        {"time past the finish", joined(with_line(valid, 14, "1 R 1 9000 0")), 14},
        {"unknown kind", joined(with_line(valid, 14, "1 Q 1 5000 0")), 14},
        {"a number with a blank before it", joined(with_line(valid, 14, "1 R 1  5000 0")), 14},
        {"a number too long", joined(with_line(valid, 14, "1 R 1 5000 99999999999999999999")), 14},
        {"no newline at the end", joined(valid).substr(0, joined(valid).size() - 1), 25},
        {"region that never ends", joined(with_line(valid, 24, "# no end")), 11},
        {"region inside the one before", joined(with_line(valid, 11, "0 P 1 2500 2")), 11},
        {"event of a region that never begins", joined(with_line(valid, 14, "1 R 7 5000 0")), 14},
        {"events dropped", joined(dropped), 25},
        {"threads not traced", joined(untraced), 25},
        {"no finish", joined(std::vector<std::string>(valid.begin(), valid.end() - 1)), 25},
    };
    for (const malformed_case &c : cases) {
        write_file("events.txt", c.events);
        const run_result result = report();
        EXPECT_EQ(result.status, 1) << c.what;
        const std::string errors = read_file("errors.txt");
        const std::string expected =
            "prvocisla-trace-report: events.txt: line " + std::to_string(c.line) + ": ";
        // Only the start of the message is fixed, up to the line number and its colon; the newline
        // count then makes sure that nothing follows that one line.
        EXPECT_EQ(errors.compare(0, expected.size(), expected), 0) << c.what << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ": " << errors;
    }
}

TEST_F(TraceReportTest, EndlessInputIsRefusedAtItsFirstLine)
{
    // /dev/zero gives zero bytes without end and never a newline, so the report has to give up
    // within the first line instead of waiting for its end.
    const run_result result = report("/dev/zero");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file("errors.txt").rfind("prvocisla-trace-report: /dev/zero: line 1: ", 0), 0u)
        << read_file("errors.txt");
}

// A line with one of its fields replaced.
std::string with_field(const std::string &line, std::size_t field, const std::string &value)
{
    std::istringstream split(line);
    std::string text;
    std::size_t k = 0;
    // Fields count from 0: field 3 of "1 R 1 5000 0" set to "-1" gives "1 R 1 -1 0". An index past
    // the last field changes nothing but runs of blanks, which shrink to one.
    for (std::string word; split >> word; ++k) {
        text += (k == 0 ? "" : " ") + (k == field ? value : word);
    }
    return text;
}

// One random change to a valid events file: a field, a line or a byte.
std::string mutated(std::mt19937_64 &random)
{
    // Small values, and values at the edges of integer types: 2147483648 is one more than a 32-bit
    // int holds, and the two longest are the ends of the signed 64-bit range.
    const char *const numbers[] = {"-1", "0", "1", "1023", "1024", "2147483648", "-9223372036854775808",
                                   "9223372036854775807", "4611686018427387904", "999999999999999999"};
    std::vector<std::string> lines = two_thread_events;
    // Indexes 1 to 24, so the heading at index 0 is never picked. Both picks may be the same line,
    // and then a swap changes nothing.
    const std::size_t at = 1 + random() % (lines.size() - 1);
    const std::size_t other = 1 + random() % (lines.size() - 1);
    switch (random() % 5) {
    case 0: lines[at] = with_field(lines[at], random() % 5, numbers[random() % 10]); break;
    case 1: lines.erase(lines.begin() + static_cast<long>(at)); break;
    case 2: lines.insert(lines.begin() + static_cast<long>(at), lines[other]); break;
    case 3: std::swap(lines[at], lines[other]); break;
    // Any byte value can go in, at any place from before the first character to after the last; a
    // newline splits the line in two.
    default: lines[at].insert(random() % (lines[at].size() + 1), 1, static_cast<char>(random() % 256)); break;
    }
    return joined(lines);
}

// Whatever it is given, the report ends with status 0 and numbers only, or
// with status 1 and one line of error; never a crash or a sanitizer's report.
TEST_F(TraceReportTest, SeededFuzzNeverCrashesOrPrintsANonNumber)
{
    // The fixed seed lets a failing trial be run again.
    std::mt19937_64 random(20261215);
    for (int trial = 0; trial < 150; ++trial) {
        const std::string events = mutated(random);
        write_file("events.txt", events);
        const run_result result = report();
        const std::string errors = read_file("errors.txt");
        // Stops at the first other status, such as a timeout or a crash, and prints the events
        // that caused it.
        ASSERT_TRUE(result.status == 0 || result.status == 1) << events << errors;
        if (result.status == 1) {
            EXPECT_EQ(errors.rfind("prvocisla-trace-report: ", 0), 0u) << events << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << events << errors;
            // Output files may be left over from an earlier accepted trial, so after a refusal
            // they are not looked at.
            continue;
        }
        EXPECT_EQ(errors, "") << events;
        for (const char *output : {"trace-summary.csv", "trace-blocks.csv", "trace.json"}) {
            // The report's standard output is searched along with each file. The search is for
            // bare letters, so a word such as "info" in either would fail too.
            const std::string text = read_file(output) + result.output;
            EXPECT_EQ(text.find("nan"), std::string::npos) << output << "\n" << events;
            EXPECT_EQ(text.find("inf"), std::string::npos) << output << "\n" << events;
        }
    }
}

} // namespace
