"""cost.py: what a run will cost, said before it is spent, from the one-thread
complete run that docs/data/measured-runs.csv records: scripts/release cost
--facts FILE --limit N [--threads T] --what TEXT. The study says its costs by
the same functions."""
import math
import os
import sys

from . import accepted
from .columns import named_columns
from .facts import fact, load_facts
from .status import Parser, run_tool

MEASURED_RUNS = os.path.join("docs", "data", "measured-runs.csv")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def one_thread_seconds(rows, complete_limit):
    """The wall seconds of the one-thread complete run among the rows (dicts
    with limit, threads and wall_seconds), or None when they hold none."""
    for row in rows:
        if int(row["limit"]) == complete_limit and int(row["threads"]) == 1:
            return float(row["wall_seconds"])
    return None


def expected_seconds(limit, threads, cores, one_thread, complete_limit):
    """The wall seconds of a run below limit with the team: the one-thread
    complete run scaled by the work of trial division below the limit, about
    L^1.5 / ln L, over the threads that have a core of their own. A limit
    outside what the program takes has no cost to say."""
    if not 4 <= limit <= complete_limit or threads < 1 or cores < 1 or one_thread <= 0:
        raise ValueError(f"no cost for a run below {limit} with {threads} threads on {cores} cores")
    work = (limit / complete_limit) ** 1.5 * math.log(complete_limit) / math.log(limit)
    return one_thread * work / min(threads, cores)


def duration(seconds):
    """Seconds as a reader takes them: "40 s", "6 min", "1.5 h"."""
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:.1f} h"


def team_of(environ, cores):
    """The team a run will have: the first level of OMP_NUM_THREADS when it is
    a whole number above 0, else one thread a core, as the runtimes do."""
    first = environ.get("OMP_NUM_THREADS", "").split(",")[0].strip()
    return int(first) if first.isdigit() and int(first) > 0 else cores


def expectation(seconds, what):
    """The line said before the runs: their cost and where it comes from."""
    return (f"expect about {duration(seconds)} for {what} (from the one-thread complete run in {MEASURED_RUNS} "
            "and its machine; this one may differ), and a build first")


def main(argv):
    parser = Parser(prog="cost", usage="scripts/release cost --facts FILE --limit N [--threads T] --what TEXT",
                    description="Says what a run below N with T threads will cost on this machine's cores, "
                                f"from the one-thread complete run in {MEASURED_RUNS}; says nothing when that "
                                "run is not there. Status 2 when a file cannot be read or lacks a column.")
    parser.add_argument("--facts", required=True, metavar="FILE", help="the build's prvocisla-facts.json")
    parser.add_argument("--limit", required=True, type=int, metavar="N")
    parser.add_argument("--threads", type=int, metavar="T",
                        help="the team (default: as OMP_NUM_THREADS sets it, or one thread a core)")
    parser.add_argument("--what", required=True, metavar="TEXT", help="what the runs are, e.g. \"the run below N\"")
    parser.add_argument("--runs", default=os.path.join(ROOT, MEASURED_RUNS), metavar="CSV",
                        help=f"the measured runs (default {MEASURED_RUNS})")
    options = parser.parse_args(argv)
    complete = int(fact(load_facts(options.facts), "COMPLETE_SEARCH_LIMIT", options.facts))
    cores = accepted.machine_cores()
    threads = options.threads if options.threads is not None else team_of(os.environ, cores)
    if not 4 <= options.limit <= complete or threads < 1:
        parser.error(f"no run below {options.limit} with {threads} threads")
    header, *values = named_columns(options.runs, ["limit", "threads", "wall_seconds"])
    one_thread = one_thread_seconds([dict(zip(header, row)) for row in values], complete)
    if one_thread is not None:
        print(expectation(expected_seconds(options.limit, threads, cores, one_thread, complete), options.what))
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("cost", main, sys.argv[1:]))
