// trace_report.cpp: prvocisla-trace-report turns the events the trace tool
// wrote into the states of each thread in each region (searching, waiting for
// the lock, holding it, after the merge, waiting at the block's end, and
// before all that waiting to start), a Chrome
// trace (trace.json), a per-thread summary (trace-summary.csv, also printed),
// each thread's states in each block (trace-blocks.csv) and the data of the
// two charts.
#include "trace_events.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// An event and the line of the events file it came from, for the errors.
struct event : trace_event {
    long long line;
};

// Longer spans are not a run of this program; within it no sum of nanoseconds overflows.
constexpr long long MOST_SPAN_NS = 1LL << 50;
constexpr long long MOST_REGION = 1LL << 30;
constexpr std::size_t LONGEST_LINE = 128;

enum state_kind { START_WAIT, SEARCH, LOCK_WAIT, HOLD, BATCH_HOLD, AFTER_MERGE, BLOCK_END, GREETING, STATE_COUNT };
const char *const state_names[STATE_COUNT] = {"start wait", "search", "lock wait", "lock hold", "batch write",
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

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "prvocisla-trace-report: %s\n", what);
    std::exit(1);
}

[[noreturn]] void fail_at(const trace &t, long long line, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "prvocisla-trace-report: %s: line %lld: ", t.file_name, line);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(1);
}

// A decimal number in [low, high] at text[at], followed by `after`; moves at past both.
bool parse_field(const char *text, std::size_t &at, long long low, long long high, char after, long long &value)
{
    const std::size_t start = at + (text[at] == '-' ? 1 : 0);
    const std::size_t digits = std::strspn(text + start, "0123456789");
    if (digits == 0 || digits > 18 || text[start + digits] != after) {
        return false;
    }
    value = std::strtoll(text + at, nullptr, 10);
    at = start + digits + 1;
    return value >= low && value <= high;
}

bool known_kind(char kind)
{
    return std::strchr("SFPEBRALWXDU", kind) != nullptr && kind != '\0';
}

// One line "thread kind region time_ns value" exactly as the tool writes it.
bool parse_event(const char *text, event &e)
{
    std::size_t at = 0;
    long long thread = 0, region = 0, time_ns = 0, value = 0;
    if (!parse_field(text, at, -1, MOST_TRACED_THREADS - 1, ' ', thread) || !known_kind(text[at]) ||
        text[at + 1] != ' ') {
        return false;
    }
    e.kind = text[at];
    at += 2;
    if (!parse_field(text, at, -1, MOST_REGION, ' ', region) ||
        !parse_field(text, at, 0, 1LL << 62, ' ', time_ns) ||
        !parse_field(text, at, -1, 1LL << 62, '\n', value) || text[at] != '\0') {
        return false;
    }
    e.thread = static_cast<std::int16_t>(thread);
    e.region = static_cast<std::int32_t>(region);
    e.time_ns = time_ns;
    e.value = value;
    return true;
}

// The tool's own lines: when it started and finished, and what it could not record.
bool take_tool_line(trace &t, const event &e, bool &started, bool &finished)
{
    if (e.kind == EVENTS_DROPPED) {
        fail_at(t, e.line, "thread %d dropped %lld events: the trace is incomplete "
                           "(trace again with a larger PRVOCISLA_TRACE_CAPACITY)", e.thread,
                static_cast<long long>(e.value));
    }
    if (e.kind == THREADS_UNTRACED) {
        fail_at(t, e.line, "%lld threads were not traced: the trace is incomplete", static_cast<long long>(e.value));
    }
    if (e.kind != TRACE_STARTED && e.kind != TRACE_FINISHED) {
        return false;
    }
    bool &seen = e.kind == TRACE_STARTED ? started : finished;
    if (seen || e.thread != -1 || (e.kind == TRACE_FINISHED && !started)) {
        fail_at(t, e.line, "a second start or finish, or one out of place");
    }
    seen = true;
    (e.kind == TRACE_STARTED ? t.started_ns : t.finished_ns) = e.time_ns;
    return true;
}

void read_line(trace &t, const char *text, long long line, bool &started, bool &finished)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') {
        fail_at(t, line, "longer than %zu bytes, holds a NUL byte, or has no newline", LONGEST_LINE - 2);
    }
    if (text[0] == '#') {
        return;
    }
    event e{};
    e.line = line;
    if (!parse_event(text, e)) {
        fail_at(t, line, "not \"thread kind region time_ns value\" with numbers in range");
    }
    if (finished) {
        fail_at(t, line, "an event after the finish");
    }
    if (take_tool_line(t, e, started, finished)) {
        return;
    }
    if (!started || e.thread < 0 || e.region < 0) {
        fail_at(t, line, "an event before the start, or without a thread or region");
    }
    t.events.push_back(e);
}

// Every event lies between the start and the finish, which are not far apart.
void check_times(const trace &t, long long last_line)
{
    if (t.finished_ns <= t.started_ns || t.finished_ns - t.started_ns > MOST_SPAN_NS) {
        fail_at(t, last_line, "the finish is not after the start, or more than %lld ns after it", MOST_SPAN_NS);
    }
    for (const event &e : t.events) {
        if (e.time_ns < t.started_ns || e.time_ns > t.finished_ns) {
            fail_at(t, e.line, "the time lies outside the trace's start and finish");
        }
    }
}

trace read_events(const char *file_name)
{
    std::FILE *in = std::fopen(file_name, "r");
    if (in == nullptr) {
        fail("cannot open the events file");
    }
    trace t;
    t.file_name = file_name;
    char text[LONGEST_LINE];
    long long line = 0;
    bool started = false;
    bool finished = false;
    while (std::fgets(text, sizeof text, in) != nullptr) {
        read_line(t, text, ++line, started, finished);
    }
    const bool read_error = std::ferror(in) != 0;
    std::fclose(in);
    if (read_error) {
        fail("cannot read the events file");
    }
    if (!finished || t.events.empty()) {
        fail_at(t, line + 1, "the events file is incomplete: did the program end normally?");
    }
    check_times(t, line);
    return t;
}

// The tool numbers threads in the order they start, which need not be their
// OpenMP thread numbers. Each thread's implicit task names its team index in
// every region (TASK_BEGIN): the events of that thread in that region take it.
void label_by_team_index(trace &t)
{
    std::map<std::pair<int, int>, int> index; // by tool thread and region
    std::map<std::pair<int, int>, int> holder; // by team index and region
    for (const event &e : t.events) {
        if (e.kind != TASK_BEGIN) {
            continue;
        }
        if (e.value < 0 || e.value >= MOST_TRACED_THREADS) {
            fail_at(t, e.line, "the team index %lld is out of range", static_cast<long long>(e.value));
        }
        const int team_index = static_cast<int>(e.value);
        if (!index.emplace(std::make_pair(e.thread, e.region), team_index).second ||
            !holder.emplace(std::make_pair(team_index, e.region), e.thread).second) {
            fail_at(t, e.line, "a second task begin of this thread, or of this team index, in region %d", e.region);
        }
    }
    t.threads = 0;
    for (event &e : t.events) {
        const auto found = index.find({e.thread, e.region});
        if (found != index.end()) {
            e.thread = found->second;
        }
        t.threads = std::max(t.threads, e.thread + 1);
    }
    std::stable_sort(t.events.begin(), t.events.end(), [](const event &a, const event &b) {
        return a.thread != b.thread ? a.thread < b.thread : a.time_ns < b.time_ns;
    });
}

long long regions_total_ns(const trace &t);

// Regions follow one another, each ended before the next begins; every event
// belongs to one of them.
void find_regions(trace &t)
{
    std::map<int, long long> begin_line;
    std::map<int, long long> end_line;
    for (const event &e : t.events) {
        if (e.kind == REGION_BEGIN || e.kind == REGION_END) {
            const bool begins = e.kind == REGION_BEGIN;
            if (!(begins ? begin_line : end_line).emplace(e.region, e.line).second) {
                fail_at(t, e.line, "region %d %s a second time", e.region, begins ? "begins" : "ends");
            }
            (begins ? t.regions[e.region].begin_ns : t.regions[e.region].end_ns) = e.time_ns;
        }
    }
    long long previous_end = t.started_ns;
    for (const auto &r : t.regions) {
        const long long line = begin_line.count(r.first) != 0 ? begin_line[r.first] : end_line[r.first];
        if (begin_line.count(r.first) == 0 || end_line.count(r.first) == 0 ||
            r.second.begin_ns < previous_end || r.second.end_ns < r.second.begin_ns) {
            fail_at(t, line, "region %d lacks its begin or end, or overlaps another", r.first);
        }
        previous_end = r.second.end_ns;
    }
    for (const event &e : t.events) {
        if (t.regions.count(e.region) == 0) {
            fail_at(t, e.line, "region %d never begins", e.region);
        }
    }
    if (regions_total_ns(t) == 0) {
        fail("no region lasted any time: nothing to report");
    }
}

// Sizes of the output file, sampled where nobody writes it: at each lock
// acquisition and at each region's end. A hold wrote a batch when the file
// grew between its acquisition and the next sample.
std::map<long long, bool> batch_holds(const trace &t)
{
    std::vector<std::pair<long long, long long>> samples;
    for (const event &e : t.events) {
        if (e.kind == LOCK_ACQUIRED || e.kind == REGION_END) {
            samples.emplace_back(e.time_ns, e.value);
        }
    }
    std::sort(samples.begin(), samples.end());
    std::map<long long, bool> wrote;
    for (std::size_t k = 0; k + 1 < samples.size(); ++k) {
        wrote[samples[k].first] = samples[k + 1].second > samples[k].second;
    }
    return wrote;
}

// A thread is in one state at a time: a slice starts no earlier than the
// region and the thread's previous slice (which only a missing closing event
// can make overlap), and ends no later than the region.
void add_slice(trace &t, const event &e, state_kind state, long long begin)
{
    const region_span &span = t.regions.at(e.region);
    long long &thread_free_ns = t.thread_free_ns[e.thread];
    begin = std::max({begin, span.begin_ns, thread_free_ns});
    const long long end = std::min(static_cast<long long>(e.time_ns), span.end_ns);
    if (end > begin) {
        thread_free_ns = end;
        t.slices.push_back(slice{e.thread, e.region, state, begin, end});
    }
}

// Walks each thread's events in order and cuts its time in each region into states.
void find_slices(trace &t)
{
    const std::map<long long, bool> wrote = batch_holds(t);
    std::map<int, std::map<char, long long>> last; // per thread: the latest time of each kind
    for (const event &e : t.events) {
        std::map<char, long long> &at = last[e.thread];
        at[e.kind] = e.time_ns;
        switch (e.kind) {
        case TASK_BEGIN:
            // From the fork until the thread runs: waking up, or waiting for a core.
            add_slice(t, e, START_WAIT, t.regions.at(e.region).begin_ns);
            at.erase(LOCK_RELEASED);
            break;
        case LOCK_REQUEST: add_slice(t, e, SEARCH, at[TASK_BEGIN]); break;
        case LOCK_ACQUIRED: add_slice(t, e, LOCK_WAIT, at[LOCK_REQUEST]); break;
        case LOCK_RELEASED: {
            const auto batch = wrote.find(at[LOCK_ACQUIRED]);
            const bool is_batch = batch != wrote.end() && batch->second;
            add_slice(t, e, is_batch ? BATCH_HOLD : HOLD, at[LOCK_ACQUIRED]);
            break;
        }
        case BARRIER_BEGIN:
            add_slice(t, e, at.count(LOCK_RELEASED) != 0 ? AFTER_MERGE : GREETING,
                      at.count(LOCK_RELEASED) != 0 ? at[LOCK_RELEASED] : at[TASK_BEGIN]);
            break;
        case BARRIER_END: add_slice(t, e, BLOCK_END, at[BARRIER_BEGIN]); break;
        default: break;
        }
    }
}

// In every region a thread starts, reaches the barrier and leaves it, but for a
// team of one, which has no barrier; a lock request is followed by the lock,
// and the lock by its release. A state whose closing event is missing counts
// as unclosed: its slice would have been cut off at the region's end.
long long count_unclosed(const trace &t)
{
    std::map<std::pair<int, int>, std::map<char, int>> seen; // by thread and region
    std::map<int, int> team;                                  // threads started, by region
    for (const event &e : t.events) {
        seen[{e.thread, e.region}][e.kind] += 1;
        team[e.region] += e.kind == TASK_BEGIN;
    }
    long long unclosed = 0;
    for (const auto &entry : seen) {
        const std::map<char, int> &kinds = entry.second;
        const auto count = [&kinds](char kind) {
            const auto found = kinds.find(kind);
            return found == kinds.end() ? 0 : found->second;
        };
        if (count(TASK_BEGIN) == 0) {
            continue; // the driver's own events between regions
        }
        // An opening event without its closing one, for each pair of them.
        const auto open = [&count](char opening, char closing) { return std::max(0, count(opening) - count(closing)); };
        const int barriers = team[entry.first.second] > 1 ? count(TASK_BEGIN) : 0;
        unclosed += std::max(0, barriers - count(BARRIER_BEGIN)) + open(BARRIER_BEGIN, BARRIER_END) +
                    open(LOCK_REQUEST, LOCK_ACQUIRED) + open(LOCK_ACQUIRED, LOCK_RELEASED);
    }
    return unclosed;
}

long long regions_total_ns(const trace &t)
{
    long long total = 0;
    for (const auto &r : t.regions) {
        total += r.second.end_ns - r.second.begin_ns;
    }
    return total;
}

// The driver alone: before the first region, between regions, after the last.
long long outside_total_ns(const trace &t)
{
    long long total = 0;
    long long previous_end = t.started_ns;
    for (const auto &r : t.regions) {
        total += r.second.begin_ns - previous_end;
        previous_end = r.second.end_ns;
    }
    return total + (t.finished_ns - previous_end);
}

// Every write to an output, and its close, must have succeeded (a full disk).
void close_written(std::FILE *out, const char *name)
{
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written) {
        const std::string problem = std::string("cannot write ") + name;
        fail(problem.c_str());
    }
}

void write_chrome_trace(const trace &t, const std::string &dir)
{
    std::FILE *out = std::fopen((dir + "/trace.json").c_str(), "w");
    if (out == nullptr) {
        fail("cannot write trace.json");
    }
    std::fprintf(out, "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n");
    for (int thread = 0; thread < t.threads; ++thread) {
        std::fprintf(out, "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"args\":{\"name\":\"thread %d\"}},\n",
                     thread, thread);
    }
    // One more track shows the regions themselves, named by their block.
    std::fprintf(out, "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"args\":{\"name\":\"regions\"}},\n",
                 t.threads);
    long long previous_end = t.started_ns;
    for (const auto &r : t.regions) {
        std::fprintf(out, "{\"name\":\"driver\",\"ph\":\"X\",\"pid\":1,\"tid\":0,\"ts\":%.3f,\"dur\":%.3f},\n",
                     (previous_end - t.started_ns) / 1e3, (r.second.begin_ns - previous_end) / 1e3);
        std::fprintf(out, "{\"name\":\"region\",\"ph\":\"X\",\"pid\":1,\"tid\":%d,\"ts\":%.3f,\"dur\":%.3f,\"args\":{\"block\":%d}},\n",
                     t.threads, (r.second.begin_ns - t.started_ns) / 1e3,
                     (r.second.end_ns - r.second.begin_ns) / 1e3, r.first - 1);
        previous_end = r.second.end_ns;
    }
    for (const slice &s : t.slices) {
        std::fprintf(out, "{\"name\":\"%s\",\"ph\":\"X\",\"pid\":1,\"tid\":%d,\"ts\":%.3f,\"dur\":%.3f,\"args\":{\"block\":%d}},\n",
                     state_names[s.state], s.thread, (s.begin_ns - t.started_ns) / 1e3,
                     (s.end_ns - s.begin_ns) / 1e3, s.region - 1);
    }
    std::fprintf(out, "{\"name\":\"driver\",\"ph\":\"X\",\"pid\":1,\"tid\":0,\"ts\":%.3f,\"dur\":%.3f}\n]}\n",
                 (previous_end - t.started_ns) / 1e3, (t.finished_ns - previous_end) / 1e3);
    close_written(out, "trace.json");
}

struct thread_summary {
    long long state_ns[STATE_COUNT] = {};
    long long holds = 0;
    long long batch_writes = 0;
    long long longest_hold_ns = 0;
};

std::vector<thread_summary> summarize(const trace &t)
{
    std::vector<thread_summary> summary(static_cast<std::size_t>(t.threads));
    for (const slice &s : t.slices) {
        thread_summary &th = summary[s.thread];
        const long long length = s.end_ns - s.begin_ns;
        th.state_ns[s.state] += length;
        if (s.state == HOLD || s.state == BATCH_HOLD) {
            th.holds += 1;
            th.batch_writes += s.state == BATCH_HOLD;
            th.longest_hold_ns = std::max(th.longest_hold_ns, length);
        }
    }
    return summary;
}

void write_summary(const trace &t, const std::string &dir)
{
    const std::vector<thread_summary> summary = summarize(t);
    const double wall = (t.finished_ns - t.started_ns) / 1e9;
    const double in_regions = regions_total_ns(t) / 1e9;
    const double outside = outside_total_ns(t) / 1e9;
    std::FILE *csv = std::fopen((dir + "/trace-summary.csv").c_str(), "w");
    if (csv == nullptr) {
        fail("cannot write trace-summary.csv");
    }
    std::fprintf(csv, "thread,state,seconds,share_of_wall,count\n");
    std::printf("wall %.3f s, inside regions %.3f s, outside (driver alone) %.3f s, %zu regions; "
                "regions and outside add up to %.2f%% of the wall time\n",
                wall, in_regions, outside, t.regions.size(), 100 * (in_regions + outside) / wall);
    std::printf("%-7s %-15s %12s %8s\n", "thread", "state", "seconds", "share");
    for (int thread = 0; thread < t.threads; ++thread) {
        const thread_summary &th = summary[thread];
        long long accounted = 0;
        for (int k = 0; k < STATE_COUNT; ++k) {
            const double seconds = th.state_ns[k] / 1e9;
            accounted += th.state_ns[k];
            std::fprintf(csv, "%d,%s,%.6f,%.6f,\n", thread, state_names[k], seconds, seconds / wall);
            std::printf("%-7d %-15s %12.3f %7.2f%%\n", thread, state_names[k], seconds, 100 * seconds / wall);
        }
        // Counts go in their own column; the longest hold is a time, not a state.
        std::fprintf(csv, "%d,holds,,,%lld\n%d,batch writes,,,%lld\n%d,longest hold,%.6f,,\n", thread, th.holds,
                     thread, th.batch_writes, thread, th.longest_hold_ns / 1e9);
        std::fprintf(csv, "%d,lost at block ends,%.6f,%.6f,\n", thread, th.state_ns[BLOCK_END] / 1e9,
                     th.state_ns[BLOCK_END] / 1e9 / wall);
        std::fprintf(csv, "%d,accounted in regions,%.6f,%.6f,\n", thread, accounted / 1e9, accounted / 1e9 / in_regions);
        std::printf("%-7d %-15s %12lld\n%-7d %-15s %12lld\n%-7d %-15s %12.3f ms\n", thread, "holds", th.holds,
                    thread, "batch writes", th.batch_writes, thread, "longest hold", th.longest_hold_ns / 1e6);
        std::printf("%-7d %-15s %12.3f %7.2f%% of the time in regions\n", thread, "accounted", accounted / 1e9,
                    100 * accounted / 1e9 / in_regions);
    }
    std::fprintf(csv, "all,inside regions,%.6f,%.6f,\n", in_regions, in_regions / wall);
    std::fprintf(csv, "all,unclosed states,,,%lld\n", t.unclosed);
    std::printf("unclosed states (a closing event missing): %lld\n", t.unclosed);
    std::fprintf(csv, "driver,outside regions,%.6f,%.6f,\n", outside, outside / wall);
    std::fprintf(csv, "all,wall,%.6f,1,\n", wall);
    close_written(csv, "trace-summary.csv");
}

// Each thread's states block by block, for checking a model of the run block
// by block; the greeting's region is left out.
void write_blocks(const trace &t, const std::string &dir)
{
    std::map<std::pair<int, int>, std::vector<long long>> states; // by region and thread
    std::map<std::pair<int, int>, bool> batch;
    for (const slice &s : t.slices) {
        if (s.region == 0) {
            continue;
        }
        std::vector<long long> &at = states[{s.region, s.thread}];
        at.resize(STATE_COUNT, 0);
        at[s.state] += s.end_ns - s.begin_ns;
        batch[{s.region, s.thread}] = batch[{s.region, s.thread}] || s.state == BATCH_HOLD;
    }
    std::FILE *out = std::fopen((dir + "/trace-blocks.csv").c_str(), "w");
    if (out == nullptr) {
        fail("cannot write trace-blocks.csv");
    }
    std::fprintf(out, "block,thread,start_wait_seconds,search_seconds,lock_wait_seconds,hold_seconds,"
                      "batch_write,after_merge_seconds,block_end_wait_seconds,region_seconds\n");
    for (const auto &entry : states) {
        const std::vector<long long> &at = entry.second;
        const region_span &span = t.regions.at(entry.first.first);
        std::fprintf(out, "%d,%d,%.6f,%.6f,%.6f,%.6f,%d,%.6f,%.6f,%.6f\n", entry.first.first - 1, entry.first.second,
                     at[START_WAIT] / 1e9, at[SEARCH] / 1e9, at[LOCK_WAIT] / 1e9,
                     (at[HOLD] + at[BATCH_HOLD]) / 1e9, batch.at(entry.first) ? 1 : 0, at[AFTER_MERGE] / 1e9,
                     at[BLOCK_END] / 1e9, (span.end_ns - span.begin_ns) / 1e9);
    }
    close_written(out, "trace-blocks.csv");
}

// Slices of the blocks around the first batch write, in ms from the window's start.
void write_timeline(const trace &t, const std::string &dir)
{
    int first_batch_region = -1;
    for (const slice &s : t.slices) {
        if (s.state == BATCH_HOLD) {
            first_batch_region = s.region;
            break;
        }
    }
    const int from = std::max(1, first_batch_region - 2);
    const int to = first_batch_region < 0 ? from + 4 : first_batch_region + 2;
    const long long origin = t.regions.count(from) != 0 ? t.regions.at(from).begin_ns : t.started_ns;
    std::FILE *out = std::fopen((dir + "/trace-timeline.csv").c_str(), "w");
    std::FILE *blocks = std::fopen((dir + "/trace-timeline-blocks.csv").c_str(), "w");
    if (out == nullptr || blocks == nullptr) {
        fail("cannot write trace-timeline.csv");
    }
    std::fprintf(blocks, "block,begin_ms\n");
    for (int region = from; region <= to && t.regions.count(region) != 0; ++region) {
        std::fprintf(blocks, "%d,%.4f\n", region - 1, (t.regions.at(region).begin_ns - origin) / 1e6);
    }
    close_written(blocks, "trace-timeline-blocks.csv");
    std::fprintf(out, "thread,state,begin_ms,end_ms,block\n");
    for (const slice &s : t.slices) {
        if (s.region >= from && s.region <= to) {
            std::fprintf(out, "%d,%s,%.4f,%.4f,%d\n", s.thread, state_names[s.state], (s.begin_ns - origin) / 1e6,
                         (s.end_ns - origin) / 1e6, s.region - 1);
        }
    }
    close_written(out, "trace-timeline.csv");
    if (first_batch_region < 0) {
        std::printf("timeline: blocks %d to %d (the run wrote no batch: fewer primes than a buffer)\n",
                    from - 1, to - 1);
    } else {
        std::printf("timeline: blocks %d to %d (the first batch write is in block %d)\n", from - 1, to - 1,
                    first_batch_region - 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: prvocisla-trace-report EVENTS_FILE OUTPUT_DIR\n"
                        "Reads the events the trace tool wrote (PRVOCISLA_TRACE_OUT) and writes\n"
                        "trace.json, trace-summary.csv, trace-blocks.csv and the timeline's data\n"
                        "into OUTPUT_DIR. Exit status: 0 done, 1 the events file is refused, 2 usage.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("prvocisla-trace-report %s\n", PRVOCISLA_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    trace t = read_events(argv[1]);
    label_by_team_index(t);
    t.unclosed = count_unclosed(t);
    find_regions(t);
    find_slices(t);
    std::sort(t.slices.begin(), t.slices.end(),
              [](const slice &a, const slice &b) { return a.begin_ns < b.begin_ns; });
    write_chrome_trace(t, argv[2]);
    write_summary(t, argv[2]);
    write_blocks(t, argv[2]);
    write_timeline(t, argv[2]);
    return 0;
}
