// test_tool_status.cpp: every tool of the project fails by one rule: 2 and the
// file's name with the system's reason for an input that cannot be read, 1 for
// a console that cannot be written, each said on standard error. (Outputs that
// cannot be written: TraceReportTest.OutputThatCannotBeWrittenIsNamed and
// ModelCheckSetsTheTermsBesideATrace.)
#include "test_support.h"

#include <string>
#include <utility>

namespace {

struct tool_case {
    const char *what;
    std::string command; // run in the test's folder, standard error into errors.txt
    int status;
    std::string error; // what standard error must hold
};

class ToolStatusTest : public TempDirTest {};

// Made-up unit costs that the model reads.
const char *const costs = "division_ns 2\ndivision_busy_ns 3\nbatch_write_ns 1000000\nmerge_entry_ns 1\n"
                          "fork_join_ns_1 1000\n";

TEST_F(ToolStatusTest, EveryToolSaysWhichFileFailedAndWhy)
{
    write_file("costs.txt", costs);
    write_file("prvocisla.txt", "1:2\n2:3\n");
    std::filesystem::create_directory(dir / "trace");
    write_file("trace/trace-run.txt", "limit 300017 team 1\n");
    const std::string verify = std::string("'") + VERIFY_PROGRAM + "' ";
    const std::string model = std::string("'") + MODEL + "' --limit 300017 --teams 1,2 ";
    const std::string check = std::string("'") + MODEL_CHECK + "' ";
    const std::string report = std::string("'") + TRACE_REPORT + "' ";
    const std::string no_file = ": No such file or directory";
    const std::string a_folder = ": Is a directory";
    const std::string full = ": No space left on device";
    const tool_case cases[] = {
        {"verifier, a missing input", verify + "missing.txt", 2, "cannot open missing.txt" + no_file},
        {"verifier, a folder as input", verify + "trace", 2, "cannot read trace" + a_folder},
        {"verifier, a full console", verify + "--limit 4 prvocisla.txt >/dev/full", 1,
         "cannot write standard output" + full},
        {"model, a missing costs file", model + "--costs missing.txt", 2, "cannot open missing.txt" + no_file},
        {"model, a folder as costs", model + "--costs trace", 2, "cannot read trace" + a_folder},
        {"model, a full console", model + "--costs costs.txt >/dev/full", 1, "cannot write standard output" + full},
        {"model, costs without fork_join_ns_1", "sed -i /fork_join/d costs.txt && " + model + "--costs costs.txt", 2,
         "costs.txt: the costs file lacks division_ns, division_busy_ns, batch_write_ns or fork_join_ns_1"},
        {"model check, a missing costs file", check + "--costs missing.txt --trace trace", 2,
         "cannot open missing.txt" + no_file},
        {"model check, a missing trace", check + "--costs costs.txt --trace missing", 2,
         "cannot open missing/trace-run.txt" + no_file},
        {"model check, a trace without its summary", check + "--costs costs.txt --trace trace", 2,
         "cannot open trace/trace-summary.csv" + no_file},
        {"trace report, a missing events file", report + "missing.txt .", 2, "cannot open missing.txt" + no_file},
        {"trace report, a folder as events", report + "trace .", 2, "cannot read trace" + a_folder},
    };
    for (const tool_case &c : cases) {
        write_file("costs.txt", costs);
        const run_result result = run_command("cd '" + dir.string() + "' && " + c.command + " 2>errors.txt");
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_NE(read_file("errors.txt").find(c.error), std::string::npos)
            << c.what << ": " << read_file("errors.txt");
    }
}

// A limit on file size that the console's file meets fails the write: status 1
// and the reason, never death by SIGXFSZ (status 153 from the shell). The
// limit, 72 bytes, leaves room for the reason in errors.txt.
TEST_F(ToolStatusTest, EveryToolTurnsAFileSizeLimitIntoAFailedWrite)
{
    if (run_command("command -v prlimit >/dev/null").status != 0) {
        GTEST_SKIP() << "needs prlimit (util-linux)";
    }
    write_file("costs.txt", costs);
    write_file("prvocisla.txt", "1:2\n2:3\n");
    const std::string limited = "prlimit --fsize=72 ";
    const std::pair<const char *, std::string> tools[] = {
        {"prvocisla-verify", std::string("'") + VERIFY_PROGRAM + "' --limit 4 prvocisla.txt"},
        {"prvocisla-model", std::string("'") + MODEL + "' --help"},
        {"prvocisla-model-check", std::string("'") + MODEL_CHECK + "' --help"},
        {"prvocisla-trace-report", std::string("'") + TRACE_REPORT + "' --help"},
    };
    for (const auto &tool : tools) {
        const run_result result =
            run_command("cd '" + dir.string() + "' && " + limited + tool.second + " >out.txt 2>errors.txt");
        EXPECT_EQ(result.status, 1) << tool.first;
        EXPECT_EQ(read_file("errors.txt"), std::string(tool.first) + ": cannot write standard output: File too large\n")
            << tool.first;
    }
}

// The model refuses a team list whose speedup would have no baseline.
TEST_F(ToolStatusTest, ModelRefusesTeamsWithoutTheOneThreadBaseline)
{
    write_file("costs.txt", costs);
    const run_result result = run_command("cd '" + dir.string() + "' && '" + MODEL +
                                          "' --limit 300017 --teams 2,4 --costs costs.txt 2>&1");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("--teams must start with 1"), std::string::npos) << result.output;
}

} // namespace
