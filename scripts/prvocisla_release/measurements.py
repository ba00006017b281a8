"""measurements.py: the one-off measurements that docs/*.md state in prose
(A/B medians, Wine timings, profiles, counts of the work model), each a row
of docs/data/measurements.csv with its value as the page writes it, the
machine and the command; and the passages of a document, in which a figure
must stand beside the machine it was measured on."""
import math
import os
import re

from .docs_table import number, rows
from .status import TROUBLE, Failure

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
