"""measurements.py: the one-off measurements that docs/*.md state in prose
(A/B medians, Wine timings, profiles, counts of the work model), each a row
of docs/data/measurements.csv with its value as the page writes it, the
machine and the command; and the passages of a document, in which a figure
must stand beside the machine it was measured on. scripts/release
measurements add ... records one, its digest given in the ledger."""
import csv
import datetime
import math
import os
import re
import sys

from . import ledger
from .docs_table import number, rows
from .status import TROUBLE, WELL, WRONG, Failure, Parser, run_tool

MEASUREMENTS = "measurements.csv"
COLUMNS = ["figure", "value", "unit", "date", "cores", "cpu_model", "command", "document"]
# A row whose machine the page does not give: the check demands that the page
# name it before the figure counts as checked.
UNKNOWN = "unknown"


def read_measurements(folder):
    """The rows of measurements.csv by figure; each value must be a number and
    each figure named once."""
    path = os.path.join(folder, MEASUREMENTS)
    by_figure = {}
    for row in rows(folder, MEASUREMENTS, COLUMNS):
        if row["figure"] in by_figure:
            raise Failure(f"{path}: the figure {row['figure']} is recorded twice", TROUBLE)
        number(row, "value", path)
        by_figure[row["figure"]] = row
    return by_figure


class Measured:
    """The recorded figures of one file: each as the page writes it (said),
    as a number (value), its row (row)."""

    def __init__(self, folder):
        self.path = os.path.join(folder, MEASUREMENTS)
        self.rows = read_measurements(folder)

    def row(self, figure):
        if figure not in self.rows:
            raise Failure(f"{self.path}: no figure {figure}", TROUBLE)
        return self.rows[figure]

    def said(self, figure):
        """The value as the page writes it, a minus sign a true one."""
        return self.row(figure)["value"].replace("-", "\u2212")

    def value(self, figure):
        return float(self.row(figure)["value"])

    def machine(self, figure):
        return self.row(figure)["cpu_model"]


def percent_change(new, old, places):
    """How far new is from old in percent, signed, a true minus sign."""
    return f"{100 * (new / old - 1):+.{places}f}%".replace("-", "\u2212")


def within_percent(values, against, step):
    """The least multiple of step (in percent) that every value's distance
    from its counterpart in against is within: 0.76% and 0.99% are within 1%."""
    largest = max(abs(new / old - 1) for new, old in zip(values, against))
    return f"{math.ceil(round(100 * largest / step, 9)) * step:g}%"


ITEM = re.compile(r"^\s*(?:[-*] |\d+\. |\|)")


def passages(text):
    """The document cut into passages: each paragraph, and each item of a list
    or row of a table together with the paragraph that leads it, each with
    every run of blanks one space."""
    found, lead = [], ""
    for block in re.split(r"\n\s*\n", text):
        lines = block.strip("\n").split("\n")
        if not lines or not ITEM.match(lines[0]):
            lead = " ".join(block.split())
            found.append(lead)
            continue
        items = []
        for line in lines:
            if ITEM.match(line) or not items:
                items.append(line)
            else:
                items[-1] += "\n" + line
        found.extend(" ".join(f"{lead} {item}".split()) for item in items)
    return found


def added(folder, row, renew=False):
    """The rows of measurements.csv with the row added (or, with renew, put
    in place of the row of its figure), refused when its value is no number
    or its figure is recorded already (or, with renew, is not)."""
    path = os.path.join(folder, MEASUREMENTS)
    number(row, "value", path)
    old = rows(folder, MEASUREMENTS, COLUMNS)
    known = [k for k, recorded in enumerate(old) if recorded["figure"] == row["figure"]]
    if renew and not known:
        raise Failure(f"{path}: no figure {row['figure']} to renew", TROUBLE)
    if known and not renew:
        raise Failure(f"{path}: the figure {row['figure']} is recorded already (--renew replaces it)", TROUBLE)
    if known:
        old[known[0]] = row
        return old
    return old + [row]


def record(folder, table):
    """Writes measurements.csv anew, under a temporary name first, and gives
    it its digest in the folder's ledger."""
    path = os.path.join(folder, MEASUREMENTS)
    partial = os.path.join(folder, f".{MEASUREMENTS}.partial")
    try:
        with open(partial, "w", newline="", encoding="utf-8") as out:
            writer = csv.DictWriter(out, fieldnames=COLUMNS, lineterminator="\n")
            writer.writeheader()
            writer.writerows(table)
        os.replace(partial, path)
    except OSError as error:
        raise Failure(f"cannot write {path}: {error.strerror}", WRONG) from error
    ledger.record(folder, [path])


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main(argv):
    parser = Parser(prog="measurements", usage="scripts/release measurements add --figure NAME --value NUMBER "
                    "--unit UNIT --command COMMAND --document DOC [--cores N --cpu-model MODEL] [--date DATE] "
                    "[--renew] [--data DIR]",
                    description="Records a one-off measurement that a page states in prose as a row of "
                                "DIR/measurements.csv (default docs/data/), and its digest in DIR's ledger. Status 2 "
                                "when the value is no number, the figure is recorded already (without --renew) or "
                                "the file cannot be read.")
    parser.add_argument("action", choices=("add",))
    for option in ("figure", "value", "unit", "command", "document"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--cores", default="", help="the machine's cores, for a timing")
    parser.add_argument("--cpu-model", default="", help="the machine's processor, for a timing")
    parser.add_argument("--date", default=datetime.date.today().isoformat())
    parser.add_argument("--renew", action="store_true", help="replace the figure's row")
    parser.add_argument("--data", default=os.path.join(ROOT, "docs", "data"))
    options = parser.parse_args(argv)
    row = {"figure": options.figure, "value": options.value, "unit": options.unit, "date": options.date,
           "cores": options.cores, "cpu_model": options.cpu_model, "command": options.command,
           "document": options.document}
    record(options.data, added(options.data, row, options.renew))
    print(f"recorded {options.figure} = {options.value} {options.unit} in {os.path.join(options.data, MEASUREMENTS)}")
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("measurements", main, sys.argv[1:]))
