// trace_outputs.cpp: the report's outputs: a Chrome trace (trace.json), a
// per-thread summary (trace-summary.csv, also printed), each thread's states
// in each block (trace-blocks.csv) and the data of the two charts.
#include "trace_report.h"
#include "tool_status.h"

#include <algorithm>
#include <cstdio>

// An output in the report's folder, opened; every write to it and its close
// must succeed (a full disk), or the report fails naming it.
static std::FILE *open_output(const std::string &dir, const char *name)
{
    return tool_open_output((dir + "/" + name).c_str());
}

// The path is put together the same way as at opening, so a failed close names the same file as a
// failed open would.
static void close_written(std::FILE *out, const std::string &dir, const char *name)
{
    tool_close_output(out, (dir + "/" + name).c_str());
}

// Trace times count from started_ns and are written in microseconds, hence the division by 1e3.
// Each entry up to the last ends in a comma. The closing driver slice is written unconditionally
// and without one, which keeps the JSON valid however many regions or slices there are.
void write_chrome_trace(const trace &t, const std::string &dir)
{
    std::FILE *out = open_output(dir, "trace.json");
    std::fprintf(out, "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n");
    // Metadata entries (ph M) give each track its label. The tracks use the thread numbers set by
    // label_by_team_index, 0 to t.threads - 1, so t.threads itself is free for the regions' track.
    for (int thread = 0; thread < t.threads; ++thread) {
        std::fprintf(out, "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"args\":{\"name\":\"thread %d\"}},\n",
                     thread, thread);
    }
    // One more track shows the regions themselves, named by their block.
    std::fprintf(out, "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"args\":{\"name\":\"regions\"}},\n",
                 t.threads);
    // Every slice names its block, so that a viewer ties it to its region: the
    // driver's alone between regions names the block it starts next (the
    // greeting's region is block -1).
    long long previous_end = t.started_ns;
    // The map yields the regions by number, and find_regions has refused any that begins before
    // the previous one ends, so no duration is negative. With a start at 1000 ns and a region from
    // 5000 to 9000 ns, the driver gets ts 0.000, dur 4.000 and the region ts 4.000, dur 4.000. The
    // driver shares track 0 with thread 0 without overlap, since add_slice keeps thread slices
    // inside their regions.
    for (const auto &r : t.regions) {
        std::fprintf(out, "{\"name\":\"driver\",\"ph\":\"X\",\"pid\":1,\"tid\":0,\"ts\":%.3f,\"dur\":%.3f,"
                          "\"args\":{\"before_block\":%d}},\n",
                     (previous_end - t.started_ns) / 1e3, (r.second.begin_ns - previous_end) / 1e3, r.first - 1);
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
    // No block follows the last region, so the final driver slice names the one before it, under
    // after_block instead of before_block.
    const int last_block = t.regions.empty() ? -1 : t.regions.rbegin()->first - 1;
    std::fprintf(out, "{\"name\":\"driver\",\"ph\":\"X\",\"pid\":1,\"tid\":0,\"ts\":%.3f,\"dur\":%.3f,"
                      "\"args\":{\"after_block\":%d}}\n]}\n",
                 (previous_end - t.started_ns) / 1e3, (t.finished_ns - previous_end) / 1e3, last_block);
    close_written(out, dir, "trace.json");
}

// One thread's totals over the whole run. A batch write counts among the holds too, so
// batch_writes never exceeds holds, while state_ns keeps the two states' times apart.
struct thread_summary {
    long long state_ns[STATE_COUNT] = {};
    long long holds = 0;
    long long batch_writes = 0;
    long long longest_hold_ns = 0;
};

// Indexing by s.thread stays in range because label_by_team_index sets t.threads to one more than
// the largest label. A thread without slices keeps its zeros.
static std::vector<thread_summary> summarize(const trace &t)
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
    // Both divisors used below are positive by now: check_times refuses a finish that is not after
    // the start, and find_regions refuses regions that add up to no time.
    const double wall = (t.finished_ns - t.started_ns) / 1e9;
    const double in_regions = regions_total_ns(t) / 1e9;
    const double outside = outside_total_ns(t) / 1e9;
    std::FILE *csv = open_output(dir, "trace-summary.csv");
    std::fprintf(csv, "thread,state,seconds,share_of_wall,count\n");
    std::printf("wall %.3f s, inside regions %.3f s, outside (driver alone) %.3f s, %zu regions; "
                "regions and outside add up to %.2f%% of the wall time\n",
                wall, in_regions, outside, t.regions.size(), 100 * (in_regions + outside) / wall);
    std::printf("%-7s %-15s %12s %8s\n", "thread", "state", "seconds", "share");
    for (int thread = 0; thread < t.threads; ++thread) {
        const thread_summary &th = summary[thread];
        // A thread's slices do not overlap and lie within regions, so their sum is at most the
        // time in regions. It is therefore compared with in_regions, not with the wall time: 1.5 s
        // of states in 2 s of regions gives 0.75. What is missing is region time in which the
        // thread had no recorded state.
        long long accounted = 0;
        for (int k = 0; k < STATE_COUNT; ++k) {
            const double seconds = th.state_ns[k] / 1e9;
            accounted += th.state_ns[k];
            // State rows leave the count column empty, hence the trailing comma. The share is a
            // fraction here but a percentage in the printed table.
            std::fprintf(csv, "%d,%s,%.6f,%.6f,\n", thread, state_names[k], seconds, seconds / wall);
            std::printf("%-7d %-15s %12.3f %7.2f%%\n", thread, state_names[k], seconds, 100 * seconds / wall);
        }
        // Counts go in their own column; the longest hold is a time, not a state.
        std::fprintf(csv, "%d,holds,,,%lld\n%d,batch writes,,,%lld\n%d,longest hold,%.6f,,\n", thread, th.holds,
                     thread, th.batch_writes, thread, th.longest_hold_ns / 1e9);
        // This repeats the block end wait row's time under another name. Anyone adding up a
        // thread's rows must leave it out, as well as the longest hold and accounted rows.
        std::fprintf(csv, "%d,lost at block ends,%.6f,%.6f,\n", thread, th.state_ns[BLOCK_END] / 1e9,
                     th.state_ns[BLOCK_END] / 1e9 / wall);
        std::fprintf(csv, "%d,accounted in regions,%.6f,%.6f,\n", thread, accounted / 1e9, accounted / 1e9 / in_regions);
        std::printf("%-7d %-15s %12lld\n%-7d %-15s %12lld\n%-7d %-15s %12.3f ms\n", thread, "holds", th.holds,
                    thread, "batch writes", th.batch_writes, thread, "longest hold", th.longest_hold_ns / 1e6);
        std::printf("%-7d %-15s %12.3f %7.2f%% of the time in regions\n", thread, "accounted", accounted / 1e9,
                    100 * accounted / 1e9 / in_regions);
    }
    // The closing rows put a word in the thread column, so readers of the CSV must take that
    // column as text.
    std::fprintf(csv, "all,inside regions,%.6f,%.6f,\n", in_regions, in_regions / wall);
    std::fprintf(csv, "all,unclosed states,,,%lld\n", t.unclosed);
    std::printf("unclosed states (a closing event missing): %lld\n", t.unclosed);
    std::fprintf(csv, "driver,outside regions,%.6f,%.6f,\n", outside, outside / wall);
    std::fprintf(csv, "all,wall,%.6f,1,\n", wall);
    close_written(csv, dir, "trace-summary.csv");
}

// Each thread's states block by block, for checking a model of the run block
// by block; the greeting's region is left out.
void write_blocks(const trace &t, const std::string &dir)
{
    // With the region first in the key, the rows come out block by block and by thread within each
    // block. A thread without a slice in a block gets no row there.
    std::map<std::pair<int, int>, std::vector<long long>> states; // by region and thread
    std::map<std::pair<int, int>, bool> batch;
    for (const slice &s : t.slices) {
        if (s.region == 0) {
            continue;
        }
        std::vector<long long> &at = states[{s.region, s.thread}];
        // Only the first slice of a key grows the vector, to zeros; later calls change nothing.
        at.resize(STATE_COUNT, 0);
        at[s.state] += s.end_ns - s.begin_ns;
        // The flag stays set once any hold of the thread in this block wrote a batch. Assigning it
        // for every slice also gives batch the same keys as states, which batch.at relies on
        // below.
        batch[{s.region, s.thread}] = batch[{s.region, s.thread}] || s.state == BATCH_HOLD;
    }
    std::FILE *out = open_output(dir, "trace-blocks.csv");
    std::fprintf(out, "block,thread,start_wait_seconds,search_seconds,lock_wait_seconds,hold_seconds,"
                      "batch_write,after_merge_seconds,block_end_wait_seconds,region_seconds\n");
    // Both kinds of hold share one column and batch_write tells them apart: 2 ms of plain hold and
    // 3 ms of batch hold give 0.005000 and 1. The region's length is the same in all rows of a
    // block.
    for (const auto &entry : states) {
        const std::vector<long long> &at = entry.second;
        const region_span &span = t.regions.at(entry.first.first);
        std::fprintf(out, "%d,%d,%.6f,%.6f,%.6f,%.6f,%d,%.6f,%.6f,%.6f\n", entry.first.first - 1, entry.first.second,
                     at[START_WAIT] / 1e9, at[SEARCH] / 1e9, at[LOCK_WAIT] / 1e9,
                     (at[HOLD] + at[BATCH_HOLD]) / 1e9, batch.at(entry.first) ? 1 : 0, at[AFTER_MERGE] / 1e9,
                     at[BLOCK_END] / 1e9, (span.end_ns - span.begin_ns) / 1e9);
    }
    close_written(out, dir, "trace-blocks.csv");
}

// Slices of the blocks around the first batch write, in ms from the window's start.
void write_timeline(const trace &t, const std::string &dir)
{
    // Taking the first match as the earliest batch write depends on main having sorted the slices
    // by begin time. The value stays -1 when no hold wrote a batch.
    int first_batch_region = -1;
    for (const slice &s : t.slices) {
        if (s.state == BATCH_HOLD) {
            first_batch_region = s.region;
            break;
        }
    }
    // The window reaches two regions either side of the batch write but never back to the
    // greeting's region 0. A write in region 10 gives 8 to 12, one in region 2 gives 1 to 4, and
    // no write gives 1 to 5, which are blocks 0 to 4.
    const int from = std::max(1, first_batch_region - 2);
    const int to = first_batch_region < 0 ? from + 4 : first_batch_region + 2;
    const long long origin = t.regions.count(from) != 0 ? t.regions.at(from).begin_ns : t.started_ns;
    std::FILE *out = open_output(dir, "trace-timeline.csv");
    std::FILE *blocks = open_output(dir, "trace-timeline-blocks.csv");
    std::fprintf(blocks, "block,begin_ms\n");
    // The loop stops at the first region that does not exist, so a run ending inside the window
    // gets fewer rows.
    for (int region = from; region <= to && t.regions.count(region) != 0; ++region) {
        std::fprintf(blocks, "%d,%.4f\n", region - 1, (t.regions.at(region).begin_ns - origin) / 1e6);
    }
    close_written(blocks, dir, "trace-timeline-blocks.csv");
    std::fprintf(out, "thread,state,begin_ms,end_ms,block\n");
    for (const slice &s : t.slices) {
        if (s.region >= from && s.region <= to) {
            std::fprintf(out, "%d,%s,%.4f,%.4f,%d\n", s.thread, state_names[s.state], (s.begin_ns - origin) / 1e6,
                         (s.end_ns - origin) / 1e6, s.region - 1);
        }
    }
    close_written(out, dir, "trace-timeline.csv");
    if (first_batch_region < 0) {
        std::printf("timeline: blocks %d to %d (the run wrote no batch: fewer primes than a buffer)\n",
                    from - 1, to - 1);
    } else {
        std::printf("timeline: blocks %d to %d (the first batch write is in block %d)\n", from - 1, to - 1,
                    first_batch_region - 1);
    }
}
