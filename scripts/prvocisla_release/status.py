"""status.py: how every tool of the release scripts fails, as cmp and grep do:
0 when all is well, 1 when what was checked is wrong, 2 for a usage error or
an input that cannot be read, each refusal one line naming the file and the
system's reason. The study keeps its own: it is optional, and the release
scripts must run without it."""
import argparse
import json
import sys

WELL = 0
WRONG = 1
TROUBLE = 2


class Failure(Exception):
    """A refusal: its message and the tool's status."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


def unreadable(path, error):
    """The refusal of a file that cannot be read: its name and the system's reason."""
    return Failure(f"{path}: {error.strerror or error}", TROUBLE)


def read_bytes(path):
    """A file's bytes; None when there is no such file, a refusal naming it
    when it cannot be read."""
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None
    except OSError as error:
        raise unreadable(path, error) from error


def read_json(path, kind):
    """A JSON file's content; one that cannot be read or is no JSON is refused
    with status 2, naming the file and what it should have been."""
    try:
        with open(path, encoding="utf-8") as text:
            return json.load(text)
    except OSError as error:
        raise unreadable(path, error) from error
    except ValueError as error:
        raise Failure(f"{path}: not {kind}: {error}", TROUBLE) from error


def report(mismatches, summary):
    """Prints each mismatch, one a line, or the summary when there is none;
    the status that follows."""
    for mismatch in mismatches:
        print(f"MISMATCH: {mismatch}")
    if not mismatches:
        print(summary)
    return WRONG if mismatches else WELL


class Parser(argparse.ArgumentParser):
    """argparse, with the project's usage error: the tool's name and the
    reason, then the usage, status 2."""

    def error(self, message):
        print(f"{self.prog}: {message}", file=sys.stderr)
        self.print_usage(sys.stderr)
        sys.exit(TROUBLE)


def run_tool(name, main, argv):
    """Runs main(argv) under the one rule and returns the tool's status; standard
    output that cannot be written fails it with 1."""
    try:
        try:
            status = main(argv)
        except SystemExit as ended:
            status = ended.code
        sys.stdout.flush()
    except Failure as failure:
        print(f"{name}: {failure}", file=sys.stderr)
        status = failure.status
    except OSError as error:
        print(f"{name}: cannot write standard output: {error.strerror}", file=sys.stderr)
        # Python would try the lost output again at exit, and say so.
        sys.stdout = None
        status = WRONG
    return status
