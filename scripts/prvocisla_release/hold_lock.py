"""hold_lock.py: runs a command while this process holds the lock a run of
prvocisla takes on its file (a POSIX record lock over the whole file), so
that the command meets the file as a second run would:
scripts/release hold-lock FILE -- COMMAND [ARGUMENT...]. Its status is the
command's."""
import argparse
import fcntl
import os
import subprocess
import sys

from .status import TROUBLE, Failure, Parser, run_tool


def held(path):
    """The file opened for appending (made if missing) with its whole-file
    write lock taken, or a refusal naming it with the system's reason."""
    try:
        descriptor = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    except OSError as error:
        raise Failure(f"{path}: {error.strerror}", TROUBLE) from error
    try:
        fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as error:
        os.close(descriptor)
        raise Failure(f"{path}: cannot lock: {error.strerror}", TROUBLE) from error
    return descriptor


def main(argv):
    parser = Parser(prog="hold-lock", usage="scripts/release hold-lock FILE -- COMMAND [ARGUMENT...]",
                    description="Runs COMMAND while holding the whole-file write lock a run of prvocisla takes "
                                "on FILE; its status is COMMAND's. Status 2 when FILE cannot be opened or locked.")
    parser.add_argument("file")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args(argv)
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("give the command to run after --")
    descriptor = held(options.file)
    try:
        return subprocess.run(command, check=False).returncode
    except OSError as error:
        raise Failure(f"{command[0]}: {error.strerror}", TROUBLE) from error
    finally:
        os.close(descriptor)


if __name__ == "__main__":
    sys.exit(run_tool("hold-lock", main, sys.argv[1:]))
