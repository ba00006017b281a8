// share_divisions.h: the divisions of each thread's share of a block, summed
// here from the block's per-candidate counts over the program's static
// schedule, for the tests that set the model's shares beside a run.
#ifndef PRVOCISLA_SHARE_DIVISIONS_H
#define PRVOCISLA_SHARE_DIVISIONS_H

#include "prvocisla.h"

#include <vector>

inline std::vector<long long> share_divisions(const std::vector<long long> &divisions, long long threads)
{
    std::vector<long long> shares;
    for (long long thread = 0; thread < threads; ++thread) {
        const candidate_share share = thread_share(static_cast<long long>(divisions.size()), threads, thread);
        long long sum = 0;
        for (long long i = share.first; i < share.last; ++i) {
            sum += divisions[static_cast<std::size_t>(i)];
        }
        shares.push_back(sum);
    }
    return shares;
}

#endif
