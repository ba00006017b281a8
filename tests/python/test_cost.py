"""test_cost.py: the cost said before a run, from a made-up one-thread
complete run of 1000 s below 10^9, worked out by hand, and the line the
tool says for a made-up measured-runs file."""
import json
import math
import os
import subprocess

import pytest

from prvocisla_release import cost

FULL = 10**9
RELEASE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "scripts", "release")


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


@pytest.mark.parametrize("environ, team", [
    ({}, 6),
    ({"OMP_NUM_THREADS": "3"}, 3),
    ({"OMP_NUM_THREADS": "4,2"}, 4),             # a nested team: the outer level runs the search
    ({"OMP_NUM_THREADS": " 5 "}, 5),
    ({"OMP_NUM_THREADS": "0"}, 6),
    ({"OMP_NUM_THREADS": "abc"}, 6),              # the runtimes ignore it
    ({"OMP_NUM_THREADS": ""}, 6),
])
def test_the_team_is_the_first_level_of_the_setting_or_a_thread_a_core(environ, team):
    assert cost.team_of(environ, 6) == team


@pytest.mark.parametrize("rows, seconds", [
    ([("1000000000", "2", "687.33"), ("1000000000", "1", "1377.71")], 1377.71),
    ([("100000000", "1", "48.9")], None),
    ([], None),
])
def test_the_one_thread_complete_run_is_found_by_limit_and_team(rows, seconds):
    found = [dict(zip(("limit", "threads", "wall_seconds"), row)) for row in rows]
    assert cost.one_thread_seconds(found, FULL) == seconds


def run_cost(tmp_path, runs, *arguments):
    facts = tmp_path / "facts.json"
    facts.write_text(json.dumps({"COMPLETE_SEARCH_LIMIT": FULL, "console": {}, "status": {"WELL": 0, "WRONG": 1,
                                                                                         "USAGE": 2}}))
    measured = tmp_path / "measured-runs.csv"
    measured.write_text(runs)
    return subprocess.run(["taskset", "-c", "0", RELEASE, "cost", "--facts", str(facts), "--runs", str(measured),
                           *arguments], capture_output=True, text=True, check=False)


def test_the_tool_says_the_cost_on_the_cores_it_may_use(tmp_path):
    said = run_cost(tmp_path, "limit,threads,wall_seconds\n1000000000,1,1000\n", "--limit", "100000000",
                    "--threads", "2", "--what", "the run")
    assert (said.returncode, said.stderr) == (0, "")
    assert said.stdout == ("expect about 36 s for the run (from the one-thread complete run in "
                           "docs/data/measured-runs.csv and its machine; this one may differ), and a build first\n")


@pytest.mark.parametrize("runs, arguments, status, said", [
    ("limit,threads,wall_seconds\n1000000000,2,500\n", ["--limit", "1000"], 0, ""),
    ("limit,wall_seconds\n1000000000,1000\n", ["--limit", "1000"], 2, "no column threads"),
    ("limit,threads,wall_seconds\n", ["--limit", "3"], 2, "no run below 3"),
    ("limit,threads,wall_seconds\n", ["--limit", "1000", "--threads", "0"], 2, "no run below 1000 with 0"),
], ids=["no one-thread complete run", "a column missing", "a limit too small", "no team"])
def test_the_tool_says_nothing_without_the_run_and_refuses_what_it_cannot_read(tmp_path, runs, arguments, status,
                                                                               said):
    ran = run_cost(tmp_path, runs, "--what", "the run", *arguments)
    assert ran.returncode == status
    assert ran.stdout == ""
    assert said in ran.stderr
