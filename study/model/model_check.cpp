// model_check.cpp: prvocisla-model-check sets the model's terms beside a traced
// run of the same search: the busiest share's search block by block, the batch
// writes, the waits at block ends and the fork and join, and writes
// model-check.csv.
#include "csv_table.h"
#include "prediction.h"
#include "tool_status.h"
#include "work_model.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const usage_text =
    "usage: prvocisla-model-check --costs FILE --trace DIR [--out DIR]\n"
    "Sets the model's terms, from the unit costs in FILE, beside the run that\n"
    "study/run trace traced into DIR, and writes model-check.csv into DIR\n"
    "(default the current one). Exit status: 0 done, 1 a trace that is not of the\n"
    "search or an output that cannot be written, 2 usage or an input that cannot\n"
    "be read.\n";

// A trace that does not hold what the check needs: what was checked is wrong.
[[noreturn]] void fail(const std::string &problem)
{
    // The text is passed as an argument to "%s", so a percent sign in a path or column name is not
    // taken for a conversion.
    tool_fail(TOOL_WRONG, "%s", problem.c_str());
}

// What the trace saw of one block, over its team.
struct traced_block {
    // Counts the rows read for this block. main compares it with the team size to find blocks with
    // missing or surplus rows.
    int threads = 0;
    int longest_search_thread = 0;
    double longest_search = 0;
    double batch_write = 0;
    double waits = 0;        // at the lock and at the block's end, all threads
    double longest_busy = 0; // search, lock wait, hold and after the merge, the longest thread
    double region = 0;
};

// Filled in two steps: read_run sets the limit, the team and the wall time, then read_blocks adds
// up the batches and the blocks. A wall time still at 0 after the summary is read means that its
// row was not found.
struct traced_run {
    long long limit = 0;
    long long team = 0;
    double wall = 0;
    long long batches = 0;
    // Ordered by block number, so begin() and rbegin() are the lowest and highest blocks, which
    // main's completeness check relies on.
    std::map<int, traced_block> blocks;
};

// A CSV file of the trace report's, its columns found by name.
csv_table read_table(const std::string &file_name, const std::vector<std::string> &needed)
{
    std::FILE *in = std::fopen(file_name.c_str(), "rb");
    if (in == nullptr) {
        tool_unreadable("open", file_name.c_str(), errno);
    }
    std::string text;
    char chunk[65536];
    // A return of 0 ends the loop both at the end of the file and on an error, so ferror has to
    // tell the two apart afterwards.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        text.append(chunk, got);
    }
    if (std::ferror(in)) {
        tool_unreadable("read", file_name.c_str(), errno);
    }
    std::fclose(in);
    const csv_table table = read_csv(text);
    // Checked once here, so the readers can look up their columns by name without testing for them
    // again.
    for (const std::string &column : needed) {
        if (!table.has(column)) {
            fail("cannot read the column " + column + " of " + file_name);
        }
    }
    return table;
}

// Takes the limit and team from the run file and the wall time from the summary row of thread
// "all" and state "wall". If several rows match, the last one stands.
void read_run(const std::string &dir, traced_run &run)
{
    const std::string run_file = dir + "/trace-run.txt";
    std::FILE *in = std::fopen(run_file.c_str(), "r");
    if (in == nullptr) {
        tool_unreadable("open", run_file.c_str(), errno);
    }
    // Both numbers must be read. The team is later a divisor of the work and the length of the
    // list of shares, so it has to be at least 1.
    if (std::fscanf(in, "limit %lld team %lld", &run.limit, &run.team) != 2 || run.limit < 4 || run.team < 1) {
        fail("cannot read the limit and team of the traced run from " + dir + "/trace-run.txt");
    }
    std::fclose(in);
    const csv_table summary = read_table(dir + "/trace-summary.csv", {"thread", "state", "seconds"});
    for (std::size_t k = 0; k < summary.rows.size(); ++k) {
        if (summary.field(k, "thread") == "all" && summary.field(k, "state") == "wall") {
            run.wall = summary.number(k, "seconds");
        }
    }
    // Written as a negation so that a NaN fails along with 0, the value left when no row matched.
    if (!(run.wall > 0)) {
        fail("cannot read the wall time from " + dir + "/trace-summary.csv");
    }
}

// A row holds one thread's times in one block. Rows are folded into their block as they come:
// writes and waits are summed over the team, while the longest search and longest busy time keep
// the maximum. Rows may therefore stand in any order.
void read_blocks(const std::string &dir, traced_run &run)
{
    const csv_table blocks =
        read_table(dir + "/trace-blocks.csv", {"block", "thread", "search_seconds", "lock_wait_seconds", "hold_seconds",
                                               "batch_write", "after_merge_seconds", "block_end_wait_seconds",
                                               "region_seconds"});
    for (std::size_t k = 0; k < blocks.rows.size(); ++k) {
        const double block_number = blocks.number(k, "block");
        const double thread_number = blocks.number(k, "thread");
        const double search = blocks.number(k, "search_seconds");
        const double lock_wait = blocks.number(k, "lock_wait_seconds");
        const double hold = blocks.number(k, "hold_seconds");
        const bool batch = blocks.number(k, "batch_write") != 0;
        const double after_merge = blocks.number(k, "after_merge_seconds");
        const double block_end = blocks.number(k, "block_end_wait_seconds");
        const double region = blocks.number(k, "region_seconds");
        for (const double value : {search, lock_wait, hold, after_merge, block_end, region, block_number,
                                   thread_number, blocks.number(k, "batch_write")}) {
            // A NaN fails the comparison and so is refused by the negated test. The upper bound
            // also keeps the casts of block and thread to int below within range.
            if (!(value >= 0 && value < 1e9)) {
                fail("trace-blocks.csv row " + std::to_string(k + 1) + " holds a field that is no number, or out of range");
            }
        }
        const int block = static_cast<int>(block_number);
        const int thread = static_cast<int>(thread_number);
        // The first row of a block creates its entry with zeros.
        traced_block &b = run.blocks[block];
        b.threads += 1;
        // On a tie the row read first keeps its place, and a block with no search time at all
        // leaves thread 0.
        if (search > b.longest_search) {
            b.longest_search = search;
            b.longest_search_thread = thread;
        }
        // The hold counts as a batch write only in a row whose batch_write is set. Other holds
        // still enter the busy time below.
        b.batch_write += batch ? hold : 0;
        run.batches += batch;
        b.waits += lock_wait + block_end;
        // The wait at the block's end is left out, so that the region less this maximum is what
        // remains for the fork and join. Busy times of 3 and 2 in a region of 3.25 leave 0.25.
        b.longest_busy = std::max(b.longest_busy, search + lock_wait + hold + after_merge);
        // The region belongs to the whole block, so it is set and not added; the last row read for
        // the block stands.
        b.region = region;
    }
}

// Takes its own copy because it sorts. The rank is rounded down to an existing value, without
// interpolation: of 10 values the 95th percentile is index 9 * 95 / 100 = 8, the ninth smallest.
// No values give 0. The percent must lie between 0 and 100.
double percentile(std::vector<double> values, int percent)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * static_cast<std::size_t>(percent) / 100];
}

struct term {
    const char *name;
    double predicted;
    double traced;
};

// The busiest share's search against the traced longest search, block by block.
void print_search_errors(const search_work &work, const traced_run &run, double division)
{
    // Errors keep their sign, so their median shows whether the model leans long or short; sizes
    // drop it, so that errors of opposite sign cannot cancel.
    std::vector<double> errors, sizes;
    long long agree = 0;
    // The block number indexes the model's lists directly, which holds because main has checked
    // that the blocks run from 0 to the last. Index 0 is the one team that main had counted.
    for (const auto &[block, traced] : run.blocks) {
        agree += traced.longest_search_thread == work.block_busiest_thread[0][block];
        // A block with no traced search gives no ratio. It is left out of the errors but still
        // counts among the blocks of the agreement line.
        if (traced.longest_search > 0) {
            const double predicted = static_cast<double>(work.block_busiest[0][block]) * division;
            // Positive when the model predicts too long a search: 1.1 ms predicted against 1.0 ms
            // traced gives +10%.
            errors.push_back(predicted / traced.longest_search - 1);
            sizes.push_back(std::abs(errors.back()));
        }
    }
    std::printf("search, block by block (%zu blocks): the busiest share's predicted search against the longest "
                "traced search: median error %+.2f%%, 95th percentile of its size %.2f%%\n",
                errors.size(), 100 * percentile(errors, 50), 100 * percentile(sizes, 95));
    std::printf("the thread of the share with the most divisions searched longest in %lld of %zu blocks\n", agree,
                run.blocks.size());
}

// Builds the rows by taking the predicted side from predict and summing the traced side over the
// blocks. The search and batch lines are printed on the way, before the table itself.
std::vector<term> compare(const search_work &work, const traced_run &run, const unit_costs &costs)
{
    const prediction p = predict(work, 0, costs);
    const double team = static_cast<double>(run.team);
    // The same choice as in predict: a thread alone gets the quiet cost, a larger team the cost
    // with every core busy.
    const double division = run.team == 1 ? costs.division : costs.division_busy;
    // Every thread but the busiest waits out the difference at the block's
    // end, and every thread but the writer waits out a batch write and the merges.
    const double waits = division * (team * static_cast<double>(work.busiest[0]) - static_cast<double>(work.divisions)) +
                         (team - 1) * (p.serial_writes + p.merges);
    term search{"search", p.search, 0}, batch_write{"batch_write", p.serial_writes, 0};
    // The waits are summed over threads, so they can exceed the elapsed time. With 2 threads and
    // 60 of 100 divisions in the busiest shares, 2 * 60 - 100 = 20 divisions are waited out, plus
    // one thread's wait for the writes and merges.
    term block_end_wait{"block_end_wait", waits, 0};
    // Counts the blocks alone, where predict adds one region for the greeting, because the traced
    // side is summed over blocks too.
    term fork_join{"fork_join", static_cast<double>(work.blocks) * fork_join_seconds(costs, run.team, false), 0};
    for (const auto &entry : run.blocks) {
        const traced_block &b = entry.second;
        search.traced += b.longest_search;
        batch_write.traced += b.batch_write;
        block_end_wait.traced += b.waits;
        fork_join.traced += b.region - b.longest_busy;
    }
    print_search_errors(work, run, division);
    const long long batches = batch_count(work);
    // The factor 1e3 turns seconds into milliseconds. A run without batches prints an average of 0
    // instead of dividing by 0.
    std::printf("batch writes: predicted %lld of %.3f ms, traced %lld of %.3f ms on average\n", batches,
                1e3 * costs.batch_write, run.batches, run.batches > 0 ? 1e3 * batch_write.traced / run.batches : 0.0);
    // The predicted wall time also takes in the merges and the drain, which have no row of their
    // own, and the waits are thread time, so the rows above do not add up to it.
    return {search, batch_write, block_end_wait, fork_join, term{"wall", total_seconds(p), run.wall}};
}

void write_terms(const std::vector<term> &terms, const std::string &out_dir)
{
    const std::string file_name = out_dir + "/model-check.csv";
    std::FILE *out = tool_open_output(file_name.c_str());
    // The file and the console get the same lines from one loop, so they cannot differ.
    for (std::FILE *to : {out, stdout}) {
        std::fprintf(to, "term,predicted_seconds,traced_seconds,ratio\n");
        for (const term &t : terms) {
            // A ratio above 1 means that the model predicts more than was traced; a term with no
            // traced time gets the ratio 0.
            std::fprintf(to, "%s,%.9g,%.9g,%.9g\n", t.name, t.predicted, t.traced,
                         t.traced > 0 ? t.predicted / t.traced : 0.0);
        }
    }
    tool_close_output(out, file_name.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    tool_start("prvocisla-model-check");
    const char *costs_file = nullptr;
    std::string trace_dir, out_dir = ".";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage_text, stdout);
        return tool_finish(TOOL_WELL);
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("prvocisla-model-check %s\n", PRVOCISLA_VERSION);
        return tool_finish(TOOL_WELL);
    }
    // Options come in pairs of name and value. An unpaired last argument ends the loop unread and
    // is caught by the parity test below. A repeated option keeps its last value.
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string option = argv[k];
        if (option == "--costs") {
            costs_file = argv[k + 1];
        } else if (option == "--trace") {
            trace_dir = argv[k + 1];
        } else if (option == "--out") {
            out_dir = argv[k + 1];
        } else {
            tool_usage("unknown option");
        }
    }
    // With the program's name counted, whole pairs make argc odd: --costs FILE --trace DIR gives
    // 5.
    if (argc % 2 == 0 || costs_file == nullptr || trace_dir.empty()) {
        tool_usage("give --costs FILE and --trace DIR");
    }
    unit_costs costs;
    const char *problem = nullptr;
    if (!read_costs(costs_file, costs, &problem)) {
        tool_fail(TOOL_USAGE, "%s: %s", costs_file, problem);
    }
    traced_run run;
    read_run(trace_dir, run);
    read_blocks(trace_dir, run);
    // The limit and team come from the trace and not from the command line, so the model counts
    // the very search that was traced. With one team in the list, its results stand at index 0.
    const search_work work = count_search_work(run.limit, {run.team});
    // As many blocks as the search has, numbered 0 to the last, are every one of them.
    if (static_cast<long long>(run.blocks.size()) != work.blocks || run.blocks.begin()->first != 0 ||
        run.blocks.rbegin()->first != work.blocks - 1 ||
        std::any_of(run.blocks.begin(), run.blocks.end(),
                    [&run](const auto &b) { return b.second.threads != run.team; })) {
        fail("trace-blocks.csv does not hold every block of a search below " + std::to_string(run.limit) + " with " +
             std::to_string(run.team) + " threads");
    }
    std::printf("model check: the search below %lld with %lld threads, %lld blocks; unit costs from %s\n", run.limit,
                run.team, work.blocks, costs_file);
    write_terms(compare(work, run, costs), out_dir);
    return tool_finish(TOOL_WELL);
}
