"""test_label_times.py: the timing of each test label and of the whole line,
and developing.md's table of them, on stub runs and hand-made data."""
import csv
import hashlib
import os
import signal
import stat
import subprocess
import sys
import time

import pytest

from conftest import ROOT
from prvocisla_release import docs_table, label_times
from prvocisla_release.status import TROUBLE, Failure


@pytest.mark.parametrize("label, command", [
    ("end-to-end", ["ctest", "--preset", "dev", "-L", "^end-to-end$"]),
    ("all", ["ctest", "--preset", "dev"]),
])
def test_a_label_runs_alone_as_a_whole_word(label, command):
    assert label_times.ctest_command("ctest", "dev", label) == command


def test_every_round_runs_each_label_then_the_whole_line():
    ran = []

    def run(label):
        ran.append(label)
        return (1 if label == "units" else 0), 2.25
    rows = label_times.rounds(["units", "study"], 2, "quiet", "", run, "2027-01-02", 2, "Some CPU")
    assert ran == ["units", "study", "all", "units", "study", "all"]
    assert [(row["round"], row["label"], row["status"], row["seconds"]) for row in rows] == [
        (1, "units", 1, "2.2"), (1, "study", 0, "2.2"), (1, "all", 0, "2.2"),
        (2, "units", 1, "2.2"), (2, "study", 0, "2.2"), (2, "all", 0, "2.2")]


def ended(pid):
    """Whether the process is gone, or a zombie no one will reap."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat_file:
            return stat_file.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except FileNotFoundError:
        return True


def test_an_interrupted_timing_ends_its_command_s_whole_group(tmp_path):
    pid_file = tmp_path / "pid"
    command = ["sh", "-c", f"sleep 300 & echo $! >{pid_file}.new && mv {pid_file}.new {pid_file}; wait"]
    timing = subprocess.Popen([sys.executable, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                               "from prvocisla_release import label_times; label_times.timed(sys.argv[2:])",
                               os.path.join(ROOT, "scripts"), *command], stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not pid_file.exists() and time.monotonic() < deadline and timing.poll() is None:
        time.sleep(0.01)
    sleeper = int(pid_file.read_text())
    try:
        timing.send_signal(signal.SIGINT)
        timing.wait(timeout=60)
        deadline = time.monotonic() + 10
        while not ended(sleeper) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert ended(sleeper), "the command's child outlived the interrupt"
    finally:
        if not ended(sleeper):
            os.kill(sleeper, signal.SIGKILL)


def test_rows_are_added_to_a_file_that_has_some(tmp_path):
    path = str(tmp_path / "label-times.csv")
    row = {"date": "2027-01-02", "condition": "quiet", "loaded_by": "", "round": 1, "label": "units",
           "seconds": "0.5", "status": 0, "cores": 2, "cpu_model": "A, B"}
    label_times.write_rows(path, [row])
    label_times.write_rows(path, [dict(row, condition="loaded", loaded_by="two yes")])
    with open(path, newline="", encoding="utf-8") as written:
        read = list(csv.DictReader(written))
    assert [(r["condition"], r["cpu_model"]) for r in read] == [("quiet", "A, B"), ("loaded", "A, B")]
    with open(path, "rb") as written:
        assert (tmp_path / "published.sha256").read_text() == \
            f"{hashlib.sha256(written.read()).hexdigest()}  label-times.csv\n"


def stub_ctest(tmp_path, status):
    stub = tmp_path / "ctest"
    stub.write_text(f"#!/bin/sh\nexit {status}\n", encoding="ascii")
    stub.chmod(stub.stat().st_mode | stat.S_IXUSR)
    return str(stub)


@pytest.mark.parametrize("status, verdict", [(0, 0), (8, 1)])
def test_a_failed_run_fails_the_tool_and_is_kept(tmp_path, status, verdict):
    out = str(tmp_path / "times.csv")
    assert label_times.main(["--condition", "quiet", "--ctest", stub_ctest(tmp_path, status), "--out", out,
                             "units"]) == verdict
    with open(out, newline="", encoding="utf-8") as written:
        assert [row["status"] for row in csv.DictReader(written)] == [str(status), str(status)]


@pytest.mark.parametrize("arguments", [
    ["--condition", "quiet", "--repeat", "0", "units"],
    ["--condition", "quiet", "--repeat", "11", "units"],
    ["--condition", "quiet", "--loaded-by", "two yes", "units"],
    ["--condition", "loaded", "units"],
    ["--condition", "busy", "units"],
    ["--condition", "quiet"],
])
def test_a_usage_error_runs_nothing(tmp_path, arguments):
    out = tmp_path / "times.csv"
    with pytest.raises(SystemExit) as ended:
        label_times.main(arguments + ["--ctest", stub_ctest(tmp_path, 0), "--out", str(out)])
    assert ended.value.code == TROUBLE and not out.exists()


def test_the_processor_is_named_as_cpuinfo_names_it(tmp_path):
    info = tmp_path / "cpuinfo"
    info.write_text("processor\t: 0\nmodel name\t: AMD EPYC 7B13\nflags\t: fpu\n", encoding="ascii")
    assert label_times.cpu_model(str(info)) == "AMD EPYC 7B13"


HEADER = "date,condition,loaded_by,round,label,seconds,status,cores,cpu_model\n"


def data(tmp_path, lines):
    (tmp_path / "label-times.csv").write_text(HEADER + "".join(line + "\n" for line in lines), encoding="utf-8")
    return str(tmp_path)


def test_the_table_gives_medians_their_sum_and_the_whole_line(tmp_path):
    folder = data(tmp_path, [
        "2027-01-02,quiet,,1,units,1.0,0,2,AMD EPYC", "2027-01-02,quiet,,1,study,10.0,0,2,AMD EPYC",
        "2027-01-02,quiet,,1,all,12.0,0,2,AMD EPYC",
        "2027-01-02,loaded,two yes,1,units,2.0,0,2,AMD EPYC", "2027-01-02,loaded,two yes,1,study,20.0,0,2,AMD EPYC",
        "2027-01-02,loaded,two yes,1,all,23.0,0,2,AMD EPYC",
        "2027-01-02,loaded,two yes,2,units,4.0,0,2,AMD EPYC", "2027-01-02,loaded,two yes,2,study,30.0,0,2,AMD EPYC",
        "2027-01-02,loaded,two yes,2,all,31.0,0,2,AMD EPYC",
    ])
    assert docs_table.label_times(folder, 1000000000) == [
        "| label | quiet | with two yes running |", "|---|---:|---:|",
        "| `units` | 1.0 s | 3.0 s |", "| `study` | 10.0 s | 25.0 s |",
        "| the labels' sum | 11.0 s | 28.0 s |", "| the whole line, `ctest --preset dev` | 12.0 s | 27.0 s |",
        "", "Measured on 2027-01-02, 2 cores of AMD EPYC: every run passed (1 quiet and 2 loaded round(s) of every "
        "label and then the whole line; medians shown)."]


def test_a_failed_run_is_said_under_the_table(tmp_path):
    folder = data(tmp_path, ["2027-01-02,quiet,,1,units,1.0,0,2,X", "2027-01-02,quiet,,1,all,1.5,8,2,X"])
    assert docs_table.label_times(folder, 1000000000)[-1] == "Measured on 2027-01-02, 2 cores of X: 1 of 2 runs failed."


def test_a_table_without_runs_is_refused(tmp_path):
    with pytest.raises(Failure) as refusal:
        docs_table.label_times(data(tmp_path, []), 1000000000)
    assert refusal.value.status == TROUBLE


def test_a_condition_not_measured_has_no_column(tmp_path):
    folder = data(tmp_path, ["2027-01-02,quiet,,1,units,1.0,0,2,X", "2027-01-02,quiet,,1,all,1.5,0,2,X"])
    assert docs_table.label_times(folder, 1000000000)[:5] == [
        "| label | quiet |", "|---|---:|", "| `units` | 1.0 s |", "| the labels' sum | 1.0 s |",
        "| the whole line, `ctest --preset dev` | 1.5 s |"]


@pytest.mark.parametrize("place, ctest, status, said", [
    ("under-a-file", "stub", TROUBLE, "cannot write into {folder}: File exists"),
    ("partial-taken", "stub", 1, "cannot write {out}: Is a directory"),
    ("free", "missing", TROUBLE, "{ctest}: No such file or directory"),
], ids=["a folder that cannot be made", "a table that cannot be written", "a ctest that cannot start"])
def test_what_the_tool_cannot_do_is_refused_naming_it(tmp_path, place, ctest, status, said):
    (tmp_path / "file").write_text("", encoding="ascii")
    folder = tmp_path / "file" if place == "under-a-file" else tmp_path
    out = folder / "times.csv"
    if place == "partial-taken":
        (tmp_path / "times.csv.partial").mkdir()
    program = stub_ctest(tmp_path, 0) if ctest == "stub" else str(tmp_path / "no-ctest")
    with pytest.raises(Failure) as refusal:
        label_times.main(["--condition", "quiet", "--ctest", program, "--out", str(out), "units"])
    assert (refusal.value.status, str(refusal.value)) == (status, said.format(folder=folder, out=out, ctest=program))
