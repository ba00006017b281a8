"""label_times.py: how long each label of the tests takes, and the whole
test line, one after the other, on a quiet or a loaded machine:
scripts/release label-times --condition quiet|loaded [--loaded-by WHAT]
[--repeat K] [--out FILE] LABEL... Each run's wall time and verdict is a row
of FILE (default results/label-times.csv), which docs/data/label-times.csv
publishes and check-docs.sh turns into developing.md's table."""
import argparse
import csv
import datetime
import os
import signal
import subprocess
import sys
import time

from . import ledger
from .accepted import cpu_model, machine_cores
from .status import TROUBLE, WELL, WRONG, Failure, Parser, run_tool

COLUMNS = ["date", "condition", "loaded_by", "round", "label", "seconds", "status", "cores", "cpu_model"]
# The whole test line, beside the labels.
WHOLE = "all"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def ctest_command(ctest, preset, label):
    """The command that runs one label's tests alone (a whole word: -L takes a
    regular expression), or the whole line."""
    command = [ctest, "--preset", preset]
    return command if label == WHOLE else command + ["-L", f"^{label}$"]


def timed(command, clock=time.monotonic):
    """The status and wall seconds of a command run in a process group of its
    own, which an interrupt ends whole."""
    start = clock()
    try:
        process = subprocess.Popen(command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
    except OSError as error:
        raise Failure(f"{command[0]}: {error.strerror}", TROUBLE) from error
    try:
        status = process.wait()
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    return status, clock() - start


def rounds(labels, repeat, condition, loaded_by, run, today, cores, model):
    """Every label in order, then the whole line, repeat times: one row each."""
    rows = []
    for number in range(1, repeat + 1):
        for label in labels + [WHOLE]:
            status, seconds = run(label)
            rows.append({"date": today, "condition": condition, "loaded_by": loaded_by, "round": number,
                         "label": label, "seconds": f"{seconds:.1f}", "status": status, "cores": cores,
                         "cpu_model": model})
            print(f"round {number}, {label}: {seconds:.1f} s, status {status}", flush=True)
    return rows


def write_rows(path, rows):
    """Rows added to the file (its header written when it is new), under a
    temporary name first, and its digest given in its folder's ledger."""
    old = []
    if os.path.exists(path):
        with open(path, newline="", encoding="utf-8") as existing:
            old = list(csv.DictReader(existing))
    partial = path + ".partial"
    try:
        with open(partial, "w", newline="", encoding="utf-8") as out:
            writer = csv.DictWriter(out, fieldnames=COLUMNS)
            writer.writeheader()
            writer.writerows(old + rows)
        os.replace(partial, path)
    except OSError as error:
        raise Failure(f"cannot write {path}: {error.strerror}", WRONG) from error
    ledger.record(os.path.dirname(os.path.abspath(path)), [path])


def count(low, high):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or not low <= value <= high:
            raise ValueError(text)
        return value
    parse.__name__ = f"whole number from {low} to {high}"
    return parse


def main(argv):
    parser = Parser(prog="label-times", usage="scripts/release label-times --condition quiet|loaded "
                    "[--loaded-by WHAT] [--repeat K] [--preset P] [--out FILE] LABEL...",
                    description="Runs ctest for each LABEL alone, one after the other, then the whole test line, "
                                "K times (1 to 10), and adds each run's wall time and status to FILE. Status 1 when "
                                "a run failed, 2 for a usage error.")
    parser.add_argument("labels", nargs="+", metavar="LABEL")
    parser.add_argument("--condition", required=True, choices=["quiet", "loaded"])
    parser.add_argument("--loaded-by", default="", help="what kept the machine busy, for a loaded run")
    parser.add_argument("--repeat", type=count(1, 10), default=1)
    parser.add_argument("--preset", default="dev")
    parser.add_argument("--ctest", default="ctest", help=argparse.SUPPRESS)
    parser.add_argument("--out", default=os.path.join(ROOT, "results", "label-times.csv"))
    options = parser.parse_args(argv)
    if (options.condition == "loaded") != bool(options.loaded_by):
        parser.error("--loaded-by names what loads the machine, for --condition loaded alone")
    folder = os.path.dirname(os.path.abspath(options.out))
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as error:
        raise Failure(f"cannot write into {folder}: {error.strerror}", TROUBLE) from error
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        rows = rounds(options.labels, options.repeat, options.condition, options.loaded_by,
                      lambda label: timed(ctest_command(options.ctest, options.preset, label)),
                      datetime.date.today().isoformat(), machine_cores(), cpu_model())
    except KeyboardInterrupt:
        print("label-times: interrupted: its run is stopped, and nothing is written", file=sys.stderr)
        return 130
    write_rows(options.out, rows)
    failed = [row for row in rows if row["status"] != 0]
    return WRONG if failed else WELL


if __name__ == "__main__":
    sys.exit(run_tool("label-times", main, sys.argv[1:]))
