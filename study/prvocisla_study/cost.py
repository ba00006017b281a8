"""cost.py: what a tool's runs will cost, said before it spends it, from the
one-thread complete run that docs/data/measured-runs.csv records."""
import math

from . import files


def one_thread_complete_seconds(measured_runs, complete_limit):
    """The wall seconds of the one-thread complete run in the file, or None
    when it holds none."""
    for row in files.read_table(measured_runs, ["limit", "threads", "wall_seconds"]):
        if int(row["limit"]) == complete_limit and int(row["threads"]) == 1:
            return float(row["wall_seconds"])
    return None


def expected_seconds(limit, threads, cores, one_thread_seconds, complete_limit):
    """The wall seconds of a run below limit with the team: the one-thread
    complete run scaled by the work of trial division below the limit, about
    L^1.5 / ln L, over the threads that have a core of their own. A limit
    outside what the program takes has no cost to say."""
    if not 4 <= limit <= complete_limit or threads < 1 or cores < 1 or one_thread_seconds <= 0:
        raise ValueError(f"no cost for a run below {limit} with {threads} threads on {cores} cores")
    work = (limit / complete_limit) ** 1.5 * math.log(complete_limit) / math.log(limit)
    return one_thread_seconds * work / min(threads, cores)


def scaling_seconds(limit, runs, cores, one_thread_seconds, complete_limit):
    """The runs of scaling: each team from 1 to twice the cores, runs times."""
    return runs * sum(expected_seconds(limit, threads, cores, one_thread_seconds, complete_limit)
                      for threads in range(1, 2 * cores + 1))


def duration(seconds):
    """Seconds as a reader takes them: "40 s", "6 min", "1.5 h"."""
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:.1f} h"
