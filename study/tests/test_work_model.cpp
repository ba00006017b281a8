// test_work_model.cpp: the work model's division counts against divisions
// counted here by running trial division with a counter, share by share; and
// prvocisla-model-check's terms for a made-up trace whose answer follows from
// those counted divisions.
#include "csv_table.h"
#include "prvocisla.h"
#include "share_divisions.h"
#include "test_support.h"
#include "work_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The divisions trial division makes on odd n, counted as they happen.
long long counted_divisions(long long n)
{
    long long divisions = 0;
    for (long long d = 3; d * d <= n; d += 2) {
        divisions += 1;
        if (n % d == 0) {
            break;
        }
    }
    return divisions;
}

struct counted_work {
    long long divisions = 0;
    std::vector<long long> busiest;                  // per team
    std::vector<std::vector<long long>> per_thread;  // per team, per thread
    std::vector<std::vector<double>> block_imbalance; // per team, per block with divisions
    std::vector<std::vector<long long>> block_busiest; // per team, per block
    std::vector<std::vector<int>> block_busiest_thread; // per team, per block: the first with the most
    std::vector<std::vector<std::vector<long long>>> block_shares; // per team, per block, per thread
};

// The driver's blocks, each cut into contiguous shares in which
// the first count % P threads take one candidate more.
counted_work count_directly(long long limit, const std::vector<long long> &teams)
{
    counted_work work;
    work.busiest.assign(teams.size(), 0);
    for (long long p : teams) {
        work.per_thread.emplace_back(static_cast<std::size_t>(p), 0);
    }
    work.block_imbalance.resize(teams.size());
    work.block_busiest.resize(teams.size());
    work.block_busiest_thread.resize(teams.size());
    work.block_shares.resize(teams.size());
    for (long long block = 0; block < block_count(limit); ++block) {
        const long long low = block_start_of(block);
        const long long high = block_end_of(low, limit);
        std::vector<long long> cost;
        long long block_divisions = 0;
        for (long long n = low; n < high; n += 2) {
            cost.push_back(counted_divisions(n));
            block_divisions += cost.back();
        }
        work.divisions += block_divisions;
        const long long count = static_cast<long long>(cost.size());
        for (std::size_t k = 0; k < teams.size(); ++k) {
            const long long p = teams[k];
            long long busiest = 0;
            int busiest_thread = 0;
            work.block_shares[k].emplace_back();
            for (long long t = 0; t < p; ++t) {
                const long long first = t * (count / p) + std::min(t, count % p);
                const long long size = count / p + (t < count % p ? 1 : 0);
                long long share = 0;
                for (long long i = first; i < first + size; ++i) {
                    share += cost[i];
                }
                work.per_thread[k][t] += share;
                work.block_shares[k].back().push_back(share);
                if (share > busiest) {
                    busiest = share;
                    busiest_thread = static_cast<int>(t);
                }
            }
            work.busiest[k] += busiest;
            work.block_busiest[k].push_back(busiest);
            work.block_busiest_thread[k].push_back(busiest_thread);
            if (block_divisions > 0) {
                work.block_imbalance[k].push_back(static_cast<double>(busiest) / block_divisions * p);
            }
        }
    }
    return work;
}

struct work_case {
    long long limit;
    std::vector<long long> teams;
    const char *why;
};

TEST(WorkModel, SharesCostWhatTrialDivisionCounts)
{
    const work_case cases[] = {
        {250000, {1, 2, 3, 4, 5}, "two full blocks and a short one"},
        {200010, {1, 4, 5, 8}, "a last block of 4 candidates, smaller than teams of 5 and 8"},
        {100003, {1, 2, 3}, "one full block, then an empty one at the limit"},
    };
    for (const work_case &c : cases) {
        const search_work model = count_search_work(c.limit, c.teams);
        const counted_work counted = count_directly(c.limit, c.teams);
        EXPECT_EQ(model.divisions, counted.divisions) << c.why;
        EXPECT_EQ(model.primes, static_cast<long long>(sieve_primes_below(c.limit).size())) << c.why;
        for (std::size_t k = 0; k < c.teams.size(); ++k) {
            EXPECT_EQ(model.busiest[k], counted.busiest[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.share_totals[k], counted.per_thread[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.block_busiest[k], counted.block_busiest[k]) << c.why << ", " << c.teams[k] << " threads";
            EXPECT_EQ(model.block_busiest_thread[k], counted.block_busiest_thread[k])
                << c.why << ", " << c.teams[k] << " threads";
            ASSERT_EQ(model.block_imbalance[k].size(), counted.block_imbalance[k].size()) << c.why;
            for (std::size_t b = 0; b < counted.block_imbalance[k].size(); ++b) {
                EXPECT_DOUBLE_EQ(model.block_imbalance[k][b], counted.block_imbalance[k][b])
                    << c.why << ", " << c.teams[k] << " threads, block " << b;
            }
        }
    }
}

TEST(WorkModel, ThreadsBeyondTheLastBlocksCandidatesGetNothingThere)
{
    // [200003, 200010): 200003, 200005, 200007, 200009.
    const block_costs last = candidate_divisions(200003, 200010, odd_base_primes(200010));
    ASSERT_EQ(last.divisions.size(), 4u);
    const std::vector<long long> shares = share_divisions(last.divisions, 8);
    for (long long t = 0; t < 8; ++t) {
        const long long expected = t < 4 ? counted_divisions(200003 + 2 * t) : 0;
        EXPECT_EQ(shares[t], expected) << "thread " << t;
    }
}

TEST(WorkModel, ANumberCostsItsOddDivisorsUpToItsFirstFactorOrRoot)
{
    struct number_case {
        long long n;
        long long divisions;
    };
    const number_case cases[] = {
        {3, 0}, {5, 0}, {7, 0}, {9, 1}, {25, 2}, {49, 3}, {97, 4}, {121, 5},
        {999002449, 15803}, // 31607 squared: found by its root
        {999999937, 15810}, // prime: every odd divisor up to 31622
    };
    for (const number_case &c : cases) {
        const block_costs costs = candidate_divisions(c.n, c.n + 1, odd_base_primes(c.n + 1));
        ASSERT_EQ(costs.divisions.size(), 1u) << c.n;
        EXPECT_EQ(costs.divisions[0], c.divisions) << "n = " << c.n;
        EXPECT_EQ(costs.divisions[0], counted_divisions(c.n)) << "n = " << c.n;
    }
}

TEST(ModelTools, AnswerHelpAndVersionOnStandardOutput)
{
    for (const std::string tool : {MODEL, MODEL_CHECK}) {
        for (const char *option : {"--help", "-h"}) {
            const run_result result = run_command("'" + tool + "' " + option + " 2>/dev/null");
            EXPECT_EQ(result.status, 0) << tool << " " << option;
            EXPECT_EQ(result.output.rfind("usage: ", 0), 0u) << tool << " " << option << ": " << result.output;
        }
        const run_result version = run_command("'" + tool + "' --version 2>/dev/null");
        const std::string name = tool.substr(tool.rfind('/') + 1);
        EXPECT_EQ(version.status, 0) << tool;
        EXPECT_EQ(version.output, name + " " + PRVOCISLA_VERSION + "\n") << tool;
    }
}

// Within a part in ten million: the tools print nine digits.
void expect_close(double actual, double expected, const std::string &what)
{
    EXPECT_NEAR(actual, expected, 1e-7 * std::abs(expected) + 1e-15) << what;
}

// Made-up unit costs, each term different enough to show where it went, and
// fork and join measured for teams of 1 and 2 only.
const char *const made_up_costs = "# made up\n"
                                  "division_ns 2\ndivision_low_ns 1.5\ndivision_high_ns 2.5\n"
                                  "division_busy_ns 3\ndivision_busy_low_ns 2.5\ndivision_busy_high_ns 4\n"
                                  "batch_write_ns 1000000\nmerge_entry_ns 1\n"
                                  "fork_join_ns_1 1000\nfork_join_ns_2 3000\n";

// A misspelt cost would silently be 0, a number with a tail a wrong figure:
// every line of the costs file and every number given is checked whole.
TEST_F(TempDirTest, ProjectionRefusesWhatItCannotReadWhole)
{
    const std::string costs = made_up_costs;
    const std::pair<std::string, std::string> refused[] = {
        {"a misspelt cost", costs + "divison_ns 2\n"},
        {"a number with a tail", costs + "merge_entry_ns 1x\n"},
        {"a cost without a number", costs + "merge_entry_ns\n"},
        {"a negative cost", costs + "merge_entry_ns -1\n"},
        {"a fork and join team with a tail", costs + "fork_join_ns_2x 3000\n"},
        {"two blanks", costs + "merge_entry_ns  1\n"},
    };
    for (const auto &c : refused) {
        write_file("costs.txt", c.second);
        const run_result run = run_command("cd '" + dir.string() + "' && '" MODEL "' --limit 300017 --teams 1,2 "
                                           "--costs costs.txt 2>&1");
        EXPECT_EQ(run.status, 2) << c.first << ": " << run.output;
        EXPECT_NE(run.output.find("is not \"NAME VALUE\""), std::string::npos) << c.first << ": " << run.output;
    }
    write_file("costs.txt", costs);
    for (const char *arguments : {"--limit 12abc", "--limit ' 300017'", "--limit +300017", "--teams 1,2x",
                                  "--teams 1,", "--teams 1,,2"}) {
        const run_result run = run_command("cd '" + dir.string() + "' && '" MODEL "' " + arguments +
                                           " --costs costs.txt 2>/dev/null");
        EXPECT_EQ(run.status, 2) << arguments;
    }
    const run_result accepted = run_command("cd '" + dir.string() + "' && '" MODEL "' --limit 300017 --teams 1,2 "
                                            "--costs costs.txt");
    EXPECT_EQ(accepted.status, 0) << accepted.output;
}

// prvocisla-model's rows against the terms worked out here from the stated
// formulas, with the busiest shares counted by trial division.
TEST_F(TempDirTest, ProjectionFollowsItsFormulas)
{
    const long long limit = 3000017;
    const std::vector<long long> teams = {1, 2, 4, 8};
    write_file("costs.txt", made_up_costs);
    const run_result run = run_command("cd '" + dir.string() + "' && '" MODEL "' --limit 3000017 --teams 1,2,4,8 "
                                       "--costs costs.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    const csv_table table = read_csv(run.output);
    ASSERT_EQ(table.rows.size(), teams.size()) << run.output;

    const counted_work counted = count_directly(limit, teams);
    const double primes = static_cast<double>(sieve_primes_below(limit).size());
    const double regions = static_cast<double>(block_count(limit) + 1); // every block and the greeting
    const double batch = 1e-3, serial = 2 * batch; // 216816 primes: two full batches
    const double drain = (primes - 1 - 200000) / 100000 * batch;
    const double merges = primes * 1e-9;
    double one_core = 0;
    for (std::size_t k = 0; k < teams.size(); ++k) {
        const double p = static_cast<double>(teams[k]);
        const bool alone = teams[k] == 1;
        // Beyond the measured teams: linear from 1 to 2 threads, or by log2 of the team.
        const double linear = alone ? 1e-6 : 1e-6 + 2e-6 * (p - 1);
        const double logarithmic = alone ? 1e-6 : 1e-6 + 2e-6 * std::log2(p);
        const double busiest = static_cast<double>(counted.busiest[k]);
        const double search = busiest * (alone ? 2e-9 : 3e-9);
        const double predicted = search + serial + merges + regions * linear + drain;
        const double hidden = alone ? 0 : serial; // behind the others' search, at best
        const double low = busiest * (alone ? 1.5e-9 : 2.5e-9) + serial - hidden +
                           regions * std::min(linear, logarithmic) + merges + drain;
        const double high = busiest * (alone ? 2.5e-9 : 4e-9) + serial + regions * std::max(linear, logarithmic) +
                            merges + drain;
        one_core = alone ? predicted : one_core;
        const std::string team = std::to_string(teams[k]) + " threads: ";
        EXPECT_EQ(table.field(k, "cores"), std::to_string(teams[k]));
        expect_close(table.number(k, "search_seconds"), search, team + "search");
        expect_close(table.number(k, "serial_write_seconds"), serial, team + "serial writes");
        expect_close(table.number(k, "merge_seconds"), merges, team + "merges");
        expect_close(table.number(k, "fork_join_seconds"), regions * linear, team + "linear fork and join");
        expect_close(table.number(k, "fork_join_log_seconds"), regions * logarithmic, team + "log2 fork and join");
        expect_close(table.number(k, "predicted_seconds"), predicted, team + "the whole run, with the drain");
        expect_close(table.number(k, "predicted_low_seconds"), low, team + "the band's low end");
        expect_close(table.number(k, "predicted_high_seconds"), high, team + "the band's high end");
        expect_close(table.number(k, "overlapped_write_seconds"), alone ? predicted : predicted - serial,
                     team + "writes overlapped");
        expect_close(table.number(k, "speedup"), one_core / predicted, team + "speedup");
    }
}

// A made-up trace of 2 threads below 1400000 (14 blocks, 107126 primes: one
// batch), each search 1.25 times its divisions at 1 µs, and the costs file
// says 1 µs with both cores busy (2 µs alone, so that the wrong one shows).
TEST_F(TempDirTest, ModelCheckSetsTheTermsBesideATrace)
{
    const long long limit = 1400000;
    const double division = 1e-6, batch = 0.05, fork_join = 3e-6;
    const counted_work counted = count_directly(limit, {2});
    // Merges cost 0.1 ms an entry: every thread but the writer waits them out.
    write_file("costs.txt", "# made up\ndivision_ns 2000\ndivision_busy_ns 1000\nbatch_write_ns 50000000\n"
                            "merge_entry_ns 100000\nfork_join_ns_1 1000\nfork_join_ns_2 3000\n");
    write_file("trace-run.txt", "limit 1400000\nteam 2\n");
    write_file("trace-summary.csv", "thread,state,seconds,share_of_wall,count\nall,wall,100.000000,1,\n");
    const std::string header = "block,thread,start_wait_seconds,search_seconds,lock_wait_seconds,hold_seconds,"
                               "batch_write,after_merge_seconds,block_end_wait_seconds,region_seconds\n";
    std::vector<std::string> rows; // per block, both threads, without the block's number
    double busiest_total = 0, traced_search = 0;
    const std::vector<std::vector<long long>> &shares = counted.block_shares[0];
    for (std::size_t b = 0; b < shares.size(); ++b) {
        // Block b searches 1 + b/20 times as long as predicted: each block's
        // error is its own, so that the percentiles tell their ranks apart.
        const double slower = 1 + 0.05 * static_cast<double>(b);
        const double busiest = static_cast<double>(std::max(shares[b][0], shares[b][1])) * division;
        busiest_total += busiest;
        traced_search += slower * busiest;
        rows.emplace_back();
        for (int t = 0; t < 2; ++t) {
            const bool writes = b == 5 && t == 1;
            char row[256];
            std::snprintf(row, sizeof row, "%d,0.000001,%.9f,0.010000,%.9f,%d,0,0.020000,%.9f\n", t,
                          slower * static_cast<double>(shares[b][t]) * division, writes ? 0.041 : 0.001,
                          writes ? 1 : 0, slower * busiest + 0.011 + (b == 5 ? 0.04 : 0) + 0.003);
            rows.back() += row;
        }
    }
    // The rows of the first `count` blocks, the last of them numbered `last_number`.
    const auto blocks_file = [&header, &rows](std::size_t count, std::size_t last_number) {
        std::string text = header;
        for (std::size_t b = 0; b < count; ++b) {
            const std::string number = std::to_string(b + 1 == count ? last_number : b) + ",";
            const std::size_t second = rows[b].find('\n') + 1;
            text += number + rows[b].substr(0, second) + number + rows[b].substr(second);
        }
        return text;
    };
    const std::string blocks = blocks_file(rows.size(), rows.size() - 1);
    write_file("trace-blocks.csv", blocks);
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const run_result run = run_command(in_dir + "'" MODEL_CHECK "' --costs costs.txt --trace . --out .");
    ASSERT_EQ(run.status, 0) << run.output;
    // An output that cannot be written is named, with the system's reason.
    const run_result unwritten = run_command(in_dir + "'" MODEL_CHECK "' --costs costs.txt --trace . --out missing 2>&1");
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_NE(unwritten.output.find("cannot write missing/model-check.csv: No such file or directory"),
              std::string::npos)
        << unwritten.output;

    // The 14 errors are 1 / (1 + b/20) - 1: the median (the 7th from the
    // lowest) is block 7's, -25.93%; the 95th percentile of their sizes (the
    // 13th from the smallest) is block 12's, 37.50%.
    EXPECT_NE(run.output.find("median error -25.93%, 95th percentile of its size 37.50%"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("searched longest in 14 of 14 blocks"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("predicted 1 of 50.000 ms, traced 1 of 41.000 ms"), std::string::npos) << run.output;
    const double divisions = static_cast<double>(counted.divisions) * division;
    const double left_over = static_cast<double>(sieve_primes_below(limit).size() - 1 - 100000) / 100000 * batch;
    const double merges = static_cast<double>(sieve_primes_below(limit).size()) * 1e-4;
    const struct {
        const char *term;
        double predicted;
        double traced;
    } expected[] = {
        {"search", busiest_total, traced_search},
        {"batch_write", batch, 0.041},
        {"block_end_wait", 2 * busiest_total - divisions + batch + merges, 14 * 2 * 0.030},
        {"fork_join", 14 * fork_join, 14 * 0.003},
        {"wall", busiest_total + batch + merges + 15 * fork_join + left_over, 100},
    };
    const csv_table terms = read_csv(read_file("model-check.csv"));
    ASSERT_EQ(terms.rows.size(), 5u) << read_file("model-check.csv");
    for (std::size_t k = 0; k < terms.rows.size(); ++k) {
        const auto &e = expected[k];
        EXPECT_EQ(terms.field(k, "term"), e.term);
        expect_close(terms.number(k, "predicted_seconds"), e.predicted, std::string(e.term) + " predicted");
        expect_close(terms.number(k, "traced_seconds"), e.traced, std::string(e.term) + " traced");
    }

    // A trace that lacks a block or a thread's row, or numbers one past the
    // last block, is not of the run the model predicts.
    std::string without_a_row = blocks;
    const std::size_t row_of_block_3 = without_a_row.find("\n3,1,") + 1;
    without_a_row.erase(row_of_block_3, without_a_row.find('\n', row_of_block_3) + 1 - row_of_block_3);
    const struct {
        std::string blocks;
        const char *why;
    } faulty[] = {
        {blocks_file(13, 12), "block 13 missing"},
        {blocks_file(14, 14), "block 13 numbered 14"},
        {without_a_row, "thread 1's row of block 3 missing"},
    };
    for (const auto &f : faulty) {
        write_file("trace-blocks.csv", f.blocks);
        const run_result refused = run_command(in_dir + "'" MODEL_CHECK "' --costs costs.txt --trace . 2>&1");
        EXPECT_EQ(refused.status, 1) << f.why;
        EXPECT_NE(refused.output.find("does not hold every block of a search below 1400000 with 2 threads"),
                  std::string::npos)
            << f.why << ": " << refused.output;
    }
    // A field that is not a number, whole, is refused rather than read in part.
    std::string with_a_tail = blocks;
    with_a_tail.replace(with_a_tail.find(",0.010000,"), 10, ",0.010000x,");
    write_file("trace-blocks.csv", with_a_tail);
    const run_result refused = run_command(in_dir + "'" MODEL_CHECK "' --costs costs.txt --trace . 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("holds a field that is no number"), std::string::npos) << refused.output;
}

} // namespace
