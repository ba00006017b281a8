"""status.py: how every tool of the study fails, as cmp and grep do: 0 when
all is well, 1 when what was checked or run is wrong, 2 for a usage error
or an input that cannot be read; each refusal one line naming the file and
the system's reason, and standard output checked at exit."""
import os
import sys

WELL = 0
WRONG = 1
TROUBLE = 2
# A tool stopped by INT, TERM or HUP, as a shell reports Ctrl-C.
INTERRUPTED = 130


class Failure(Exception):
    """A refusal: its message and the tool's status."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


class Interrupted(BaseException):
    """A stop signal arrived: runs are stopped and nothing is published."""


def unreadable(path, error):
    """The refusal of a file that cannot be read: its name and the system's reason."""
    return Failure(f"{path}: {error.strerror or error}", TROUBLE)


def run_tool(name, main, argv):
    """Runs main(argv) under the one rule and returns the tool's status."""
    try:
        status = main(argv)
    except Failure as failure:
        print(f"{name}: {failure}", file=sys.stderr)
        status = failure.status
    except Interrupted:
        print(f"{name}: interrupted: its runs are stopped, and no result is replaced", file=sys.stderr)
        status = INTERRUPTED
    return close_stdout(name, status)


def close_stdout(name, status):
    """The status, or WRONG when standard output could not take what was said."""
    try:
        sys.stdout.flush()
    except OSError as error:
        stdout_lost(name, error)
    return status


def stdout_lost(name, error):
    """Ends the tool with WRONG, saying why its standard output failed."""
    print(f"{name}: cannot write standard output: {error.strerror}", file=sys.stderr)
    sys.stderr.flush()
    # Python would try the lost output again at exit, and say so.
    os._exit(WRONG)
