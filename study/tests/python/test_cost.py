"""test_cost.py: the cost of scaling's runs and the one-thread complete run
found in a file, from a made-up run of 1000 s below 10^9, worked out by hand
(a single run's cost is the release scripts', tested there)."""
import pytest

from prvocisla_study import cost
from prvocisla_study.status import TROUBLE, Failure

FULL = 10**9


@pytest.mark.parametrize("limit, runs, cores, seconds", [
    (FULL, 1, 2, 1000 + 500 + 500 + 500),
    (FULL, 2, 2, 5000),
    (FULL, 1, 1, 1000 + 1000),
    (10**8, 3, 2, 3 * 2.5 * 1000 * 10**-1.5 * 9 / 8),
])
def test_scaling_costs_every_team_to_twice_the_cores(limit, runs, cores, seconds):
    assert cost.scaling_seconds(limit, runs, cores, 1000.0, FULL) == pytest.approx(seconds, rel=1e-9)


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
