"""docs_table.py: the tables that README.md and docs/*.md publish, made
from the CSV files in docs/data/ (read by column name), one Markdown line a
row: scripts/release docs-table DATA_FOLDER COMPLETE_LIMIT INTO_FOLDER writes
each into INTO_FOLDER/NAME.md, where check-docs.sh takes it to put it between
its markers."""
import os
import statistics
import sys

from . import messages
from .columns import named_columns
from .facts import load_facts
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
        if not v["predicted_low_seconds"] <= v["predicted_seconds"] <= v["predicted_high_seconds"]:
            raise Failure(f"{path}: the prediction of {row['cores']} cores lies outside its band", TROUBLE)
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


def amdahl_bound(one_core_seconds, serial_seconds, cores):
    """Amdahl's bound on the speedup: T1 / (s + (T1 - s) / N), or T1 / s
    for cores None (no limit on them)."""
    if cores is None:
        return one_core_seconds / serial_seconds
    return one_core_seconds / (serial_seconds + (one_core_seconds - serial_seconds) / cores)


# The core counts the learner's page works Amdahl's law for.
AMDAHL_CORES = ("2", "16", "64", "128")


def amdahl(folder, _complete_limit):
    """Amdahl's bound beside the model's speedup, the serial part and the
    one-core time taken from the projection's one-core row."""
    path = os.path.join(folder, "projection.csv")
    projected = {row["cores"]: row for row in rows(folder, "projection.csv",
                                                   ["cores", "predicted_seconds", "serial_write_seconds", "speedup"])}
    if "1" not in projected:
        raise Failure(f"{path}: no row of 1 core, whose time and serial part the bound needs", TROUBLE)
    one_core = number(projected["1"], "predicted_seconds", path)
    serial = number(projected["1"], "serial_write_seconds", path)
    lines = ["| cores | Amdahl's bound | the model's speedup |", "|---:|---:|---:|"]
    for cores in AMDAHL_CORES:
        if cores in projected:
            lines.append(f"| {cores} | {amdahl_bound(one_core, serial, int(cores)):.2f} | "
                         f"{number(projected[cores], 'speedup', path):.2f} |")
    lines.append(f"| any number | {amdahl_bound(one_core, serial, None):.2f} | |")
    return lines


def threads_and_cores(folder, _complete_limit):
    """The teams of the scaling table with the machine they ran on."""
    path = os.path.join(folder, "scaling.csv")
    lines = ["| threads | median wall s | speedup | CPU share | measured on |", "|---:|---:|---:|---:|---|"]
    for row in rows(folder, "scaling.csv", ["threads", "median_seconds", "speedup", "median_cpu_share", "date",
                                            "cores", "cpu_model"]):
        lines.append(f"| {row['threads']} | {number(row, 'median_seconds', path):.2f} | "
                     f"{number(row, 'speedup', path):.2f} | {number(row, 'median_cpu_share', path):.2f} | "
                     f"{row['date']}, {row['cores']} cores of {row['cpu_model']} |")
    return lines


def try_it(folder, _complete_limit):
    """The learner's quick commands, quiet and loaded, and where they ran."""
    path = os.path.join(folder, "try-it.csv")
    timed = rows(folder, "try-it.csv", ["command", "quiet_seconds", "loaded_seconds", "loaded_over_quiet",
                                        "loaded_by", "quiet_date", "cores", "cpu_model"])
    if not timed:
        raise Failure(f"{path}: no command timed", TROUBLE)
    lines = [f"| command | quiet | with {timed[0]['loaded_by']} running | times longer |", "|---|---:|---:|---:|"]
    for row in timed:
        lines.append(f"| `{row['command']}` | {number(row, 'quiet_seconds', path):.0f} s | "
                     f"{number(row, 'loaded_seconds', path):.0f} s | {row['loaded_over_quiet']} |")
    lines += ["", f"Timed on {timed[0]['quiet_date']}, {timed[0]['cores']} cores of {timed[0]['cpu_model']}."]
    return lines


def seconds_or_none(by_condition, condition):
    return f"{by_condition[condition]:.1f} s" if condition in by_condition else "not measured"


def label_times(folder, _complete_limit):
    """Each label's median time quiet and loaded (the conditions measured),
    their sum beside the whole test line's, and the verdicts of every run."""
    path = os.path.join(folder, "label-times.csv")
    timed = rows(folder, "label-times.csv", ["date", "condition", "loaded_by", "label", "seconds", "status",
                                              "cores", "cpu_model"])
    if not timed:
        raise Failure(f"{path}: no run timed", TROUBLE)
    seconds = {}
    for row in timed:
        seconds.setdefault(row["label"], {}).setdefault(row["condition"], []).append(number(row, "seconds", path))
    loaded_by = next((row["loaded_by"] for row in timed if row["condition"] == "loaded"), "")
    conditions = [c for c in ("quiet", "loaded") if any(row["condition"] == c for row in timed)]
    heads = {"quiet": "quiet", "loaded": f"with {loaded_by} running"}
    median = {label: {condition: statistics.median(values) for condition, values in by.items()}
              for label, by in seconds.items()}
    lines = ["| label | " + " | ".join(heads[c] for c in conditions) + " |", "|---|" + "---:|" * len(conditions)]
    sums = dict.fromkeys(conditions, 0.0)
    for label, by in median.items():
        if label == "all":
            continue
        lines.append(f"| `{label}` | " + " | ".join(seconds_or_none(by, c) for c in conditions) + " |")
        for condition in conditions:
            sums[condition] += by.get(condition, 0)
    lines.append("| the labels' sum | " + " | ".join(f"{sums[c]:.1f} s" for c in conditions) + " |")
    if "all" in median:
        lines.append("| the whole line, `ctest --preset dev` | " +
                     " | ".join(seconds_or_none(median["all"], c) for c in conditions) + " |")
    rounds = " and ".join(f"{len(seconds.get('all', {}).get(c, []))} {c}" for c in conditions)
    failed = [row for row in timed if row["status"] != "0"]
    verdict = (f"{len(failed)} of {len(timed)} runs failed" if failed else
               f"every run passed ({rounds} round(s) of every label and then the whole line; medians shown)")
    lines += ["", f"Measured on {timed[0]['date']}, {timed[0]['cores']} cores of {timed[0]['cpu_model']}: "
              f"{verdict}."]
    return lines


TABLES = {"complete-runs": complete_runs, "scaling": scaling, "projection": projection, "validation": validation,
          "trace-summary": trace_summary, "model-check": model_check, "amdahl": amdahl,
          "threads-and-cores": threads_and_cores, "try-it": try_it, "label-times": label_times}


def write_tables(folder, complete_limit, into, facts_path=None, messages_path=None):
    """Every table, each into its file NAME.md in the folder into, once all
    are made; the tables of the messages too when their definition and the
    facts are given."""
    made = {name: make(folder, complete_limit) for name, make in TABLES.items()}
    if facts_path and messages_path:
        console = load_facts(facts_path)["console"]
        definition = messages.checked(messages.load_definition(messages_path), console, messages_path)
        made.update({name: make(definition, console) for name, make in messages.TABLES.items()})
    for name, lines in made.items():
        path = os.path.join(into, f"{name}.md")
        try:
            with open(path, "w", encoding="utf-8") as table:
                table.write("".join(f"{line}\n" for line in lines))
        except OSError as error:
            raise Failure(f"cannot write {path}: {error.strerror}", 1) from error


def main(argv):
    parser = Parser(prog="docs-table",
                    usage="scripts/release docs-table DATA_FOLDER COMPLETE_LIMIT INTO_FOLDER [--facts FILE --messages FILE]",
                    description="Writes each marked table of README.md and docs/*.md, made from the CSV files "
                                f"in DATA_FOLDER, into INTO_FOLDER/NAME.md: {', '.join(TABLES)}; with --facts and "
                                f"--messages also {', '.join(messages.TABLES)}. Status 2 when "
                                "a file cannot be read or lacks a column, and then no table is written.")
    parser.add_argument("folder", metavar="DATA_FOLDER")
    parser.add_argument("complete_limit", type=int, metavar="COMPLETE_LIMIT")
    parser.add_argument("into", metavar="INTO_FOLDER")
    parser.add_argument("--facts", help="the build's prvocisla-facts.json, for the program's texts")
    parser.add_argument("--messages", help="man/messages.json, the definition of the messages")
    options = parser.parse_args(argv)
    if bool(options.facts) != bool(options.messages):
        parser.error("--facts and --messages go together")
    write_tables(options.folder, options.complete_limit, options.into, options.facts, options.messages)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("docs-table", main, sys.argv[1:]))
