// trace_parse.cpp: reads the events file the trace tool wrote, refusing it at
// the first line that is not an event of a whole trace, and labels each
// thread's events by its OpenMP thread number.
#include "trace_report.h"
#include "tool_status.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// A decimal number in [low, high] at text[at], followed by `after`; moves at past both.
static bool parse_field(const char *text, std::size_t &at, long long low, long long high, char after, long long &value)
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

static bool known_kind(char kind)
{
    return std::strchr("SFPEBRALWXDU", kind) != nullptr && kind != '\0';
}

// One line "thread kind region time_ns value" exactly as the tool writes it.
static bool parse_event(const char *text, event &e)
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
static bool take_tool_line(trace &t, const event &e, bool &started, bool &finished)
{
    if (e.kind == EVENTS_DROPPED) {
        refuse(t.file_name, e.line, "thread %d dropped %lld events: the trace is incomplete "
                           "(trace again with a larger PRVOCISLA_TRACE_CAPACITY)", e.thread,
                static_cast<long long>(e.value));
    }
    if (e.kind == THREADS_UNTRACED) {
        refuse(t.file_name, e.line, "%lld threads were not traced: the trace is incomplete", static_cast<long long>(e.value));
    }
    if (e.kind != TRACE_STARTED && e.kind != TRACE_FINISHED) {
        return false;
    }
    bool &seen = e.kind == TRACE_STARTED ? started : finished;
    if (seen || e.thread != -1 || (e.kind == TRACE_FINISHED && !started)) {
        refuse(t.file_name, e.line, "a second start or finish, or one out of place");
    }
    seen = true;
    (e.kind == TRACE_STARTED ? t.started_ns : t.finished_ns) = e.time_ns;
    return true;
}

static void read_line(trace &t, const char *text, long long line, bool &started, bool &finished)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') {
        refuse(t.file_name, line, "longer than %zu bytes, holds a NUL byte, or has no newline", LONGEST_LINE - 2);
    }
    if (text[0] == '#') {
        return;
    }
    event e{};
    e.line = line;
    if (!parse_event(text, e)) {
        refuse(t.file_name, line, "not \"thread kind region time_ns value\" with numbers in range");
    }
    if (finished) {
        refuse(t.file_name, line, "an event after the finish");
    }
    if (take_tool_line(t, e, started, finished)) {
        return;
    }
    if (!started || e.thread < 0 || e.region < 0) {
        refuse(t.file_name, line, "an event before the start, or without a thread or region");
    }
    t.events.push_back(e);
}

// Every event lies between the start and the finish, which are not far apart.
static void check_times(const trace &t, long long last_line)
{
    if (t.finished_ns <= t.started_ns || t.finished_ns - t.started_ns > MOST_SPAN_NS) {
        refuse(t.file_name, last_line, "the finish is not after the start, or more than %lld ns after it", MOST_SPAN_NS);
    }
    for (const event &e : t.events) {
        if (e.time_ns < t.started_ns || e.time_ns > t.finished_ns) {
            refuse(t.file_name, e.line, "the time lies outside the trace's start and finish");
        }
    }
}

trace read_events(const char *file_name)
{
    std::FILE *in = std::fopen(file_name, "r");
    if (in == nullptr) {
        tool_unreadable("open", file_name, errno);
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
    if (std::ferror(in) != 0) {
        tool_unreadable("read", file_name, errno);
    }
    std::fclose(in);
    if (!finished || t.events.empty()) {
        refuse(t.file_name, line + 1, "the events file is incomplete: did the program end normally?");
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
            refuse(t.file_name, e.line, "the team index %lld is out of range", static_cast<long long>(e.value));
        }
        const int team_index = static_cast<int>(e.value);
        if (!index.emplace(std::make_pair(e.thread, e.region), team_index).second ||
            !holder.emplace(std::make_pair(team_index, e.region), e.thread).second) {
            refuse(t.file_name, e.line, "a second task begin of this thread, or of this team index, in region %d", e.region);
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
