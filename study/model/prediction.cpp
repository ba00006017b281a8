// prediction.cpp: reads the measured unit costs and adds up a run's time from
// its work, term by term.
#include "prediction.h"

#include "prvocisla.h"
#include "tool_status.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// A number that starts with a digit, the whole text, and finite.
static bool parse_cost(const std::string &text, double &value)
{
    // strtod by itself would also take leading spaces, a sign, "inf" or "nan". Asking for a digit
    // first rules these out, so a parsed cost is never negative.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The number must reach the end of the text, so "12.5x" is refused. A value too large for a
    // double becomes infinite and is refused too.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The team of a "fork_join_ns_TEAM" name, or 0 when the name is not one.
static long long fork_join_team(const std::string &name)
{
    // Comparing the prefix first makes sure that the name is long enough for substr.
    const std::string prefix = "fork_join_ns_";
    const std::string digits = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : "";
    // Nine digits at most keep stoll from overflowing. Without a leading zero a team has one
    // spelling, and 0 stays free to mean no team: "fork_join_ns_16" gives 16, "fork_join_ns_016"
    // gives 0.
    const bool plain = !digits.empty() && digits.size() <= 9 && digits[0] != '0' &&
                       digits.find_first_not_of("0123456789") == std::string::npos;
    return plain ? std::stoll(digits) : 0;
}

// One "name value" line into costs; false when either is not one of ours.
static bool read_cost_line(const std::string &line, unit_costs &costs)
{
    // Maps a name to the field it sets. The pointers lead into the caller's costs and are used
    // only within this call.
    const std::map<std::string, double *> fields = {
        {"division_ns", &costs.division},
        {"division_busy_ns", &costs.division_busy},
        {"division_low_ns", &costs.division_low},
        {"division_high_ns", &costs.division_high},
        {"division_busy_low_ns", &costs.division_busy_low},
        {"division_busy_high_ns", &costs.division_busy_high},
        {"batch_write_ns", &costs.batch_write},
        {"merge_entry_ns", &costs.merge_entry},
    };
    // Splits at the first space. All that follows must be the number, so a second space or a
    // remark after the value makes the line fail.
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    double value = 0;
    if (space == std::string::npos || !parse_cost(line.substr(space + 1), value)) {
        return false;
    }
    const auto field = fields.find(name);
    const long long team = fork_join_team(name);
    // Costs are kept in seconds, so 4.5 in the file becomes 4.5e-9. A name given twice keeps its
    // last value.
    if (field != fields.end()) {
        *field->second = value * 1e-9;
    } else if (team > 0) {
        costs.fork_join[team] = value * 1e-9;
    } else {
        return false;
    }
    return true;
}

// Lines are stored as they are read, so after a return of false the costs may be partly filled and
// must not be used.
bool read_costs(const char *file_name, unit_costs &costs, const char **problem)
{
    std::FILE *in = std::fopen(file_name, "r");
    if (in == nullptr) {
        tool_unreadable("open", file_name, errno);
    }
    // Static, because problem points into it after the return. The text holds until a later call
    // finds another bad line.
    static std::string message;
    char text[256];
    for (long long line = 1; std::fgets(text, sizeof text, in) != nullptr; ++line) {
        std::string content = text;
        // The last line may lack its newline, so the end is tested before it is cut.
        if (!content.empty() && content.back() == '\n') {
            content.pop_back();
        }
        // Blank lines and lines starting with # are passed over but still counted, so the number
        // in the message is the line's place in the file.
        if (!content.empty() && content[0] != '#' && !read_cost_line(content, costs)) {
            std::fclose(in);
            message = "the costs file's line " + std::to_string(line) +
                      " is not \"NAME VALUE\" with a known cost name and a number: " + content;
            *problem = message.c_str();
            return false;
        }
    }
    if (std::ferror(in)) {
        tool_unreadable("read", file_name, errno);
    }
    std::fclose(in);
    // An unset cost is 0, so a missing cost and one given as 0 are refused alike. The team of 1 is
    // required because fork_join_seconds starts from it. A missing merge_entry_ns is accepted and
    // makes the merges cost nothing.
    if (costs.division <= 0 || costs.division_busy <= 0 || costs.batch_write <= 0 || costs.fork_join.count(1) == 0) {
        *problem = "the costs file lacks division_ns, division_busy_ns, batch_write_ns or fork_join_ns_1";
        return false;
    }
    // Without a measured spread the band has no width there.
    costs.division_low = costs.division_low > 0 ? std::min(costs.division_low, costs.division) : costs.division;
    // An unset high is 0, so the maximum alone replaces it; the low needs its own test, since a
    // minimum would keep the 0. After this low <= middle <= high holds for both costs.
    costs.division_high = std::max(costs.division_high, costs.division);
    costs.division_busy_low =
        costs.division_busy_low > 0 ? std::min(costs.division_busy_low, costs.division_busy) : costs.division_busy;
    costs.division_busy_high = std::max(costs.division_busy_high, costs.division_busy);
    return true;
}

// Needs a measured team of 1, which read_costs ensures. A measured team returns its own cost. Any
// other lies on a curve through team 1 and the largest measured team, even when it falls between
// two measured sizes.
double fork_join_seconds(const unit_costs &costs, long long team, bool logarithmic)
{
    const auto measured = costs.fork_join.find(team);
    if (measured != costs.fork_join.end()) {
        return measured->second;
    }
    const auto largest = costs.fork_join.rbegin();
    const double base = costs.fork_join.begin()->second;
    // With team 1 alone there is no slope to take, and both divisors below would be 0.
    if (largest->first == 1) {
        return base;
    }
    if (logarithmic) {
        // If team 1 costs 2 and team 8 costs 8, three doublings cost 6, so 2 apiece, and team 16
        // gets 2 + 2 * 4 = 10.
        const double per_doubling = (largest->second - base) / std::log2(static_cast<double>(largest->first));
        return base + per_doubling * std::log2(static_cast<double>(team));
    }
    // The same costs give 6 / 7 for a further thread, so team 16 gets 2 + 15 * 6 / 7, about 14.9.
    const double per_thread = (largest->second - base) / static_cast<double>(largest->first - 1);
    return base + per_thread * static_cast<double>(team - 1);
}

// The prime 2 is taken off because it belongs to the opening line and not to a batch. The division
// drops a partly filled last batch, which predict charges to the drain.
long long batch_count(const search_work &work)
{
    return (work.primes - 1) / PENDING_CAPACITY;
}

prediction predict(const search_work &work, std::size_t k, const unit_costs &costs)
{
    const long long team = work.teams[k];
    const bool alone = team == 1;
    const double busiest = static_cast<double>(work.busiest[k]);
    // One region more than there are blocks, for the greeting.
    const double regions = static_cast<double>(work.blocks + 1);
    prediction p;
    p.search = busiest * (alone ? costs.division : costs.division_busy);
    p.serial_writes = static_cast<double>(batch_count(work)) * costs.batch_write;
    p.merges = static_cast<double>(work.primes) * costs.merge_entry;
    p.fork_join = regions * fork_join_seconds(costs, team, false);
    p.fork_join_log = regions * fork_join_seconds(costs, team, true);
    const long long left = (work.primes - 1) % PENDING_CAPACITY;
    // The rest is charged in proportion: half a batch costs half a batch write. The cast comes
    // first, or the integer division would give 0.
    p.drain = static_cast<double>(left) / PENDING_CAPACITY * costs.batch_write;
    // With more than one thread a batch write can hide wholly behind the others' search.
    const double hidden_writes = alone ? 0 : p.serial_writes;
    const double rest = p.merges + p.drain;
    // For a larger team the writes cancel out here, while a thread alone pays them in full. The
    // smaller of the two fork and join estimates is taken, since neither is below the other for
    // every set of costs.
    p.low = busiest * (alone ? costs.division_low : costs.division_busy_low) + p.serial_writes - hidden_writes +
            std::min(p.fork_join, p.fork_join_log) + rest;
    // The upper end takes the writes in full for any team. With costs from read_costs,
    // total_seconds lies between low and high.
    p.high = busiest * (alone ? costs.division_high : costs.division_busy_high) + p.serial_writes +
             std::max(p.fork_join, p.fork_join_log) + rest;
    return p;
}

double total_seconds(const prediction &p)
{
    return p.search + p.serial_writes + p.merges + p.fork_join + p.drain;
}
