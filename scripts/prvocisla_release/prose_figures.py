"""prose_figures.py: the figures that README.md, the manual page, docs/*.md
and the program's --help state in their prose, each worked out here from the
measured data in docs/data/ (read by column name), with the machine it was
measured on, and looked for in its document:
scripts/release prose-figures DATA_FOLDER COMPLETE_LIMIT ROOT HELP_FILE"""
import math
import os
import sys
from collections import namedtuple

from .docs_table import number, rows
from .status import TROUBLE, WELL, WRONG, Failure, Parser, run_tool, unreadable

# A figure a document must state: one of its phrases (a figure said "about"
# may be rounded either way), what it is and the data it comes from.
Claim = namedtuple("Claim", "document phrases what source")

# The name under which the program's --help is a document.
HELP = "prvocisla --help"
RUNS = "measured-runs.csv"
RUN_COLUMNS = ["date", "threads", "wall_seconds", "cpu_share", "command", "cores", "cpu_model", "peak_kib",
               "file_bytes", "file_lines", "last_line"]


def complete_runs(folder, complete_limit):
    """The accepted runs over the whole range, in measured-runs.csv's order."""
    return [row for row in rows(folder, RUNS, ["limit"] + RUN_COLUMNS) if row["limit"] == str(complete_limit)]


def run_of(runs, threads, path):
    """The complete run of that many threads; threads "cores" takes the default
    team's, the run with a thread a core of its machine."""
    for row in runs:
        if row["threads"] == (row["cores"] if threads == "cores" else str(threads)):
            return row
    team = "the default team (a thread a core)" if threads == "cores" else f"{threads} thread(s)"
    raise Failure(f"{path}: no complete run of {team}", TROUBLE)


def whole(row, column, path):
    """A column of a run that must hold a whole number."""
    if not row[column].isdigit():
        raise Failure(f"{path}: the complete run of {row['threads']} thread(s) has no {column}", TROUBLE)
    return int(row[column])


def machine(cores, cpu_model):
    """The machine as the prose names it: "2 cores of an AMD EPYC"."""
    article = "an" if cpu_model[:1].upper() in "AEIOU" else "a"
    return f"{cores} cores of {article} {cpu_model}"


def run_machine(row, path):
    if not row["cores"] or not row["cpu_model"]:
        raise Failure(f"{path}: the machine of the complete run of {row['threads']} thread(s) is unknown", TROUBLE)
    return machine(row["cores"], row["cpu_model"])


def one_machine(runs, path):
    """The machine of every complete run; runs of two machines have none."""
    machines = {run_machine(row, path) for row in runs}
    if len(machines) != 1:
        raise Failure(f"{path}: the complete runs are of {len(machines)} machines, not one", TROUBLE)
    return machines.pop()


def about_minutes(seconds):
    """The whole minutes that "about N minutes" may say: the nearest first,
    then the other way rounded."""
    minutes = seconds / 60
    return sorted({math.floor(minutes), math.ceil(minutes)}, key=lambda whole_minutes: abs(whole_minutes - minutes))


def megabytes(size):
    """A file's size in MB to the nearest ten, as "950 MB" says 948476493 bytes."""
    return round(size / 1e7) * 10


def mebibytes(kib):
    return round(kib / 1024)


def signed_percent(ratio):
    """A ratio's difference from 1 in percent, one decimal, with a true minus sign."""
    return f"{100 * (ratio - 1):+.1f}%".replace("-", "\u2212")


# The fractions the prose says in words, and how far from one a figure may be.
FRACTION_WORDS = {1 / 4: "a quarter", 1 / 3: "a third", 1 / 2: "half", 2 / 3: "two thirds", 3 / 4: "three quarters"}
WORDS_TOLERANCE = 0.03


def in_words(fraction):
    """The fraction in words when one is that near, else in whole percent."""
    nearest = min(FRACTION_WORDS, key=lambda said: abs(said - fraction))
    return FRACTION_WORDS[nearest] if abs(nearest - fraction) <= WORDS_TOLERANCE else f"{100 * fraction:.0f}%"


def key_values(folder, file):
    """A file of "key value" lines (docs/data/trace-run.txt, the unit costs),
    its comment lines left out."""
    path = os.path.join(folder, file)
    try:
        with open(path, encoding="utf-8") as text:
            lines = [line.rstrip("\n").partition(" ") for line in text if line.strip() and line[0] != "#"]
    except OSError as error:
        raise unreadable(path, error) from error
    return {key: value for key, _, value in lines}


def value(values, key, path):
    if key not in values:
        raise Failure(f"{path}: no {key}", TROUBLE)
    try:
        return float(values[key])
    except ValueError as error:
        raise Failure(f"{path}: {key} \"{values[key]}\" is no number", TROUBLE) from error


def run_claims(folder, complete_limit):
    """The complete runs' figures: README's, the manual page's and --help's."""
    path = os.path.join(folder, RUNS)
    runs = complete_runs(folder, complete_limit)
    team, one = run_of(runs, "cores", path), run_of(runs, 1, path)
    where = run_machine(team, path)
    size, lines = whole(team, "file_bytes", path), whole(team, "file_lines", path)
    team_minutes, one_minutes = about_minutes(number(team, "wall_seconds", path)), \
        about_minutes(number(one, "wall_seconds", path))
    cost = [f"about {m} minutes on {where} ({n} on one" for m in team_minutes for n in one_minutes]
    file = f"{size} bytes, {lines} lines, the last `{team['last_line']}`"
    source = f"docs/data/{RUNS}"
    return [
        Claim("README.md", cost, "the complete runs' time", source),
        Claim("README.md", [f"{megabytes(size)} MB `prvocisla.txt`"], "the complete file's size", source),
        Claim("README.md", [f"On the project's machine ({one_machine(runs, path)})"],
              "the machine of the complete runs", source),
        Claim("README.md", [f"With {team['threads']} threads on {where}: peak memory about "
                            f"{mebibytes(whole(team, 'peak_kib', path))} MiB; the file: {file}."],
              "the default team's complete run", source),
        Claim("man/prvocisla.1.in", [f"A complete run finds {lines} primes, writes {size} bytes "
                                     f"({megabytes(size)} MB) and costs about {m} minutes on {where};"
                                     for m in team_minutes], "the complete run", source),
        Claim(HELP, [f"Uplny beh do {complete_limit} najde {lines} prvocisiel, zapise {size} bajtov "
                     f"({megabytes(size)} MB) a na {team['cores']} jadrach trva asi {m} minut;"
                     for m in team_minutes], "the complete run", source),
        Claim("docs/developing.md", [f"the accepted run's row into `{RUNS}` | {m} min |" for m in team_minutes],
              "the acceptance run's time", source),
        Claim("docs/performance.md", [f"The results measured on the project's machine of {team['date']} ({where};"],
              "the machine of the complete runs", source),
        Claim("docs/performance.md", [f"made right after the projection on {where} (`{one['command']}`, "
                                      f"{100 * number(one, 'cpu_share', path):.0f}% CPU, then `{team['command']}`, "
                                      f"{100 * number(team, 'cpu_share', path):.0f}% CPU;"],
              "the complete runs' CPU", source),
        Claim("docs/performance.md", [f"its speedup over the 1-thread run is "
                                      f"{number(one, 'wall_seconds', path) / number(team, 'wall_seconds', path):.3f}"],
              "the complete runs' speedup", source),
        Claim("docs/performance.md", [f"against {number(team, 'wall_seconds', path):.0f} s for a complete run, "
                                      f"{team['date']})"], "the g++ build's complete run", source),
        Claim("docs/performance.md", [f"against the {number(team, 'wall_seconds', path):.0f} s of README's run on "
                                      f"the {team['cpu_model']},"], "the complete run beside the traced one", source),
    ]


def thread_states(folder):
    """Each state of trace-summary.csv with its seconds (or count) for each
    thread, the team's threads only; "STATE share" its share of the wall time."""
    path = os.path.join(folder, "trace-summary.csv")
    states = {}
    for row in rows(folder, "trace-summary.csv", ["thread", "state", "seconds", "share_of_wall", "count"]):
        if row["thread"].isdigit():
            column = "count" if row["count"] else "seconds"
            states.setdefault(row["state"], []).append(number(row, column, path))
            if row["share_of_wall"]:
                states.setdefault(f"{row['state']} share", []).append(number(row, "share_of_wall", path))
    return states


def traced_run(folder):
    """The traced complete run's record, its threads' states, the model's terms
    beside it and the unit costs measured with it, each checked for what the
    prose takes from it."""
    record_path = os.path.join(folder, "trace-run.txt")
    record = key_values(folder, "trace-run.txt")
    for key in ("date", "team", "cpu_share", "cores", "cpu_model"):
        if key not in record:
            raise Failure(f"{record_path}: no {key}", TROUBLE)
    states = thread_states(folder)
    for state in ("holds", "batch writes", "batch write", "longest hold", "block end wait", "search share"):
        if state not in states:
            raise Failure(f"{os.path.join(folder, 'trace-summary.csv')}: no state {state}", TROUBLE)
    check_path = os.path.join(folder, "model-check.csv")
    terms = {row["term"]: row for row in rows(folder, "model-check.csv", ["term", "predicted_seconds",
                                                                           "traced_seconds", "ratio"])}
    for term in ("search", "batch_write", "block_end_wait", "fork_join", "wall"):
        if term not in terms:
            raise Failure(f"{check_path}: no term {term}", TROUBLE)
    return record, states, terms, key_values(folder, "model-check-costs.txt")


def trace_claims(folder):
    """The traced complete run's figures, with the machine of docs/data/trace-run.txt."""
    record, states, terms, costs = traced_run(folder)
    check_path = os.path.join(folder, "model-check.csv")
    costs_path = os.path.join(folder, "model-check-costs.txt")
    writes = sum(states["batch writes"])
    blocks = int(states["holds"][0])
    write_ms = 1000 * sum(states["batch write"]) / writes
    bench_ms = value(costs, "batch_write_ns", costs_path) / 1e6
    where = machine(record["cores"], record["cpu_model"])
    wall = number(terms["wall"], "traced_seconds", check_path)
    fork_join = number(terms["fork_join"], "traced_seconds", check_path)
    waits = " and ".join(f"{wait:.1f} s" for wait in states["block end wait"])
    sources = "docs/data/trace-summary.csv, trace-run.txt"
    return [
        Claim("docs/performance.md", [f"{record['date']}, {where}, default team of {record['team']}, CPU share "
                                      f"{record['cpu_share']}, {wall:.1f} s wall"], "the traced run",
              "docs/data/trace-run.txt, model-check.csv"),
        Claim("docs/performance.md", [f"on {where} the traced complete run below took {wall:.1f} s"],
              "the traced run's time", "docs/data/trace-run.txt, model-check.csv"),
        Claim("docs/performance.md", [f"spends all but about {100 * (1 - min(states['search share'])):.1f}% of "
                                      "each thread's time searching"], "the traced run's search", sources),
        Claim("docs/performance.md", [f"({blocks} each), {writes:.0f} of them with a batch write"],
              "the traced run's holds", sources),
        Claim("docs/performance.md", [f"The longest hold is {1000 * max(states['longest hold']):.1f} ms."],
              "the traced run's longest hold", sources),
        Claim("docs/performance.md", [f"{writes:.0f} writes of 100000 lines take {sum(states['batch write']):.2f} s "
                                      f"in all, {write_ms:.1f} ms each"], "the traced run's batch writes", sources),
        Claim("docs/performance.md", [f"(the trace: {waits})"], "the traced block end waits", sources),
        Claim("docs/learning.md", [f"A complete run writes {writes:.0f} batches"], "the traced run's batch writes",
              sources),
        Claim("docs/performance.md", [f"a division {value(costs, 'division_busy_ns', costs_path):.3f} ns with both "
                                      f"cores busy, a batch write {bench_ms:.2f} ms, an empty region with 2 threads "
                                      f"{value(costs, 'fork_join_ns_2', costs_path) / 1000:.2f} µs"],
              "the trace's unit costs", "docs/data/model-check-costs.txt"),
        Claim("docs/performance.md", [f"{write_ms:.2f} ms against {bench_ms:.2f} ms, {write_ms / bench_ms:.2f} times"],
              "a traced batch write against its benchmark", "docs/data/trace-summary.csv, model-check-costs.txt"),
        Claim("docs/performance.md", [f"{number(terms['block_end_wait'], 'traced_seconds', check_path):.1f} s traced "
                                      f"against {number(terms['block_end_wait'], 'predicted_seconds', check_path):.1f}"
                                      " s predicted here"], "the waits at block ends", "docs/data/model-check.csv"),
        Claim("docs/performance.md", [f"the trace finds {fork_join:.2f} s in all, {1e6 * fork_join / blocks:.0f} µs a "
                                      "block"], "the traced fork and join", "docs/data/model-check.csv"),
        Claim("docs/performance.md", [f"in total ({signed_percent(number(terms['search'], 'ratio', check_path))})"],
              "the traced search against the model", "docs/data/model-check.csv"),
    ]


def model_claims(folder):
    """The projection's and the scaling's figures."""
    path = os.path.join(folder, "projection.csv")
    projected = {row["cores"]: row for row in rows(folder, "projection.csv", ["cores", "predicted_seconds",
                                                                               "efficiency", "serial_write_seconds"])}
    if "2" not in projected:
        raise Failure(f"{path}: no row of 2 cores", TROUBLE)
    most = max(projected, key=int)
    serial = number(projected[most], "serial_write_seconds", path)
    writes_part = in_words(serial / number(projected[most], "predicted_seconds", path))
    costs_path = os.path.join(folder, "projection-costs.txt")
    write_ms = value(key_values(folder, "projection-costs.txt"), "batch_write_ns", costs_path) / 1e6
    scaling_path = os.path.join(folder, "scaling.csv")
    shares = {row["threads"]: number(row, "median_cpu_share", scaling_path)
              for row in rows(folder, "scaling.csv", ["threads", "median_cpu_share"])}
    for threads in ("3", "4"):
        if threads not in shares:
            raise Failure(f"{scaling_path}: no row of {threads} threads", TROUBLE)
    source = "docs/data/projection.csv"
    return [
        Claim("docs/learning.md", [f"the efficiency falling to about "
                                   f"{in_words(number(projected[most], 'efficiency', path))} at {most}"],
              "the projection's efficiency", source),
        Claim("docs/learning.md", [f"grow into {writes_part} of the run"], "the projection's serial writes", source),
        Claim("docs/performance.md", [f"and are the largest single loss at every size from 4 cores on, {writes_part} "
                                      f"of a {most}-core run"], "the projection's serial writes", source),
        Claim("docs/performance.md", [f"took {write_ms:.2f} ms, so its {serial:.1f} s of serial writes"],
              "the projection's batch write", "docs/data/projection-costs.txt, projection.csv"),
        Claim("docs/performance.md", [f"of the {number(projected['2'], 'predicted_seconds', path):.1f} s predicted for "
                                      "two threads"], "the projection of 2 cores", source),
        Claim("docs/performance.md", [f"1.5 for 3 threads on 2 cores ({shares['3']:.2f} passes"],
              "the CPU share of 3 threads", "docs/data/scaling.csv"),
        Claim("docs/performance.md", [f"2 for 4 threads ({shares['4']:.2f} passes)"], "the CPU share of 4 threads",
              "docs/data/scaling.csv"),
    ]


def validation_claims(folder, complete_limit):
    """The complete runs beside the projection: their speedup, efficiency and
    how far the model was from them."""
    path = os.path.join(folder, RUNS)
    runs = complete_runs(folder, complete_limit)
    team, one = run_of(runs, "cores", path), run_of(runs, 1, path)
    speedup = number(one, "wall_seconds", path) / number(team, "wall_seconds", path)
    efficiency = speedup / int(team["threads"])
    projection_path = os.path.join(folder, "projection.csv")
    predicted = {row["cores"]: number(row, "predicted_seconds", projection_path)
                 for row in rows(folder, "projection.csv", ["cores", "predicted_seconds"])}
    for row in (one, team):
        if row["threads"] not in predicted:
            raise Failure(f"{projection_path}: no row of {row['threads']} cores for the measured run", TROUBLE)
    # "within N%": the largest difference rounded up, 2% exactly within 2%.
    error = max(abs(predicted[row["threads"]] / number(row, "wall_seconds", path) - 1) for row in (one, team))
    return [
        Claim("docs/learning.md", [f"a speedup of about {speedup:.0f}, an efficiency near {100 * efficiency:.0f}%"],
              "the complete runs' speedup", f"docs/data/{RUNS}"),
        Claim("docs/performance.md", [f"on {run_machine(team, path)} ({team['date']}): the complete runs within "
                                      f"{math.ceil(round(100 * error, 9))}%"], "the model against the complete runs",
              f"docs/data/projection.csv, {RUNS}"),
    ]


def claims(folder, complete_limit):
    """Every figure the documents state, worked out from the data."""
    return (run_claims(folder, complete_limit) + trace_claims(folder) + model_claims(folder) +
            validation_claims(folder, complete_limit))


def prose(text):
    """A document's text with every run of blanks and line ends one space, so
    that a phrase wrapped over lines is found."""
    return " ".join(text.split())


def read_documents(root, help_file, names):
    """Each named document's prose; None for one that is not there."""
    texts = {}
    for name in names:
        path = help_file if name == HELP else os.path.join(root, name)
        try:
            with open(path, encoding="utf-8") as text:
                texts[name] = prose(text.read())
        except FileNotFoundError:
            texts[name] = None
        except (OSError, UnicodeDecodeError) as error:
            raise Failure(f"{path}: {getattr(error, 'strerror', None) or error}", TROUBLE) from error
    return texts


def missed(claims_made, texts):
    """One line for each claim its document lacks, naming the document and
    the phrase expected; one line for each document that is not there."""
    lines = []
    for name in dict.fromkeys(claim.document for claim in claims_made):
        if texts[name] is None:
            lines.append(f"{name} is missing: it states figures of the data")
    for claim in claims_made:
        text = texts[claim.document]
        if text is not None and not any(phrase in text for phrase in claim.phrases):
            others = f" (or {len(claim.phrases) - 1} more, rounded the other way)" if len(claim.phrases) > 1 else ""
            lines.append(f"{claim.document}: {claim.what} is not as {claim.source} gives it: expected "
                         f"\"{claim.phrases[0]}\"{others}")
    return lines


def main(argv):
    parser = Parser(prog="prose-figures", usage="scripts/release prose-figures DATA_FOLDER COMPLETE_LIMIT ROOT "
                                                "HELP_FILE",
                    description="Checks that README.md, man/prvocisla.1.in, docs/*.md under ROOT and the "
                                "program's --help in HELP_FILE state each figure of their prose as the data "
                                "in DATA_FOLDER gives it, with the machine it was measured on. Status 1 naming "
                                "each document and the phrase it lacks, 2 when the data cannot be read.")
    parser.add_argument("folder", metavar="DATA_FOLDER")
    parser.add_argument("complete_limit", type=int, metavar="COMPLETE_LIMIT")
    parser.add_argument("root", metavar="ROOT")
    parser.add_argument("help_file", metavar="HELP_FILE")
    options = parser.parse_args(argv)
    made = claims(options.folder, options.complete_limit)
    lines = missed(made, read_documents(options.root, options.help_file, {claim.document for claim in made}))
    for line in lines:
        print(line)
    if not lines:
        print(f"the {len(made)} figures of the prose agree with the data")
    return WRONG if lines else WELL


if __name__ == "__main__":
    sys.exit(run_tool("prose-figures", main, sys.argv[1:]))
