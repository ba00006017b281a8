"""runs.py: the runs and builds a tool starts, each in a process group of its
own, timed from its own resource usage, and stopped with all its children
within a second when the tool gets INT, TERM or HUP."""
import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time
from collections import namedtuple

from . import cpu
from .status import WRONG, Failure, Interrupted

STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# How long a stopped run may take to end on TERM before it is killed: the
# whole stop fits in a second.
STOP_GRACE_SECONDS = 0.5

Timing = namedtuple("Timing", "seconds cpu_share")


class _Starting:
    """Whether a run is being started, and a stop signal that came meanwhile:
    raised before Popen returns, it would leave a run whose group nobody knows."""
    now = False
    stop = None


def _interrupt(signum, _frame):
    # A second signal during the cleanup must not cut it short.
    for stop in STOP_SIGNALS:
        signal.signal(stop, signal.SIG_IGN)
    if _Starting.now:
        _Starting.stop = signum
        return
    raise Interrupted(signum)


@contextlib.contextmanager
def stopped_by_signals():
    """INT, TERM and HUP raise Interrupted, which stops the current run (see
    timed_run) and unwinds the tool: its work folder goes, nothing is published."""
    before = {stop: signal.signal(stop, _interrupt) for stop in STOP_SIGNALS}
    try:
        yield
    finally:
        for stop, handler in before.items():
            signal.signal(stop, handler)


def stop_group(process):
    """Ends the process's group, TERM first, KILL after STOP_GRACE_SECONDS, and reaps it."""
    # A group already gone leaves only its leader to reap.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
        deadline = time.monotonic() + STOP_GRACE_SECONDS
        while time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.01)
        # Children of the run left in its group go too, the leader ended or not.
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def timed_run(command, work, env=None, passed_on=False, cwd=None):
    """Runs the command in the folder work (or cwd), its output kept in files in work,
    and returns its wall seconds and CPU share. What it says on standard
    error is passed on, and on standard output too when passed_on; a run
    that fails is named with its status and the end of its output, and
    fails the tool with status 1."""
    output_path = os.path.join(work, "run-output.txt")
    errors_path = os.path.join(work, "run-errors.txt")
    with open(output_path, "wb") as output, open(errors_path, "wb") as errors:
        start = time.monotonic()
        _Starting.now = True
        try:
            process = subprocess.Popen(command, cwd=cwd or work, env=env, stdout=output, stderr=errors,
                                       stdin=subprocess.DEVNULL, start_new_session=True)
        finally:
            _Starting.now = False
        try:
            if _Starting.stop is not None:
                stop, _Starting.stop = _Starting.stop, None
                raise Interrupted(stop)
            _, wait_status, usage = os.wait4(process.pid, 0)
        except BaseException:
            stop_group(process)
            raise
        seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(wait_status)
    said = _read_text(errors_path)
    if process.returncode != 0:
        tail = (_read_text(output_path) + said).splitlines()[-5:]
        raise Failure(f"the run \"{' '.join(command)}\" failed with status {process.returncode};"
                      " the end of its output:\n" + "\n".join(tail), WRONG)
    if passed_on:
        print(_read_text(output_path), end="", flush=True)
    if said:
        print(f"the run \"{' '.join(command)}\" said on standard error:", file=sys.stderr)
        print("".join(f"  {line}\n" for line in said.splitlines()), end="", file=sys.stderr)
    return Timing(seconds, cpu.cpu_share(usage, seconds))


def output_tail(work, lines=3):
    """The last lines the latest run in work wrote to standard output."""
    return _read_text(os.path.join(work, "run-output.txt")).splitlines()[-lines:]


def _read_text(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def work_folder():
    """A temporary folder for a tool's runs and its results under construction."""
    return tempfile.TemporaryDirectory(prefix="prvocisla-study.")
