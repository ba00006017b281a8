// prediction.h: a run's time from the exact work of its search (work_model.h)
// and the unit costs measured by the benchmarks, term by term, with the band
// that the model's open assumptions span.
#ifndef PRVOCISLA_PREDICTION_H
#define PRVOCISLA_PREDICTION_H

#include "work_model.h"

#include <cstddef>
#include <map>

// Unit costs in seconds, read as "name value" lines of nanoseconds.
struct unit_costs {
    double division = 0;          // one trial division with its share of the loop, one thread alone
    double division_busy = 0;     // the same with every core busy
    double division_low = 0;      // the fastest and slowest repetitions of the two above
    double division_high = 0;
    double division_busy_low = 0;
    double division_busy_high = 0;
    double batch_write = 0;       // writing 100000 lines
    double merge_entry = 0;       // one entry copied into the buffer under the lock
    std::map<long long, double> fork_join; // per measured team size
};

// Reads the costs file; a file that cannot be opened or read ends the tool
// (status 2), one that is not a costs file returns false, and `problem` says why.
bool read_costs(const char *file_name, unit_costs &costs, const char **problem);

// One fork and join; beyond the measured team sizes it grows linearly with
// the team, or with the logarithm of the team.
double fork_join_seconds(const unit_costs &costs, long long team, bool logarithmic);

struct prediction {
    double search;          // the busiest shares, block after block
    double serial_writes;   // the full batches, when nothing overlaps them
    double merges;          // the entries merged under the lock, when nothing overlaps them
    double fork_join;       // one region per block and the greeting: fork, lists, empty merges, join
    double fork_join_log;
    double drain;           // the last lines, written by the driver alone
    double low;             // the whole run, fastest and slowest assumptions
    double high;
};

// The run of work.teams[k] threads.
prediction predict(const search_work &work, std::size_t k, const unit_costs &costs);

// The whole run: linear fork and join, serial batch writes, the median division time.
double total_seconds(const prediction &p);

// Batches the run writes while searching.
long long batch_count(const search_work &work);

#endif
