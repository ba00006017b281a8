#!/usr/bin/env python3
"""unit_costs.py: the unit costs of a run, from Google Benchmark's JSON output of
prvocisla_bench, as "name value" lines of nanoseconds for prvocisla-model.

Medians of the repetitions, and for the division times also the fastest and the
slowest repetition, each weighed by its block's divisions. A benchmark whose
CPU time fell well short of its wall time got too little of the machine: it is
named on standard error, and the exit status is 3 (the costs are still printed).

usage: scripts/unit_costs.py BENCHMARKS.json
"""
import json
import sys

SCALE = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
# A single-threaded benchmark whose CPU time is below this share of its wall
# time waited for a core: the machine was busy.
LEAST_CPU_SHARE = 0.85
# Those that time whole regions measure the team's wall time on purpose.
WALL_TIME_BENCHMARKS = ("BM_EmptyBlockRegion", "BM_BatchWrite", "BM_TrialDivisionAllCoresBusy")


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


def starved(repetitions):
    """The single-threaded repetitions whose CPU time fell short of their wall time."""
    return [b["name"] for b in repetitions
            if not b["run_name"].startswith(WALL_TIME_BENCHMARKS)
            and b["cpu_time"] < LEAST_CPU_SHARE * b["real_time"]]


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    benchmarks = json.load(open(sys.argv[1]))["benchmarks"]
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    repetitions = [b for b in benchmarks if b.get("run_type") == "iteration"]
    for name, prefix in (("division", "BM_TrialDivision"), ("division_busy", "BM_TrialDivisionAllCoresBusy")):
        print(name + "_ns", median_division(medians, prefix))
        print(name + "_low_ns", weighted_division(repetitions, prefix, min))
        print(name + "_high_ns", weighted_division(repetitions, prefix, max))
    for b in medians:
        name = b["run_name"]
        if name.startswith("BM_EmptyBlockRegion/"):
            print("fork_join_ns_" + name.split("/")[1], b["real_time"] * SCALE[b["time_unit"]])
        elif name.startswith("BM_BatchWrite"):
            print("batch_write_ns", b["real_time"] * SCALE[b["time_unit"]])
        elif name.startswith("BM_MergeLocalResults"):
            print("merge_entry_ns", b["per_entry"] * 1e9)
    short = starved(repetitions)
    if short:
        print("WARNING: %d benchmark repetition(s) got less CPU than %d%% of their wall time, e.g. %s: "
              "the machine is busy, and these costs are not the program's" % (len(short), 100 * LEAST_CPU_SHARE,
                                                                                short[0]), file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
