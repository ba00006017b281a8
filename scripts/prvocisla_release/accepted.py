"""accepted.py: what accept-full-run.sh keeps of an accepted run: its figures
from GNU time's report (time -v), its team from the verifier's report, and
its row of measured-runs.csv, written by the csv module so that any setting
that shaped the team is kept as it was typed, with the machine it ran on."""
import csv
import os
import re
import shlex
from collections import namedtuple

from .status import TROUBLE, Failure, unreadable

# The columns of measured-runs.csv, which check-docs.sh reads by name.
COLUMNS = ("date", "limit", "threads", "wall_seconds", "cpu_share", "command", "cores", "cpu_model", "peak_kib",
           "file_bytes", "file_lines", "last_line")
# The columns kept since the machine and the file were recorded: a row
# written before has them empty, its machine unknown.
LATER_COLUMNS = COLUMNS[6:]
# The settings that shape the team, recorded before the row's command.
TEAM_SETTINGS = ("OMP_NUM_THREADS", "OMP_THREAD_LIMIT", "OMP_DYNAMIC")
WALL_LABEL = "Elapsed (wall clock) time (h:mm:ss or m:ss)"
SHARE_LABEL = "Percent of CPU this job got"
MEMORY_LABEL = "Maximum resident set size (kbytes)"
USER_LABEL = "User time (seconds)"
SYSTEM_LABEL = "System time (seconds)"


# Where a run ran: the cores it may use and the processor's name.
Machine = namedtuple("Machine", "cores cpu_model")
# What an accepted run wrote: its size, its lines and the last of them.
FileFigures = namedtuple("FileFigures", "bytes lines last_line")


def machine_cores():
    """The cores this process may run on, whatever OMP_NUM_THREADS says."""
    return len(os.sched_getaffinity(0))


# The study keeps its own reading of the processor's name: the product's
# scripts do not import the study.
def cpu_model(cpuinfo="/proc/cpuinfo"):
    """The processor's name as /proc/cpuinfo gives it, or "unknown CPU"."""
    try:
        with open(cpuinfo, encoding="utf-8") as info:
            for line in info:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and value.strip():
                    return value.strip()
    except OSError:
        pass
    return "unknown CPU"


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.read()
    except OSError as error:
        raise unreadable(path, error) from error


def time_figures(text):
    """GNU time -v's report as a mapping of each label to its value."""
    figures = {}
    for line in text.splitlines():
        label, colon, value = line.strip().rpartition(": ")
        if colon:
            figures[label] = value.strip()
    return figures


def figure(figures, label, path):
    if label not in figures:
        raise Failure(f"{path}: no \"{label}\"", TROUBLE)
    return figures[label]


def elapsed_seconds(text):
    """GNU time's elapsed time, "h:mm:ss" or "m:ss.ss", in seconds."""
    seconds = 0.0
    for part in text.split(":"):
        seconds = 60 * seconds + float(part)
    return seconds


def cpu_share(percent):
    """GNU time's "198%" as the CPUs' worth of time the run got: 1.98."""
    return float(percent.rstrip("%")) / 100


def verified_team(report, path):
    """The team the verifier read from the run's greetings."""
    found = re.search(r"exact for a team of ([0-9]+)", report)
    if not found:
        raise Failure(f"{path}: names no team", TROUBLE)
    return int(found.group(1))


def team_settings(environ):
    """The settings that shaped the team, each as a shell takes it again
    ("OMP_NUM_THREADS=4,2"; a value with a blank quoted), in a fixed order."""
    return [f"{name}={shlex.quote(environ[name])}" for name in TEAM_SETTINGS if environ.get(name)]


def row_command(environ, command):
    """The row's command: the team's settings, then the script's command."""
    return " ".join(team_settings(environ) + [command])


def read_rows(path):
    """The rows of a measured-runs.csv by column name; none when it is not there."""
    if not os.path.exists(path):
        return []
    try:
        with open(path, encoding="utf-8", newline="") as table:
            reader = csv.DictReader(table)
            missing = [column for column in COLUMNS if column not in (reader.fieldnames or [])
                       and column not in LATER_COLUMNS]
            if missing:
                raise Failure(f"{path}: no column {missing[0]}", TROUBLE)
            return [{column: row.get(column) or "" for column in COLUMNS} for row in reader]
    except OSError as error:
        raise unreadable(path, error) from error
    except csv.Error as error:
        raise Failure(f"{path}: {error}", TROUBLE) from error


def merged_rows(rows, new_row):
    """The rows with the new one in place of an earlier one of the same limit and team."""
    kept = [row for row in rows if (row["limit"], row["threads"]) != (new_row["limit"], new_row["threads"])]
    return kept + [new_row]


def write_rows(path, rows):
    try:
        with open(path, "w", encoding="utf-8", newline="") as table:
            writer = csv.DictWriter(table, fieldnames=COLUMNS, lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)
    except OSError as error:
        raise Failure(f"cannot write {path}: {error.strerror}", 1) from error
