// projection.cpp: prvocisla-model predicts a run's wall time on P cores from the
// exact work of the search (work_model.h) and unit costs measured on this
// machine by the benchmarks, and prints one CSV row per team size.
#include "prediction.h"
#include "work_model.h"

#include "prvocisla.h"
#include "tool_status.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Starts with 1, as parse_teams also demands, because print_projection takes its baseline from
// that row.
const std::vector<long long> default_teams = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128};

const char *const usage_text =
    "usage: prvocisla-model [--limit N] [--teams P,P,...] (--costs FILE | --work-only)\n"
    "Counts the trial divisions of the search below N (default 1000000000) exactly,\n"
    "share by share, for each team size P (default 1 to 128), and prints a CSV row\n"
    "per team: the predicted run from the unit costs in FILE (as\n"
    "study/run projection measures them), or with --work-only the work alone.\n"
    "Exit status: 0 done, 1 the console cannot be written, 2 usage or a costs file\n"
    "that cannot be read.\n";

// Prints a line of totals and then three CSV tables, each under its own header: the whole run by
// team, the spread of the blocks by team, and the divisions of the single threads.
void print_work(const search_work &work)
{
    std::printf("limit %lld: %lld blocks, %lld candidates, %lld primes, %lld divisions\n", work.limit,
                work.blocks, work.candidates, work.primes, work.divisions);
    std::printf("cores,busiest_share_divisions,imbalance,balance\n");
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        // What a thread would do if the work were split evenly. For 100 divisions on 4 threads
        // that is 25; busiest shares of 30 give an imbalance of 1.2 and a balance of 0.833333.
        const double even = static_cast<double>(work.divisions) / static_cast<double>(work.teams[k]);
        const double imbalance = static_cast<double>(work.busiest[k]) / even;
        std::printf("%lld,%lld,%.6f,%.6f\n", work.teams[k], work.busiest[k], imbalance, 1 / imbalance);
    }
    // How uneven single blocks are, beside the whole run's imbalance above.
    std::printf("cores,block_imbalance_mean,block_imbalance_p99,block_imbalance_max\n");
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        // Sorted as a copy, since work is constant and keeps its values in the order of the
        // blocks.
        std::vector<double> blocks = work.block_imbalance[k];
        std::sort(blocks.begin(), blocks.end());
        double sum = 0;
        for (double b : blocks) {
            sum += b;
        }
        // The rank is rounded down: 200 blocks give index 199 * 99 / 100 = 197. Without the test
        // for an empty list, size() - 1 would wrap around. An empty list prints 1 in all three
        // columns, the value of an even split.
        const std::size_t p99 = blocks.empty() ? 0 : (blocks.size() - 1) * 99 / 100;
        std::printf("%lld,%.6f,%.6f,%.6f\n", work.teams[k], blocks.empty() ? 1.0 : sum / blocks.size(),
                    blocks.empty() ? 1.0 : blocks[p99], blocks.empty() ? 1.0 : blocks.back());
    }
    std::printf("cores,thread,divisions\n");
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        for (long long t = 0; t < work.teams[k]; ++t) {
            std::printf("%lld,%lld,%lld\n", work.teams[k], t, work.share_totals[k][t]);
        }
    }
}

void print_projection(const search_work &work, const unit_costs &costs)
{
    std::printf("cores,predicted_seconds,speedup,efficiency,imbalance,serial_write_seconds,"
                "fork_join_seconds,predicted_low_seconds,predicted_high_seconds,search_seconds,merge_seconds,"
                "fork_join_log_seconds,overlapped_write_seconds\n");
    // Set when the loop passes team 1, so that team has to come before the others for their
    // speedup to be known. Until then the speedup prints as 0.
    double one_core = 0;
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        const prediction p = predict(work, k, costs);
        const double seconds = total_seconds(p);
        if (work.teams[k] == 1) {
            one_core = seconds;
        }
        const double speedup = one_core > 0 ? one_core / seconds : 0;
        // The same even share as in print_work, so the imbalance columns of both outputs agree.
        const double even = static_cast<double>(work.divisions) / static_cast<double>(work.teams[k]);
        // With more than one thread a batch write can hide behind the others' search.
        const double overlapped = work.teams[k] == 1 ? seconds : seconds - p.serial_writes;
        // Efficiency is the speedup per core: a speedup of 12 on 16 cores gives 0.75.
        std::printf("%lld,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n", work.teams[k], seconds,
                    speedup, speedup / static_cast<double>(work.teams[k]),
                    static_cast<double>(work.busiest[k]) / even, p.serial_writes, p.fork_join, p.low, p.high,
                    p.search, p.merges, p.fork_join_log, overlapped);
    }
}

// A whole number in plain digits from first up to last, the whole of it, or -1.
long long parse_whole(const char *first, const char *last)
{
    // from_chars leaves the value alone when it finds no number or one too large, so -1 stays.
    long long value = -1;
    const std::from_chars_result read = std::from_chars(first, last, value);
    // Spaces and a plus sign are refused by from_chars itself, a minus sign by the test for value
    // >= 0, and trailing characters, as in "12a", because reading stops before last.
    return read.ec == std::errc() && read.ptr == last && value >= 0 ? value : -1;
}

// Splits the text at its commas and keeps the order given. Repeated or unsorted sizes after the
// first are accepted and get a row apiece.
std::vector<long long> parse_teams(const char *text)
{
    std::vector<long long> teams;
    const char *end = text + std::strlen(text);
    for (const char *at = text; at < end;) {
        // Without a further comma find returns end, so the last size is parsed like the others.
        const char *comma = std::find(at, end, ',');
        const long long team = parse_whole(at, comma);
        // An empty item parses as -1 and so falls below 1. A trailing comma, as in "1,2,", needs
        // the last test, because the loop would otherwise end before seeing the empty item after
        // it.
        if (team < 1 || team > 4096 || (comma != end && comma + 1 == end)) {
            tool_usage("--teams needs team sizes from 1 to 4096, separated by commas");
        }
        teams.push_back(team);
        at = comma == end ? end : comma + 1;
    }
    // An empty text skips the loop and leaves no teams, so front() must not be asked for before
    // that is ruled out.
    if (teams.empty() || teams.front() != 1) {
        tool_usage("--teams must start with 1, the baseline of the speedup");
    }
    return teams;
}

} // namespace

int main(int argc, char **argv)
{
    tool_start("prvocisla-model");
    long long limit = SEARCH_LIMIT;
    std::vector<long long> teams = default_teams;
    const char *costs_file = nullptr;
    bool work_only = false;
    // Arguments are handled from left to right, so --help and --version act as soon as they are
    // reached, and an error in front of them is reported first.
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_text, stdout);
            return tool_finish(TOOL_WELL);
        } else if (argument == "--version") {
            std::printf("prvocisla-model %s\n", PRVOCISLA_VERSION);
            return tool_finish(TOOL_WELL);
        } else if (argument == "--work-only") {
            work_only = true;
        } else if (k + 1 == argc) {
            // The options tested above take no value and those below all take one, so this one
            // test guards each later read of the next argument.
            tool_usage("missing value or unknown option");
        } else if (argument == "--limit") {
            ++k;
            limit = parse_whole(argv[k], argv[k] + std::strlen(argv[k]));
            // The -1 of a text that is no number falls below 4 and gets the same message.
            if (limit < 4 || limit > SEARCH_LIMIT) {
                tool_usage("--limit must lie between 4 and 1000000000");
            }
        } else if (argument == "--teams") {
            // Moving k here makes the loop pass over the value.
            teams = parse_teams(argv[++k]);
        } else if (argument == "--costs") {
            costs_file = argv[++k];
        } else {
            tool_usage("unknown option");
        }
    }
    // When both are given, --work-only wins and the costs file is not opened.
    if (!work_only && costs_file == nullptr) {
        tool_usage("give --costs FILE or --work-only");
    }
    unit_costs costs;
    const char *problem = nullptr;
    if (!work_only && !read_costs(costs_file, costs, &problem)) {
        tool_fail(TOOL_USAGE, "%s: %s", costs_file, problem);
    }
    // One count serves all the teams, so adding a team does not repeat the sieve.
    const search_work work = count_search_work(limit, teams);
    if (work_only) {
        print_work(work);
    } else {
        print_projection(work, costs);
    }
    return tool_finish(TOOL_WELL);
}
