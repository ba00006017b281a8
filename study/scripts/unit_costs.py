#!/usr/bin/env python3
"""unit_costs.py: the unit costs of a run, from Google Benchmark's JSON output of
prvocisla_bench, as "name value" lines of nanoseconds for prvocisla-model.

Medians of the repetitions, and for the division times also the fastest and the
slowest repetition, each weighed by its block's divisions. A benchmark whose
CPU time fell short of SHARE of its wall time (for each of its threads) got too
little of the machine: it is named on standard error, and the costs printed
begin with a line "# WARNING: measured on a busy machine; ...", which stays
with them wherever they go. SHARE is scripts/common.sh's LEAST_CPU_SHARE.
A repetition shorter than SECONDS in all (LEAST_JUDGED_SECONDS there) is not
judged, and a note says how many were not.

usage: study/scripts/unit_costs.py --least-cpu-share SHARE --least-judged-seconds SECONDS BENCHMARKS.json
"""
import argparse
import json
import sys

SCALE = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
# The empty regions are not judged: their threads wait for each other by
# design, spinning or sleeping as the runtime chooses, so their CPU time says
# nothing of the machine. The division costs of a busy team are judged by the
# process's CPU time; the batch write, one thread's, like the other single ones.
WALL_TIME_BENCHMARKS = ("BM_EmptyBlockRegion",)
# The first line of costs measured on a busy machine; the model skips it as a
# comment, and the charts and checks that read the costs look for it.
BUSY_MARK = "# WARNING: measured on a busy machine; these costs are not the program's"
ALL_CORES_BENCHMARK = "BM_TrialDivisionAllCoresBusy"


def weighted_division(repetitions, prefix, pick):
    blocks = {}
    for b in repetitions:
        if b["run_name"].startswith(prefix + "/"):
            blocks.setdefault(b["run_name"], []).append(b)
    total = sum(reps[0]["divisions"] for reps in blocks.values())
    return sum(pick(r["per_division"] for r in reps) * reps[0]["divisions"] for reps in blocks.values()) / total * 1e9


def median_division(medians, prefix):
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
    """The repetitions whose CPU time fell short of least_share of their wall
    time on each of their threads: one for a single-threaded benchmark, every
    core for the one that keeps all cores busy (it reports the process's CPU).
    Those shorter than least_seconds are not judged."""
    short = []
    for b in repetitions:
        name = b["run_name"]
        if name.startswith(WALL_TIME_BENCHMARKS) or repetition_seconds(b) < least_seconds:
            continue
        threads = cores if name.startswith(ALL_CORES_BENCHMARK + "/") else 1
        if b["cpu_time"] < least_share * threads * b["real_time"]:
            short.append(b["name"])
    return short


def parse_arguments():
    """The command line; a usage error exits with 2, naming the problem. The
    help is written here, not by argparse, which would swallow a failed write."""
    parser = argparse.ArgumentParser(
        prog="unit_costs.py", description=__doc__.split("\n\n")[0], add_help=False,
        usage="study/scripts/unit_costs.py --least-cpu-share SHARE --least-judged-seconds SECONDS BENCHMARKS.json")
    if sys.argv[1:] in (["-h"], ["--help"]):
        sys.stdout.write(parser.format_help())
        sys.exit(0)
    parser.add_argument("--least-cpu-share", required=True, type=float, metavar="SHARE",
                        help="the least CPU share per thread of a timing that counts (scripts/common.sh)")
    parser.add_argument("--least-judged-seconds", required=True, type=float, metavar="SECONDS",
                        help="the shortest repetition whose CPU share is judged (scripts/common.sh)")
    parser.add_argument("benchmarks", metavar="BENCHMARKS.json", help="prvocisla_bench's JSON output")
    arguments = parser.parse_args()
    if not 0 < arguments.least_cpu_share <= 1:
        parser.error("--least-cpu-share needs a number in (0, 1]")
    if not arguments.least_judged_seconds >= 0:
        parser.error("--least-judged-seconds needs a number of seconds, 0 or more")
    return arguments


def read_report(path):
    """The benchmarks' JSON; an input that cannot be read exits with 2 and the reason."""
    try:
        with open(path) as f:
            return json.load(f)
    except OSError as e:
        unreadable("cannot read %s: %s" % (path, e.strerror))
    except ValueError as e:
        unreadable("%s is no benchmark JSON: %s" % (path, e))


def unreadable(reason):
    sys.stderr.write("unit_costs.py: %s\n" % reason)
    sys.exit(2)


def main():
    arguments = parse_arguments()
    least_share = arguments.least_cpu_share
    report = read_report(arguments.benchmarks)
    benchmarks = report["benchmarks"]
    cores = report["context"]["num_cpus"]
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    repetitions = [b for b in benchmarks if b.get("run_type") == "iteration"]
    costs = []
    for name, prefix in (("division", "BM_TrialDivision"), ("division_busy", "BM_TrialDivisionAllCoresBusy")):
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
    too_short = unjudged(repetitions, arguments.least_judged_seconds)
    if too_short:
        print("note: %d benchmark repetition(s) took less than %g s: too short for their CPU share to be judged"
              % (len(too_short), arguments.least_judged_seconds), file=sys.stderr)
    short = starved(repetitions, least_share, arguments.least_judged_seconds, cores)
    if short:
        print("WARNING: %d benchmark repetition(s) got less CPU than %d%% of their wall time per thread: %s: "
              "the machine is busy, and these costs are not the program's"
              % (len(short), round(100 * least_share), ", ".join(sorted(set(short)))), file=sys.stderr)
        print(BUSY_MARK)
    for name, value in costs:
        print(name, value)
    return 0


def finished(run):
    """The status of run(); standard output that cannot be written is a
    failure (status 1), never a success: the costs would be lost."""
    try:
        try:
            status = run()
        except SystemExit as answered:  # --help, a usage error, an unreadable input
            status = answered.code
        sys.stdout.flush()
        return status
    except OSError as e:
        sys.stderr.write("unit_costs.py: cannot write standard output: %s\n" % e.strerror)
        sys.stdout = None  # nothing more to flush at exit
        return 1


if __name__ == "__main__":
    sys.exit(finished(main))
