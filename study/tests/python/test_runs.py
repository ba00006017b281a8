"""test_runs.py: the runner: a failed run named with its status and the end of
its output, a run's warning passed on, and a tool told to stop ending its
run's whole process group, its work folder and its result unpublished."""
import os
import signal
import subprocess
import sys
import time

import pytest

from prvocisla_study import runs
from prvocisla_study.status import INTERRUPTED, WRONG, Failure, Interrupted

HERE = os.path.dirname(os.path.abspath(__file__))
STUDY = os.path.dirname(os.path.dirname(HERE))
RELEASE = os.path.join(os.path.dirname(STUDY), "scripts")
# Generous for a loaded machine: conditions are polled, never slept for.
DEADLINE_SECONDS = 30


def eventually(condition):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def gone(pid):
    """Ended: no such process, or a zombie that nobody reaped yet."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def test_a_failed_run_is_named_with_its_status_and_last_words(tmp_path):
    with pytest.raises(Failure) as failed:
        runs.timed_run(["sh", "-c", "echo the last words; exit 3"], str(tmp_path))
    assert failed.value.status == WRONG
    assert "failed with status 3" in str(failed.value)
    assert "the last words" in str(failed.value)


def test_a_failed_runs_last_words_are_its_last_five_lines_output_then_errors(tmp_path):
    # Seven lines, four on standard output and three on standard error: the
    # last five are output lines 3 and 4 and the three errors.
    with pytest.raises(Failure) as failed:
        runs.timed_run(["sh", "-c", "printf 'o1\\no2\\no3\\no4\\n'; printf 'e5\\ne6\\ne7\\n' >&2; exit 1"],
                       str(tmp_path))
    assert str(failed.value).split("the end of its output:\n")[1].splitlines() == ["o3", "o4", "e5", "e6", "e7"]


def test_a_run_killed_by_a_signal_fails(tmp_path):
    with pytest.raises(Failure) as failed:
        runs.timed_run(["sh", "-c", "kill -KILL $$"], str(tmp_path))
    assert "failed with status -9" in str(failed.value)


@pytest.mark.parametrize("passed_on", [False, True])
def test_a_runs_warning_reaches_the_user_and_its_console_only_when_passed_on(tmp_path, capsys, passed_on):
    talker = tmp_path / "talker.sh"
    talker.write_text("echo the console\necho a warning of the tool >&2\n")
    runs.timed_run(["sh", str(talker)], str(tmp_path), passed_on=passed_on)
    said = capsys.readouterr()
    assert "  a warning of the tool\n" in said.err
    assert said.out == ("the console\n" if passed_on else "")
    assert "the console" not in said.err


# The run: a shell that starts a child and waits, its own and the child's
# process ids written down (whole, by a rename); "stubborn" ignores TERM, and so does its child.
SLEEPER = """#!/bin/sh
{trap}
sleep 300 &
echo $! >"{pids}/child.tmp" && mv "{pids}/child.tmp" "{pids}/child"
echo $$ >"{pids}/run.tmp" && mv "{pids}/run.tmp" "{pids}/run"
wait
"""


@pytest.mark.parametrize("kind, trap", [("obedient", ""), ("stubborn", "trap '' TERM")])
@pytest.mark.parametrize("stop", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_a_stopped_tool_ends_its_run_group_and_publishes_nothing(tmp_path, kind, trap, stop):
    pids = tmp_path / "pids"
    out = tmp_path / "out"
    pids.mkdir()
    out.mkdir()
    sleeper = tmp_path / "sleeper.sh"
    sleeper.write_text(SLEEPER.format(trap=trap, pids=pids))
    sleeper.chmod(0o755)
    tool = subprocess.Popen([sys.executable, os.path.join(HERE, "stop_driver.py"), str(out), str(sleeper)],
                            env=dict(os.environ, PYTHONPATH=os.pathsep.join([STUDY, RELEASE])),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    work = tool.stdout.readline().strip()
    assert eventually(lambda: (pids / "child").exists() and (pids / "run").exists()), kind
    run, child = (int((pids / name).read_text()) for name in ("run", "child"))
    tool.send_signal(stop)
    try:
        status = tool.wait(timeout=DEADLINE_SECONDS)
    finally:
        if tool.poll() is None:
            tool.kill()
    assert status == INTERRUPTED, tool.stderr.read()
    assert "interrupted: its runs are stopped" in tool.stderr.read()
    assert eventually(lambda: gone(run) and gone(child)), f"{kind}: the run or its child still runs"
    assert work and not os.path.exists(work)
    assert os.listdir(out) == []


def test_a_stop_that_comes_while_a_run_starts_still_stops_the_run(tmp_path, monkeypatch):
    # The signal lands after the run started and before Popen returned,
    # where a loaded machine can put it.
    started = []
    real_popen = subprocess.Popen

    def popen_then_stop(*args, **kwargs):
        started.append(real_popen(*args, **kwargs))
        os.kill(os.getpid(), signal.SIGTERM)
        return started[-1]

    monkeypatch.setattr(subprocess, "Popen", popen_then_stop)
    try:
        with pytest.raises(Interrupted), runs.stopped_by_signals():
            runs.timed_run(["sleep", "300"], str(tmp_path))
        assert eventually(lambda: started[0].poll() is not None), "the run still runs"
        # The stop is spent: the next run, in a new stop context, runs.
        monkeypatch.undo()
        with runs.stopped_by_signals():
            runs.timed_run(["true"], str(tmp_path))
    finally:
        if started and started[0].poll() is None:
            started[0].kill()
            started[0].wait()


class Clock:
    """A monotonic clock that moves only when slept on: the grace is counted, not timed."""

    def __init__(self):
        self.now = 0.0

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


def stubborn(tmp_path, popen=subprocess.Popen):
    """A run that ignores TERM, returned once it does."""
    ready = tmp_path / "ready"
    process = popen(["sh", "-c", f"trap '' TERM; : >'{ready}'; exec sleep 300"], start_new_session=True)
    assert eventually(ready.exists)
    return process


def test_a_run_that_ignores_term_is_killed_once_the_grace_is_over(tmp_path, monkeypatch):
    # The grace and the reaping after it must leave the whole stop within a second.
    assert 0 < runs.STOP_GRACE_SECONDS < 1
    clock = Clock()
    sent = []
    real_killpg = os.killpg

    def killpg(group, stop):
        sent.append((stop, clock.now))
        real_killpg(group, stop)

    monkeypatch.setattr(runs, "time", clock)
    monkeypatch.setattr(os, "killpg", killpg)
    process = stubborn(tmp_path)
    try:
        runs.stop_group(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert [stop for stop, _ in sent] == [signal.SIGTERM, signal.SIGKILL]
    assert sent[1][1] == pytest.approx(runs.STOP_GRACE_SECONDS, abs=0.02)
    assert process.returncode == -signal.SIGKILL


# The run's leader waits for its child to end; the child leaves a mark when
# TERM reaches it. Only TERM sent to the whole group gets there.
LEADER = """trap ':' TERM
sh "{child}" &
wait $!
wait $!
"""
CHILD = """trap ': >"{mark}"; exit 0' TERM
sleep 300 &
: >"{ready}"
wait
"""


def test_term_reaches_the_whole_group_not_only_its_leader(tmp_path, monkeypatch):
    # Grace enough for the child to answer on a loaded machine.
    monkeypatch.setattr(runs, "STOP_GRACE_SECONDS", DEADLINE_SECONDS)
    child, mark, ready = tmp_path / "child.sh", tmp_path / "mark", tmp_path / "ready"
    child.write_text(CHILD.format(mark=mark, ready=ready))
    process = subprocess.Popen(["sh", "-c", LEADER.format(child=child)], start_new_session=True)
    try:
        assert eventually(ready.exists)
        runs.stop_group(process)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    assert mark.exists(), "TERM did not reach the run's child"


def test_a_second_stop_signal_does_not_cut_the_cleanup_short(tmp_path, monkeypatch):
    # The first stop comes while the run starts; the second while its group
    # is being stopped, between TERM and KILL.
    started = []
    real_popen = subprocess.Popen
    real_killpg = os.killpg

    def popen_then_stop(*args, **kwargs):
        started.append(stubborn(tmp_path, real_popen))
        os.kill(os.getpid(), signal.SIGTERM)
        return started[-1]

    def killpg_then_stop(group, stop):
        real_killpg(group, stop)
        if stop == signal.SIGTERM:
            os.kill(os.getpid(), signal.SIGINT)

    monkeypatch.setattr(subprocess, "Popen", popen_then_stop)
    monkeypatch.setattr(os, "killpg", killpg_then_stop)
    try:
        with pytest.raises(Interrupted), runs.stopped_by_signals():
            runs.timed_run(["sleep", "300"], str(tmp_path))
        assert eventually(lambda: started[0].poll() is not None), "the run still runs"
        assert started[0].returncode == -signal.SIGKILL
    finally:
        monkeypatch.undo()
        if started and started[0].poll() is None:
            started[0].kill()
            started[0].wait()
