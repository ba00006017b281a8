"""test_cost.py: the cost said before the runs, from a made-up one-thread
complete run of 1000 s below 10^9, worked out by hand."""
import math

import pytest

from prvocisla_study import cost
from prvocisla_study.status import TROUBLE, Failure

FULL = 10**9


@pytest.mark.parametrize("limit, threads, cores, seconds", [
    (FULL, 1, 2, 1000.0),
    (FULL, 2, 2, 500.0),
    (FULL, 4, 2, 500.0),                           # no cheaper past the cores
    (10**8, 1, 2, 1000 * 10**-1.5 * 9 / 8),        # 35.58 s: (L/F)^1.5 ln F / ln L
    (10**6, 1, 2, 1000 * 10**-4.5 * 9 / 6),
    (10**8, 3, 4, 1000 * 10**-1.5 * 9 / 8 / 3),
    (4, 1, 2, 1000 * 8 * 10**-13.5 * 4.5 * math.log2(10)),     # the least limit: (4/F)^1.5 = 8e-13.5
])
def test_expected_seconds_scale_as_trial_division(limit, threads, cores, seconds):
    assert cost.expected_seconds(limit, threads, cores, 1000.0, FULL) == pytest.approx(seconds, rel=1e-9)


@pytest.mark.parametrize("limit, threads, cores, one_thread", [
    (3, 1, 2, 1000.0),
    (FULL + 1, 1, 2, 1000.0),
    (10**8, 0, 2, 1000.0),
    (10**8, 1, 0, 1000.0),
    (10**8, 1, 2, 0.0),
    (10**8, 1, 2, -5.0),
])
def test_no_cost_is_made_up_for_what_cannot_run(limit, threads, cores, one_thread):
    with pytest.raises(ValueError):
        cost.expected_seconds(limit, threads, cores, one_thread, FULL)


@pytest.mark.parametrize("limit, runs, cores, seconds", [
    (FULL, 1, 2, 1000 + 500 + 500 + 500),
    (FULL, 2, 2, 5000),
    (FULL, 1, 1, 1000 + 1000),
    (10**8, 3, 2, 3 * 2.5 * 1000 * 10**-1.5 * 9 / 8),
])
def test_scaling_costs_every_team_to_twice_the_cores(limit, runs, cores, seconds):
    assert cost.scaling_seconds(limit, runs, cores, 1000.0, FULL) == pytest.approx(seconds, rel=1e-9)


@pytest.mark.parametrize("seconds, said", [
    (0.4, "0 s"),
    (40, "40 s"),
    (89.4, "89 s"),
    (90, "2 min"),
    (384, "6 min"),
    (5399, "90 min"),
    (5400, "1.5 h"),
    (9000, "2.5 h"),
    (10**7, "2777.8 h"),
])
def test_duration_reads_as_a_reader_takes_it(seconds, said):
    assert cost.duration(seconds) == said


@pytest.mark.parametrize("rows, seconds", [
    (["2026-12-15,1000000000,1,1377.71", "2026-12-15,1000000000,2,687.33"], 1377.71),
    (["2026-12-15,1000000000,2,687.33", "2026-12-15,1000000000,1,1377.71"], 1377.71),
    (["2026-12-15,100000000,1,48.9"], None),             # not a complete run
    (["2026-12-15,1000000000,2,687.33"], None),
    ([], None),
])
def test_one_thread_complete_run_is_found_by_limit_and_team(tmp_path, rows, seconds):
    measured = tmp_path / "measured-runs.csv"
    measured.write_text("\n".join(["date,limit,threads,wall_seconds"] + rows) + "\n")
    assert cost.one_thread_complete_seconds(measured, FULL) == seconds


def test_measured_runs_without_a_column_are_refused(tmp_path):
    measured = tmp_path / "measured-runs.csv"
    measured.write_text("date,limit,wall_seconds\n2026-12-15,1000000000,1377.71\n")
    with pytest.raises(Failure) as refused:
        cost.one_thread_complete_seconds(measured, FULL)
    assert refused.value.status == TROUBLE
    assert f"{measured}: no column threads" in str(refused.value)
