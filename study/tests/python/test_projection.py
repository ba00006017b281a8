"""test_projection.py: the projection's figures from made-up tables worked out
by hand (the band, where the time goes, the measured speedups, the
validation), its command line bounded before anything is built, and the
charts drawn again from a projection.csv alone."""
import os
import subprocess

import pytest

from prvocisla_study import charts, options, project, projection
from prvocisla_study.status import Failure

LAUNCHER = os.path.join(project.ROOT, "study", "run")
MACHINE = charts.Machine("AMD EPYC", 2, "2026-12-15")


def model_row(cores, seconds, low, high, imbalance=1.0, writes=0.0, fork_join=0.0):
    return {"cores": str(cores), "predicted_seconds": str(seconds), "speedup": str(100 / seconds),
            "efficiency": str(100 / seconds / cores), "imbalance": str(imbalance),
            "serial_write_seconds": str(writes), "fork_join_seconds": str(fork_join),
            "predicted_low_seconds": str(low), "predicted_high_seconds": str(high)}


# One core 100 s (90 to 110), two 50 s (40 to 60), four 25 s (20 to 40).
TABLE = [model_row(1, 100, 90, 110), model_row(2, 50, 40, 60), model_row(4, 25, 20, 40)]


def test_the_band_is_the_one_core_time_over_each_rows_slowest_and_fastest():
    band = projection.band(TABLE)
    assert [b.cores for b in band] == [1, 2, 4]
    assert [b.speedup_low for b in band] == pytest.approx([100 / 110, 100 / 60, 100 / 40])
    assert [b.speedup_high for b in band] == pytest.approx([100 / 90, 100 / 40, 100 / 20])


def test_a_table_without_the_one_core_row_has_no_band():
    with pytest.raises(ValueError):
        projection.band(TABLE[1:])


@pytest.mark.parametrize("row, parts", [
    # 100 s: 10 of writes and 5 of fork and join leave 85 of search; its
    # even share is 85 / 1.25 = 68, the busiest share adds 17.
    (model_row(8, 100, 90, 110, imbalance=1.25, writes=10, fork_join=5), (8, 100, 68, 17, 10, 5)),
    # 40 s: 2 + 2 out leave 36, even 36 / 1.2 = 30, 6 more: 75, 15, 5, 5 percent.
    (model_row(16, 40, 30, 50, imbalance=1.2, writes=2, fork_join=2), (16, 40, 75, 15, 5, 5)),
])
def test_the_time_splits_into_its_parts_in_percent(row, parts):
    assert tuple(projection.time_parts([row])[0]) == pytest.approx(parts)


def test_the_measured_speedups_are_the_complete_runs_over_the_one_thread_one():
    rows = [{"date": "2026-12-15", "limit": "1000", "threads": "1", "wall_seconds": "1000"},
            {"date": "2026-12-16", "limit": "1000", "threads": "2", "wall_seconds": "400"},
            {"date": "2026-12-15", "limit": "100", "threads": "2", "wall_seconds": "1"}]
    assert projection.measured_speedups(rows, 1000) == [projection.Measured("2026-12-15", 1, 1.0),
                                                        projection.Measured("2026-12-16", 2, 2.5)]
    assert projection.measured_speedups(rows[1:], 1000) == []


def test_the_validation_sets_the_median_run_beside_the_prediction():
    measured = [(1, 40.0), (2, 30.0), (1, 50.0), (2, 20.0), (1, 45.0), (2, 25.0)]
    lines = projection.validation({1: 50.0, 2: 20.0}, measured)
    # 1 thread: median 45, 50 is 11.1% more; 2 threads: median 25, 20 is 20% less.
    assert [(line.threads, line.measured_seconds) for line in lines] == [(1, 45.0), (2, 25.0)]
    assert [line.difference_percent for line in lines] == pytest.approx([100 * 5 / 45, -20.0])


def test_the_measurement_cost_counts_every_repetition_twice():
    # 12 benchmarks, 5 repetitions of 0.2 s, as long again to calibrate, and a second.
    assert projection.measurement_seconds(12, 0.2) == pytest.approx(25)


def test_the_runtime_of_a_trace_is_read_from_its_record():
    record = {"runtime": "libomp (/usr/lib/llvm-16/lib/libomp.so.5) through its GOMP entry points"}
    assert projection.traced_runtime(record) == "/usr/lib/llvm-16/lib/libomp.so.5"
    assert projection.traced_runtime({"runtime": "libgomp"}) is None


def test_an_unreadable_trace_record_is_refused_not_read_as_empty(tmp_path):
    # A folder in the record's place: open fails, even for root.
    (tmp_path / "trace-run.txt").mkdir()
    with pytest.raises(Failure) as refused:
        projection.read_trace_run(str(tmp_path))
    assert refused.value.status == 2
    assert str(refused.value) == f"{tmp_path / 'trace-run.txt'}: Is a directory"


def checked_trace(tmp_path, monkeypatch, record):
    """What main says on standard error of a trace whose trace-run.txt is
    record, with the limit, the cores and the check itself stubbed."""
    runtime = tmp_path / "libomp.so.5"
    runtime.write_text("")
    trace = tmp_path / "trace"
    trace.mkdir()
    for name in projection.TRACE_FILES:
        (trace / name).write_text("")
    (trace / "trace-run.txt").write_text(
        f"{record}\nruntime libomp ({runtime}) through its GOMP entry points\n")
    checked = []
    monkeypatch.setattr(projection.project, "complete_search_limit", lambda: 1000)
    monkeypatch.setattr(projection.cpu, "machine_cores", lambda: 2)
    monkeypatch.setattr(projection.cpu, "cpu_model", lambda: "AMD EPYC")
    monkeypatch.setattr(projection.cost, "one_thread_complete_seconds", lambda *_: None)
    monkeypatch.setattr(projection.needs, "require", lambda *_, **__: None)
    monkeypatch.setattr(projection, "check_trace", lambda *arguments: checked.append(arguments))
    assert projection.main(["--check-trace", str(trace), "--out", str(tmp_path / "out")]) == 0
    assert checked and checked[0][:2] == (str(trace), str(runtime))
    return trace


@pytest.mark.parametrize("record, says", [
    ("starved yes\ncpu_share 0.61", "WARNING: the trace in {trace} got too little CPU (starved yes in trace-run.txt, "
                                    "CPU share 0.61)"),
    ("starved no\ncpu_share 1.98", None),
    ("starved unjudged", "note: the trace in {trace} was too short for its CPU share to be judged"),
    ("cpu_share 1.98", None),
])
def test_check_trace_warns_of_a_starved_trace_only(tmp_path, monkeypatch, capsys, record, says):
    trace = checked_trace(tmp_path, monkeypatch, record)
    said = capsys.readouterr().err
    if says is None:
        assert "WARNING" not in said and "note:" not in said, said
    else:
        assert says.format(trace=trace) in said


def test_a_model_table_without_a_column_is_refused():
    with pytest.raises(Failure):
        projection.parse_csv("cores,predicted_seconds\n1,2\n", projection.MODEL_COLUMNS, "prvocisla-model")


@pytest.mark.parametrize("arguments, taken", [
    (["--bench-time", "0.01"], (0.01, 0)),
    (["--bench-time", "60", "--validate"], (60.0, 3)),
    (["--validate", "100"], (2.0, 100)),
    (["--validate", "1", "--out", "x"], (2.0, 1)),
])
def test_counts_within_their_range_are_taken(arguments, taken):
    settings = options.projection_parser("").parse_args(arguments)
    assert (settings.bench_time, settings.validate) == taken


def run(*arguments, cwd=None):
    return subprocess.run([LAUNCHER, "projection", *arguments], capture_output=True, text=True, cwd=cwd,
                          check=False)


@pytest.mark.parametrize("arguments, says", [
    (["--bench-time", "0.009"], "--bench-time needs a number of seconds from 0.01 to 60, not \"0.009\""),
    (["--bench-time", "61"], "--bench-time needs a number of seconds from 0.01 to 60, not \"61\""),
    (["--bench-time", "x"], "not \"x\""),
    (["--bench-time", "-1"], "not \"-1\""),
    (["--validate", "0"], "--validate needs a whole number from 1 to 100, not \"0\""),
    (["--validate", "101"], "--validate needs a whole number from 1 to 100, not \"101\""),
    (["--check-trace", "/no/such/trace"], "/no/such/trace/trace-run.txt is missing"),
    (["--bogus"], "unrecognized arguments: --bogus"),
])
def test_a_bad_command_line_is_status_2_before_anything_is_built(tmp_path, arguments, says):
    done = run(*arguments, "--out", str(tmp_path / "out"), cwd=tmp_path)
    assert done.returncode == 2
    assert says in done.stderr and "usage: study/run projection" in done.stderr
    assert not (tmp_path / "out").exists()


def write_projection(folder, costs, machine_columns=True):
    table = [{**row, "cpu_model": "AMD EPYC", "machine_cores": 2, "date": "2026-12-15"} for row in TABLE]
    columns = projection.TABLE_COLUMNS if machine_columns else projection.MODEL_COLUMNS
    projection.files.write_table(str(folder / projection.TABLE), columns,
                                 [{name: row[name] for name in columns} for row in table])
    (folder / projection.COSTS).write_text(costs)


def test_chart_only_draws_both_charts_from_the_table(tmp_path):
    write_projection(tmp_path, "# unit costs measured 2026-12-15 on 2 cores (AMD EPYC)\ndivision_ns 2\n")
    done = run("--chart-only", "--out", str(tmp_path))
    assert done.returncode == 0, done.stderr
    for chart in (projection.CHART, projection.TIME_CHART):
        assert (tmp_path / chart).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_chart_only_refuses_a_table_that_does_not_name_its_machine(tmp_path):
    write_projection(tmp_path, "division_ns 2\n", machine_columns=False)
    done = run("--chart-only", "--out", str(tmp_path))
    assert done.returncode == 2
    assert f"{tmp_path / projection.TABLE}: no column cpu_model, machine_cores, date" in done.stderr
    assert not (tmp_path / projection.CHART).exists()


@pytest.mark.parametrize("tool", ["projection", "unit_costs"])
def test_help_that_cannot_be_written_is_a_failure(tool):
    with open("/dev/full", "w", encoding="utf-8") as full:
        done = subprocess.run([LAUNCHER, tool, "--help"], stdout=full, stderr=subprocess.PIPE, text=True,
                              check=False)
    assert done.returncode == 1
    assert "cannot write standard output" in done.stderr
