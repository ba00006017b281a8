"""cost.py: what a tool's runs will cost, said before it spends it, from the
one-thread complete run that docs/data/measured-runs.csv records."""
from . import files

# The rule is the release scripts' too, defined once there.
from prvocisla_release.cost import duration, expectation, expected_seconds, one_thread_seconds  # noqa: F401


def one_thread_complete_seconds(measured_runs, complete_limit):
    """The wall seconds of the one-thread complete run in the file, or None
    when it holds none."""
    return one_thread_seconds(files.read_table(measured_runs, ["limit", "threads", "wall_seconds"]), complete_limit)


def scaling_seconds(limit, runs, cores, one_thread, complete_limit):
    """The runs of scaling: each team from 1 to twice the cores, runs times."""
    return runs * sum(expected_seconds(limit, threads, cores, one_thread, complete_limit)
                      for threads in range(1, 2 * cores + 1))
