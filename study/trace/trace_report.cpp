// trace_report.cpp: prvocisla-trace-report turns the events the trace tool
// wrote into the states of each thread in each region and writes them out:
// reading (trace_parse.cpp), cutting into states (trace_slices.cpp), the
// outputs (trace_outputs.cpp).
#include "trace_report.h"
#include "tool_status.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Does not return, so the checks that call it need no error path of their own. The format and its
// arguments follow printf, and the newline is added here.
[[noreturn]] void refuse(const char *file_name, long long line, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s: ", tool_name);
    // A fault of the trace as a whole has no line to name, such as regions that lasted no time;
    // find_regions then passes nullptr.
    if (file_name != nullptr) {
        std::fprintf(stderr, "%s: line %lld: ", file_name, line);
    }
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(TOOL_WRONG);
}

int main(int argc, char **argv)
{
    tool_start("prvocisla-trace-report");
    const char *usage = "usage: prvocisla-trace-report EVENTS_FILE OUTPUT_DIR\n"
                        "Reads the events the trace tool wrote (PRVOCISLA_TRACE_OUT) and writes\n"
                        "trace.json, trace-summary.csv, trace-blocks.csv and the timeline's data\n"
                        "into OUTPUT_DIR. Exit status: 0 done, 1 the events file is refused or an\n"
                        "output cannot be written, 2 usage or an events file that cannot be read.\n";
    // The one-argument forms come before the count check, which would otherwise reject them.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return tool_finish(TOOL_WELL);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("prvocisla-trace-report %s\n", PRVOCISLA_VERSION);
        return tool_finish(TOOL_WELL);
    }
    if (argc != 3) {
        tool_usage("give the events file and the output folder");
    }
    // The order matters: later steps group events by thread and so need the labels, and
    // find_slices looks up the spans that find_regions fills in. Every call to refuse happens
    // before the first output is opened, so a refused events file leaves the output folder
    // untouched.
    trace t = read_events(argv[1]);
    label_by_team_index(t);
    t.unclosed = count_unclosed(t);
    find_regions(t);
    find_slices(t);
    // find_slices leaves the slices thread by thread; write_timeline needs them in time order to
    // find the earliest batch write.
    std::sort(t.slices.begin(), t.slices.end(),
              [](const slice &a, const slice &b) { return a.begin_ns < b.begin_ns; });
    write_chrome_trace(t, argv[2]);
    write_summary(t, argv[2]);
    write_blocks(t, argv[2]);
    write_timeline(t, argv[2]);
    return tool_finish(TOOL_WELL);
}
