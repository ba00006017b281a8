// trace_report.cpp: prvocisla-trace-report turns the events the trace tool
// wrote into the states of each thread in each region (searching, waiting for
// the lock, holding it, after the merge, waiting at the block's end, and
// before all that waiting to start), a Chrome
// trace (trace.json), a per-thread summary (trace-summary.csv, also printed),
// each thread's states in each block (trace-blocks.csv) and the data of the
// two charts.
#include "trace_events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using event = trace_event;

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
    std::vector<event> events;
    long long started_ns = 0;
    long long finished_ns = 0;
    int threads = 0;
    std::map<int, region_span> regions;
    std::vector<slice> slices;
    long long unclosed = 0; // states a thread entered in a region and never left there
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "prvocisla-trace-report: %s\n", what);
    std::exit(1);
}

trace read_events(const char *file_name)
{
    std::FILE *in = std::fopen(file_name, "r");
    if (in == nullptr) {
        fail("cannot open the events file");
    }
    trace t;
    char line[256];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        int thread = 0;
        int region = 0;
        long long time_ns = 0;
        long long value = 0;
        char kind = 0;
        if (line[0] == '#' || std::sscanf(line, TRACE_LINE_FORMAT, &thread, &kind, &region, &time_ns, &value) != 5) {
            continue;
        }
        const event e{time_ns, value, region, static_cast<std::int16_t>(thread), kind};
        if (e.kind == TRACE_STARTED) {
            t.started_ns = e.time_ns;
        } else if (e.kind == TRACE_FINISHED) {
            t.finished_ns = e.time_ns;
        } else {
            t.events.push_back(e);
            t.threads = std::max(t.threads, e.thread + 1);
        }
    }
    std::fclose(in);
    if (t.finished_ns == 0 || t.events.empty()) {
        fail("the events file is incomplete: did the program end normally?");
    }
    return t;
}

// The tool numbers threads in the order they start, which need not be their
// OpenMP thread numbers. Each thread's implicit task names its team index in
// every region (TASK_BEGIN): the events of that thread in that region take it.
void label_by_team_index(trace &t)
{
    std::map<std::pair<int, int>, int> index; // by tool thread and region
    for (const event &e : t.events) {
        if (e.kind == TASK_BEGIN) {
            index[{e.thread, e.region}] = static_cast<int>(e.value);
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

void find_regions(trace &t)
{
    for (const event &e : t.events) {
        if (e.kind == REGION_BEGIN) {
            t.regions[e.region].begin_ns = e.time_ns;
        } else if (e.kind == REGION_END) {
            t.regions[e.region].end_ns = e.time_ns;
        }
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

void add_slice(trace &t, int thread, int region, state_kind state, long long begin, long long end)
{
    const region_span &span = t.regions[region];
    begin = std::max(begin, span.begin_ns);
    end = std::min(end, span.end_ns);
    if (end > begin) {
        t.slices.push_back(slice{thread, region, state, begin, end});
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
            add_slice(t, e.thread, e.region, START_WAIT, t.regions[e.region].begin_ns, e.time_ns);
            at.erase(LOCK_RELEASED);
            break;
        case LOCK_REQUEST: add_slice(t, e.thread, e.region, SEARCH, at[TASK_BEGIN], e.time_ns); break;
        case LOCK_ACQUIRED: add_slice(t, e.thread, e.region, LOCK_WAIT, at[LOCK_REQUEST], e.time_ns); break;
        case LOCK_RELEASED: {
            const auto batch = wrote.find(at[LOCK_ACQUIRED]);
            const bool is_batch = batch != wrote.end() && batch->second;
            add_slice(t, e.thread, e.region, is_batch ? BATCH_HOLD : HOLD, at[LOCK_ACQUIRED], e.time_ns);
            break;
        }
        case BARRIER_BEGIN:
            if (at.count(LOCK_RELEASED) != 0) {
                add_slice(t, e.thread, e.region, AFTER_MERGE, at[LOCK_RELEASED], e.time_ns);
            } else {
                add_slice(t, e.thread, e.region, GREETING, at[TASK_BEGIN], e.time_ns);
            }
            break;
        case BARRIER_END: add_slice(t, e.thread, e.region, BLOCK_END, at[BARRIER_BEGIN], e.time_ns); break;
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
    std::fclose(out);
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
    std::FILE *states = std::fopen((dir + "/trace-states.dat").c_str(), "w");
    if (csv == nullptr || states == nullptr) {
        fail("cannot write trace-summary.csv");
    }
    std::fprintf(csv, "thread,state,seconds,share_of_wall,count");
    std::fprintf(states, "thread");
    for (int k = 0; k < STATE_COUNT; ++k) {
        std::fprintf(states, " \"%s\"", state_names[k]);
    }
    std::fprintf(states, " driver\n");
    std::fprintf(csv, "\n");
    std::printf("wall %.3f s, inside regions %.3f s, outside (driver alone) %.3f s, %zu regions; "
                "regions and outside add up to %.2f%% of the wall time\n",
                wall, in_regions, outside, t.regions.size(), 100 * (in_regions + outside) / wall);
    std::printf("%-7s %-15s %12s %8s\n", "thread", "state", "seconds", "share");
    for (int thread = 0; thread < t.threads; ++thread) {
        const thread_summary &th = summary[thread];
        long long accounted = 0;
        std::fprintf(states, "%d", thread);
        for (int k = 0; k < STATE_COUNT; ++k) {
            const double seconds = th.state_ns[k] / 1e9;
            accounted += th.state_ns[k];
            std::fprintf(csv, "%d,%s,%.6f,%.6f,\n", thread, state_names[k], seconds, seconds / wall);
            std::fprintf(states, " %.6f", seconds);
            std::printf("%-7d %-15s %12.3f %7.2f%%\n", thread, state_names[k], seconds, 100 * seconds / wall);
        }
        const double driver = thread == 0 ? outside : 0;
        std::fprintf(states, " %.6f\n", driver);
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
    std::fclose(csv);
    std::fclose(states);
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
    std::fclose(out);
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
    std::FILE *out = std::fopen((dir + "/trace-timeline.dat").c_str(), "w");
    std::FILE *blocks = std::fopen((dir + "/trace-timeline-blocks.dat").c_str(), "w");
    if (out == nullptr || blocks == nullptr) {
        fail("cannot write trace-timeline.dat");
    }
    std::fprintf(blocks, "# block begin_ms\n");
    for (int region = from; region <= to && t.regions.count(region) != 0; ++region) {
        std::fprintf(blocks, "%d %.4f\n", region - 1, (t.regions.at(region).begin_ns - origin) / 1e6);
    }
    std::fclose(blocks);
    std::fprintf(out, "# thread state begin_ms end_ms block\n");
    for (const slice &s : t.slices) {
        if (s.region >= from && s.region <= to) {
            std::fprintf(out, "%d %d %.4f %.4f %d\n", s.thread, s.state, (s.begin_ns - origin) / 1e6,
                         (s.end_ns - origin) / 1e6, s.region - 1);
        }
    }
    std::fclose(out);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: prvocisla-trace-report EVENTS_FILE OUTPUT_DIR\n");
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
