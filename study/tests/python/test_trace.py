"""test_trace.py: trace's figures from hand-made inputs: the run record read
back or refused naming its file, each thread's states from a summary, the
overhead's medians and difference, the team and the cost said first, the
compiler and runtime found; and its command line, every count bounded and
refused with 2 before anything is built, --redraw from the files alone."""
import os
import subprocess
from types import SimpleNamespace

import pytest

from prvocisla_study import cost, options, project, runs, trace
from prvocisla_study.status import TROUBLE, WELL, WRONG, Failure

LAUNCHER = os.path.join(project.ROOT, "study", "run")
FULL = 10**9

RECORD = """limit 300017
team 2
cpu_share 1.95
starved no
date 2026-12-16
compiler GCC: (Debian 12.2.0-14+deb12u1) 12.2.0
runtime libomp.so.5 (/usr/lib/llvm-14/lib/libomp.so.5) through its GOMP entry points
cores 2
cpu_model Intel(R) Xeon(R) CPU @ 2.20GHz
"""
# What trace-run.txt held before it named the machine.
OLD_RECORD = "".join(RECORD.splitlines(keepends=True)[:7])


def test_a_record_is_read_back_as_written(tmp_path):
    made = trace.RunRecord(30000000, 3, 1.4567, "yes", "2026-12-16", "GCC: (Debian 12.2.0) 12.2.0",
                           "libomp.so.5 (/lib/libomp.so.5) through its GOMP entry points", 2, "AMD EPYC 7B13")
    trace.write_run_record(tmp_path / "trace-run.txt", made)
    # prvocisla-model-check reads these two lines first, in this order.
    assert (tmp_path / "trace-run.txt").read_text().startswith("limit 30000000\nteam 3\n")
    # The share is kept to two places, as the record has always said it.
    assert trace.read_run_record(tmp_path / "trace-run.txt") == made._replace(cpu_share=1.46)


@pytest.mark.parametrize("text, cores, cpu_model", [
    (RECORD, 2, "Intel(R) Xeon(R) CPU @ 2.20GHz"),
    (OLD_RECORD, None, None),
])
def test_a_record_gives_what_the_run_was(tmp_path, text, cores, cpu_model):
    (tmp_path / "trace-run.txt").write_text(text)
    record = trace.read_run_record(tmp_path / "trace-run.txt")
    assert (record.limit, record.team, record.cpu_share, record.starved, record.date) == \
        (300017, 2, 1.95, "no", "2026-12-16")
    assert record.compiler == "GCC: (Debian 12.2.0-14+deb12u1) 12.2.0"
    assert record.runtime.startswith("libomp.so.5 (")
    assert (record.cores, record.cpu_model) == (cores, cpu_model)


@pytest.mark.parametrize("change, said", [
    (lambda text: text.replace("team 2\n", ""), "no team"),
    (lambda text: text.replace("limit 300017\n", "").replace("starved no\n", ""), "no limit, starved"),
    (lambda text: text.replace("team 2", "team two"), "not a run record"),
    (lambda text: text.replace("cpu_share 1.95", "cpu_share"), "not a run record"),
    (lambda text: text.replace("cores 2", "cores many"), "not a run record"),
    (lambda text: text.replace("starved no", "starved maybe"), 'starved is "maybe", not one of yes, no, unjudged'),
    (lambda text: "", "no limit, team"),
])
def test_a_record_without_a_key_or_with_a_wrong_value_is_refused_naming_it(tmp_path, change, said):
    path = tmp_path / "trace-run.txt"
    path.write_text(change(RECORD))
    with pytest.raises(Failure) as refused:
        trace.read_run_record(path)
    assert refused.value.status == TROUBLE
    assert str(refused.value).startswith(f"{path}: {said}"), str(refused.value)


def test_a_record_that_cannot_be_read_is_refused_with_the_reason(tmp_path):
    with pytest.raises(Failure) as refused:
        trace.read_run_record(tmp_path / "trace-run.txt")
    assert refused.value.status == TROUBLE
    assert str(refused.value) == f"{tmp_path / 'trace-run.txt'}: No such file or directory"


@pytest.mark.parametrize("starved, share", [("yes", 1.95), ("no", None), ("unjudged", None)])
def test_only_a_starved_run_is_drawn_with_its_share(tmp_path, starved, share):
    (tmp_path / "trace-run.txt").write_text(RECORD.replace("starved no", f"starved {starved}"))
    run = trace.traced_run(trace.read_run_record(tmp_path / "trace-run.txt"))
    assert run.starved_share == share
    assert (run.limit, run.team) == (300017, 2)


def summary_rows(text):
    header, *lines = text.strip().splitlines()
    names = header.split(",")
    return [dict(zip(names, line.split(","))) for line in lines]


# Two threads as the report writes them: states with a share of the wall,
# then counts and totals without one, and the driver's time outside regions.
SUMMARY = """thread,state,seconds,share_of_wall,count
1,start wait,0.25,0.02,
1,search,9.5,0.95,
1,holds,,,300
1,longest hold,0.010,,
0,search,9.0,0.90,
0,block end wait,0.5,0.05,
0,greeting,0.0,0.00,
0,lost at block ends,0.5,0.05,
0,accounted in regions,9.9,0.99,
all,inside regions,9.9,0.99,
driver,outside regions,0.125,0.0125,
all,wall,10.0,1,
"""


def test_each_thread_has_its_states_and_thread_0_the_driver():
    assert trace.thread_bars(summary_rows(SUMMARY)) == [
        ("1", {"start wait": 0.25, "search": 9.5}),
        ("0", {"search": 9.0, "block end wait": 0.5, "greeting": 0.0, "driver": 0.125}),
    ]


@pytest.mark.parametrize("plain, traced, figures", [
    ([10.0, 12.0, 11.0], [12.1, 11.0, 13.2], (11.0, 12.1, 10.0)),     # 1.1 s more on 11 s
    ([10.0, 12.0], [13.0, 11.0], (11.0, 12.0, 100 / 11)),              # even counts: middle means
    ([4.0], [3.0], (4.0, 3.0, -25.0)),                                 # faster with the tool
])
def test_the_overhead_is_the_medians_difference_over_the_median_without(plain, traced, figures):
    assert trace.overhead_figures(plain, traced) == pytest.approx(figures, rel=1e-12)


@pytest.mark.parametrize("threads, omp_num_threads, team", [
    (None, None, 2),
    (None, "", 2),
    (None, "3", 3),
    (5, "3", 5),
    (1024, "4,2", 1024),
    (None, "1024", 1024),
])
def test_the_team_is_the_option_then_the_environment_then_the_cores(threads, omp_num_threads, team):
    assert trace.team_size(threads, omp_num_threads, 2) == team


@pytest.mark.parametrize("omp_num_threads", ["4,2", "0", "1025", "two", " 2"])
def test_an_environment_that_names_no_team_is_refused(omp_num_threads):
    with pytest.raises(Failure) as refused:
        trace.team_size(None, omp_num_threads, 2)
    assert refused.value.status == TROUBLE
    assert f"OMP_NUM_THREADS={omp_num_threads}: not a team of 1 to 1024 threads" in str(refused.value)


# A one-thread complete run of 1000 s below 10^9: a complete run with 2
# threads on 2 cores is 500 s; below 10^8 the work is 10^-1.5 * ln 10^9 /
# ln 10^8 = 0.0316228 * 9 / 8 of it.
@pytest.mark.parametrize("limit, team, overhead, cores, seconds", [
    (FULL, 2, 0, 2, 500.0),
    (FULL, 2, 3, 2, 3000.0),                                # 3 runs each side
    (10**8, 1, 0, 2, 1000 * 0.0316227766 * 9 / 8),
    (FULL, 1024, 1000, 2, 2 * 1000 * 500.0),                # the largest counts: no wrap
])
def test_the_cost_said_first_is_the_runs_expected_seconds(limit, team, overhead, cores, seconds):
    said = trace.cost_seconds(limit, team, overhead, cores, 1000.0, FULL)
    assert said == pytest.approx(seconds, rel=1e-6)
    assert cost.duration(said) == cost.duration(seconds)


@pytest.mark.parametrize("comment, compiler", [
    ("String dump of section '.comment':\n  [     0]  GCC: (Debian 12.2.0-14+deb12u1) 12.2.0\n",
     "GCC: (Debian 12.2.0-14+deb12u1) 12.2.0"),
    ("  [     0]  GCC: (Debian 12.2.0-14+deb12u1) 12.2.0\n  [    27]  Debian clang version 14.0.6\n",
     "clang version 14.0.6"),
    ("readelf: Warning: Section '.comment' was not dumped because it does not exist!\n", "unknown"),
])
def test_the_compiler_is_clang_when_its_objects_say_so_else_gcc(comment, compiler):
    assert trace.compiler_of(comment) == compiler


def test_libomp_is_the_file_the_tools_build_found(tmp_path):
    library = tmp_path / "libomp.so.5"
    library.write_text("")
    (tmp_path / "libomp.so").symlink_to(library)
    cache = tmp_path / "CMakeCache.txt"
    cache.write_text(f"CMAKE_BUILD_TYPE:STRING=Release\nOpenMP_omp_LIBRARY:FILEPATH={tmp_path / 'libomp.so'}\n")
    assert trace.libomp_of(cache) == str(library)
    cache.write_text("OpenMP_omp_LIBRARY:FILEPATH=OpenMP_omp_LIBRARY-NOTFOUND\n")
    with pytest.raises(Failure) as failed:
        trace.libomp_of(cache)
    assert (failed.value.status, str(failed.value)) == (WRONG, f"no libomp in {cache} (OpenMP_omp_LIBRARY)")


@pytest.mark.parametrize("argv, limit, threads, overhead, redraw", [
    ([], 100000000, None, 0, False),
    (["--full", "--threads", "1"], FULL, 1, 0, False),
    (["--limit", "4", "--threads", "1024", "--overhead", "1000"], 4, 1024, 1000, False),
    (["--overhead", "0", "--redraw"], 100000000, None, 0, True),
])
def test_options_within_their_ranges_are_taken(argv, limit, threads, overhead, redraw):
    settings = options.trace_parser(FULL, "").parse_args(argv)
    assert (settings.limit, settings.threads, settings.overhead, settings.redraw) == \
        (limit, threads, overhead, redraw)


@pytest.mark.parametrize("argv, said", [
    (["--bogus"], "unrecognized arguments: --bogus"),
    (["--threads"], "expected one argument"),
    (["--threads", "0"], "--threads needs a whole number from 1 to 1024"),
    (["--threads", "1025"], "--threads needs a whole number from 1 to 1024"),
    (["--threads", "99999999999999999999999"], "--threads needs a whole number from 1 to 1024"),
    (["--overhead", "x"], "--overhead needs a whole number from 0 to 1000"),
    (["--overhead", "-1"], "--overhead needs a whole number from 0 to 1000"),
    (["--overhead", "1001"], "--overhead needs a whole number from 0 to 1000"),
    (["--overhead", "00"], "--overhead needs a whole number from 0 to 1000"),
    (["--limit", "3"], "--limit needs a whole number from 4 to 1000000000"),
    (["--limit", str(FULL + 1)], "--limit needs a whole number from 4"),
    (["--full", "--limit", "5"], "not allowed with argument --full"),
    (["--overhead", "3", "--redraw"], "not allowed with argument --overhead"),
])
def test_a_bad_option_is_status_2_with_the_reason_and_the_usage(capsys, argv, said):
    with pytest.raises(SystemExit) as ended:
        options.trace_parser(FULL, "").parse_args(argv)
    err = capsys.readouterr().err
    assert ended.value.code == TROUBLE
    assert err.startswith("trace: ") and said in err, err
    assert "\nusage: study/run trace [--limit N | --full] [--threads T]" in err


def test_a_refused_command_line_builds_nothing(tmp_path):
    before = sorted(os.listdir(project.SCRIPT_BUILDS)) if os.path.isdir(project.SCRIPT_BUILDS) else []
    with pytest.raises(SystemExit):
        trace.main(["--limit", "3000017", "--threads", "2000", "--out", str(tmp_path / "out")])
    after = sorted(os.listdir(project.SCRIPT_BUILDS)) if os.path.isdir(project.SCRIPT_BUILDS) else []
    assert after == before
    assert not (tmp_path / "out").exists()


TIMELINE = "thread,state,begin_ms,end_ms,block\n0,search,0.0,9.0,1\n1,search,0.0,8.0,1\n1,block end wait,8.0,9.0,1\n"
BLOCKS = "block,begin_ms\n1,0.0\n2,9.0\n"


def traced_folder(folder, record):
    folder.mkdir()
    (folder / "trace-run.txt").write_text(record)
    (folder / "trace-summary.csv").write_text(SUMMARY)
    (folder / "trace-timeline.csv").write_text(TIMELINE)
    (folder / "trace-timeline-blocks.csv").write_text(BLOCKS)


@pytest.mark.parametrize("argv, into, status, said", [
    (["--help"], "pipe", 0, "usage: study/run trace"),
    (["--help"], "/dev/full", 1, "trace: cannot write standard output: No space left on device"),
    (["--threads", "0"], "pipe", 2, "trace: argument --threads: --threads needs a whole number from 1 to 1024"),
    (["--redraw", "--out", "/proc/no-such"], "pipe", 2, "trace: cannot write into /proc/no-such"),
    (["--redraw", "--out", "EMPTY"], "pipe", 2, "trace-run.txt is missing: run study/run trace without --redraw"),
    (["--redraw", "--out", "TRACED"], "pipe", 0, "drew "),
    (["--redraw", "--out", "OLD"], "pipe", 0, "names no cores or cpu_model: the charts say an unknown machine"),
    (["--redraw", "--out", "TRACED"], "/dev/full", 1, "trace: cannot write standard output"),
])
def test_the_launched_tool_keeps_the_one_failure_rule(tmp_path, argv, into, status, said):
    (tmp_path / "empty").mkdir()
    traced_folder(tmp_path / "traced", RECORD)
    traced_folder(tmp_path / "old", OLD_RECORD)
    argv = [word.replace("EMPTY", str(tmp_path / "empty")).replace("TRACED", str(tmp_path / "traced"))
            .replace("OLD", str(tmp_path / "old")) for word in argv]
    with open(into, "w") if into != "pipe" else open(os.devnull) as full:
        ran = subprocess.run([LAUNCHER, "trace", *argv], stdout=full if into != "pipe" else subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, cwd=tmp_path, check=False)
    assert ran.returncode == status, ran.stderr
    assert said in (ran.stdout or "") + ran.stderr
    if status == 0 and "--redraw" in argv:
        drawn = argv[argv.index("--out") + 1]
        assert os.path.getsize(os.path.join(drawn, "trace-states.png")) > 0
        assert os.path.getsize(os.path.join(drawn, "trace-timeline.png")) > 0


@pytest.mark.parametrize("name, text", [
    ("trace-summary.csv", SUMMARY.replace("1,search,9.5,", "1,search,x,")),
    ("trace-timeline.csv", TIMELINE.replace("1,block end wait,8.0,", "1,block end wait,soon,")),
    ("trace-timeline-blocks.csv", BLOCKS.replace("2,9.0", "two,9.0")),
], ids=["summary", "timeline", "blocks"])
def test_a_trace_table_with_a_value_that_is_no_number_is_refused_naming_the_folder(tmp_path, name, text):
    source, into = tmp_path / "source", tmp_path / "into"
    traced_folder(source, RECORD)
    (source / name).write_text(text)
    into.mkdir()
    with pytest.raises(Failure) as refused:
        trace.draw_charts(str(source), str(into))
    assert refused.value.status == TROUBLE
    assert str(refused.value).startswith(f"{source}: a trace table holds a value that is not a number")
    assert os.listdir(into) == []


def test_redraw_without_out_draws_in_results_trace_of_the_project(tmp_path, monkeypatch):
    root = tmp_path / "project"
    (root / "docs" / "data").mkdir(parents=True)
    (root / "docs" / "data" / "measured-runs.csv").write_text("date,limit,threads,wall_seconds\n")
    (root / "results").mkdir()
    traced_folder(root / "results" / "trace", RECORD)
    (tmp_path / "elsewhere").mkdir()
    monkeypatch.chdir(tmp_path / "elsewhere")
    monkeypatch.setattr(project, "ROOT", str(root))
    monkeypatch.setattr(project, "complete_search_limit", lambda: FULL)
    monkeypatch.delenv("OMP_NUM_THREADS", raising=False)
    assert trace.main(["--redraw"]) == WELL
    assert sorted(os.listdir(root / "results")) == ["trace"]
    assert (root / "results" / "trace" / "trace-states.png").stat().st_size > 0
    assert (root / "results" / "trace" / "trace-timeline.png").stat().st_size > 0


def stub_builds(folder):
    return trace.Builds(str(folder / "prvocisla"), str(folder / "libprvocisla_trace.so"),
                        str(folder / "prvocisla-trace-report"), str(folder / "libomp.so.5"), "GCC: 12.2.0")


# Run by run, which side goes first: never the same side each time.
@pytest.mark.parametrize("overhead, sides", [
    (1, ["without", "with"]),
    (3, ["without", "with", "with", "without", "without", "with"]),
])
def test_the_overhead_makes_every_pair_of_runs_in_alternating_order(tmp_path, monkeypatch, capsys, overhead, sides):
    builds = stub_builds(tmp_path)
    seconds = {"without": [10.0, 12.0, 11.0], "with": [12.1, 11.0, 13.2]}
    ran = []

    def timed_run(command, work, env=None, passed_on=False, cwd=None):
        assert command == [builds.program]
        side = "with" if env.get("OMP_TOOL_LIBRARIES") == builds.tool else "without"
        ran.append(side)
        return runs.Timing(seconds[side][ran.count(side) - 1], 2.0)

    monkeypatch.delenv("OMP_TOOL_LIBRARIES", raising=False)
    monkeypatch.setattr(runs, "timed_run", timed_run)
    trace.measure_overhead(SimpleNamespace(threads=None, overhead=overhead), 2, 2, builds, str(tmp_path))
    assert ran == sides
    out = capsys.readouterr().out
    assert [line.split(":")[0] for line in out.splitlines() if line.startswith("  run ")] == \
        [f"  run {run}" for run in range(1, overhead + 1)]
    if overhead == 3:
        assert "median of 3 runs: without the tool 11.000 s, with it 12.100 s: +10.00%" in out


class ReachedReport(Exception):
    pass


@pytest.mark.parametrize("events, refused", [(None, True), ("", True), ("parallel begin 0\n", False)],
                         ids=["no events file", "an empty events file", "events"])
def test_a_traced_run_that_wrote_no_events_is_refused_before_its_report(tmp_path, monkeypatch, events, refused):
    builds = stub_builds(tmp_path)
    (tmp_path / "work").mkdir()
    (tmp_path / "out").mkdir()

    def timed_run(command, work, env=None, passed_on=False, cwd=None):
        if command[0] == builds.report:
            raise ReachedReport
        assert command == [builds.program]
        if events is not None:
            with open(env["PRVOCISLA_TRACE_OUT"], "w", encoding="utf-8") as written:
                written.write(events)
        return runs.Timing(10.0, 2.0)

    monkeypatch.setattr(runs, "timed_run", timed_run)
    settings = SimpleNamespace(threads=None, limit=300017)
    if refused:
        with pytest.raises(Failure) as failed:
            trace.trace_and_publish(settings, 2, 2, builds, str(tmp_path / "work"), str(tmp_path / "out"))
        assert failed.value.status == WRONG
        assert str(failed.value).startswith("the run wrote no events: ")
    else:
        with pytest.raises(ReachedReport):
            trace.trace_and_publish(settings, 2, 2, builds, str(tmp_path / "work"), str(tmp_path / "out"))
    assert os.listdir(tmp_path / "out") == []
