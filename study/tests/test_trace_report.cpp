// test_trace_report.cpp: prvocisla-trace-report on events files made by hand:
// the states, summary and blocks of small traces worked out by hand, malformed
// files refused with one line that names the events file's line, and a seeded
// fuzz of a valid file that never crashes it or prints a non-number.
#include "csv_table.h"
#include "test_support.h"

#include <algorithm>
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

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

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
        return run_command("cd '" + dir.string() + "' && timeout 20 '" + TRACE_REPORT + "' " + events +
                           " . 2>errors.txt");
    }
};

// Times in the cases below are in milliseconds: 1.5 ms is 1500000 ns.
// One thread, the greeting's region and one block; a team of one has no barrier.
const std::vector<std::string> one_thread_events = {
    "-1 S -1 0 0",
    "0 P 0 1000000 1",
    "0 B 0 1500000 0",
    "0 E 0 2000000 0",
    "0 P 1 3000000 1",
    "0 B 1 3500000 0",
    "0 R 1 9500000 0",
    "0 A 1 9600000 4",
    "0 L 1 9900000 0",
    "0 E 1 10000000 4",
    "-1 F -1 12000000 4",
};

// Two threads; in the block thread 1 takes the lock first and the file grows
// by a batch while it holds it, as thread 0 sees when it takes the lock.
const std::vector<std::string> batch_events = {
    "-1 S -1 0 0",
    "0 P 0 1000000 2",
    "0 B 0 1100000 0",
    "1 B 0 1300000 1",
    "0 W 0 1500000 0",
    "1 W 0 1600000 0",
    "0 X 0 1700000 0",
    "1 X 0 1700000 0",
    "0 E 0 1800000 4",
    "0 P 1 2000000 2",
    "0 B 1 2100000 0",
    "1 B 1 2200000 1",
    "1 R 1 4000000 0",
    "1 A 1 4100000 4",
    "1 L 1 6300000 0",
    "1 W 1 6400000 0",
    "0 R 1 5000000 0",
    "0 A 1 6300000 1900004",
    "0 L 1 6400000 0",
    "0 W 1 6500000 0",
    "0 X 1 6600000 0",
    "1 X 1 6600000 0",
    "0 E 1 6700000 1900004",
    "-1 F -1 8000000 1900004",
};

std::vector<std::string> without_line(std::vector<std::string> lines, const std::string &line)
{
    lines.erase(std::find(lines.begin(), lines.end(), line));
    return lines;
}

// The states' slices of trace.json as "thread state begin_us length_us block",
// by thread and begin; the driver's and the regions' tracks left out.
std::vector<std::string> state_slices(const std::string &json)
{
    std::vector<std::pair<std::pair<int, double>, std::string>> slices;
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        int tid = 0, block = 0;
        double ts = 0, dur = 0;
        if (std::sscanf(line.c_str(), "{\"name\":\"%63[^\"]\",\"ph\":\"X\",\"pid\":1,\"tid\":%d,\"ts\":%lf,"
                                      "\"dur\":%lf,\"args\":{\"block\":%d}",
                        name, &tid, &ts, &dur, &block) == 5 &&
            std::string(name) != "region") {
            char text[128];
            std::snprintf(text, sizeof text, "%d %s %.3f %.3f %d", tid, name, ts, dur, block);
            slices.push_back({{tid, ts}, text});
        }
    }
    std::sort(slices.begin(), slices.end());
    std::vector<std::string> texts;
    for (const auto &slice : slices) {
        texts.push_back(slice.second);
    }
    return texts;
}

struct summary_row {
    const char *thread;
    const char *state;
    const char *seconds; // or the count, for the rows that count
};

struct hand_made_case {
    const char *what;
    std::vector<std::string> events;
    std::vector<std::string> slices;
    std::string blocks; // trace-blocks.csv after its header
    std::vector<summary_row> summary;
};

const std::string blocks_header = "block,thread,start_wait_seconds,search_seconds,lock_wait_seconds,hold_seconds,"
                                  "batch_write,after_merge_seconds,block_end_wait_seconds,region_seconds\n";

TEST_F(TraceReportTest, HandMadeTracesGiveTheStatesWorkedOutByHand)
{
    const hand_made_case cases[] = {
        {"one thread", one_thread_events,
         {"0 start wait 1000.000 500.000 -1", "0 start wait 3000.000 500.000 0", "0 search 3500.000 6000.000 0",
          "0 lock wait 9500.000 100.000 0", "0 lock hold 9600.000 300.000 0"},
         "0,0,0.000500,0.006000,0.000100,0.000300,0,0.000000,0.000000,0.007000\n",
         {{"0", "holds", "1"}, {"0", "batch writes", "0"}, {"0", "accounted in regions", "0.007400"},
          {"all", "inside regions", "0.008000"}, {"driver", "outside regions", "0.004000"},
          {"all", "wall", "0.012000"}, {"all", "unclosed states", "0"}}},
        {"two threads with a batch write", batch_events,
         {"0 start wait 1000.000 100.000 -1", "0 greeting 1100.000 400.000 -1", "0 block end wait 1500.000 200.000 -1",
          "0 start wait 2000.000 100.000 0", "0 search 2100.000 2900.000 0", "0 lock wait 5000.000 1300.000 0",
          "0 lock hold 6300.000 100.000 0", "0 after merge 6400.000 100.000 0", "0 block end wait 6500.000 100.000 0",
          "1 start wait 1000.000 300.000 -1", "1 greeting 1300.000 300.000 -1", "1 block end wait 1600.000 100.000 -1",
          "1 start wait 2000.000 200.000 0", "1 search 2200.000 1800.000 0", "1 lock wait 4000.000 100.000 0",
          "1 batch write 4100.000 2200.000 0", "1 after merge 6300.000 100.000 0",
          "1 block end wait 6400.000 200.000 0"},
         "0,0,0.000100,0.002900,0.001300,0.000100,0,0.000100,0.000100,0.004700\n"
         "0,1,0.000200,0.001800,0.000100,0.002200,1,0.000100,0.000200,0.004700\n",
         {{"0", "batch writes", "0"}, {"1", "batch writes", "1"}, {"1", "longest hold", "0.002200"},
          {"0", "lost at block ends", "0.000300"}, {"all", "unclosed states", "0"}}},
        // Thread 0 never lets the lock go: its hold is lost, and counted as unclosed.
        {"a closing event missing", without_line(batch_events, "0 L 1 6400000 0"),
         {"0 start wait 1000.000 100.000 -1", "0 greeting 1100.000 400.000 -1", "0 block end wait 1500.000 200.000 -1",
          "0 start wait 2000.000 100.000 0", "0 search 2100.000 2900.000 0", "0 lock wait 5000.000 1300.000 0",
          "0 greeting 6300.000 200.000 0", "0 block end wait 6500.000 100.000 0",
          "1 start wait 1000.000 300.000 -1", "1 greeting 1300.000 300.000 -1", "1 block end wait 1600.000 100.000 -1",
          "1 start wait 2000.000 200.000 0", "1 search 2200.000 1800.000 0", "1 lock wait 4000.000 100.000 0",
          "1 batch write 4100.000 2200.000 0", "1 after merge 6300.000 100.000 0",
          "1 block end wait 6400.000 200.000 0"},
         "0,0,0.000100,0.002900,0.001300,0.000000,0,0.000000,0.000100,0.004700\n"
         "0,1,0.000200,0.001800,0.000100,0.002200,1,0.000100,0.000200,0.004700\n",
         {{"0", "holds", "0"}, {"all", "unclosed states", "1"}}},
        // Thread 1 starts its part of the block 1 ms after the fork: that is
        // start wait, and its search begins only then.
        {"a thread that starts late", with_line(batch_events, 12, "1 B 1 3000000 1"),
         {"0 start wait 1000.000 100.000 -1", "0 greeting 1100.000 400.000 -1", "0 block end wait 1500.000 200.000 -1",
          "0 start wait 2000.000 100.000 0", "0 search 2100.000 2900.000 0", "0 lock wait 5000.000 1300.000 0",
          "0 lock hold 6300.000 100.000 0", "0 after merge 6400.000 100.000 0", "0 block end wait 6500.000 100.000 0",
          "1 start wait 1000.000 300.000 -1", "1 greeting 1300.000 300.000 -1", "1 block end wait 1600.000 100.000 -1",
          "1 start wait 2000.000 1000.000 0", "1 search 3000.000 1000.000 0", "1 lock wait 4000.000 100.000 0",
          "1 batch write 4100.000 2200.000 0", "1 after merge 6300.000 100.000 0",
          "1 block end wait 6400.000 200.000 0"},
         "0,0,0.000100,0.002900,0.001300,0.000100,0,0.000100,0.000100,0.004700\n"
         "0,1,0.001000,0.001000,0.000100,0.002200,1,0.000100,0.000200,0.004700\n",
         {{"1", "start wait", "0.001300"}, {"1", "search", "0.001000"}}},
        // Thread 1 leaves the block's barrier 0.1 ms after the region has
        // joined: its wait ends with the region, at 6.7 ms, not at 6.8 ms.
        {"a thread that leaves the barrier after the join", with_line(batch_events, 22, "1 X 1 6800000 0"),
         {"0 start wait 1000.000 100.000 -1", "0 greeting 1100.000 400.000 -1", "0 block end wait 1500.000 200.000 -1",
          "0 start wait 2000.000 100.000 0", "0 search 2100.000 2900.000 0", "0 lock wait 5000.000 1300.000 0",
          "0 lock hold 6300.000 100.000 0", "0 after merge 6400.000 100.000 0", "0 block end wait 6500.000 100.000 0",
          "1 start wait 1000.000 300.000 -1", "1 greeting 1300.000 300.000 -1", "1 block end wait 1600.000 100.000 -1",
          "1 start wait 2000.000 200.000 0", "1 search 2200.000 1800.000 0", "1 lock wait 4000.000 100.000 0",
          "1 batch write 4100.000 2200.000 0", "1 after merge 6300.000 100.000 0",
          "1 block end wait 6400.000 300.000 0"},
         "0,0,0.000100,0.002900,0.001300,0.000100,0,0.000100,0.000100,0.004700\n"
         "0,1,0.000200,0.001800,0.000100,0.002200,1,0.000100,0.000300,0.004700\n",
         {{"1", "block end wait", "0.000400"}, {"1", "lost at block ends", "0.000400"}}},
    };
    for (const hand_made_case &c : cases) {
        write_file("events.txt", joined(c.events));
        const run_result result = report();
        ASSERT_EQ(result.status, 0) << c.what << ": " << read_file("errors.txt");
        EXPECT_EQ(state_slices(read_file("trace.json")), c.slices) << c.what;
        EXPECT_EQ(read_file("trace-blocks.csv"), blocks_header + c.blocks) << c.what;
        const csv_table summary = read_csv(read_file("trace-summary.csv"));
        for (const summary_row &row : c.summary) {
            std::string found = "(no row)";
            for (std::size_t k = 0; k < summary.rows.size(); ++k) {
                if (summary.field(k, "thread") == row.thread && summary.field(k, "state") == row.state) {
                    found = summary.field(k, "count").empty() ? summary.field(k, "seconds") : summary.field(k, "count");
                }
            }
            EXPECT_EQ(found, row.seconds) << c.what << ": thread " << row.thread << ", " << row.state;
        }
    }
}

// The whole summary of the one-thread trace: shares of the wall of 12 ms.
// In a viewer every slice is tied to its block: the threads' states and the
// regions by "block", the driver's time alone by the block it starts next and,
// last, the block it ended. The greeting's region is block -1.
TEST_F(TraceReportTest, EverySliceOfTheViewerNamesItsBlock)
{
    write_file("events.txt", joined(two_thread_events));
    ASSERT_EQ(report().status, 0) << read_file("errors.txt");
    std::istringstream lines(read_file("trace.json"));
    std::vector<std::string> drivers;
    int slices = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"ph\":\"X\"") == std::string::npos) {
            continue;
        }
        slices += 1;
        const std::size_t args = line.find("\"args\":{\"");
        ASSERT_NE(args, std::string::npos) << "a slice without its block: " << line;
        if (line.rfind("{\"name\":\"driver\"", 0) == 0) {
            drivers.push_back(line.substr(args + 8, line.find('}', args) - args - 8));
        } else {
            EXPECT_EQ(line.compare(args, 16, "\"args\":{\"block\":"), 0) << line;
        }
    }
    EXPECT_GT(slices, 10);
    EXPECT_EQ(drivers, (std::vector<std::string>{"\"before_block\":-1", "\"before_block\":0", "\"after_block\":0"}));
}

TEST_F(TraceReportTest, OneThreadSummaryIsExact)
{
    write_file("events.txt", joined(one_thread_events));
    ASSERT_EQ(report().status, 0) << read_file("errors.txt");
    EXPECT_EQ(read_file("trace-summary.csv"), "thread,state,seconds,share_of_wall,count\n"
                                              "0,start wait,0.001000,0.083333,\n"
                                              "0,search,0.006000,0.500000,\n"
                                              "0,lock wait,0.000100,0.008333,\n"
                                              "0,lock hold,0.000300,0.025000,\n"
                                              "0,batch write,0.000000,0.000000,\n"
                                              "0,after merge,0.000000,0.000000,\n"
                                              "0,block end wait,0.000000,0.000000,\n"
                                              "0,greeting,0.000000,0.000000,\n"
                                              "0,holds,,,1\n"
                                              "0,batch writes,,,0\n"
                                              "0,longest hold,0.000300,,\n"
                                              "0,lost at block ends,0.000000,0.000000,\n"
                                              "0,accounted in regions,0.007400,0.925000,\n"
                                              "all,inside regions,0.008000,0.666667,\n"
                                              "all,unclosed states,,,0\n"
                                              "driver,outside regions,0.004000,0.333333,\n"
                                              "all,wall,0.012000,1,\n");
}

// An output that cannot be written (a full disk) fails the report, naming it.
TEST_F(TraceReportTest, OutputThatCannotBeWrittenIsNamed)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full, a device that is always full (Linux)";
    }
    write_file("events.txt", joined(one_thread_events));
    for (const char *output : {"trace.json", "trace-summary.csv", "trace-blocks.csv", "trace-timeline.csv",
                               "trace-timeline-blocks.csv"}) {
        for (const char *name : {"trace.json", "trace-summary.csv", "trace-blocks.csv", "trace-timeline.csv",
                                 "trace-timeline-blocks.csv"}) {
            std::filesystem::remove(dir / name);
        }
        std::filesystem::create_symlink("/dev/full", dir / output);
        const run_result result = report();
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(read_file("errors.txt"), std::string("prvocisla-trace-report: cannot write ./") + output +
                                               ": No space left on device\n")
            << output;
    }
}

// One write of an output fails and the later ones, the close's among them,
// succeed, as where a C library drops a buffer it could not write: the close
// alone would call that a success. strace injects the failure. The failed
// write's errno is long gone by the close, so the reason is a plain write error.
TEST_F(TraceReportTest, OneFailedWriteFailsTheReportThoughTheCloseSucceeds)
{
    if (run_command("strace -o /dev/null -e inject=write:error=EIO:when=1 -P /dev/null true").status != 0) {
        GTEST_SKIP() << "needs strace with fault injection (Debian package strace)";
    }
    // Enough blocks for trace.json to outgrow the stream's buffer: it is
    // written in several writes, and only the first fails.
    std::vector<std::string> events(one_thread_events.begin(), one_thread_events.begin() + 4);
    long long at = 3000000;
    for (int block = 1; block <= 300; ++block, at += 8000000) {
        const std::string region = " " + std::to_string(block) + " ";
        events.push_back("0 P" + region + std::to_string(at) + " 1");
        events.push_back("0 B" + region + std::to_string(at + 500000) + " 0");
        events.push_back("0 R" + region + std::to_string(at + 6500000) + " 0");
        events.push_back("0 A" + region + std::to_string(at + 6600000) + " 4");
        events.push_back("0 L" + region + std::to_string(at + 6900000) + " 0");
        events.push_back("0 E" + region + std::to_string(at + 7000000) + " 4");
    }
    events.push_back("-1 F -1 " + std::to_string(at) + " 4");
    write_file("events.txt", joined(events));
    write_file("trace.json", ""); // strace's -P finds a path that is there
    const run_result result = run_command("cd '" + dir.string() +
                                          "' && strace -o /dev/null -e trace=write -e inject=write:error=EIO:when=1 "
                                          "-P ./trace.json '" TRACE_REPORT "' events.txt . >/dev/null 2>errors.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(read_file("errors.txt").find("prvocisla-trace-report: cannot write ./trace.json: write error\n"),
              std::string::npos)
        << read_file("errors.txt");
}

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
        EXPECT_EQ(errors.compare(0, expected.size(), expected), 0) << c.what << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ": " << errors;
    }
}

TEST_F(TraceReportTest, AnswersHelpAndVersionOnStandardOutput)
{
    for (const char *option : {"--help", "-h"}) {
        const run_result result = run_command(std::string("'") + TRACE_REPORT + "' " + option + " 2>/dev/null");
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_EQ(result.output.rfind("usage: prvocisla-trace-report", 0), 0u) << option << ": " << result.output;
    }
    const run_result version = run_command(std::string("'") + TRACE_REPORT + "' --version 2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("prvocisla-trace-report ") + PRVOCISLA_VERSION + "\n");
}

TEST_F(TraceReportTest, EndlessInputIsRefusedAtItsFirstLine)
{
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
    for (std::string word; split >> word; ++k) {
        text += (k == 0 ? "" : " ") + (k == field ? value : word);
    }
    return text;
}

// One random change to a valid events file: a field, a line or a byte.
std::string mutated(std::mt19937_64 &random)
{
    const char *const numbers[] = {"-1", "0", "1", "1023", "1024", "2147483648", "-9223372036854775808",
                                   "9223372036854775807", "4611686018427387904", "999999999999999999"};
    std::vector<std::string> lines = two_thread_events;
    const std::size_t at = 1 + random() % (lines.size() - 1);
    const std::size_t other = 1 + random() % (lines.size() - 1);
    switch (random() % 5) {
    case 0: lines[at] = with_field(lines[at], random() % 5, numbers[random() % 10]); break;
    case 1: lines.erase(lines.begin() + static_cast<long>(at)); break;
    case 2: lines.insert(lines.begin() + static_cast<long>(at), lines[other]); break;
    case 3: std::swap(lines[at], lines[other]); break;
    default: lines[at].insert(random() % (lines[at].size() + 1), 1, static_cast<char>(random() % 256)); break;
    }
    return joined(lines);
}

// Whatever it is given, the report ends with status 0 and numbers only, or
// with status 1 and one line of error; never a crash or a sanitizer's report.
TEST_F(TraceReportTest, SeededFuzzNeverCrashesOrPrintsANonNumber)
{
    std::mt19937_64 random(20261215);
    for (int trial = 0; trial < 150; ++trial) {
        const std::string events = mutated(random);
        write_file("events.txt", events);
        const run_result result = report();
        const std::string errors = read_file("errors.txt");
        ASSERT_TRUE(result.status == 0 || result.status == 1) << events << errors;
        if (result.status == 1) {
            EXPECT_EQ(errors.rfind("prvocisla-trace-report: ", 0), 0u) << events << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << events << errors;
            continue;
        }
        EXPECT_EQ(errors, "") << events;
        for (const char *output : {"trace-summary.csv", "trace-blocks.csv", "trace.json"}) {
            const std::string text = read_file(output) + result.output;
            EXPECT_EQ(text.find("nan"), std::string::npos) << output << "\n" << events;
            EXPECT_EQ(text.find("inf"), std::string::npos) << output << "\n" << events;
        }
    }
}

} // namespace
