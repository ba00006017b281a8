"""test_unit_costs.py: the unit costs from made-up benchmark output whose
figures are worked out here, the CPU-share judgement of each benchmark that
feeds a prediction, the verdict of costs no quiet machine has, in both
directions, and the tool's command line."""
import json
import os
import subprocess

import pytest

from prvocisla_study import project, unit_costs
from prvocisla_study.unit_costs import BUSY_MARK

LAUNCHER = os.path.join(project.ROOT, "study", "run")


def entry(name, kind, real, cpu, unit="ms", iterations=None, **counters):
    """A benchmark line of Google Benchmark's JSON: one repetition or a median."""
    line = {"name": name if kind == "iteration" else name + "_median", "run_name": name,
            "run_type": "iteration" if kind == "iteration" else "aggregate", "aggregate_name": kind,
            "real_time": real, "cpu_time": cpu, "time_unit": unit, **counters}
    if iterations is not None:
        line["iterations"] = iterations
    return line


def known_report():
    """Two blocks of three repetitions: 1, 2, 3 ns over 1000 divisions and
    4, 5, 6 ns over 3000. Medians 2 and 5 weigh to (2 * 1000 + 5 * 3000) /
    4000 = 4.25 ns, the fastest (1, 4) to 3.25, the slowest (3, 6) to 5.25;
    the all-cores team 8 ns, a batch write of 7.5 ms, a region of 2 us at 2
    threads, a merged entry of 3 ns."""
    lines = []
    for block, divisions, costs in (("3", 1000, (1, 2, 3)), ("5", 3000, (4, 5, 6))):
        name = f"BM_TrialDivision/{block}"
        lines += [entry(name, "iteration", 1.0, 1.0, iterations=3000, divisions=divisions,
                        per_division=cost * 1e-9) for cost in costs]
        lines.append(entry(name, "median", 1.0, 1.0, divisions=divisions, per_division=costs[1] * 1e-9))
    for kind in ("iteration", "median"):
        lines += [entry("BM_TrialDivisionAllCoresBusy/3", kind, 1.0, 2.0, iterations=3000, divisions=1000,
                        per_division=8e-9),
                  entry("BM_BatchWrite", kind, 7.5, 7.5, iterations=300),
                  entry("BM_EmptyBlockRegion/2", kind, 2.0, 0.1, unit="us"),
                  entry("BM_MergeLocalResults", kind, 1.0, 1.0, iterations=3000, per_entry=3e-9)]
    return {"context": {"num_cpus": 2}, "benchmarks": lines}


def test_the_costs_are_weighed_medians_fastest_and_slowest():
    costs = dict(unit_costs.costs_of(known_report()))
    expected = {"division_ns": 4.25, "division_low_ns": 3.25, "division_high_ns": 5.25, "division_busy_ns": 8,
                "division_busy_low_ns": 8, "division_busy_high_ns": 8, "batch_write_ns": 7.5e6,
                "fork_join_ns_2": 2000, "merge_entry_ns": 3}
    assert costs == pytest.approx(expected, rel=1e-12)


def shares_report(division, busy, merge, batch, iterations=3000):
    """One repetition of each benchmark of a 2-core machine, each 1 ms of wall
    time an iteration and the given CPU time (ms): 3 s a repetition."""
    lines = [entry("BM_TrialDivision/3", "iteration", 1.0, division, iterations=iterations),
             entry("BM_TrialDivisionAllCoresBusy/3", "iteration", 1.0, busy, iterations=iterations),
             entry("BM_MergeLocalResults", "iteration", 1.0, merge, iterations=iterations),
             entry("BM_BatchWrite", "iteration", 1.0, batch, iterations=iterations),
             # A region's threads wait by design: never judged, however little CPU.
             entry("BM_EmptyBlockRegion/2", "iteration", 1.0, 0.01, iterations=iterations)]
    return lines


# 0.85 a thread: 0.86 ms of 1 ms passes, 0.84 starves; the all-cores team
# needs 2 * 0.85 = 1.7 ms of CPU.
@pytest.mark.parametrize("shares, starved", [
    ((0.86, 1.71, 0.86, 0.86), []),
    ((0.84, 1.71, 0.86, 0.86), ["BM_TrialDivision/3"]),
    ((0.86, 1.69, 0.86, 0.86), ["BM_TrialDivisionAllCoresBusy/3"]),
    ((0.86, 1.71, 0.84, 0.86), ["BM_MergeLocalResults"]),
    ((0.86, 1.71, 0.86, 0.84), ["BM_BatchWrite"]),
])
def test_each_benchmark_is_judged_by_its_share_per_thread(shares, starved):
    assert unit_costs.starved(shares_report(*shares), 0.85, 2.0, 2) == starved


def test_a_short_repetition_is_not_judged_for_its_share():
    # 1000 iterations of 1 ms: 1 s, below the 2 s a judgement needs.
    repetitions = shares_report(0.1, 0.1, 0.1, 0.1, iterations=1000)
    assert unit_costs.starved(repetitions, 0.85, 2.0, 2) == []
    assert len(unit_costs.unjudged(repetitions, 2.0)) == 4


QUIET = {"division_ns": 2.0, "division_busy_ns": 2.1, "fork_join_ns_1": 1500.0, "fork_join_ns_2": 3700.0}


# Limits: a fork and join up to 100 times the quiet one's, a division up to
# twice the quiet one's, the all-cores division up to twice this run's lone one.
@pytest.mark.parametrize("costs, flagged", [
    ({"division_ns": 2.1, "division_busy_ns": 2.2, "fork_join_ns_1": 1700, "fork_join_ns_2": 4000}, []),
    ({"division_ns": 3.9, "division_busy_ns": 4.1, "fork_join_ns_1": 150000, "fork_join_ns_2": 370000}, []),
    ({"division_ns": 2.1, "division_busy_ns": 2.2, "fork_join_ns_1": 1700, "fork_join_ns_2": 14920713},
     ["fork_join_ns_2 1.49207e+07 is more than 100 times the quiet machine's 3700"]),
    ({"division_ns": 2.1, "division_busy_ns": 2.2, "fork_join_ns_1": 150001, "fork_join_ns_2": 4000},
     ["fork_join_ns_1 150001 is more than 100 times the quiet machine's 1500"]),
    ({"division_ns": 4.1, "division_busy_ns": 4.3, "fork_join_ns_1": 1700, "fork_join_ns_2": 4000},
     ["division_ns 4.1 is more than 2 times the quiet machine's 2",
      "division_busy_ns 4.3 is more than 2 times the quiet machine's 2.1"]),
    # The busy machine of the report: the all-cores team 10.74 ns against 2.196 quiet and 2.1 alone.
    ({"division_ns": 2.1, "division_busy_ns": 10.74, "fork_join_ns_1": 1700, "fork_join_ns_2": 4000},
     ["division_busy_ns 10.74 is more than 2 times the quiet machine's 2.1",
      "division_busy_ns 10.74 is more than 2 times division_ns 2.1: not every thread had a core of its own"]),
    # Slower than alone but within twice the quiet machine's: the team is still short of cores.
    ({"division_ns": 1.5, "division_busy_ns": 3.1, "fork_join_ns_1": 1700, "fork_join_ns_2": 4000},
     ["division_busy_ns 3.1 is more than 2 times division_ns 1.5: not every thread had a core of its own"]),
])
def test_costs_no_quiet_machine_has_are_flagged(costs, flagged):
    assert unit_costs.implausible(costs, QUIET) == flagged


def test_implausible_costs_are_marked_even_when_too_short_to_judge():
    report = known_report()
    for line in report["benchmarks"]:
        if line["run_name"] == "BM_EmptyBlockRegion/2":
            line["real_time"] = 2000.0  # 2 ms: 1000 times the quiet 2 us
    costs, busy, said = unit_costs.judged_costs(report, 0.85, 1000.0, {"fork_join_ns_2": 2000.0})
    assert busy
    assert said[0].startswith("note: 9 benchmark repetition(s) took less than 1000 s")
    assert said[1].startswith("WARNING: these costs are implausible for a quiet machine (fork_join_ns_2 2e+06 is")
    assert unit_costs.costs_text(costs, busy)[0] == BUSY_MARK
    assert unit_costs.is_busy(unit_costs.costs_text(costs, busy))
    assert not unit_costs.is_busy(unit_costs.costs_text(costs, False))


def test_read_costs_skips_comments_and_the_busy_mark(tmp_path):
    good = tmp_path / "good.txt"
    good.write_text(f"{BUSY_MARK}\n# unit costs measured 2026-12-15\ndivision_ns 2.5\nfork_join_ns_2 3700\n")
    assert unit_costs.read_costs(str(good)) == {"division_ns": 2.5, "fork_join_ns_2": 3700.0}


@pytest.mark.parametrize("text, says", [
    ("division_ns two\n", "not \"name value\" lines of costs"),
    ("division_ns\n", "not \"name value\" lines of costs"),
    # A file of comments alone, or nothing, would let a tool go on with no costs.
    ("# unit costs measured 2026-12-15 on 2 cores (AMD EPYC)\n\n", "no costs"),
    ("", "no costs"),
])
def test_read_costs_refuses_what_is_not_costs_naming_the_file(tmp_path, text, says):
    bad = tmp_path / "bad.txt"
    bad.write_text(text)
    with pytest.raises(unit_costs.Failure) as refused:
        unit_costs.read_costs(str(bad))
    assert refused.value.status == 2
    assert str(refused.value).startswith(f"{bad}: {says}")


def run(*arguments):
    return subprocess.run([LAUNCHER, "unit_costs", *arguments], capture_output=True, text=True, check=False)


def test_the_tool_prints_the_costs_with_the_thresholds_of_cpu_py(tmp_path):
    report = tmp_path / "bench.json"
    report.write_text(json.dumps(known_report()))
    done = run(str(report))
    assert done.returncode == 0, done.stderr
    assert "division_ns 4.25\n" in done.stdout and "merge_entry_ns 3" in done.stdout
    # 3 s repetitions, judged from 2 s by default, each with its whole share
    # of CPU; but divisions of 4.25 and 8 ns are more than twice the committed
    # quiet machine's (about 2.2 ns), which a quiet machine does not do.
    assert done.stdout.splitlines()[0] == BUSY_MARK
    assert "division_busy_ns 8 is more than 2 times" in done.stderr


@pytest.mark.parametrize("arguments, says", [
    (["--least-cpu-share", "2", "x.json"], "--least-cpu-share needs a number in (0, 1]"),
    (["--least-judged-seconds", "-1", "x.json"], "--least-judged-seconds needs a number of seconds, 0 or more"),
    (["x.json", "--bogus"], "unrecognized arguments: --bogus"),
    (["/no/such/bench.json"], "/no/such/bench.json: No such file or directory"),
])
def test_a_bad_command_line_or_input_is_status_2(arguments, says):
    done = run(*arguments)
    assert done.returncode == 2
    assert says in done.stderr
