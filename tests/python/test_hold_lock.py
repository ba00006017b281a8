"""test_hold_lock.py: the command runs while the file's whole-file write lock
is held, as a second run of prvocisla meets it; its status comes back; a file
that cannot be opened and a missing command are refused with 2."""
import fcntl
import os
import subprocess
import sys

import pytest

from conftest import ROOT

RELEASE = os.path.join(ROOT, "scripts", "release")
# Tries the lock a run takes: 10 when another process holds it, 0 when it is free.
TRY_LOCK = ("import errno, fcntl, os, sys\n"
            "descriptor = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)\n"
            "try:\n"
            "    fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
            "except OSError as error:\n"
            "    sys.exit(10 if error.errno in (errno.EACCES, errno.EAGAIN) else 11)\n")


def hold_lock(*arguments):
    return subprocess.run([RELEASE, "hold-lock", *arguments], capture_output=True, text=True, check=False)


def test_the_command_meets_the_file_locked_and_the_lock_goes_with_the_tool(tmp_path):
    path = str(tmp_path / "prvocisla.txt")
    held = hold_lock(path, "--", sys.executable, "-c", TRY_LOCK, path)
    assert held.returncode == 10, held.stderr
    after = subprocess.run([sys.executable, "-c", TRY_LOCK, path], check=False)
    assert after.returncode == 0


def test_the_status_is_the_commands(tmp_path):
    assert hold_lock(str(tmp_path / "f"), "--", sys.executable, "-c", "raise SystemExit(7)").returncode == 7


@pytest.mark.parametrize("arguments, said", [
    (["NOFOLDER/f", "--", "true"], "hold-lock: NOFOLDER/f: No such file or directory"),
    (["FILE"], "hold-lock: give the command to run after --"),
    (["FILE", "--", "no-such-command-here"], "hold-lock: no-such-command-here: No such file or directory"),
], ids=["a file that cannot be opened", "no command", "a command that cannot be started"])
def test_what_cannot_be_done_is_refused_with_2(tmp_path, arguments, said):
    arguments = [argument.replace("NOFOLDER", str(tmp_path / "none")).replace("FILE", str(tmp_path / "f"))
                 for argument in arguments]
    ran = hold_lock(*arguments)
    assert ran.returncode == 2
    assert ran.stderr.splitlines()[0] == said.replace("NOFOLDER", str(tmp_path / "none"))


def test_a_file_another_process_has_locked_is_refused_with_2(tmp_path):
    path = tmp_path / "f"
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        ran = hold_lock(str(path), "--", "true")
    finally:
        os.close(descriptor)
    assert ran.returncode == 2
    assert ran.stderr.splitlines()[0] == f"hold-lock: {path}: cannot lock: Resource temporarily unavailable"
