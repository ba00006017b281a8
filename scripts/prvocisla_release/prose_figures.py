"""prose_figures.py: the figures that README.md, the manual pages, docs/*.md
and the program's --help state in their prose, each worked out here from the
measured data in docs/data/ (read by column name), with the machine it was
measured on, or taken from the build's facts (the limits of the program and
of its verifier), and looked for in its document; and what every page and
README a user is given may not say (UNTOLD, another language, a file the
program does not write): scripts/release prose-figures DATA_FOLDER FACTS
ROOT HELP_FILE"""
import glob
import math
import re
import os
import signal
import statistics
import sys
from collections import namedtuple

from . import facts as facts_file
from .busy import LEAST_CPU_SHARE, team_share
from . import messages
from .docs_table import number, rows
from .measurements import UNKNOWN, Measured, passages, percent_change, within_percent
from .status import TROUBLE, WELL, WRONG, Failure, Parser, read_json, run_tool, unreadable

# A figure a document must state: one of its phrases (a figure said "about"
# may be rounded either way), what it is and the data it comes from; and
# the processor, when there is one, that the passage of the phrase must name;
# and whether it must stand outside the marked tables, which are made from
# the same data.
Claim = namedtuple("Claim", "document phrases what source machine cores outside_tables", defaults=(None, None, False))
MARKED_TABLE = re.compile(r"^<!-- table ([a-z-]+): made by scripts/check-docs\.sh -->$.*?^<!-- end of table \1 -->$",
                          re.MULTILINE | re.DOTALL)

# The name under which the program's --help is a document.
HELP = "prvocisla --help"
RUNS = "measured-runs.csv"
WINDOWS_README = "packaging/README-windows.txt.in"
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
        Claim("README.md", [f"Hotovo! Celkovo najdenych: {lines} ```"], "the complete run's closing line", source),
        Claim("README.md", [f"the file holds N lines, of {lines} in a complete run"],
              "the progress line's meaning (man/messages.json)", source),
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
        Claim(WINDOWS_README, [f"A complete run costs about {m} minutes on {team['cores']} cores and writes "
                               f"{megabytes(size)} MB;" for m in team_minutes], "the complete run", source),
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
    thread, the team's threads only; "STATE share" its share of the wall time;
    "driver STATE" the driver's seconds outside the team."""
    path = os.path.join(folder, "trace-summary.csv")
    states = {}
    for row in rows(folder, "trace-summary.csv", ["thread", "state", "seconds", "share_of_wall", "count"]):
        if row["thread"] == "driver":
            states.setdefault(f"driver {row['state']}", []).append(number(row, "seconds", path))
        elif row["thread"].isdigit():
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
        Claim("docs/performance.md", [f"Outside the regions the driver alone runs "
                                      f"{sum(states.get('driver outside regions') or [math.nan]):.3f} s"],
              "the traced driver", sources),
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
        Claim("docs/performance.md", [f"the writes are nearly serial as assumed but cost {write_ms / bench_ms:.2f} times "
                                      "the benchmark"], "the traced batch write in the limits",
              "docs/data/trace-summary.csv, model-check-costs.txt"),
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
    scaled = {row["threads"]: row for row in rows(folder, "scaling.csv", ["threads", "median_cpu_share", "speedup"])}
    for threads in ("3", "4"):
        if threads not in scaled:
            raise Failure(f"{scaling_path}: no row of {threads} threads", TROUBLE)
    shares = {threads: number(row, "median_cpu_share", scaling_path) for threads, row in scaled.items()}
    source = "docs/data/projection.csv"
    return [
        Claim("README.md", [f"a model up to {most} cores"], "the projection's largest machine", source),
        Claim("docs/learning.md", [f"the efficiency falling to about "
                                   f"{in_words(number(projected[most], 'efficiency', path))} at {most}"],
              "the projection's efficiency", source),
        Claim("docs/learning.md", [f"grow into {writes_part} of the run"], "the projection's serial writes", source),
        Claim("docs/learning.md", [f"With 4 threads each core gets two equal shares, and the speedup is back near "
                                   f"{number(scaled['4'], 'speedup', scaling_path):.0f}. More threads"], "the speedup of 4 threads",
              "docs/data/scaling.csv"),
        Claim("docs/performance.md", [f"and are the largest single loss at every size from 4 cores on, {writes_part} "
                                      f"of a {most}-core run"], "the projection's serial writes", source),
        Claim("docs/performance.md", [f"took {write_ms:.2f} ms, so its {serial:.1f} s of serial writes"],
              "the projection's batch write", "docs/data/projection-costs.txt, projection.csv"),
        Claim("docs/performance.md", [f"of the {number(projected['2'], 'predicted_seconds', path):.1f} s predicted for "
                                      "two threads"], "the projection of 2 cores", source),
        Claim("docs/performance.md", [f"{team_share(3, 2):g} for 3 threads on 2 cores ({shares['3']:.2f} passes; "
                                      f"below {LEAST_CPU_SHARE * team_share(3, 2):g} is starved)"],
              "the CPU share of 3 threads", "docs/data/scaling.csv, busy.team_share"),
        Claim("docs/performance.md", [f"{team_share(4, 2):g} for 4 threads ({shares['4']:.2f} passes)"],
              "the CPU share of 4 threads", "docs/data/scaling.csv, busy.team_share"),
    ] + unit_cost_claims(folder)


def unit_cost_claims(folder):
    """The projection's unit costs as the table of performance.md gives them."""
    path = os.path.join(folder, "projection-costs.txt")
    costs = key_values(folder, "projection-costs.txt")

    def span(stem):
        low, median, high = (value(costs, f"{stem}{kind}_ns", path) for kind in ("_low", "", "_high"))
        return f"{median:.3f} ns ({low:.3f} to {high:.3f})"
    source = "docs/data/projection-costs.txt"
    return [Claim("docs/performance.md", [phrase], what, source) for what, phrase in [
        ("the division", f"weighed by their divisions | {span('division')} |"),
        ("the division with every core busy", f"tests the same block | {span('division_busy')} |"),
        ("the batch write", f"appended to a growing file, 100 batches | {value(costs, 'batch_write_ns', path) / 1e6:.2f} ms |"),
        ("the empty region of 1 thread", f"empty merge under the lock, list freed, join | "
                                         f"{value(costs, 'fork_join_ns_1', path) / 1000:.2f} µs |"),
        ("the empty region of 2 threads", f"| `BM_EmptyBlockRegion/2` | {value(costs, 'fork_join_ns_2', path) / 1000:.2f} µs |"),
        ("the merge entry", f"| `BM_MergeLocalResults/2400` | {value(costs, 'merge_entry_ns', path):.2f} ns |"),
    ]]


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


def measured_claim(measured, figure, what, phrases, source=""):
    """A claim of the document that records the figure, in the passage that
    names its machine (none for a count that no machine made)."""
    row = measured.row(figure)
    sources = "docs/data/measurements.csv" + (f", {source}" if source else "")
    return Claim(row["document"], phrases if isinstance(phrases, list) else [phrases], what, sources,
                 row["cpu_model"] or None, row["cores"] or None)


def rounds(measured, stem, count):
    """The values of a figure's rounds, which must all come from one machine."""
    machines = {(measured.row(f"{stem}_{k}")["cores"], measured.machine(f"{stem}_{k}")) for k in range(1, count + 1)}
    if len(machines) > 1:
        raise Failure(f"{measured.path}: the rounds of {stem} were measured on different machines", TROUBLE)
    return [measured.value(f"{stem}_{k}") for k in range(1, count + 1)]


def listed(measured, stem, count, unit=""):
    return ", ".join(measured.said(f"{stem}_{k}") + unit for k in range(1, count + 1))


# How the page opens each thread's share, thread 0 after "On the Intel Xeon,".
THREAD_SHARES = ["thread 0's share holds {} × 10^9 divisions and", "thread 1's {} × 10^9"]


def imbalance_claims(measured, folder):
    """The static shares' imbalance on the traced run: the work model's counts
    at the division time that run's search took."""
    states = thread_states(folder)
    total, busiest = measured.value("total_divisions"), measured.value("busiest_share_2_threads")
    even = total / 2
    division_ns = 1e9 * sum(states["search"]) / total
    cost = (busiest - even) * division_ns / 1e9
    shares = [measured.value(f"divisions_thread_{t}") for t in (0, 1)]
    m = measured
    return [
        measured_claim(m, "total_divisions", "the work model's divisions", f"| trial divisions | {m.said('total_divisions')} |"),
        measured_claim(m, "busiest_share_2_threads", "the busiest share of 2 threads",
                       f"| busiest share, 2 threads | {m.said('busiest_share_2_threads')}, balance "
                       f"{100 * even / busiest:.2f}% |"),
        measured_claim(m, "busiest_share_2_threads", "the imbalance's divisions",
                       f"counts {busiest / 1e9:.2f} × 10^9 divisions for the busier share of each block, summed over "
                       f"the blocks, against {even / 1e9:.2f} × 10^9 for an even half (balance "
                       f"{100 * even / busiest:.2f}%)"),
        Claim("docs/performance.md", [f"imbalance costs about {cost:.1f} s of the wall time"],
              "the imbalance's cost", "docs/data/measurements.csv, trace-summary.csv"),
        Claim("docs/performance.md", [f"at the {division_ns:.2f} ns a division took on the {traced_machine(folder)} "
                                      f"the run takes {cost:.1f} s longer than with even shares"],
              "the imbalance's cost", "docs/data/measurements.csv, trace-summary.csv", traced_machine(folder)),
        Claim("docs/performance.md", [f"waits twice that, {2 * cost:.1f} s, at block ends"],
              "the lighter thread's wait", "docs/data/measurements.csv, trace-summary.csv"),
    ] + [Claim("docs/performance.md", [opening.format(m.said(f"divisions_thread_{t}")) +
                                       f" took {seconds:.1f} s ({seconds / shares[t]:.3f} ns each)"],
               f"thread {t}'s division time", "docs/data/measurements.csv, trace-summary.csv", traced_machine(folder))
         for t, (opening, seconds) in enumerate(zip(THREAD_SHARES, states["search"]))]


def traced_machine(folder):
    return key_values(folder, "trace-run.txt").get("cpu_model", "")


def profile_claims(m):
    """The trace's overhead, the profiles and the Clang build's runs."""
    without, with_tool = m.value("trace_overhead_median_without"), m.value("trace_overhead_median_with")
    return [
        measured_claim(m, "trace_overhead_median_with", "the trace's overhead",
                       f"medians {m.said('trace_overhead_median_without')} s and {m.said('trace_overhead_median_with')} "
                       f"s ({percent_change(with_tool, without, 2)}), run by run "
                       f"{listed(m, 'trace_overhead_pair', 7, '%')}"),
        measured_claim(m, "trace_overhead_cpu_share_least", "the overhead runs' CPU share",
                       f"every run with a CPU share of {m.said('trace_overhead_cpu_share_least')} or "
                       f"{m.said('trace_overhead_cpu_share_most')}"),
        measured_claim(m, "clang_trace_division_ns", "the Clang traces' division",
                       f"(Clang's build, {m.said('clang_trace_division_ns')} ns a division) one thread was the faster "
                       f"by {m.said('clang_trace_faster_thread')}% in one run"),
        measured_claim(m, "profile_search", "the sampling profile",
                       f"agrees: {m.said('profile_search')}% of the samples in the search, {m.said('profile_libgomp')}% "
                       f"in libgomp (a thread spinning at the end of a block), {m.said('profile_libc')}% in libc"),
        measured_claim(m, "clang_complete_run", "the Clang build's complete run",
                       f"({m.said('clang_complete_run')} s against"),
    ]


def batch_write_claims(m):
    """The flush's A/B and the batch write's profile."""
    claims_made = []
    for kind in ("without", "with"):
        stem = f"batch_write_{kind}_flush"
        recorded = m.value(f"{stem}_median")
        # The medians are of the unrounded times: within half a hundredth of the listed ones'.
        if abs(statistics.median(rounds(m, stem, 12)) - recorded) > 0.005 + 1e-9:
            raise Failure(f"{m.path}: {stem}_median {m.said(stem + '_median')} is not the median of "
                          f"{stem}_1 to _12", TROUBLE)
        claims_made.append(measured_claim(m, f"{stem}_median", f"the batch write {kind} the flush",
                                          f"{kind} {listed(m, stem, 12)} ms, median {m.said(stem + '_median')} ms"))
    ratio = m.value("batch_write_with_flush_median") / m.value("batch_write_without_flush_median")
    return claims_made + [
        measured_claim(m, "batch_write_with_flush_median", "the flush's cost", f"({ratio:.2f} of without)"),
        measured_claim(m, "batch_write_profile_vfprintf_internal", "the batch write's profile",
                       f"puts {m.said('batch_write_profile_vfprintf_internal')}% of its time in glibc's "
                       f"`__vfprintf_internal`, {m.said('batch_write_profile_itoa_word')}% in `_itoa_word`, "
                       f"{m.said('batch_write_profile_file_xsputn')}% in `_IO_file_xsputn` and "
                       f"{m.said('batch_write_profile_kernel_copy')}% in the kernel"),
    ]


def wine_claims(m):
    """The Windows build beside the Linux one: medians of the recorded rounds."""
    def median_said(stem, places):
        return f"{statistics.median(rounds(m, stem, 3)):.{places}f}"
    return [
        measured_claim(m, "wine_search_linux_round_1", "the search under Wine",
                       f"gave {median_said('wine_search_linux_round', 1)} ms on Linux and "
                       f"{median_said('wine_search_wine_round', 1)} ms under Wine (medians of 3 rounds, interleaved: "
                       f"{listed(m, 'wine_search_linux_round', 3)} ms and {listed(m, 'wine_search_wine_round', 3)} ms)"),
        measured_claim(m, "wine_run_linux_round_1", "the run under Wine",
                       f"Linux {median_said('wine_run_linux_round', 2)} s ({listed(m, 'wine_run_linux_round', 3)}; "
                       f"CPU share {m.said('wine_run_linux_cpu_share')}); under Wine "
                       f"{median_said('wine_run_wine_round', 2)} s ({listed(m, 'wine_run_wine_round', 3)}; CPU share "
                       f"{m.said('wine_run_wine_cpu_share_least')} to {m.said('wine_run_wine_cpu_share_most')})"),
        measured_claim(m, "wine_run_lock_seconds", "the time Wine adds under the lock",
                       f"Under Wine a run spends about {m.said('wine_run_lock_seconds')} s more"),
        measured_claim(m, "wine_strace_writes", "the writes under Wine",
                       f"{m.said('wine_strace_writes')} writes to the file, one per line"),
        measured_claim(m, "wine_mingw_printf_writes", "the two printfs' writes",
                       f"take {m.said('wine_mingw_printf_writes')} writes with MinGW-w64's own printf, and "
                       f"{m.said('wine_crt_printf_writes')} writes of {m.said('wine_crt_write_bytes')} bytes"),
    ]


def xeon_claims(m, folder):
    """The model on the Intel Xeon beside the trace and the divider's bound."""
    check_path = os.path.join(folder, "model-check.csv")
    terms = {row["term"]: row for row in rows(folder, "model-check.csv", ["term", "traced_seconds", "ratio"])}
    if "wall" not in terms or "search" not in terms:
        raise Failure(f"{check_path}: no term wall or search", TROUBLE)
    traced = number(terms["wall"], "traced_seconds", check_path)
    costs_path = os.path.join(folder, "model-check-costs.txt")
    division_ns = value(key_values(folder, "model-check-costs.txt"), "division_ns", costs_path)
    bound = m.value("total_divisions") * division_ns / 1e9
    one, two = m.value("xeon_model_complete_1_thread"), m.value("xeon_model_complete_2_threads")
    slices = [(m.value(f"xeon_slice_measured_{n}"), m.value(f"xeon_slice_predicted_{n}")) for n in ("1_thread", "2_threads")]
    source = "model-check.csv, model-check-costs.txt"
    return [
        measured_claim(m, "xeon_slice_measured_1_thread", "the Xeon's runs below 100000000",
                       f"the runs below 100000000 within {within_percent(*zip(*slices), 1)} (`study/run projection "
                       f"--validate 2 --bench-time 1 --out results/validate`: one thread "
                       f"{m.said('xeon_slice_predicted_1_thread')} s predicted, {m.said('xeon_slice_measured_1_thread')} "
                       f"s measured; two threads {m.said('xeon_slice_predicted_2_threads')} s and "
                       f"{m.said('xeon_slice_measured_2_threads')} s)"),
        measured_claim(m, "xeon_model_complete_2_threads", "the Xeon model's complete run",
                       f"that model's complete run on 2 cores, {m.said('xeon_model_complete_2_threads')} s, within "
                       f"{abs(100 * (two / traced - 1)):.1f}% of the traced {traced:.1f} s", source),
        measured_claim(m, "xeon_model_complete_1_thread", "the Xeon model's one-core run",
                       f"Its complete run on one core, {m.said('xeon_model_complete_1_thread')} s, is "
                       f"{100 * (one / bound - 1):.1f}% above the divider's bound, the program's "
                       f"{m.value('total_divisions') / 1e9:.2f} × 10^9 divisions at the {division_ns:.3f} ns a division "
                       f"took there ({bound:.1f} s;", source),
        measured_claim(m, "xeon_model_complete_2_threads", "the traced search against the Xeon's model",
                       f"the traced complete run's search within {100 * (1 - number(terms['search'], 'ratio', check_path)):.1f}% "
                       f"({number(terms['search'], 'ratio', check_path):.3f})", source),
    ]


def developing_claims(m):
    """The hardening's A/B in developing.md."""
    return [
        measured_claim(m, "harden_median_without", "the hardening's A/B",
                       f"gave medians of {m.said('harden_median_without')} s without and {m.said('harden_median_with')} "
                       "s with it"),
        measured_claim(m, "fpic_slowdown", "the cost of -fPIC",
                       f"keeps the search's functions from being inlined ({m.said('fpic_slowdown')}% slower)"),
    ]


def measurement_claims(folder):
    """The one-off measurements of docs/data/measurements.csv, each where its
    page states it, and what is worked out from them."""
    measured = Measured(folder)
    return (imbalance_claims(measured, folder) + profile_claims(measured) + batch_write_claims(measured) +
            wine_claims(measured) + xeon_claims(measured, folder) + developing_claims(measured))


def bound_claims():
    """What a team of equal shares can keep busy (busy.team_share), as the
    pages say it for 3 threads on 2 cores, and the rule of a starved run."""
    three = team_share(3, 2)
    return [
        Claim("docs/learning.md", [f"the block would take {in_words(1 / three)} of its one-thread time (a speedup of "
                                   f"{three:g}); if the slicing were perfectly even, a half ({team_share(2, 2):g})"],
              "the bound of 3 threads on 2 cores", "busy.team_share"),
        Claim("docs/developing.md", [f"P / ceil(P / C) cores ({three:g} for 3 threads on 2)"],
              "the bound of 3 threads on 2 cores", "busy.team_share"),
        Claim("docs/performance.md", [f"less than {LEAST_CPU_SHARE:g} of the CPU its team can have"],
              "the starved rule", "busy.LEAST_CPU_SHARE"),
    ]


def even_search_part(predicted, serial, fork_join, imbalance):
    """The part of a predicted run that is the even search: what is left
    after the serial writes and the regions' fork and join is the busiest
    share's search, imbalance times the even one."""
    return (predicted - serial - fork_join) / imbalance / predicted


def search_part_claims(folder):
    """How much of the largest projected run is search, as performance.md says it."""
    path = os.path.join(folder, "projection.csv")
    projected = {row["cores"]: row for row in rows(folder, "projection.csv", ["cores", "predicted_seconds",
                                                                               "serial_write_seconds",
                                                                               "fork_join_seconds", "imbalance"])}
    most = max(projected, key=int)
    part = even_search_part(*(number(projected[most], column, path) for column in
                              ("predicted_seconds", "serial_write_seconds", "fork_join_seconds", "imbalance")))
    return [Claim("docs/performance.md", [f"until at {most} cores about {in_words(part)} of the predicted run is search"],
                  "the projection's even search", "docs/data/projection.csv")]


# The facts the verifier's page and README state, by their constants' names.
LIMIT_FACTS = ("COMPLETE_SEARCH_LIMIT", "SMALL_SEARCH_LIMIT", "BLOCK_SPAN", "PENDING_CAPACITY", "MOST_THREADS",
               "MOST_BANNER_THREADS")


def limits_of(path):
    """The limit facts of a prvocisla-facts.json, each a whole number."""
    facts = facts_file.load_facts(path)
    limits = {name: facts_file.fact(facts, name, path) for name in LIMIT_FACTS}
    for name, said in limits.items():
        if not said.isdigit():
            raise Failure(f"{path}: {name} \"{said}\" is no whole number", TROUBLE)
    return {name: int(said) for name, said in limits.items()}


def limit_claims(limits):
    """The limits of the verifier that its page states, as the headers define
    them (the facts); the page's rules are its --help's, which prints them
    from the same constants, and README points to them."""
    page, source = "man/prvocisla-verify.1.in", "the facts"
    return [
        Claim(page, [f"The search limit of the run (default {limits['COMPLETE_SEARCH_LIMIT']})."],
              "--limit's default", f"{source}' COMPLETE_SEARCH_LIMIT"),
        Claim(page, [f"At most {limits['MOST_THREADS']}."], "--threads' most", f"{source}' MOST_THREADS"),
        Claim(page, [f"prvocisla-verify prvocisla.txt \\-\\-limit {limits['SMALL_SEARCH_LIMIT']} "],
              "the small build's limit in EXAMPLES", f"{source}' SMALL_SEARCH_LIMIT"),
        Claim(page, [f"as .BR \\-\\-limit={limits['SMALL_SEARCH_LIMIT']} ."], "the small build's limit in OPTIONS",
              f"{source}' SMALL_SEARCH_LIMIT"),
    ]


def page_limit_claims(limits):
    """The program's limit where its page and README state it, and the small
    build's where README's prose does."""
    limit, source = limits["COMPLETE_SEARCH_LIMIT"], "the facts' COMPLETE_SEARCH_LIMIT"
    small = limits["SMALL_SEARCH_LIMIT"]
    return [Claim("README.md", [f"finds every prime below {limit} by trial division"], "the limit", source),
            Claim("README.md", [f"the program with the search limit lowered to {small}, in"], "the small build's limit",
                  "the facts' SMALL_SEARCH_LIMIT"),
            Claim("man/prvocisla.1.in", [f"find every prime below {limit} on the threads"], "the limit in NAME", source),
            Claim("man/prvocisla.1.in", [f"tests every odd number below {limit} by trial"], "the limit in DESCRIPTION",
                  source)]


# The pages and the READMEs (every user's document), whose every figure is a
# claim: a number in them that no claim states is one that nothing checks. What is no
# figure: a page's section, its file name, a code point, UTF-8, the file's
# first line, a shell's redirection, an example's setting, the numbering
# "1, 2, 3, ...", C++17 and a name with digits in it (x86_64, python3).
NOT_FIGURES = re.compile(r"\(\d\)|\.TH \S+ \d|\w\.1\b|U\+[0-9A-F]{4}|UTF-8|1:2\b|\d>[>&]?\d?|"
                         r"\b[A-Z_]+=\d+|\b1, 2, 3, \.\.\.|C\+\+\d+|\w*[A-Za-z_]\d\w*|\w*\d[A-Za-z_]\w*")
# In README, code is no prose: its commands are run (the try by
# check-readme-try.sh, the tests by CI), its console is a claim, and its
# made tables are held to their data.
FENCED_CODE = re.compile(r"^```.*?^```$", re.MULTILINE | re.DOTALL)
INLINE_CODE = re.compile(r"`[^`]*`")
# A page's examples are no prose either: check-install.sh runs each.
EXAMPLES = re.compile(r"^\.SH EXAMPLES$.*?(?=^\.SH )", re.MULTILINE | re.DOTALL)
FIGURE = re.compile(r"\d+(?:[.,]\d+)*")


def unclaimed_figures(document, text, claims_made):
    """Each figure of the page that is in none of its claims' phrases."""
    markdown = document.endswith(".md")
    flat = prose(FENCED_CODE.sub(" ", MARKED_TABLE.sub(" ", text)) if markdown else EXAMPLES.sub(" ", text))
    for claim in claims_made:
        if claim.document == document:
            for phrase in claim.phrases:
                flat = flat.replace(phrase, " ")
    if markdown:
        flat = INLINE_CODE.sub(" ", flat)
    flat = NOT_FIGURES.sub(" ", flat)
    return [f"{document}: the figure {match.group(0)} (\"...{flat[max(0, match.start() - 40):match.end() + 20]}...\") "
            "is no claim of the data or the facts" for match in FIGURE.finditer(flat)]


def package_claims(limits):
    """The complete limit where the project and its package describe themselves,
    and the limits the zip's README gives."""
    limit, source = limits["COMPLETE_SEARCH_LIMIT"], "the facts' COMPLETE_SEARCH_LIMIT"
    small, small_source = limits["SMALL_SEARCH_LIMIT"], "the facts' SMALL_SEARCH_LIMIT"
    return [
        Claim(WINDOWS_README, [f"prvocisla.exe finds every prime below {limit} by trial division"], "the limit",
              source),
        Claim(WINDOWS_README, [f"prvocisla_small.exe is the same program below {small}:"], "the small build's limit",
              small_source),
        Claim(WINDOWS_README, [f"prvocisla-verify.exe --limit {small} --console"], "the quick try's limit",
              small_source),
        Claim("CMakeLists.txt", [f"Finds every prime below {limit} by trial division"], "the project's description",
              source),
        Claim("cmake/Packaging.cmake", [f"\"primes below {limit} by trial division"], "the package's summary", source),
        Claim("cmake/Packaging.cmake", [f"prvocisla finds every prime below {limit} by trial division"],
              "the package's description", source),
    ]


def console_claims(folder, complete_limit, limits, facts, facts_path):
    """README's console of the default team's complete run, in the program's
    own texts: its banner, its first progress line (the file's opening 1:2
    and one batch) and its last (after the last whole batch)."""
    path = os.path.join(folder, RUNS)
    team = run_of(complete_runs(folder, complete_limit), "cores", path)
    lines, batch = whole(team, "file_lines", path), limits["PENDING_CAPACITY"]

    def said(name, value):
        return prose(messages.fill(facts_file.fact(facts, name, facts_path), [str(value)], facts_path))
    source = f"docs/data/{RUNS} and the facts' PENDING_CAPACITY"
    return [Claim("README.md", [said("BANNER_FORMAT", team["threads"])], "the complete run's banner", f"docs/data/{RUNS}"),
            Claim("README.md", [f"{said('PROGRESS_FORMAT', 1 + batch)} ... "
                                f"{said('PROGRESS_FORMAT', 1 + (lines - 1) // batch * batch)}"],
                  "the complete run's first and last progress line", source)]


def design_claims(limits):
    """The block span and the batch of lines where the pages explain the design."""
    span, batch = limits["BLOCK_SPAN"], limits["PENDING_CAPACITY"]
    said = [
        ("README.md", f"range is walked in blocks of {span} numbers", "BLOCK_SPAN"),
        ("README.md", f"into a buffer of {batch} entries", "PENDING_CAPACITY"),
        ("man/prvocisla.1.in", f"spreading each block of {span} numbers", "BLOCK_SPAN"),
        ("man/prvocisla.1.in", f"a progress line each time a batch of {batch} lines", "PENDING_CAPACITY"),
        ("docs/learning.md", f"Every block of {span} numbers is cut", "BLOCK_SPAN"),
        ("docs/learning.md", f"pending buffer, {batch} entries", "PENDING_CAPACITY"),
        ("docs/learning.md", f"one batch of {batch} lines", "PENDING_CAPACITY"),
    ]
    return [Claim(document, [phrase], f"the design's {name.lower().replace('_', ' ')}", f"the facts' {name}")
            for document, phrase, name in said]


def team_claims(teams):
    """The teams of the end-to-end tests where README and developing.md say
    them, as the build gives them (the facts' END_TO_END_TEAMS)."""
    said = ", ".join(map(str, teams[:-1])) + f" and {teams[-1]}" if len(teams) > 1 else str(teams[0])
    return [Claim(document, [f"with teams of {said}"], "the end-to-end tests' teams", "the facts' END_TO_END_TEAMS")
            for document in ("README.md", "docs/developing.md")]


def teams_of(path):
    """The end-to-end tests' teams of a prvocisla-facts.json."""
    said = facts_file.fact(facts_file.load_facts(path), "END_TO_END_TEAMS", path).split()
    if not said or not all(team.isdigit() for team in said):
        raise Failure(f"{path}: END_TO_END_TEAMS \"{' '.join(said)}\" is no list of teams", TROUBLE)
    return [int(team) for team in said]


MINIMUM_CMAKE = re.compile(r"^cmake_minimum_required\(VERSION (\d+\.\d+)", re.MULTILINE)
DEFAULT_BUILD_TYPE = re.compile(r"^\s*set\(CMAKE_BUILD_TYPE (\w+) CACHE", re.MULTILINE)


def cmake_versions(root):
    """The CMake the build needs (CMakeLists.txt) and the one its presets
    need (CMakePresets.json), each as major.minor; and the build type the
    build takes when none is given."""
    path = os.path.join(root, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as lists:
            text = lists.read()
    except OSError as error:
        raise unreadable(path, error) from error
    build, build_type = MINIMUM_CMAKE.search(text), DEFAULT_BUILD_TYPE.search(text)
    if build is None:
        raise Failure(f"{path}: no cmake_minimum_required(VERSION ...)", TROUBLE)
    if build_type is None:
        raise Failure(f"{path}: no default CMAKE_BUILD_TYPE", TROUBLE)
    path = os.path.join(root, "CMakePresets.json")
    presets = read_json(path, "the presets").get("cmakeMinimumRequired", {})
    if not all(isinstance(presets.get(part), int) for part in ("major", "minor")):
        raise Failure(f"{path}: no cmakeMinimumRequired major and minor", TROUBLE)
    return build.group(1), f"{presets['major']}.{presets['minor']}", build_type.group(1)


def tool_claims(root, facts_path):
    """The CMake README and developing.md ask for, as the build and its
    presets require it; the status a script that lacks a package ends with,
    where the learner's page says it; and a stopped script's, as a shell
    gives it, where developing.md says it."""
    build, presets, build_type = cmake_versions(root)
    usage = facts_file.load_facts(facts_path).get("status", {}).get("USAGE")
    stopped = f"{128 + signal.SIGINT} or {128 + signal.SIGTERM}"
    return [Claim("README.md", [f"You need CMake {build},"], "the CMake the build needs", "CMakeLists.txt"),
            Claim("README.md", [f"`cmake --build build --config {build_type}`; the programs land in "
                                f"`build\\{build_type}\\`"], "Visual Studio's build type and its folder",
                  "CMakeLists.txt's default build type"),
            Claim("docs/developing.md", [f"it ends within a second with {stopped},"],
                  "the status of a stopped script", "a shell's 128 + SIGINT or SIGTERM"),
            Claim("README.md", [f"It needs CMake {presets},"], "the CMake the presets need", "CMakePresets.json"),
            Claim("docs/developing.md", [f"(CMake {presets} or newer)"], "the CMake the presets need",
                  "CMakePresets.json"),
            Claim("docs/learning.md", [f"packages and stops (status {usage}) before it builds anything"],
                  "the status of a script that lacks a package", f"{facts_path}'s USAGE")]


def refusal(definition, path):
    """The definition's entry of a refused option."""
    for entry in definition["messages"]:
        if entry["name"] == "REFUSED_PREFIX_FORMAT":
            return entry
    raise Failure(f"{path}: no message REFUSED_PREFIX_FORMAT", TROUBLE)


def stream_words(definition, name, path):
    """The stream the definition gives message NAME, as a page's prose names it."""
    for entry in definition["messages"]:
        if entry["name"] == name:
            return messages.STREAM_WORDS.get(entry["stream"], entry["stream"])
    raise Failure(f"{path}: no message {name}", TROUBLE)


def stream_claims(definition, path):
    """The streams the pages' prose names, as the messages' definition gives
    them: the refusal's, and the console's that the verifier reads (where
    the greetings go)."""
    source = "man/messages.json"
    return [Claim("man/prvocisla.1.in", [f"is refused on {stream_words(definition, 'REFUSED_PREFIX_FORMAT', path)} "
                                         "with its name"], "a refused option's stream", source),
            Claim("man/prvocisla-verify.1.in", [f"is the run's {stream_words(definition, 'GREETING_FORMAT', path)}."],
                  "the console the verifier reads", source)]


def status_claims(definition, path):
    """The refused option's status where the pages' and README's prose say
    it, as the messages' definition gives it."""
    status, source = refusal(definition, path)["status"], "man/messages.json"
    return [
        Claim("man/prvocisla_small.1.in", [f"any other option is refused with status {status}."],
              "a refused option's status", source),
        Claim("man/prvocisla.1.in", [f"status {status}, and touches no file; other arguments are ignored."],
              "a refused option's status", source),
        Claim("README.md", [f"is refused with status {status}, its control bytes"], "a refused option's status",
              source),
    ]


TIMES_WORDS = {1: "as", 2: "twice as", 3: "three times as", 4: "four times as"}


def oversubscription_claims(definition, path):
    """learning.md's lesson on a team larger than the cores, told with the
    banner's example: at best as many times as fast as there are cores, so
    an efficiency of at most cores over threads."""
    banner = [entry for entry in definition["messages"] if entry["name"] == "BANNER_FORMAT" and entry.get("example")]
    if not banner:
        raise Failure(f"{path}: BANNER_FORMAT has no example", TROUBLE)
    threads, cores = int(banner[0]["example"]["fill"]), banner[0]["example"]["cores"]
    if cores not in TIMES_WORDS or threads <= cores:
        raise Failure(f"{path}: the banner's example is no team larger than its {cores} cores", TROUBLE)
    efficiency = 100 * cores / threads
    return [Claim("docs/learning.md", [f"{threads} threads on {cores} cores can at best be {TIMES_WORDS[cores]} fast, "
                                       f"so their efficiency is at most {efficiency:g}%"],
                  "the efficiency bound of the banner's example", path)]


# The documents that explain the program's behaviour to its users: each says
# every phrase of the definition's "said" that names no documents of its own.
SAID_IN = ("README.md", "man/prvocisla.1.in")


# A failure said to go unchecked: what the program checks, and what it cannot
# find, only the definition says.
NOT_CHECKED = (re.compile(r"\b(?:is|are|goes|go) (?:not|never) (?:checked|detected|noticed|caught|seen)\b|"
                          r"\bun(?:checked|detected|noticed|caught|seen)\b", re.IGNORECASE),
               "of a failure said to go unchecked, which only the definition's said phrases and tables tell")


# What only a said phrase may tell of a stopped run's last line; what no
# run does at all: wait for another, try again, go on from where an earlier
# one stopped, add to a file, leave one empty or remove it; a file read
# from standard input unasked, or one written elsewhere than the current
# directory; an option taken shortened; what one system alone does; what a
# program links or needs to run; a time in words; the banner's number as
# cores; what a run refuses to start on; a file that cannot be opened, read
# or written; what is ignored, but in the phrase that says it; and a
# stream or a status. The made tables and the claims say those.
UNTOLD = (NOT_CHECKED,
          (re.compile(r"\b(?:torn|tear(?:s|ing)?)\b"), "of a stopped run's last line outside the definition's said "
           "phrases"),
          (re.compile(r"\b(?:wait\w*|until|till|retr(?:y|ies|ied|ying)|resum\w*|go(?:es)? on (?:after|from)|picks? up|"
                      r"continues? (?:after|from|where)|holds? off|queue[sd]?|sleeps?|polls?|hangs?|"
                      r"blocks? (?:until|while))\b", re.IGNORECASE),
           "of a run that waits, tries again or resumes, which no run does"),
          (re.compile(r"\bappend\w*|\badds? (?:its |the )?(?:\w+ )?(?:primes|lines) (?:after|to)\b|"
                      r"\bkeeps? the old (?:ones|lines|primes)\b", re.IGNORECASE),
           "of a run that adds to a file, which no run does: it empties the file or is refused"),
          (re.compile(r"\b(?:follow\w*|after) the old (?:ones|lines|primes|file)\b", re.IGNORECASE),
           "of a run that adds to a file, which no run does: it empties the file or is refused"),
          (re.compile(r"\bleav\w* (?:\S+ ){0,2}empty\b", re.IGNORECASE),
           "of a run that leaves a file empty, which no run does itself"),
          (re.compile(r"\b(?:delet|remov|eras)(?:es?|ing) (?:(?:its|the) (?:\w+ )?)?(?:file|prvocisla\.txt)\b",
                      re.IGNORECASE), "of a run that removes its file, which no run does"),
          (re.compile(r"\b(?:directory|folder) (?:where |that |in which )?the program (?:is installed|lives)\b|"
                      r"\binstall(?:ation|ed)? (?:directory|folder)\b", re.IGNORECASE),
           "of a file written elsewhere than the current directory"),
          (re.compile(r"\b(?:only (?:on|under|in) (?:Windows|Linux)|(?:Windows|Linux) (?:only|alone)|"
                      r"not (?:on|under) (?:Windows|Linux))\b", re.IGNORECASE),
           "of what one system alone does or lacks, which only the definition's tables say"),
          (re.compile(r"\b(?:cannot|can't|could not|couldn't) be (?:opened|read|written)\b|\bunreadable\b|"
                      r"\b(?:cannot|can't|fails? to) (?:open|read)\b", re.IGNORECASE),
           "of a file that cannot be had, which only the definition's tables say with its status"),
          (re.compile(r"\b(?:prints?|says?|writes?|reports?|outputs?) nothing\b|\bsilent(?:ly)?\b", re.IGNORECASE),
           "of a tool that says nothing, which none does: each says its verdict or its answer"),
          (re.compile(r"\bin any case\b|\bcase[- ]?(?:in)?sensitiv\w*|\b(?:upper|lower)[- ]?case\b|\bcapital letters?\b",
                      re.IGNORECASE), "of options taken in any case, which only the definition's said phrases tell"),
          (re.compile(r"\bignor\w*", re.IGNORECASE), "of what the program ignores, which only the definition's phrase "
           "says"),
          (re.compile(r"\b(?:(?:on|to|onto|into) (?:the )?)?(?:standard (?:output|error)|stdout|stderr)\b|"
                      r"\b(?:on|to|onto|into) (?:its|their|the program's) (?:own )?(?:output|error)\b", re.IGNORECASE),
           "a stream outside the definition's tables and the claims that hold it"),
          (re.compile(r"\b(?:a|de)scend\w*|\b(?:un)?sort(?:ed|s|ing)?\b|\border(?:ed|ly|s)?\b|\b(?:in|de)creasing\b|"
                      r"\b(?:smallest|largest|lowest|highest) first\b", re.IGNORECASE),
           "of the order of the lines or the greetings, which only the definition's said phrases and the "
           "verifier's rules tell"),
          (re.compile(r"\bbanner(?:'s)?\W+(?:\w+\W+){0,6}?(?:smallest|largest|least|fewest|most|first|last|minimum|"
                      r"maximum|chang\w*|var(?:y|ies|ied))\b", re.IGNORECASE),
           "of the banner's number under a team that varies, which only the definition's said phrase tells"),
          (re.compile(r"\b(?:needs?|requires?|only with|works only with)\s+(?:\S+\s+){0,2}(?:--|\\-\\-)[a-z]",
                      re.IGNORECASE), "of an option that needs another, which only the tools' --help says"),
          (re.compile(r"\bprogram (?:itself )?(?:reads|parses|passes|sets|takes) (?:these|them|OMP_\w+|the OMP)",
                      re.IGNORECASE), "of the program reading the runtime's settings, which the runtime reads itself"),
          (re.compile(r"(?<!>> )(?<!>>` )\btakes no lock\b|\b(?:holds|has|uses|with|without) (?:a |any |its |no )?"
                      r"locks?\b(?! into)|\bunlocked\b|\b(?:does not|doesn't|never) lock\w*|\bnot locked\b",
                      re.IGNORECASE),
           "of a run without its file's lock, which every run takes"),
          (re.compile(r"\b(?:runs|uses|starts|searches)\s+(?:on\s+|with\s+)?(?:one|a single|only one|\d+)\s+"
                      r"threads?\b|\bwhatever\s+(?:\.B\s+)?OMP_NUM_THREADS\b|"
                      r"\b(?:lower|cap|limit|reduc|clamp)\w*\s+to\s+(?:the\s+|that\s+)?(?:number|cores)\b|"
                      r"\b(?:more|as many) (?:threads )?(?:than|as) (?:\w+ ){0,3}cores\b", re.IGNORECASE),
           "of a team other than OMP_NUM_THREADS and the runtime give, which only the definition's phrases say"),
          (re.compile(r"(?:\bprvocisla\\?-verify|\bverifier)\b[^.;]{0,40}?\b(?:(?:does not|doesn't|do not|cannot|"
                      r"can't|never|fails to|won't)\s+(?:\w+\s+)?(?:notice|catch|find|see|detect|tell|check)\w*|"
                      r"(?:rejects?|refuses?|flags?|fails)\b)", re.IGNORECASE),
           "of what the verifier misses or rejects, which only its rules say"),
          (re.compile(r"\b(?:reads?|takes?) (?:\S+ ){0,2}from standard input\b", re.IGNORECASE),
           "of a file read from standard input, which only \"-\" asks for"),
          (re.compile(r"\babbreviat\w*|\bunambiguous\w*|(?<!-)\bprefix\w*|\b(?:options?|names?)\b[^.]{0,30}?\bshorten\w*",
                      re.IGNORECASE),
           "of an option taken shortened, which no tool takes"),
          (re.compile(r"\b(?:link\w*|needs?|requires?|depends? on|loads?|ships?|bundles?)\b[^.;]{0,40}?"
                      r"\b(?:(?:the )?OpenMP runtime|libgomp\w*|libomp\w*|librar(?:y|ies)|DLLs?)\b|"
                      r"\b(?:without|no) (?:the )?(?:OpenMP|libgomp|libomp)\b", re.IGNORECASE),
           "of what a program links or needs to run, which its build and its package's dependencies say"),
          (re.compile(r"\bbanner(?:'s)?\W+(?:\w+\W+){0,8}?(?:cores?|processors?|CPUs?)\b", re.IGNORECASE),
           "of the banner's number as the machine's cores, which only the definition's said phrases tell: it "
           "counts the team's threads"),
          (re.compile(r"\brefus\w* to (?:start|run|begin)\b", re.IGNORECASE),
           "of what a run refuses to start on, which only the definition's said phrases and tables tell"),
          (re.compile(r"\b(?:in|within|under|about|after|over|for|takes?|costs?|lasts?)\s+(?:(?:about|nearly|less "
                      r"than|more than|under|over)\s+)?(?:a|an|one|a few|several|some|many)\s+(?:fraction of an?\s+)?"
                      r"(?:seconds?|minutes?|hours?|days?)\b", re.IGNORECASE),
           "of a time in words, which only the measured figures and the definition's said phrases tell"),
          (re.compile(r"\b(?:(?:exit )?(?:status|code)(?:es)?(?: of)?|exit(?:s|ing)?(?: with)?|returns?|"
                      r"(?:ends?|stops?|fails?|quits?) with(?: (?:exit )?(?:status|code))?) \d+\b", re.IGNORECASE),
           "a status outside the definition's tables and the phrases that say them"))


def untold(document, text, claims_made):
    """Each place the document's prose (its made tables aside) tells what
    UNTOLD keeps to the phrases of its claims, or to none."""
    flat = prose(MARKED_TABLE.sub("", text))
    for claim in claims_made:
        if claim.document == document:
            for phrase in claim.phrases:
                flat = flat.replace(phrase, " ")
    return [f"{document}: \"{match.group(0)}\" (\"...{flat[max(0, match.start() - 40):match.end() + 20]}...\") tells "
            f"{what}" for pattern, what in UNTOLD for match in pattern.finditer(flat)]


# What UNTOLD leaves to the definition's phrases, as its words say. A phrase
# the definition gives the documents may tell that, and nothing else UNTOLD names.
LEFT_TO_PHRASES = re.compile(r"the definition's (?:said )?phrases?\b")


def told_by_the_definition(definition, path):
    """Each place a phrase the definition gives the documents (a said phrase,
    an answer's entry in the pages) tells what UNTOLD keeps from them: blanked
    where the documents say it, such a phrase is read here instead. And each
    message's meaning, and each of the verifier's statuses', that says a
    failure goes unchecked: the meanings tell what each failure does."""
    phrases = [(f"said entry {k}", messages.said_phrase(said)) for k, said in enumerate(definition.get("said", []), 1)]
    phrases += [(f"the {answer['request']} answer's page", answer["page"])
                for answer in definition.get("answers", []) if answer.get("page")]
    meanings = [(f"{entry['name']}'s meaning", entry.get("means", "")) for entry in definition.get("messages", [])]
    meanings += [(f"the verifier's {entry['name']}'s meaning", entry.get("means", ""))
                 for entry in definition.get("verifier", [])]
    kept_from_phrases = [entry for entry in UNTOLD if not LEFT_TO_PHRASES.search(entry[1])]
    return [f"{path}: {where}: \"{match.group(0)}\" tells {what}"
            for texts, entries in ((phrases, kept_from_phrases), (meanings, [NOT_CHECKED]))
            for where, text in texts for pattern, what in entries for match in pattern.finditer(text)]


# Every page and README a user is given, found by pattern so that a new one
# is read too: none tells what UNTOLD keeps to its claims, and each names
# the language the program speaks as the definition does.
USERS_DOCUMENTS = ("README.md", "man/*.1.in", "packaging/README*.in")


def users_documents(root):
    """The documents of USERS_DOCUMENTS under root, by their paths from it."""
    return sorted(os.path.relpath(path, root) for pattern in USERS_DOCUMENTS
                  for path in glob.glob(os.path.join(root, pattern)))


def unspoken(document, text, language):
    """Each language, or word on the texts' letters, that the document says
    of the program and the definition's language is not."""
    return [f"{document}: \"{word}\" is said of the program, whose language is \"{language}\" "
            f"(man/messages.json)" for word in messages.language_words(prose(text), language)]


TEXT_FILE = re.compile(r"\b[\w-]+\.(?:txt|log|out|err|tmp|bak)\b")
MADE_FILE = re.compile(r"(?:>|\btee|(?:--|\\-\\-)console)\s+([\w-]+\.(?:txt|log|out|err|tmp|bak))\b")


def program_files(console):
    """The files the program's own texts name ('prvocisla.txt')."""
    return {name for text in console.values() for name in re.findall(r"'([\w-]+\.txt)'", text)}


def unnamed_files(document, text, files):
    """Each text file the document names that is neither one of the
    program's files nor one the document itself makes (`> NAME`) or reads
    as a console (`--console NAME`)."""
    flat = prose(text)
    made = files | set(MADE_FILE.findall(flat))
    return [f"{document}: \"{name}\" names a file that the program does not write and the document does not make"
            for name in dict.fromkeys(TEXT_FILE.findall(flat)) if name not in made]


def folder_claims(console, path):
    """Where each page and README a user is given puts the program's file:
    in the current directory, as the program's texts name it, with no folder."""
    files = program_files(console)
    if len(files) != 1:
        raise Failure(f"{path}: the program's texts name no one file of the current directory", TROUBLE)
    name = files.pop()
    said = [("README.md", f"`{name}` in the current directory."),
            ("man/prvocisla.1.in", f".I {name} in the current directory, replacing a file of that name."),
            ("man/prvocisla.1.in", "The result, created or emptied in the current directory:"),
            ("man/prvocisla_small.1.in", f".I {name} in the current directory, replacing a file of that name,"),
            ("man/prvocisla-verify.1.in", f"by default .I {name} in the current directory;"),
            ("cmake/Packaging.cmake", f"to {name} in the current directory."),
            (WINDOWS_README, f"{name} in the current folder, replacing a file of that name."),
            (WINDOWS_README, f"(the run writes its {name} into the current folder):")]
    return [Claim(document, [phrase], "the file's folder", f"the facts' console, which names '{name}'")
            for document, phrase in said]


def said_claims(definition, path):
    """Each phrase that the messages' definition says of the program, in each
    document that explains the program, outside its made tables."""
    return [Claim(document, [messages.said_phrase(said)], f"what is said of {' and '.join(said['messages']) or 'the program'}",
                  path, outside_tables=True) for said in definition.get("said", []) for document in said.get("in", SAID_IN)]


def claims(folder, complete_limit):
    """Every figure the documents state, worked out from the data."""
    return (run_claims(folder, complete_limit) + trace_claims(folder) + model_claims(folder) +
            validation_claims(folder, complete_limit) + measurement_claims(folder) + bound_claims() +
            search_part_claims(folder))


def prose(text):
    """A document's text with every run of blanks and line ends one space, so
    that a phrase wrapped over lines is found."""
    return " ".join(text.split())


def read_documents(root, help_file, names):
    """Each named document's text; None for one that is not there."""
    texts = {}
    for name in names:
        path = help_file if name == HELP else os.path.join(root, name)
        try:
            with open(path, encoding="utf-8") as text:
                texts[name] = text.read()
        except FileNotFoundError:
            texts[name] = None
        except (OSError, UnicodeDecodeError) as error:
            raise Failure(f"{path}: {getattr(error, 'strerror', None) or error}", TROUBLE) from error
    return texts


def cores_said(passage, machine):
    """The core counts a passage gives the machine: "2 cores of an AMD EPYC"."""
    return set(re.findall(r"(\d+) cores of (?:an? )?" + re.escape(machine), passage))


def beside_machine(claim, text):
    """Whether a passage of the text holds one of the claim's phrases and
    names its machine, with the claim's core count wherever it gives one."""
    return any(claim.machine in passage and any(phrase in passage for phrase in claim.phrases) and
               (claim.cores is None or cores_said(passage, claim.machine) <= {claim.cores})
               for passage in passages(text))


def missed(claims_made, texts):
    """One line for each claim its document lacks, naming the document and
    the phrase expected, or the machine its passage lacks; one line for each
    document that is not there."""
    lines = []
    flat = {name: prose(text) for name, text in texts.items() if text is not None}
    untabled = {name: prose(MARKED_TABLE.sub("", text)) for name, text in texts.items() if text is not None}
    for name in dict.fromkeys(claim.document for claim in claims_made):
        if texts[name] is None:
            lines.append(f"{name} is missing: it states figures of the data")
    for claim in claims_made:
        if texts[claim.document] is None:
            continue
        if not any(phrase in (untabled if claim.outside_tables else flat)[claim.document] for phrase in claim.phrases):
            others = f" (or {len(claim.phrases) - 1} more, rounded the other way)" if len(claim.phrases) > 1 else ""
            lines.append(f"{claim.document}: {claim.what} is not as {claim.source} gives it: expected "
                         f"\"{claim.phrases[0]}\"{others}")
        elif claim.machine == UNKNOWN:
            lines.append(f"{claim.document}: {claim.what}: {claim.source} names no machine for it; name the "
                         "machine it was measured on beside it, and record it")
        elif claim.machine and not beside_machine(claim, texts[claim.document]):
            lines.append(f"{claim.document}: {claim.what} stands in no passage that names its machine, "
                         f"{claim.machine} ({claim.source}): \"{claim.phrases[0]}\"")
    return lines


def main(argv):
    parser = Parser(prog="prose-figures", usage="scripts/release prose-figures DATA_FOLDER FACTS ROOT HELP_FILE",
                    description="Checks that README.md, the manual pages' sources (man/*.1.in), docs/*.md under "
                                "ROOT and the program's --help in HELP_FILE state each figure of their prose as "
                                "the data in DATA_FOLDER gives it, with the machine it was measured on, or as "
                                "FACTS (prvocisla-facts.json) gives the limits; and that no page or README a user "
                                "is given tells what no run does, a status outside its claims, another language "
                                "or a file the program does not write. Status 1 naming each document and the "
                                "phrase it lacks or tells, 2 when the data or the facts cannot be read.")
    parser.add_argument("folder", metavar="DATA_FOLDER")
    parser.add_argument("facts", metavar="FACTS")
    parser.add_argument("root", metavar="ROOT")
    parser.add_argument("help_file", metavar="HELP_FILE")
    options = parser.parse_args(argv)
    limits = limits_of(options.facts)
    definition_path = os.path.join(options.root, "man", "messages.json")
    definition = messages.load_definition(definition_path)
    facts = facts_file.load_facts(options.facts)
    made = (claims(options.folder, limits["COMPLETE_SEARCH_LIMIT"]) + limit_claims(limits) + page_limit_claims(limits) +
            console_claims(options.folder, limits["COMPLETE_SEARCH_LIMIT"], limits, facts, options.facts) +
            design_claims(limits) +
            package_claims(limits) + team_claims(teams_of(options.facts)) +
            status_claims(definition, definition_path) + stream_claims(definition, definition_path) +
            said_claims(definition, definition_path) + folder_claims(facts["console"], options.facts) +
            tool_claims(options.root, options.facts) +
            oversubscription_claims(definition, definition_path))
    users = users_documents(options.root)
    texts = read_documents(options.root, options.help_file, {claim.document for claim in made} | set(SAID_IN) | set(users))
    lines = missed(made, texts)
    lines += [line for name in users if texts[name] is not None for line in unclaimed_figures(name, texts[name], made)]
    lines += told_by_the_definition(definition, definition_path)
    files = program_files(facts["console"])
    lines += [line for name in users if texts[name] is not None
              for line in untold(name, texts[name], made) + unspoken(name, texts[name], definition.get("language", "")) +
              unnamed_files(name, texts[name], files)]
    for line in lines:
        print(line)
    if not lines:
        print(f"the {len(made)} figures of the prose agree with the data")
    return WRONG if lines else WELL


if __name__ == "__main__":
    sys.exit(run_tool("prose-figures", main, sys.argv[1:]))
