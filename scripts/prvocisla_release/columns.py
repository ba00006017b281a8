"""columns.py: the named columns of a CSV file with a header row, in the order
named, header first, as CSV again: scripts/release columns FILE NAME...
A field with a comma or a quote stays one field, quoted."""
import csv
import sys

from .status import TROUBLE, Failure, Parser, run_tool, unreadable


def named_columns(path, names):
    """The rows of the file cut to the named columns, header first; a missing
    column is refused naming the file."""
    try:
        with open(path, encoding="utf-8", newline="") as table:
            reader = csv.DictReader(table)
            fields = reader.fieldnames or []
            for name in names:
                if name not in fields:
                    raise Failure(f"{path}: no column {name}", TROUBLE)
            return [list(names)] + [[row[name] for name in names] for row in reader]
    except OSError as error:
        raise unreadable(path, error) from error
    except csv.Error as error:
        raise Failure(f"{path}: {error}", TROUBLE) from error


def main(argv):
    parser = Parser(prog="columns", usage="scripts/release columns FILE NAME...",
                    description="Prints the named columns of a CSV file with a header row, in the order named, "
                                "header first. Status 2 when the file cannot be read or lacks a column.")
    parser.add_argument("file")
    parser.add_argument("names", nargs="+", metavar="NAME")
    options = parser.parse_args(argv)
    csv.writer(sys.stdout, lineterminator="\n").writerows(named_columns(options.file, options.names))
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("columns", main, sys.argv[1:]))
