"""busy.py: whether a timed run got the CPU its team can have, or the machine
was too busy for its time to be the program's: the one rule of the release
scripts and of the study."""
import math

# Below this share of what a team can have, per its threads, the machine was
# busy with something else.
LEAST_CPU_SHARE = 0.85
# A shorter run is mostly its process's and its team's start, whose threads
# are not yet busy: it falls short however idle the machine (0.79 for one
# thread below 3000017), so it is not judged.
LEAST_JUDGED_SECONDS = 2.0


def team_share(threads, cores):
    """The CPU a team of equal shares can keep busy on the cores: they run
    in rounds of at most one share a core, so P threads on C cores take
    ceil(P / C) rounds of one share's time and use P shares' CPU. That is
    min(P, C) when P <= C or P is a multiple of C, and 1.5 for 3 on 2.
    Linux's time slicing can give more (1.74 for 3 on 2), never less on an
    idle machine."""
    return threads / math.ceil(threads / cores)


def starved_verdict(share, threads, cores, seconds):
    """"yes" when the run got less than LEAST_CPU_SHARE of what its team can
    have, "no" when it got that much, "unjudged" when it was too short."""
    if seconds < LEAST_JUDGED_SECONDS:
        return "unjudged"
    if share < LEAST_CPU_SHARE * team_share(threads, cores):
        return "yes"
    return "no"
