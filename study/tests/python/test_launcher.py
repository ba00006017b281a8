"""test_launcher.py: study/run names its tools, refuses a command line
without a known one with status 2 and the usage, and fails its --help that
cannot be written."""
import os
import subprocess

import pytest

from prvocisla_study import project

LAUNCHER = os.path.join(project.ROOT, "study", "run")
USAGE = "usage: study/run TOOL [OPTION...]"


@pytest.mark.parametrize("arguments, status, out, err", [
    (["--help"], 0, USAGE, None),
    (["-h"], 0, USAGE, None),
    (["nosuch"], 2, None, "run: unknown tool nosuch"),
    (["--bogus"], 2, None, "run: unknown tool --bogus"),
    ([], 2, None, "run: give a tool"),
])
def test_the_launcher_takes_a_known_tool_or_says_its_usage(arguments, status, out, err):
    done = subprocess.run([LAUNCHER, *arguments], capture_output=True, text=True, check=False)
    assert done.returncode == status, done.stderr
    if out:
        assert done.stdout.startswith(out + "\n") and done.stderr == ""
    else:
        assert done.stdout == ""
        assert done.stderr.startswith(err + "\n") and USAGE in done.stderr


def test_the_launchers_help_that_cannot_be_written_is_a_failure():
    with open("/dev/full", "w", encoding="utf-8") as full:
        done = subprocess.run([LAUNCHER, "--help"], stdout=full, stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 1
