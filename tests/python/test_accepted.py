"""test_accepted.py: the figures accept-full-run.sh keeps of a run, from GNU
time's and the verifier's reports, and its row of measured-runs.csv."""
import datetime
import os

import pytest

from prvocisla_release import accepted, measured_row, run_summary
from prvocisla_release.status import TROUBLE, Failure

# The lines of GNU time -v's report that the tools read, as it writes them.
TIME_REPORT = """\tCommand being timed: "/x/prvocisla"
\tUser time (seconds): 1366.02
\tSystem time (seconds): 1.41
\tPercent of CPU this job got: 198%
\tElapsed (wall clock) time (h:mm:ss or m:ss): 11:27.33
\tMaximum resident set size (kbytes): 4100
"""
REPORT = "prvocisla.txt: valid; the console is exact for a team of 4 (2 nested)\n"
HEADER = "date,limit,threads,wall_seconds,cpu_share,command,cores,cpu_model,peak_kib,file_bytes,file_lines,last_line\n"
# The header of a table written before the machine and the file were kept.
EARLIER_HEADER = "date,limit,threads,wall_seconds,cpu_share,command\n"
MACHINE = accepted.Machine(2, "AMD EPYC 7B13")
FILE = accepted.FileFigures(1500, 216816, "216816:2999999")


@pytest.mark.parametrize("elapsed, seconds", [
    ("0:01.50", 1.5), ("11:27.33", 687.33), ("1:02:03", 3723.0), ("0:00.00", 0.0),
])
def test_elapsed_time_in_seconds(elapsed, seconds):
    assert accepted.elapsed_seconds(elapsed) == pytest.approx(seconds, abs=1e-9)


@pytest.mark.parametrize("percent, share", [("198%", 1.98), ("99%", 0.99), ("0%", 0.0), ("350%", 3.5)])
def test_cpu_share_of_gnu_times_percent(percent, share):
    assert accepted.cpu_share(percent) == pytest.approx(share, abs=1e-9)


def test_figures_by_label_with_colons_in_the_label():
    figures = accepted.time_figures(TIME_REPORT)
    assert figures[accepted.WALL_LABEL] == "11:27.33"
    assert figures[accepted.SHARE_LABEL] == "198%"
    assert figures[accepted.MEMORY_LABEL] == "4100"


def test_a_missing_figure_is_refused_naming_the_file():
    with pytest.raises(Failure) as refusal:
        accepted.figure({}, accepted.WALL_LABEL, "run-time.txt")
    assert refusal.value.status == TROUBLE
    assert str(refusal.value).startswith("run-time.txt: no ")


@pytest.mark.parametrize("report, team", [(REPORT, 4), ("valid; exact for a team of 1\n", 1),
                                           ("valid; exact for a team of 12\n", 12)])
def test_the_team_the_verifier_read(report, team):
    assert accepted.verified_team(report, "report.txt") == team


def test_a_report_without_a_team_is_refused():
    with pytest.raises(Failure) as refusal:
        accepted.verified_team("line 7: wrong\n", "report.txt")
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, "report.txt: names no team")


@pytest.mark.parametrize("environ, command", [
    ({}, "scripts/accept-full-run.sh"),
    ({"OMP_NUM_THREADS": "1"}, "OMP_NUM_THREADS=1 scripts/accept-full-run.sh"),
    ({"OMP_NUM_THREADS": "4,2"}, "OMP_NUM_THREADS=4,2 scripts/accept-full-run.sh"),
    ({"OMP_DYNAMIC": "true", "OMP_THREAD_LIMIT": "3", "OMP_NUM_THREADS": "4"},
     "OMP_NUM_THREADS=4 OMP_THREAD_LIMIT=3 OMP_DYNAMIC=true scripts/accept-full-run.sh"),
    ({"OMP_NUM_THREADS": " 4"}, "OMP_NUM_THREADS=' 4' scripts/accept-full-run.sh"),
    ({"OMP_NUM_THREADS": "", "HOME": "/root"}, "scripts/accept-full-run.sh"),
])
def test_the_rows_command_gives_the_team_again(environ, command):
    assert accepted.row_command(environ, "scripts/accept-full-run.sh") == command


def row(limit, threads, wall="1.00"):
    return {"date": "2026-12-16", "limit": limit, "threads": threads, "wall_seconds": wall,
            "cpu_share": "1.00", "command": "c", **{column: "" for column in accepted.LATER_COLUMNS}}


@pytest.mark.parametrize("rows, new, kept", [
    ([], row("100", "2"), [row("100", "2")]),
    ([row("100", "2", "9.00")], row("100", "2"), [row("100", "2")]),
    ([row("100", "1"), row("200", "2")], row("100", "2"), [row("100", "1"), row("200", "2"), row("100", "2")]),
])
def test_a_row_replaces_only_one_of_its_limit_and_team(rows, new, kept):
    assert accepted.merged_rows(rows, new) == kept


def test_a_nested_team_is_written_as_one_quoted_field(tmp_path):
    path = os.path.join(tmp_path, "measured-runs.csv")
    new = measured_row.accepted_row(datetime.date(2026, 12, 16), 3000017, 4, 1.004, 2.999,
                                    "OMP_NUM_THREADS=4,2 scripts/accept-full-run.sh --limit 3000017",
                                    MACHINE, 4052, FILE)
    accepted.write_rows(path, [new])
    with open(path, encoding="utf-8") as table:
        assert table.read() == HEADER + (
            '2026-12-16,3000017,4,1.00,3.00,"OMP_NUM_THREADS=4,2 scripts/accept-full-run.sh --limit 3000017",'
            '2,AMD EPYC 7B13,4052,1500,216816,216816:2999999\n')
    assert accepted.read_rows(path) == [new]


def test_a_row_written_before_the_machine_was_kept_reads_with_it_unknown(tmp_path):
    path = os.path.join(tmp_path, "measured-runs.csv")
    with open(path, "w", encoding="utf-8") as table:
        table.write(EARLIER_HEADER + "2026-12-15,1000000000,2,687.33,1.98,scripts/accept-full-run.sh\n")
    assert accepted.read_rows(path) == [{"date": "2026-12-15", "limit": "1000000000", "threads": "2",
                                         "wall_seconds": "687.33", "cpu_share": "1.98",
                                         "command": "scripts/accept-full-run.sh", "cores": "", "cpu_model": "",
                                         "peak_kib": "", "file_bytes": "", "file_lines": "", "last_line": ""}]


@pytest.mark.parametrize("cpuinfo, model", [
    ("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n", "AMD EPYC 7B13"),
    ("processor\t: 0\nmodel name\t:\n", "unknown CPU"),
    (None, "unknown CPU"),
])
def test_the_processors_name(tmp_path, cpuinfo, model):
    path = os.path.join(tmp_path, "cpuinfo")
    if cpuinfo is not None:
        with open(path, "w", encoding="utf-8") as info:
            info.write(cpuinfo)
    assert accepted.cpu_model(path) == model


def test_a_peak_memory_that_is_no_whole_number_is_refused():
    with pytest.raises(Failure) as refusal:
        measured_row.kibibytes("4.1", "run-time.txt")
    assert (refusal.value.status, str(refusal.value)) == (
        TROUBLE, 'run-time.txt: Maximum resident set size (kbytes) "4.1" is no whole number')


@pytest.mark.parametrize("content, reason", [
    ("date,limit,threads,wall_seconds,command\n", "no column cpu_share"),
    ("", "no column date"),
    ("date,limit,threads,wall_seconds,cpu_share,command\n" + "9" * 200000 + "\n",
     "field larger than field limit (131072)"),
], ids=["a column missing", "empty", "a field too large"])
def test_a_table_without_a_column_is_refused_naming_it(tmp_path, content, reason):
    path = os.path.join(tmp_path, "measured-runs.csv")
    with open(path, "w", encoding="utf-8") as table:
        table.write(content)
    with pytest.raises(Failure) as refusal:
        accepted.read_rows(path)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: {reason}")


def test_the_tool_replaces_the_row_of_its_limit_and_team(tmp_path, monkeypatch):
    files = {"run-time.txt": TIME_REPORT, "report.txt": REPORT,
             "old.csv": EARLIER_HEADER + "2026-12-15,3000017,4,9.00,1.00,old\n"
                        "2026-12-15,1000000000,2,687.33,1.98,keep\n"}
    for name, text in files.items():
        with open(os.path.join(tmp_path, name), "w", encoding="utf-8") as file:
            file.write(text)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("OMP_NUM_THREADS", "4,2")
    monkeypatch.delenv("OMP_THREAD_LIMIT", raising=False)
    monkeypatch.delenv("OMP_DYNAMIC", raising=False)
    monkeypatch.setattr(measured_row, "machine_cores", lambda: MACHINE.cores)
    monkeypatch.setattr(measured_row, "cpu_model", lambda: MACHINE.cpu_model)
    status = measured_row.main(["--rows", "old.csv", "--into", "new.csv", "--limit", "3000017",
                                "--command", "scripts/accept-full-run.sh --limit 3000017",
                                "--run-time", "run-time.txt", "--report", "report.txt", "--file-bytes", "1500",
                                "--file-lines", "216816", "--last-line", "216816:2999999"])
    today = datetime.date.today().isoformat()
    with open(os.path.join(tmp_path, "new.csv"), encoding="utf-8") as table:
        assert (status, table.read()) == (0, HEADER + "2026-12-15,1000000000,2,687.33,1.98,keep,,,,,,\n" + today +
                                          ',3000017,4,687.33,1.98,"OMP_NUM_THREADS=4,2 scripts/accept-full-run.sh'
                                          ' --limit 3000017",2,AMD EPYC 7B13,4100,1500,216816,216816:2999999\n')


def test_the_file_s_lines_are_its_last_line_s_number():
    assert measured_row.file_figures(948476493, 50847534, "50847534:999999937") == (948476493, 50847534,
                                                                                   "50847534:999999937")
    for size, lines, last_line in ((50847534, 948476493, "50847534:999999937"),   # size and lines swapped
                                   (1500, 216816, "216815:2999999")):
        with pytest.raises(Failure) as refusal:
            measured_row.file_figures(size, lines, last_line)
        assert (refusal.value.status, str(refusal.value)) == (
            TROUBLE, f"the file's {lines} lines disagree with its last line \"{last_line}\"")


@pytest.mark.parametrize("share, threads, cores, seconds, starved", [
    (1.69, 2, 2, 10, True), (1.71, 2, 2, 10, False),
    (0.84, 1, 2, 10, True), (0.86, 1, 2, 10, False),
    # 3 threads on 2 cores take two rounds: 1.5 CPUs at most.
    (1.27, 3, 2, 10, True), (1.28, 3, 2, 10, False),
    (0.84, 1, 2, 2, True), (0.10, 1, 2, 1.99, False),
])
def test_a_starved_run(share, threads, cores, seconds, starved):
    assert run_summary.starved(share, threads, cores, seconds) is starved


@pytest.mark.parametrize("percent, warned", [("198%", False), ("45%", True)])
def test_the_summary_says_the_figures_on_its_output_and_a_busy_machine_on_its_errors(tmp_path, monkeypatch, capsys,
                                                                                      percent, warned):
    (tmp_path / "run.txt").write_text(TIME_REPORT.replace("198%", percent))
    (tmp_path / "verify.txt").write_text(TIME_REPORT)
    (tmp_path / "report.txt").write_text(REPORT)
    monkeypatch.setattr(run_summary, "machine_cores", lambda: 2)
    assert run_summary.main(["--run-time", str(tmp_path / "run.txt"), "--verify-time", str(tmp_path / "verify.txt"),
                             "--report", str(tmp_path / "report.txt")]) == 0
    said = capsys.readouterr()
    assert said.out.splitlines()[0] == "team:              4 threads greeted"
    assert f"wall 687.33 s, peak memory 4100 KiB, CPU share {int(percent[:-1]) / 100:.2f}" in said.out
    assert "WARNING" not in said.out
    assert said.err == ("WARNING: the run got only 0.45 CPUs' worth of time for 4 thread(s) on 2 cores: the machine "
                        "is busy, and this timing is not the program's\n" if warned else "")


def test_rows_that_cannot_be_written_fail_naming_the_file(tmp_path):
    path = os.path.join(tmp_path, "gone", "measured-runs.csv")
    with pytest.raises(Failure) as refusal:
        accepted.write_rows(path, [])
    assert (refusal.value.status, str(refusal.value)) == (1, f"cannot write {path}: No such file or directory")
