// projection.cpp: prvocisla-model predicts a run's wall time on P cores from the
// exact work of the search (work_model.h) and unit costs measured on this
// machine by the benchmarks, and prints one CSV row per team size.
#include "work_model.h"

#include "prvocisla.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const std::vector<long long> default_teams = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128};

// Unit costs in seconds, read as "name value" lines.
struct unit_costs {
    double division = 0;          // one trial division with its share of the loop, one thread alone
    double division_busy = 0;     // the same with every core busy
    double batch_write = 0;       // writing 100000 lines
    double merge_entry = 0;       // one entry copied into the buffer under the lock
    std::map<long long, double> fork_join; // per measured team size
};

[[noreturn]] void usage(const char *problem)
{
    std::fprintf(stderr, "prvocisla-model: %s\n"
                         "usage: prvocisla-model [--limit N] [--teams P,P,...] (--costs FILE | --work-only)\n",
                 problem);
    std::exit(2);
}

unit_costs read_costs(const char *file_name)
{
    std::FILE *in = std::fopen(file_name, "r");
    if (in == nullptr) {
        usage("cannot open the costs file");
    }
    unit_costs costs;
    char name[64];
    double value = 0;
    const std::map<std::string, double *> fields = {
        {"division_ns", &costs.division},       {"division_busy_ns", &costs.division_busy},
        {"batch_write_ns", &costs.batch_write}, {"merge_entry_ns", &costs.merge_entry},
    };
    while (std::fscanf(in, "%63s %lf", name, &value) == 2) {
        const auto field = fields.find(name);
        long long team = 0;
        if (field != fields.end()) {
            *field->second = value * 1e-9;
        } else if (std::sscanf(name, "fork_join_ns_%lld", &team) == 1 && team > 0) {
            costs.fork_join[team] = value * 1e-9;
        } else {
            usage("unknown name in the costs file");
        }
    }
    std::fclose(in);
    if (costs.division <= 0 || costs.division_busy <= 0 || costs.batch_write <= 0 ||
        costs.fork_join.count(1) == 0) {
        usage("the costs file lacks division_ns, division_busy_ns, batch_write_ns or fork_join_ns_1");
    }
    return costs;
}

// One fork and join beyond the measured team sizes: the growth per thread
// measured on this machine, taken on linearly (or with the logarithm of P).
double fork_join_seconds(const unit_costs &costs, long long team, bool logarithmic)
{
    const auto measured = costs.fork_join.find(team);
    if (measured != costs.fork_join.end()) {
        return measured->second;
    }
    const auto largest = costs.fork_join.rbegin();
    const double base = costs.fork_join.begin()->second;
    const double per_thread = largest->first > 1 ? (largest->second - base) / (largest->first - 1) : 0;
    if (logarithmic) {
        const double per_doubling = largest->first > 1 ? (largest->second - base) / std::log2(largest->first) : 0;
        return base + per_doubling * std::log2(static_cast<double>(team));
    }
    return base + per_thread * static_cast<double>(team - 1);
}

struct prediction {
    double search;          // the busiest shares, block after block
    double serial_writes;   // the full batches, when nothing overlaps them
    double merges;          // the entries merged under the lock, when nothing overlaps them
    double fork_join;       // one region per block and the greeting: fork, lists, empty merges, join
    double fork_join_log;
    double drain;           // the last lines, written by the driver alone
};

prediction predict(const search_work &work, std::size_t k, const unit_costs &costs)
{
    const long long team = work.teams[k];
    const double division = team == 1 ? costs.division : costs.division_busy;
    prediction p;
    p.search = static_cast<double>(work.busiest[k]) * division;
    const long long batches = (work.primes - 1) / PENDING_CAPACITY;
    p.serial_writes = static_cast<double>(batches) * costs.batch_write;
    p.merges = static_cast<double>(work.primes) * costs.merge_entry;
    p.fork_join = static_cast<double>(work.blocks + 1) * fork_join_seconds(costs, team, false);
    p.fork_join_log = static_cast<double>(work.blocks + 1) * fork_join_seconds(costs, team, true);
    const long long left = (work.primes - 1) % PENDING_CAPACITY;
    p.drain = static_cast<double>(left) / PENDING_CAPACITY * costs.batch_write;
    return p;
}

double total_seconds(const prediction &p)
{
    return p.search + p.serial_writes + p.merges + p.fork_join + p.drain;
}

void print_work(const search_work &work)
{
    std::printf("limit %lld: %lld blocks, %lld candidates, %lld primes, %lld divisions\n", work.limit,
                work.blocks, work.candidates, work.primes, work.divisions);
    std::printf("cores,busiest_share_divisions,imbalance,balance\n");
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        const double even = static_cast<double>(work.divisions) / static_cast<double>(work.teams[k]);
        const double imbalance = static_cast<double>(work.busiest[k]) / even;
        std::printf("%lld,%lld,%.6f,%.6f\n", work.teams[k], work.busiest[k], imbalance, 1 / imbalance);
    }
    // How uneven single blocks are, beside the whole run's imbalance above.
    std::printf("cores,block_imbalance_mean,block_imbalance_p99,block_imbalance_max\n");
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        std::vector<double> blocks = work.block_imbalance[k];
        std::sort(blocks.begin(), blocks.end());
        double sum = 0;
        for (double b : blocks) {
            sum += b;
        }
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
                "fork_join_seconds,search_seconds,merge_seconds,fork_join_log_seconds,"
                "overlapped_write_seconds\n");
    double one_core = 0;
    for (std::size_t k = 0; k < work.teams.size(); ++k) {
        const prediction p = predict(work, k, costs);
        const double seconds = total_seconds(p);
        if (work.teams[k] == 1) {
            one_core = seconds;
        }
        const double speedup = one_core > 0 ? one_core / seconds : 0;
        const double even = static_cast<double>(work.divisions) / static_cast<double>(work.teams[k]);
        // With more than one thread a batch write can hide behind the others' search.
        const double overlapped = work.teams[k] == 1 ? seconds : seconds - p.serial_writes;
        std::printf("%lld,%.3f,%.4f,%.4f,%.6f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", work.teams[k], seconds,
                    speedup, speedup / static_cast<double>(work.teams[k]),
                    static_cast<double>(work.busiest[k]) / even, p.serial_writes, p.fork_join, p.search,
                    p.merges, p.fork_join_log, overlapped);
    }
}

std::vector<long long> parse_teams(const char *text)
{
    std::vector<long long> teams;
    for (const char *at = text; *at != '\0';) {
        char *end = nullptr;
        const long long team = std::strtoll(at, &end, 10);
        if (end == at || team < 1 || team > 4096) {
            usage("--teams needs team sizes from 1 to 4096, separated by commas");
        }
        teams.push_back(team);
        at = *end == ',' ? end + 1 : end;
    }
    if (teams.empty() || teams.front() != 1) {
        usage("--teams must start with 1, the baseline of the speedup");
    }
    return teams;
}

} // namespace

int main(int argc, char **argv)
{
    long long limit = SEARCH_LIMIT;
    std::vector<long long> teams = default_teams;
    const char *costs_file = nullptr;
    bool work_only = false;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--work-only") {
            work_only = true;
        } else if (k + 1 == argc) {
            usage("missing value or unknown option");
        } else if (argument == "--limit") {
            limit = std::strtoll(argv[++k], nullptr, 10);
            if (limit < 4 || limit > SEARCH_LIMIT) {
                usage("--limit must lie between 4 and 1000000000");
            }
        } else if (argument == "--teams") {
            teams = parse_teams(argv[++k]);
        } else if (argument == "--costs") {
            costs_file = argv[++k];
        } else {
            usage("unknown option");
        }
    }
    if (!work_only && costs_file == nullptr) {
        usage("give --costs FILE or --work-only");
    }
    const unit_costs costs = work_only ? unit_costs{} : read_costs(costs_file);
    const search_work work = count_search_work(limit, teams);
    if (work_only) {
        print_work(work);
    } else {
        print_projection(work, costs);
    }
    return 0;
}
