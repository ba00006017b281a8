"""status.py: how every tool of the study fails, as cmp and grep do: 0 when
all is well, 1 when what was checked or run is wrong, 2 for a usage error
or an input that cannot be read; each refusal one line naming the file and
the system's reason, and standard output checked at every write and at exit."""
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


class CheckedOutput:
    """Standard output whose first failed write or flush fails the tool
    with WRONG, unwinding it as any failure does (its runs stopped);
    what is written after that is dropped."""

    def __init__(self, stream):
        self._stream = stream
        self.lost = False

    def write(self, text):
        if not self.lost:
            try:
                return self._stream.write(text)
            except OSError as error:
                self._lose(error)
        return len(text)

    def flush(self):
        if not self.lost:
            try:
                self._stream.flush()
            except OSError as error:
                self._lose(error)

    def _lose(self, error):
        self.lost = True
        raise Failure(f"cannot write standard output: {error.strerror}", WRONG) from error

    def __getattr__(self, attribute):
        return getattr(self._stream, attribute)


def run_tool(name, main, argv):
    """Runs main(argv) under the one rule and returns the tool's status."""
    output = sys.stdout = CheckedOutput(sys.stdout)
    try:
        try:
            status = main(argv)
        except SystemExit as ended:
            # argparse's --help and usage errors end here too, to be checked.
            status = ended.code
        sys.stdout.flush()
    except Failure as failure:
        print(f"{name}: {failure}", file=sys.stderr)
        status = failure.status
    except Interrupted:
        print(f"{name}: interrupted: its runs are stopped, and no result is replaced", file=sys.stderr)
        status = INTERRUPTED
    if output.lost:
        sys.stderr.flush()
        # Python would try the lost output again at exit, and say so.
        os._exit(WRONG)
    return status
