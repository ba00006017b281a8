// verify_groups.cpp: the rule a block's groups are held to. A group is a run of
// lines that ascends through consecutive primes of the block. With --threads T
// the groups are exactly T's shares; for a run whose team may change from
// block to block, each block's groups are the shares of some team from 1 to
// the banner's number; with --groups G a block holds at most G groups.
#include "verify.h"

#include <algorithm>
#include <string>

namespace {

long long candidates_of(const block_sieve &b)
{
    return (b.high - b.low + 1) / 2;
}

// The thread of a team whose share of `count` candidates holds candidate i: the
// program's static schedule, in which the first count % team threads take one
// candidate more. Worked out here on purpose, not taken from the program: it
// checks the program's.
long long share_thread(long long count, long long team, long long i)
{
    const long long q = count / team;
    const long long r = count % team;
    return i < r * (q + 1) ? i / (q + 1) : r + (i - r * (q + 1)) / q;
}

void count_group(group_books &books)
{
    books.groups += 1;
    books.most_groups = std::max(books.groups, books.most_groups);
}

// Whether the line holding `prime` starts a group: the block's first line, or
// one that does not go on from the line before.
bool starts_group(const verification &v, long long prime)
{
    return v.previous == 0 || next_prime_in_block(v.block, v.previous) != prime;
}

// --threads: the share [first, end) of the current block that holds `prime`,
// as numbers, and its thread.
long long find_share(const verification &v, long long prime, long long &first, long long &end)
{
    const block_sieve &b = v.block;
    const long long count = candidates_of(b);
    const long long team = v.asked.team;
    const long long thread = share_thread(count, team, (prime - b.low) / 2);
    const long long q = count / team;
    const long long r = count % team;
    first = b.low + 2 * (thread * q + std::min(thread, r));
    end = first + 2 * (thread < r ? q + 1 : q);
    return thread;
}

// --threads: a group is one thread's whole share, from its lowest prime
// through its highest, and it ends only there.
void check_share(verification &v, long long prime)
{
    const block_sieve &b = v.block;
    group_books &books = v.books;
    if (books.share_end > 0) {
        const long long expected = next_prime_in_block(b, v.previous);
        if (prime != expected) {
            report_fault(nullptr, v.line, "%lld cannot come here: the group before it must go on with %lld, "
                         "the next prime of its share [%lld, %lld) of block [%lld, %lld)",
                         prime, expected, books.share_first, books.share_end, b.low, b.high);
        }
    } else {
        const long long thread = find_share(v, prime, books.share_first, books.share_end);
        const long long first = books.share_first;
        const long long lowest = is_prime_in_block(b, first) ? first : next_prime_in_block(b, first);
        if (prime != lowest) {
            report_fault(nullptr, v.line, "%lld cannot start a group: it lies in the share [%lld, %lld) of thread %lld "
                         "of %lld in block [%lld, %lld), whose group must start at %lld",
                         prime, first, books.share_end, thread, v.asked.team, b.low, b.high, lowest);
        }
        count_group(books);
    }
    const long long next = next_prime_in_block(b, prime);
    if (next == 0 || next >= books.share_end) {
        books.share_end = 0;
    }
}

// A team fits a cut between two consecutive primes of the block when one of
// its shares ends between them.
bool splits_between(long long count, long long team, long long below, long long above)
{
    return share_thread(count, team, below) != share_thread(count, team, above);
}

// The team range: the file does not go from `below` straight on to `above`,
// the next prime of the block, so a group ends between them; only the teams
// with a share boundary there still fit the block. Every team of more threads
// than the block has candidates splits it alike, one candidate a share.
void cut_between(verification &v, long long below, long long above)
{
    const block_sieve &b = v.block;
    group_books &books = v.books;
    const long long count = candidates_of(b);
    const long long low = (below - b.low) / 2;
    const long long high = (above - b.low) / 2;
    if (books.every_team_fits) {
        books.every_team_fits = false;
        books.fitting_teams.clear();
        for (long long team = 1; team <= std::min(v.most_team, count); ++team) {
            if (splits_between(count, team, low, high)) {
                books.fitting_teams.push_back(team);
            }
        }
    } else {
        std::vector<long long> &teams = books.fitting_teams;
        teams.erase(std::remove_if(teams.begin(), teams.end(),
                                   [&](long long team) { return !splits_between(count, team, low, high); }),
                    teams.end());
    }
    if (books.fitting_teams.empty()) {
        report_fault(nullptr, v.line, "block [%lld, %lld) has a group end between its primes %lld and %lld; "
                     "with its group ends before, no team of 1 to %lld threads has its shares so",
                     b.low, b.high, below, above, v.most_team);
    }
}

void check_team_range(verification &v, long long prime)
{
    const block_sieve &b = v.block;
    if (!starts_group(v, prime)) {
        return;
    }
    count_group(v.books);
    const long long after_previous = v.previous == 0 ? 0 : next_prime_in_block(b, v.previous);
    if (after_previous != 0) {
        cut_between(v, v.previous, after_previous);
    }
    const long long before = previous_prime_in_block(b, prime);
    if (before != 0) {
        cut_between(v, before, prime);
    }
}

// --groups: a new group beyond the number allowed.
void start_group(verification &v, long long prime)
{
    const block_sieve &b = v.block;
    count_group(v.books);
    if (v.books.groups > v.asked.allowed_groups) {
        report_fault(nullptr, v.line, "%lld starts group %lld of block [%lld, %lld), but only %lld allowed "
                     "(each group must ascend through consecutive primes)",
                     prime, v.books.groups, b.low, b.high, v.asked.allowed_groups);
    }
}

// Writing `prime` splits, shortens or ends its run of missing primes.
void count_missing_runs(block_sieve &b, long long prime)
{
    const bool below_missing = is_missing(b, previous_prime_in_block(b, prime));
    const bool above_missing = is_missing(b, next_prime_in_block(b, prime));
    b.missing_runs += below_missing && above_missing ? 1 : !below_missing && !above_missing ? -1 : 0;
}

// --groups, after every line: each run of primes still missing needs a group
// of its own, except the run the open group can go on into. The first line
// after which they cannot all be held is the first wrong one.
void check_groups_can_cover(const verification &v, long long prime)
{
    const block_sieve &b = v.block;
    const bool open_goes_on = is_missing(b, next_prime_in_block(b, prime));
    const long long needed = b.missing_runs - (open_goes_on ? 1 : 0);
    const long long left = v.asked.allowed_groups - v.books.groups;
    if (needed > left) {
        report_fault(nullptr, v.line, "the primes still missing from block [%lld, %lld), from %lld up, form %lld "
                     "runs; the group open at %lld %s, and only %lld more group(s) allowed",
                     b.low, b.high, lowest_missing_prime(b), b.missing_runs, prime,
                     open_goes_on ? "can go on into one of them" : "cannot go on", left);
    }
}

void check_at_most(verification &v, long long prime)
{
    if (starts_group(v, prime)) {
        start_group(v, prime);
    }
    count_missing_runs(v.block, prime);
    check_groups_can_cover(v, prime);
}

} // namespace

void open_block_groups(verification &v)
{
    v.books.groups = 0;
    v.books.share_end = 0;
    v.books.every_team_fits = true;
}

// Called once the prime is marked seen in its block, before it becomes the
// line before the next.
void check_groups(verification &v, long long prime)
{
    switch (v.rule) {
    case group_rule::exact_team:
        check_share(v, prime);
        break;
    case group_rule::team_range:
        check_team_range(v, prime);
        break;
    case group_rule::at_most:
        check_at_most(v, prime);
        break;
    case group_rule::none:
        if (starts_group(v, prime)) {
            count_group(v.books);
        }
        break;
    }
}

// The teams that fit the current block, for the report: up to five of them
// ("2 or 4"), or every team, for a block whose primes ascend throughout (its
// threads merged in their own order, or a team of one).
static std::string fitting_teams_label(const group_books &books)
{
    if (books.every_team_fits) {
        return "any team (primes ascending)";
    }
    std::string label;
    const std::size_t shown = std::min<std::size_t>(books.fitting_teams.size(), 5);
    for (std::size_t k = 0; k < shown; ++k) {
        label += (k == 0 ? "" : k + 1 == books.fitting_teams.size() ? " or " : ", ") +
                 std::to_string(books.fitting_teams[k]);
    }
    return shown < books.fitting_teams.size() ? label + " and " + std::to_string(books.fitting_teams.size() - shown) + " more"
                                              : label;
}

// The team range, when a block has all its primes: its last group ends at its
// last line, and the teams that fit it are counted.
void close_block_groups(verification &v, long long line)
{
    if (v.rule != group_rule::team_range || v.previous == 0) {
        return;
    }
    const long long after = next_prime_in_block(v.block, v.previous);
    if (after != 0) {
        const long long saved = v.line;
        v.line = line;
        cut_between(v, v.previous, after);
        v.line = saved;
    }
    v.books.blocks_of_teams[fitting_teams_label(v.books)] += 1;
}
