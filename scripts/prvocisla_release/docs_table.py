"""docs_table.py: the tables that README.md and docs/performance.md publish, made
from the CSV files in docs/data/ (read by column name), one Markdown line a
row: scripts/release docs-table DATA_FOLDER COMPLETE_LIMIT INTO_FOLDER writes
each into INTO_FOLDER/NAME.md, where check-docs.sh takes it to put it between
its markers."""
import os
import sys

from .columns import named_columns
from .status import TROUBLE, Failure, Parser, run_tool


def rows(folder, file, names):
    """The rows of docs/data/FILE as mappings of the named columns."""
    table = named_columns(os.path.join(folder, file), names)
    return [dict(zip(table[0], row)) for row in table[1:]]


def number(row, column, path):
    try:
        return float(row[column])
    except ValueError as error:
        raise Failure(f"{path}: {column} \"{row[column]}\" is no number", TROUBLE) from error


def complete_runs(folder, complete_limit):
    path = os.path.join(folder, "measured-runs.csv")
    lines = ["| date | threads | wall time | CPU share | command |", "|---|---:|---:|---:|---|"]
    for row in rows(folder, "measured-runs.csv", ["date", "limit", "threads", "wall_seconds", "cpu_share", "command"]):
        if row["limit"] != str(complete_limit):
            continue
        wall = number(row, "wall_seconds", path)
        lines.append(f"| {row['date']} | {int(number(row, 'threads', path))} | {int(wall // 60)} min "
                     f"{int(wall % 60):02d} s ({wall:.1f} s) | {number(row, 'cpu_share', path):.2f} | "
                     f"`{row['command']}` |")
    return lines


def scaling(folder, _complete_limit):
    path = os.path.join(folder, "scaling.csv")
    lines = ["| threads | median wall s | speedup | efficiency | CPU share |", "|---:|---:|---:|---:|---:|"]
    for row in rows(folder, "scaling.csv", ["threads", "median_seconds", "speedup", "efficiency", "median_cpu_share"]):
        value = {column: number(row, column, path) for column in row}
        lines.append(f"| {int(value['threads'])} | {value['median_seconds']:.2f} | {value['speedup']:.3f} | "
                     f"{100 * value['efficiency']:.1f}% | {value['median_cpu_share']:.2f} |")
    return lines


PROJECTION_COLUMNS = ["cores", "predicted_seconds", "predicted_low_seconds", "predicted_high_seconds", "speedup",
                      "efficiency", "imbalance", "serial_write_seconds", "fork_join_seconds"]


def projection(folder, _complete_limit):
    path = os.path.join(folder, "projection.csv")
    lines = ["| cores | predicted s (band) | speedup | efficiency | imbalance | serial writes s | fork and join s |",
             "|---:|---:|---:|---:|---:|---:|---:|"]
    for row in rows(folder, "projection.csv", PROJECTION_COLUMNS):
        v = {column: number(row, column, path) for column in row}
        lines.append(f"| {int(v['cores'])} | {v['predicted_seconds']:.1f} ({v['predicted_low_seconds']:.1f} to "
                     f"{v['predicted_high_seconds']:.1f}) | {v['speedup']:.2f} | {100 * v['efficiency']:.1f}% | "
                     f"{v['imbalance']:.4f} | {v['serial_write_seconds']:.2f} | {v['fork_join_seconds']:.2f} |")
    return lines


def validation(folder, complete_limit):
    """Each complete measured run beside the projection for its thread count."""
    projected_path = os.path.join(folder, "projection.csv")
    measured_path = os.path.join(folder, "measured-runs.csv")
    projected = {row["cores"]: row for row in rows(folder, "projection.csv", PROJECTION_COLUMNS[:4])}
    lines = ["| complete run | predicted s (band) | measured s | difference |", "|---|---:|---:|---:|"]
    for row in rows(folder, "measured-runs.csv", ["limit", "threads", "wall_seconds"]):
        if row["limit"] != str(complete_limit):
            continue
        threads = row["threads"]
        if threads not in projected:
            raise Failure(f"{projected_path}: no row of {threads} cores for the measured run", TROUBLE)
        p = {column: number(projected[threads], column, projected_path) for column in PROJECTION_COLUMNS[1:4]}
        measured = number(row, "wall_seconds", measured_path)
        lines.append(f"| {threads} thread{'' if threads == '1' else 's'} | {p['predicted_seconds']:.1f} "
                     f"({p['predicted_low_seconds']:.1f} to {p['predicted_high_seconds']:.1f}) | {measured:.1f} | "
                     f"{100 * (p['predicted_seconds'] - measured) / measured:+.1f}% |")
    return lines


def trace_summary(folder, _complete_limit):
    """Each state's seconds (or count, for a state that has no time) for threads 0 and 1."""
    path = os.path.join(folder, "trace-summary.csv")
    states = {}
    for row in rows(folder, "trace-summary.csv", ["thread", "state", "seconds", "count"]):
        if row["thread"] in ("0", "1"):
            value = f"{number(row, 'seconds', path):.2f}" if row["seconds"] else row["count"]
            states.setdefault(row["state"], {})[row["thread"]] = value
    lines = ["| state | thread 0 s | thread 1 s |", "|---|---:|---:|"]
    for state, values in states.items():
        lines.append(f"| {state} | {values.get('0', '')} | {values.get('1', '')} |")
    return lines


def model_check(folder, _complete_limit):
    path = os.path.join(folder, "model-check.csv")
    lines = ["| term | predicted s | traced s | predicted / traced |", "|---|---:|---:|---:|"]
    for row in rows(folder, "model-check.csv", ["term", "predicted_seconds", "traced_seconds", "ratio"]):
        lines.append(f"| {row['term']} | {number(row, 'predicted_seconds', path):.3f} | "
                     f"{number(row, 'traced_seconds', path):.3f} | {number(row, 'ratio', path):.3f} |")
    return lines


TABLES = {"complete-runs": complete_runs, "scaling": scaling, "projection": projection, "validation": validation,
          "trace-summary": trace_summary, "model-check": model_check}


def write_tables(folder, complete_limit, into):
    """Every table, each into its file NAME.md in the folder into, once all are made."""
    made = {name: make(folder, complete_limit) for name, make in TABLES.items()}
    for name, lines in made.items():
        path = os.path.join(into, f"{name}.md")
        try:
            with open(path, "w", encoding="utf-8") as table:
                table.write("".join(f"{line}\n" for line in lines))
        except OSError as error:
            raise Failure(f"cannot write {path}: {error.strerror}", 1) from error


def main(argv):
    parser = Parser(prog="docs-table", usage="scripts/release docs-table DATA_FOLDER COMPLETE_LIMIT INTO_FOLDER",
                    description="Writes each marked table of README.md and docs/*.md, made from the CSV files "
                                f"in DATA_FOLDER, into INTO_FOLDER/NAME.md: {', '.join(TABLES)}. Status 2 when "
                                "a CSV cannot be read or lacks a column, and then no table is written.")
    parser.add_argument("folder", metavar="DATA_FOLDER")
    parser.add_argument("complete_limit", type=int, metavar="COMPLETE_LIMIT")
    parser.add_argument("into", metavar="INTO_FOLDER")
    options = parser.parse_args(argv)
    write_tables(options.folder, options.complete_limit, options.into)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("docs-table", main, sys.argv[1:]))
