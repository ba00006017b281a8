"""test_scaling.py: scaling's table from made-up runs worked out by hand, the
table read back for the chart, and its command line: every count bounded,
status 2 with the reason before anything is built, --help checked at its
write."""
import os
import subprocess

import pytest

from prvocisla_study import charts, cpu, options, project, runs, scaling
from prvocisla_study.scaling import Run
from prvocisla_study.status import TROUBLE, WELL, Failure

LAUNCHER = os.path.join(project.ROOT, "study", "run")
MACHINE = charts.Machine("Intel Xeon", 2, "2026-12-15")
# Team 1: 12, 10, 11 s (median 11); team 2: four runs, 4, 5, 5.5, 6 s
# (median 5.25: speedup 11 / 5.25 = 2.0952, efficiency 1.0476); team 3: one
# starved run of 8.8 s (speedup 1.25, efficiency 0.4167); team 4: 1.5 s and
# 1.7 s, too short to judge (median 1.6: speedup 6.875, efficiency 1.7188).
RUNS = [Run(1, 1, 12.0, 0.99, "no"), Run(1, 2, 10.0, 0.97, "no"), Run(1, 3, 11.0, 0.98, "no"),
        Run(2, 1, 5.0, 1.90, "no"), Run(2, 2, 6.0, 1.80, "no"), Run(2, 3, 5.5, 1.96, "no"),
        Run(2, 4, 4.0, 1.94, "no"),
        Run(3, 1, 8.8, 0.89, "yes"),
        Run(4, 2, 1.7, 1.2, "unjudged"), Run(4, 1, 1.5, 1.1, "unjudged")]
TABLE = [
    # threads, median_seconds, speedup, efficiency, median_cpu_share, starved_runs, unjudged_runs
    (1, "11.000", "1.0000", "1.0000", "0.98", 0, 0),
    (2, "5.250", "2.0952", "1.0476", "1.92", 0, 0),
    (3, "8.800", "1.2500", "0.4167", "0.89", 1, 0),
    (4, "1.600", "6.8750", "1.7188", "1.15", 0, 2),
]


@pytest.mark.parametrize("row", TABLE, ids=[f"{row[0]} threads" for row in TABLE])
def test_each_team_row_is_worked_out_from_its_runs(row):
    made = {made["threads"]: made for made in scaling.scaling_table(RUNS, 30000000, MACHINE)}[row[0]]
    columns = ["threads", "median_seconds", "speedup", "efficiency", "median_cpu_share", "starved_runs",
               "unjudged_runs"]
    assert tuple(made[name] for name in columns) == row
    assert (made["limit"], made["cores"], made["date"], made["cpu_model"]) == (30000000, 2, "2026-12-15", "Intel Xeon")


def test_a_table_without_the_one_thread_team_is_refused():
    with pytest.raises(ValueError):
        scaling.scaling_table([run for run in RUNS if run.threads != 1], 30000000, MACHINE)


def test_the_table_read_back_gives_the_chart_what_was_measured(tmp_path):
    table = tmp_path / "scaling.csv"
    scaling.files.write_table(table, scaling.TABLE_COLUMNS, scaling.scaling_table(RUNS, 30000000, MACHINE))
    teams, limit, machine = scaling.read_table(table)
    assert teams == [(1, 1.0, 0), (2, 2.0952, 0), (3, 1.25, 1), (4, 6.875, 0)]
    assert (limit, machine) == (30000000, MACHINE)


@pytest.mark.parametrize("text, said", [
    ("threads,speedup\n1,1.0\n", "no column median_seconds"),
    (",".join(scaling.TABLE_COLUMNS) + "\n", "not a table of teams"),
    (",".join(scaling.TABLE_COLUMNS) + "\n1,10.0,one,1,1,0,0,300017,2,2026-12-15,x\n", "not a table of teams"),
])
def test_a_table_that_cannot_be_drawn_is_refused_naming_it(tmp_path, text, said):
    table = tmp_path / "scaling.csv"
    table.write_text(text)
    with pytest.raises(Failure) as refused:
        scaling.read_table(table)
    assert refused.value.status == TROUBLE
    assert str(refused.value).startswith(f"{table}: {said}")


FULL = 10**9


@pytest.mark.parametrize("argv, limit, runs, chart_only", [
    ([], 100000000, 3, False),
    (["--limit", "4"], 4, 3, False),
    (["--limit", str(FULL)], FULL, 3, False),
    (["--full", "--runs", "1"], FULL, 1, False),
    (["--runs", "1000", "--chart-only"], 100000000, 1000, True),
])
def test_options_within_their_ranges_are_taken(argv, limit, runs, chart_only):
    settings = options.scaling_parser(FULL, "").parse_args(argv)
    assert (settings.limit, settings.runs, settings.chart_only) == (limit, runs, chart_only)


@pytest.mark.parametrize("argv, said", [
    (["--bogus"], "unrecognized arguments: --bogus"),
    (["--runs"], "expected one argument"),
    (["--runs", "0"], "--runs needs a whole number from 1 to 1000"),
    (["--runs", "1001"], "--runs needs a whole number from 1 to 1000"),
    (["--runs", "-3"], "--runs needs a whole number from 1 to 1000"),
    (["--limit", "3"], "--limit needs a whole number from 4 to 1000000000"),
    (["--limit", str(FULL + 1)], "--limit needs a whole number from 4"),
    (["--limit", "99999999999999999999"], "--limit needs a whole number from 4"),
    (["--limit", "0x10"], "--limit needs a whole number from 4"),
    (["--limit", "0004"], "--limit needs a whole number from 4"),
    (["--limit", "\u0661\u0662"], "--limit needs a whole number from 4"),     # digits, not ASCII ones
    (["--limit", "5", "--full"], "not allowed with argument --limit"),
    (["--out"], "expected one argument"),
])
def test_a_bad_option_is_status_2_with_the_reason_and_the_usage(capsys, argv, said):
    with pytest.raises(SystemExit) as ended:
        options.scaling_parser(FULL, "").parse_args(argv)
    err = capsys.readouterr().err
    assert ended.value.code == TROUBLE
    assert err.startswith("scaling: ") and said in err, err
    assert "\nusage: study/run scaling [--limit N | --full]" in err


def test_a_refused_command_line_builds_nothing(tmp_path):
    before = sorted(os.listdir(project.SCRIPT_BUILDS)) if os.path.isdir(project.SCRIPT_BUILDS) else []
    with pytest.raises(SystemExit):
        scaling.main(["--limit", "3000017", "--runs", "0", "--out", str(tmp_path / "out")])
    after = sorted(os.listdir(project.SCRIPT_BUILDS)) if os.path.isdir(project.SCRIPT_BUILDS) else []
    assert after == before
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("argv, into, status, said", [
    (["--help"], "pipe", 0, "usage: study/run scaling"),
    (["--help"], "/dev/full", 1, "scaling: cannot write standard output: No space left on device"),
    (["--bogus"], "pipe", 2, "scaling: unrecognized arguments: --bogus"),
    (["--chart-only", "--out", "/proc/no-such"], "pipe", 2, "scaling: cannot write into /proc/no-such"),
    (["--chart-only", "--out", "EMPTY"], "pipe", 2, "scaling.csv: No such file or directory"),
    (["--chart-only", "--out", "MEASURED"], "pipe", 0, "drew "),
    (["--chart-only", "--out", "MEASURED"], "/dev/full", 1, "scaling: cannot write standard output"),
])
def test_the_launched_tool_keeps_the_one_failure_rule(tmp_path, argv, into, status, said):
    (tmp_path / "measured").mkdir()
    scaling.files.write_table(tmp_path / "measured" / "scaling.csv", scaling.TABLE_COLUMNS,
                              scaling.scaling_table(RUNS, 30000000, MACHINE))
    argv = [word.replace("EMPTY", str(tmp_path)).replace("MEASURED", str(tmp_path / "measured")) for word in argv]
    with open(into, "w") if into != "pipe" else open(os.devnull) as full:
        ran = subprocess.run([LAUNCHER, "scaling", *argv], stdout=full if into != "pipe" else subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, cwd=tmp_path, check=False)
    assert ran.returncode == status, ran.stderr
    assert said in (ran.stdout or "") + ran.stderr


def test_every_team_to_twice_the_cores_is_run_and_each_run_kept(tmp_path, monkeypatch):
    # Stubbed runs on 2 cores, 2 of each team: seconds 10 / threads + the run
    # over 10, with all the CPU the team can have.
    program_runs = []

    def timed_run(command, work, env=None, passed_on=False, cwd=None):
        if command[0] == "cmake":
            return runs.Timing(1.0, 1.0)
        threads = int(env["OMP_NUM_THREADS"])
        program_runs.append(threads)
        return runs.Timing(10 / threads + program_runs.count(threads) / 10, min(threads, 2))

    monkeypatch.setattr(runs, "timed_run", timed_run)
    monkeypatch.setattr(cpu, "cpu_model", lambda: "Test CPU")
    (tmp_path / "out").mkdir()
    scaling.measure_and_publish(30000000, 2, 2, str(tmp_path / "out"))
    assert program_runs == [1, 1, 2, 2, 3, 3, 4, 4]
    assert (tmp_path / "out" / "scaling-runs.csv").read_text() == (
        "threads,run,seconds,cpu_share,starved\n"
        "1,1,10.100,1.00,no\n1,2,10.200,1.00,no\n"
        "2,1,5.100,2.00,no\n2,2,5.200,2.00,no\n"
        "3,1,3.433,2.00,no\n3,2,3.533,2.00,no\n"
        "4,1,2.600,2.00,no\n4,2,2.700,2.00,no\n")
    assert [row["threads"] for row in scaling.files.read_table(tmp_path / "out" / "scaling.csv", ["threads"])] == \
        ["1", "2", "3", "4"]


def test_chart_only_without_out_draws_in_results_scaling_of_the_project(tmp_path, monkeypatch):
    root = tmp_path / "project"
    (root / "docs" / "data").mkdir(parents=True)
    (root / "docs" / "data" / "measured-runs.csv").write_text("date,limit,threads,wall_seconds\n")
    (root / "results" / "scaling").mkdir(parents=True)
    scaling.files.write_table(root / "results" / "scaling" / "scaling.csv", scaling.TABLE_COLUMNS,
                              scaling.scaling_table(RUNS, 30000000, MACHINE))
    (tmp_path / "elsewhere").mkdir()
    monkeypatch.chdir(tmp_path / "elsewhere")
    monkeypatch.setattr(project, "ROOT", str(root))
    monkeypatch.setattr(project, "complete_search_limit", lambda: FULL)
    assert scaling.main(["--chart-only"]) == WELL
    assert sorted(os.listdir(root / "results")) == ["scaling"]
    assert (root / "results" / "scaling" / "scaling.png").stat().st_size > 0
