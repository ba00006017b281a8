// trace_report.h: what the parts of prvocisla-trace-report share: the events
// read back, the states a thread's time is cut into, and the trace they make.
#ifndef PRVOCISLA_TRACE_REPORT_H
#define PRVOCISLA_TRACE_REPORT_H

#include "trace_events.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// An event and the line of the events file it came from, for the errors.
struct event : trace_event {
    long long line;
};

// Longer spans are not a run of this program; within it no sum of nanoseconds overflows.
inline constexpr long long MOST_SPAN_NS = 1LL << 50;
inline constexpr long long MOST_REGION = 1LL << 30;
inline constexpr std::size_t LONGEST_LINE = 128;

enum state_kind { START_WAIT, SEARCH, LOCK_WAIT, HOLD, BATCH_HOLD, AFTER_MERGE, BLOCK_END, GREETING, STATE_COUNT };
inline const char *const state_names[STATE_COUNT] = {"start wait", "search", "lock wait", "lock hold", "batch write",
                                              "after merge", "block end wait", "greeting"};

struct slice {
    int thread;
    int region;
    state_kind state;
    long long begin_ns;
    long long end_ns;
};

struct region_span {
    long long begin_ns = 0;
    long long end_ns = 0;
};

struct trace {
    const char *file_name = "";
    std::vector<event> events;
    long long started_ns = 0;
    long long finished_ns = 0;
    int threads = 0;
    std::map<int, region_span> regions;
    std::vector<slice> slices;
    std::map<int, long long> thread_free_ns; // by thread: the end of its latest slice
    long long unclosed = 0; // states a thread entered in a region and never left there
};

// Refuses the events file, naming file_name's line (nothing when file_name
// is nullptr), on standard error, and exits with 1.
[[noreturn]] void refuse(const char *file_name, long long line, const char *format, ...);

// trace_parse.cpp: every line of the events file checked, and the threads
// labelled by their OpenMP thread numbers.
trace read_events(const char *file_name);
void label_by_team_index(trace &t);

// trace_slices.cpp: the regions, each thread's states in them, and the totals.
long long count_unclosed(const trace &t);
void find_regions(trace &t);
void find_slices(trace &t);
long long regions_total_ns(const trace &t);
long long outside_total_ns(const trace &t);

// trace_outputs.cpp: the four outputs, each checked at its close.
void write_chrome_trace(const trace &t, const std::string &dir);
void write_summary(const trace &t, const std::string &dir);
void write_blocks(const trace &t, const std::string &dir);
void write_timeline(const trace &t, const std::string &dir);

#endif
