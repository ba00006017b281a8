// trace_slices.cpp: cuts each thread's time in each region into states
// (searching, waiting for the lock, holding it, after the merge, waiting at
// the block's end, and before all that waiting to start), and adds them up.
#include "trace_report.h"

#include <algorithm>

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
                refuse(t.file_name, e.line, "region %d %s a second time", e.region, begins ? "begins" : "ends");
            }
            (begins ? t.regions[e.region].begin_ns : t.regions[e.region].end_ns) = e.time_ns;
        }
    }
    long long previous_end = t.started_ns;
    for (const auto &r : t.regions) {
        const long long line = begin_line.count(r.first) != 0 ? begin_line[r.first] : end_line[r.first];
        if (begin_line.count(r.first) == 0 || end_line.count(r.first) == 0 ||
            r.second.begin_ns < previous_end || r.second.end_ns < r.second.begin_ns) {
            refuse(t.file_name, line, "region %d lacks its begin or end, or overlaps another", r.first);
        }
        previous_end = r.second.end_ns;
    }
    for (const event &e : t.events) {
        if (t.regions.count(e.region) == 0) {
            refuse(t.file_name, e.line, "region %d never begins", e.region);
        }
    }
    if (regions_total_ns(t) == 0) {
        refuse(nullptr, 0, "no region lasted any time: nothing to report");
    }
}

// Sizes of the output file, sampled where nobody writes it: at each lock
// acquisition and at each region's end. A hold wrote a batch when the file
// grew between its acquisition and the next sample.
static std::map<long long, bool> batch_holds(const trace &t)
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
static void add_slice(trace &t, const event &e, state_kind state, long long begin)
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
