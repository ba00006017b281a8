"""unit_costs.py: the unit costs of a run, from Google Benchmark's JSON output of
prvocisla_bench, as "name value" lines of nanoseconds for prvocisla-model
(study/run unit_costs --help).

Medians of the repetitions, and for the division times also the fastest and the
slowest repetition, each weighed by its block's divisions. A benchmark whose
CPU time fell short of the least share of its wall time (for each of its
threads) got too little of the machine; costs far from the quiet machine's
(docs/data/projection-costs.txt) were measured beside another load however
much CPU they got. Either is named on standard error, and the costs printed
begin with BUSY_MARK, which stays with them wherever they go."""
import argparse
import json
import os
import sys

from . import options, project
from .status import TROUBLE, WELL, Failure, run_tool, unreadable

SCALE = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
# The empty regions are not judged: their threads wait for each other by
# design, spinning or sleeping as the runtime chooses, so their CPU time says
# nothing of the machine. The division costs of a busy team are judged by the
# process's CPU time; the batch write, one thread's, like the other single ones.
WALL_TIME_BENCHMARKS = ("BM_EmptyBlockRegion",)
# The first line of costs measured on a busy machine; the model skips it as a
# comment, and the charts that read the costs look for it.
BUSY_MARK = "# WARNING: measured on a busy machine; these costs are not the program's"
ALL_CORES_BENCHMARK = "BM_TrialDivisionAllCoresBusy"
# The benchmarks whose figures feed the model.
BENCHMARK_FILTER = "^BM_(TrialDivision|TrialDivisionAllCoresBusy|EmptyBlockRegion|MergeLocalResults|BatchWrite)(/|$)"
# The costs of a quiet machine, which measured costs are held against.
QUIET_COSTS = os.path.join(project.ROOT, "docs", "data", "projection-costs.txt")

# How far measured costs may stray from the quiet machine's before they are
# called a busy machine's. The CPU share alone misses a load that takes a core
# in turns: each benchmark thread then gets its share of CPU time, yet a
# region's start and join waits for a thread that is not running (a busy
# machine's fork and join took 14920713 ns against 3700 quiet: 4000 times), and
# a team that keeps every core busy is slowed by its slowest thread (10.74 ns a
# division against 2.2: 5 times). A fork and join swings with the runtime's
# spinning and the host by a few times, never a hundred; a division on
# another processor of the same age differs by tens of percent, not twice;
# and a division of the all-cores team costs what a lone one does, to a few
# percent, when every thread has its core.
MOST_FORK_JOIN_OVER_QUIET = 100
MOST_DIVISION_OVER_QUIET = 2
MOST_BUSY_DIVISION_OVER_ONE = 2


def weighted_division(repetitions, prefix, pick):
    """The cost of a division, the repetition that pick chooses of each block
    weighed by the block's divisions, in nanoseconds."""
    blocks = {}
    for b in repetitions:
        if b["run_name"].startswith(prefix + "/"):
            blocks.setdefault(b["run_name"], []).append(b)
    total = sum(reps[0]["divisions"] for reps in blocks.values())
    return sum(pick(r["per_division"] for r in reps) * reps[0]["divisions"] for reps in blocks.values()) / total * 1e9


def median_division(medians, prefix):
    """The cost of a division, each block's median weighed by its divisions, in nanoseconds."""
    blocks = [b for b in medians if b["run_name"].startswith(prefix + "/")]
    total = sum(b["divisions"] for b in blocks)
    return sum(b["per_division"] * b["divisions"] for b in blocks) / total * 1e9


def repetition_seconds(b):
    return b["real_time"] * b.get("iterations", 1) * SCALE[b["time_unit"]] / 1e9


def unjudged(repetitions, least_seconds):
    """The repetitions too short for their CPU share to say anything."""
    return [b for b in repetitions
            if not b["run_name"].startswith(WALL_TIME_BENCHMARKS) and repetition_seconds(b) < least_seconds]


def starved(repetitions, least_share, least_seconds, cores):
    """The names of the repetitions whose CPU time fell short of least_share
    of their wall time on each of their threads: one for a single-threaded
    benchmark, every core for the one that keeps all cores busy (it reports
    the process's CPU). Those shorter than least_seconds are not judged."""
    short = []
    for b in repetitions:
        name = b["run_name"]
        if name.startswith(WALL_TIME_BENCHMARKS) or repetition_seconds(b) < least_seconds:
            continue
        threads = cores if name.startswith(ALL_CORES_BENCHMARK + "/") else 1
        if b["cpu_time"] < least_share * threads * b["real_time"]:
            short.append(b["name"])
    return short


def costs_of(report):
    """The unit costs, [(name, nanoseconds)], of the benchmarks' report."""
    benchmarks = report["benchmarks"]
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    repetitions = [b for b in benchmarks if b.get("run_type") == "iteration"]
    costs = []
    for name, prefix in (("division", "BM_TrialDivision"), ("division_busy", ALL_CORES_BENCHMARK)):
        costs.append((name + "_ns", median_division(medians, prefix)))
        costs.append((name + "_low_ns", weighted_division(repetitions, prefix, min)))
        costs.append((name + "_high_ns", weighted_division(repetitions, prefix, max)))
    for b in medians:
        name = b["run_name"]
        if name.startswith("BM_EmptyBlockRegion/"):
            costs.append(("fork_join_ns_" + name.split("/")[1], b["real_time"] * SCALE[b["time_unit"]]))
        elif name.startswith("BM_BatchWrite"):
            costs.append(("batch_write_ns", b["real_time"] * SCALE[b["time_unit"]]))
        elif name.startswith("BM_MergeLocalResults"):
            costs.append(("merge_entry_ns", b["per_entry"] * 1e9))
    return costs


def implausible(costs, quiet):
    """Why the costs (dict) cannot be a quiet machine's, held against the
    quiet machine's (dict): a list of reasons, empty when they can be."""
    reasons = []
    for name, value in sorted(costs.items()):
        if name.startswith("fork_join_ns_") and name in quiet and \
                value > MOST_FORK_JOIN_OVER_QUIET * quiet[name]:
            reasons.append(f"{name} {value:.6g} is more than {MOST_FORK_JOIN_OVER_QUIET} times the quiet "
                           f"machine's {quiet[name]:.6g}")
    for name in ("division_ns", "division_busy_ns"):
        if name in costs and name in quiet and costs[name] > MOST_DIVISION_OVER_QUIET * quiet[name]:
            reasons.append(f"{name} {costs[name]:.6g} is more than {MOST_DIVISION_OVER_QUIET} times the quiet "
                           f"machine's {quiet[name]:.6g}")
    if "division_ns" in costs and "division_busy_ns" in costs and \
            costs["division_busy_ns"] > MOST_BUSY_DIVISION_OVER_ONE * costs["division_ns"]:
        reasons.append(f"division_busy_ns {costs['division_busy_ns']:.6g} is more than "
                       f"{MOST_BUSY_DIVISION_OVER_ONE} times division_ns {costs['division_ns']:.6g}: "
                       "not every thread had a core of its own")
    return reasons


def read_costs(path):
    """The costs of a "name value" file, {name: value}; comment lines are
    skipped. A file that cannot be read, or holds no costs, is refused naming it."""
    costs = {}
    try:
        with open(path, encoding="utf-8") as text:
            for line in text:
                if line.startswith("#") or not line.strip():
                    continue
                name, value = line.split()
                costs[name] = float(value)
    except OSError as error:
        raise unreadable(path, error) from error
    except ValueError as error:
        raise Failure(f"{path}: not \"name value\" lines of costs ({error})", TROUBLE) from error
    if not costs:
        raise Failure(f"{path}: no costs", TROUBLE)
    return costs


def is_busy(costs_file_lines):
    """Whether costs, as the lines of their file, carry BUSY_MARK."""
    return any(line.rstrip("\n") == BUSY_MARK for line in costs_file_lines)


def judged_costs(report, least_share, least_seconds, quiet):
    """The costs of the report and what is said of them: (costs, busy, said),
    busy when a repetition starved or a cost cannot be a quiet machine's,
    said the lines for standard error."""
    costs = costs_of(report)
    repetitions = [b for b in report["benchmarks"] if b.get("run_type") == "iteration"]
    said = []
    too_short = unjudged(repetitions, least_seconds)
    if too_short:
        said.append(f"note: {len(too_short)} benchmark repetition(s) took less than {least_seconds:g} s: too "
                    "short for their CPU share to be judged; their costs are still held against the quiet "
                    "machine's")
    short = starved(repetitions, least_share, least_seconds, report["context"]["num_cpus"])
    if short:
        said.append(f"WARNING: {len(short)} benchmark repetition(s) got less CPU than {round(100 * least_share)}% "
                    f"of their wall time per thread: {', '.join(sorted(set(short)))}: the machine is busy, and "
                    "these costs are not the program's")
    reasons = implausible(dict(costs), quiet)
    if reasons:
        said.append(f"WARNING: these costs are implausible for a quiet machine ({'; '.join(reasons)}; the "
                    f"quiet machine's in {os.path.relpath(QUIET_COSTS, project.ROOT)}): the machine is busy, "
                    "and these costs are not the program's")
    return costs, bool(short or reasons), said


def costs_text(costs, busy):
    """The costs file's lines: BUSY_MARK first when busy, then "name value"."""
    return ([BUSY_MARK] if busy else []) + [f"{name} {value!r}" for name, value in costs]


def read_report(path):
    """The benchmarks' JSON; an input that cannot be read is refused with 2 and the reason."""
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        if not isinstance(report["context"]["num_cpus"], int) or not isinstance(report["benchmarks"], list):
            raise ValueError("no num_cpus or no benchmarks")
        return report
    except OSError as error:
        raise unreadable(path, error) from error
    except (ValueError, KeyError, TypeError) as error:
        raise Failure(f"{path}: no benchmark JSON ({error})", TROUBLE) from error


def share(text):
    """An argparse type: a share of CPU in (0, 1]."""
    try:
        value = float(text)
    except ValueError:
        value = 0
    if not 0 < value <= 1:
        raise argparse.ArgumentTypeError(f"--least-cpu-share needs a number in (0, 1], not \"{text}\"")
    return value


def seconds(text):
    """An argparse type: seconds, 0 or more."""
    try:
        value = float(text)
    except ValueError:
        value = -1
    if not 0 <= value < float("inf"):
        raise argparse.ArgumentTypeError(f"--least-judged-seconds needs a number of seconds, 0 or more, not \"{text}\"")
    return value


def main(argv):
    settings = options.unit_costs_parser(share, seconds).parse_args(argv)
    report = read_report(settings.benchmarks)
    try:
        costs, busy, said = judged_costs(report, settings.least_cpu_share, settings.least_judged_seconds,
                                         read_costs(QUIET_COSTS))
    except (KeyError, TypeError, ValueError, ZeroDivisionError) as error:
        raise Failure(f"{settings.benchmarks}: not prvocisla_bench's unit costs ({error!r})", TROUBLE) from error
    for line in said:
        print(line, file=sys.stderr)
    for line in costs_text(costs, busy):
        print(line)
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("unit_costs", main, sys.argv[1:]))

