"""files.py: the study's files: CSV tables read and written by column name,
the output folder checked before anything is spent, and results published
whole or not at all."""
import csv
import os
import shutil
import tempfile

from prvocisla_release import ledger
from prvocisla_release.status import Failure as LedgerFailure

from .status import TROUBLE, WRONG, Failure, unreadable


def read_table(path, columns):
    """The rows of a CSV file as dicts of the named columns; a file that
    cannot be read, or lacks a column, is refused naming it."""
    try:
        with open(path, newline="", encoding="utf-8") as table:
            reader = csv.DictReader(table)
            missing = [name for name in columns if name not in (reader.fieldnames or [])]
            if missing:
                raise Failure(f"{path}: no column {', '.join(missing)}", TROUBLE)
            return [{name: row[name] for name in columns} for row in reader]
    except OSError as error:
        raise unreadable(path, error) from error


def write_table(path, columns, rows):
    """Writes the rows (dicts) under the header of the named columns."""
    with open(path, "w", newline="", encoding="utf-8") as table:
        writer = csv.DictWriter(table, fieldnames=columns, lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def output_folder(folder, root, started_in):
    """The folder as an absolute path, taken where the tool was started
    ("docs" is the folder of the published results, docs/data/), made and tried with a file before any
    run spends time on it."""
    if folder == "docs":
        folder = os.path.join(root, "docs", "data")
    folder = os.path.join(started_in, folder)
    try:
        os.makedirs(folder, exist_ok=True)
        probe, probe_path = tempfile.mkstemp(prefix=".probe.", dir=folder)
        os.close(probe)
        os.remove(probe_path)
    except OSError as error:
        raise Failure(f"cannot write into {folder}: {error.strerror}", TROUBLE) from error
    return folder


def publish(folder, files):
    """Copies each file beside its final name, then renames them all into
    place, so that no reader sees a half-written result, and gives them their
    digests in the folder's ledger; a copy that fails leaves the earlier
    results and no partial file."""
    partials = []
    try:
        for path in files:
            partial = os.path.join(folder, f".{os.path.basename(path)}.partial")
            partials.append(partial)
            shutil.copyfile(path, partial)
    except OSError as error:
        for partial in partials:
            if os.path.exists(partial):
                os.remove(partial)
        raise Failure(f"cannot publish {os.path.basename(path)} into {folder}: {error.strerror}", WRONG) from error
    for path, partial in zip(files, partials):
        os.replace(partial, os.path.join(folder, os.path.basename(path)))
    try:
        ledger.record(folder, files)
    except LedgerFailure as failure:
        raise Failure(str(failure), WRONG) from failure
