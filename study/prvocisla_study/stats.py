"""stats.py: the figures of a scaling table: the median of a team's runs, its
speedup over one thread (T1 / Tp) and its efficiency (speedup / p)."""
import statistics


def median(values):
    """The middle value, or the mean of the two middle ones for an even count."""
    if not values:
        raise ValueError("the median of no values")
    return statistics.median(values)


def speedup(one_thread_seconds, seconds):
    """How many times faster than one thread: T1 / Tp."""
    return one_thread_seconds / seconds


def efficiency(team_speedup, threads):
    """The speedup per thread: 1 when every thread adds a whole thread's worth."""
    return team_speedup / threads
