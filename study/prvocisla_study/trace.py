"""trace.py: where each thread's time goes in a run. Builds prvocisla as it
ships, with g++ (the search limit lowered, or the whole range with --full),
and the OMPT trace tool with Clang; runs the unchanged program under LLVM's
libomp, whose tools interface the tool needs, through the GOMP entry points
libomp provides, with the tool loaded, in a fresh temporary folder; and
writes a Chrome trace, a per-thread summary and two charts (study/run trace
--help)."""
import contextlib
import datetime
import os
import re
import subprocess
import sys
from collections import namedtuple

from . import charts, cost, cpu, files, needs, options, project, runs, stats
from .status import TROUBLE, WELL, WRONG, Failure, run_tool, unreadable

RUN_RECORD = "trace-run.txt"
SUMMARY = "trace-summary.csv"
TIMELINE = "trace-timeline.csv"
TIMELINE_BLOCKS = "trace-timeline-blocks.csv"
STATES_CHART = "trace-states.png"
TIMELINE_CHART = "trace-timeline.png"
# What prvocisla-trace-report writes from the events.
REPORT_FILES = ["trace.json", SUMMARY, "trace-blocks.csv", TIMELINE, TIMELINE_BLOCKS]
# What the charts are drawn from, run record first.
CHART_SOURCES = [RUN_RECORD, SUMMARY, TIMELINE, TIMELINE_BLOCKS]
SUMMARY_COLUMNS = ["thread", "state", "seconds", "share_of_wall"]
TIMELINE_COLUMNS = ["thread", "state", "begin_ms", "end_ms"]
BLOCK_COLUMNS = ["block", "begin_ms"]
# The summary's row of the driver's time alone between regions.
DRIVER_ROW = ("driver", "outside regions")

# trace-run.txt, one "key value" a line: what study/run projection predicts the
# run from (limit, team, cpu_share, starved), and what ran it where. Records
# written before cores and cpu_model were kept lack them: their machine is unknown.
# prvocisla-model-check reads the first two lines as they are: limit, then team.
RECORD_KEYS = ["limit", "team", "cpu_share", "starved", "date", "compiler", "runtime", "cores", "cpu_model"]
OPTIONAL_KEYS = ["cores", "cpu_model"]
RunRecord = namedtuple("RunRecord", RECORD_KEYS)
VERDICTS = ("yes", "no", "unjudged")


def write_run_record(path, record):
    with open(path, "w", encoding="utf-8") as text:
        for key in RECORD_KEYS:
            value = getattr(record, key)
            text.write(f"{key} {value:.2f}\n" if key == "cpu_share" else f"{key} {value}\n")


def read_run_record(path):
    """The record of a traced run, refused with status 2 naming the file
    when it cannot be read, lacks a key or holds a value of the wrong kind."""
    try:
        with open(path, encoding="utf-8") as text:
            lines = text.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise unreadable(path, error) from error
    said = {}
    for line in lines:
        key, _, value = line.partition(" ")
        said.setdefault(key, value.strip())
    missing = [key for key in RECORD_KEYS if key not in said and key not in OPTIONAL_KEYS]
    if missing:
        raise Failure(f"{path}: no {', '.join(missing)}", TROUBLE)
    try:
        limit, team = int(said["limit"]), int(said["team"])
        share = float(said["cpu_share"])
        cores = int(said["cores"]) if "cores" in said else None
    except ValueError as error:
        raise Failure(f"{path}: not a run record ({error})", TROUBLE) from error
    if said["starved"] not in VERDICTS:
        raise Failure(f"{path}: starved is \"{said['starved']}\", not one of {', '.join(VERDICTS)}", TROUBLE)
    return RunRecord(limit, team, share, said["starved"], said["date"], said["compiler"], said["runtime"], cores,
                     said.get("cpu_model") or None)


def traced_run(record):
    """What the charts say of the run in the record."""
    return charts.TracedRun(record.limit, record.team, charts.Machine(record.cpu_model, record.cores, record.date),
                            record.cpu_share if record.starved == "yes" else None)


def thread_bars(rows):
    """The seconds of each thread by state, in the summary's order of
    threads, from its rows (dicts of SUMMARY_COLUMNS): a thread's states
    have a share of the wall, its counts and totals do not. The driver's
    time alone between regions goes on thread 0, the thread that is the
    driver, as the state "driver"."""
    bars = {}
    driver = None
    for row in rows:
        if (row["thread"], row["state"]) == DRIVER_ROW:
            driver = float(row["seconds"])
        elif row["thread"].isdigit() and row["share_of_wall"] != "" and row["state"] in charts.TRACE_STATES:
            bars.setdefault(row["thread"], {})[row["state"]] = float(row["seconds"])
    if driver is not None and "0" in bars:
        bars["0"]["driver"] = driver
    return list(bars.items())


def timeline_slices(rows):
    """(thread, state, begin_ms, end_ms) of each row of trace-timeline.csv."""
    return [(int(row["thread"]), row["state"], float(row["begin_ms"]), float(row["end_ms"])) for row in rows]


def draw_charts(source, into):
    """Both charts, drawn into the folder into from the record and tables in source."""
    record = read_run_record(os.path.join(source, RUN_RECORD))
    run = traced_run(record)
    paths = [os.path.join(source, name) for name in (SUMMARY, TIMELINE, TIMELINE_BLOCKS)]
    summary = files.read_table(paths[0], SUMMARY_COLUMNS)
    timeline = files.read_table(paths[1], TIMELINE_COLUMNS)
    blocks = files.read_table(paths[2], BLOCK_COLUMNS)
    try:
        bars = thread_bars(summary)
        slices = timeline_slices(timeline)
        starts = [(int(row["block"]), float(row["begin_ms"])) for row in blocks]
    except ValueError as error:
        raise Failure(f"{source}: a trace table holds a value that is not a number ({error})", TROUBLE) from error
    charts.trace_states_figure(bars, run).savefig(os.path.join(into, STATES_CHART))
    charts.trace_timeline_figure(slices, starts, run).savefig(os.path.join(into, TIMELINE_CHART))
    return record


def overhead_figures(plain_seconds, traced_seconds):
    """The median of the runs without the tool and with it, and how much
    longer with it, in percent of the time without."""
    plain, traced = stats.median(plain_seconds), stats.median(traced_seconds)
    return plain, traced, 100 * (traced - plain) / plain


def team_size(threads, omp_num_threads, cores):
    """The team the run gets: --threads, else OMP_NUM_THREADS, else the
    runtime's default of one thread a core. An OMP_NUM_THREADS that is not
    one whole number in range cannot be named as a team: refused with 2."""
    if threads is not None:
        return threads
    if omp_num_threads is None or omp_num_threads == "":
        return cores
    if not re.fullmatch("[1-9][0-9]*", omp_num_threads) or int(omp_num_threads) > options.MOST_THREADS:
        raise Failure(f"OMP_NUM_THREADS={omp_num_threads}: not a team of 1 to {options.MOST_THREADS} threads; "
                      "give --threads instead", TROUBLE)
    return int(omp_num_threads)


def cost_seconds(limit, team, overhead_runs, cores, one_thread_seconds, complete_limit):
    """The wall seconds of the traced run, or of the overhead's runs, each
    side overhead_runs times."""
    once = cost.expected_seconds(limit, team, cores, one_thread_seconds, complete_limit)
    return 2 * overhead_runs * once if overhead_runs else once


def compiler_of(comment):
    """What built a program, from its .comment section as readelf prints it:
    Clang's objects say so beside the C library's GCC, which alone means g++."""
    found = re.search(r"clang version [0-9.]*", comment) or re.search(r"GCC: .*", comment)
    return found.group(0).strip() if found else "unknown"


def libomp_of(cache):
    """The libomp that the tool's build found, from its CMakeCache.txt."""
    try:
        with open(cache, encoding="utf-8") as text:
            found = re.search(r"^OpenMP_omp_LIBRARY:FILEPATH=(.+)$", text.read(), re.M)
    except OSError as error:
        raise unreadable(cache, error) from error
    library = os.path.realpath(found.group(1)) if found else ""
    if not os.path.isfile(library):
        raise Failure(f"no libomp in {cache} (OpenMP_omp_LIBRARY)", WRONG)
    return library


# The traced program, the OMPT tool, its report, and what built and runs them.
Builds = namedtuple("Builds", "program tool report libomp compiler")


def build(limit, cores, work):
    """The program that ships, built by g++; the tool and its report, by
    Clang against libomp, whose tools interface reports regions and the lock."""
    program_build = os.path.join(project.SCRIPT_BUILDS, f"trace-{limit}")
    tools = os.path.join(project.SCRIPT_BUILDS, "trace-tool")
    print(f"building prvocisla with g++, search limit {limit}, in {program_build}", flush=True)
    runs.timed_run(["cmake", "-S", project.ROOT, "-B", program_build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DPRVOCISLA_WERROR=ON", f"-DPRVOCISLA_SEARCH_LIMIT={limit}"], work)
    runs.timed_run(["cmake", "--build", program_build, "-j", str(cores), "--target", "prvocisla"], work)
    print(f"building the trace tool and its report with Clang and libomp in {tools}", flush=True)
    runs.timed_run(["cmake", "-S", project.ROOT, "-B", tools, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DPRVOCISLA_WERROR=ON", "-DPRVOCISLA_STUDY=ON"], work,
                   env=dict(os.environ, CC="clang", CXX="clang++"))
    runs.timed_run(["cmake", "--build", tools, "-j", str(cores), "--target", "prvocisla_trace",
                    "prvocisla-trace-report"], work)
    program = os.path.join(program_build, "prvocisla")
    comment = subprocess.run(["readelf", "-p", ".comment", program], capture_output=True, text=True, check=False)
    return Builds(program, os.path.join(tools, "study", "trace", "libprvocisla_trace.so"),
                  os.path.join(tools, "study", "trace", "prvocisla-trace-report"),
                  libomp_of(os.path.join(tools, "CMakeCache.txt")), compiler_of(comment.stdout))


def runtime_environment(builds, threads, work):
    """The environment of a run under libomp: a folder where libgomp.so.1
    leads to libomp comes first on LD_LIBRARY_PATH, so that the program g++
    built runs through the GOMP entry points libomp provides."""
    folder = os.path.join(work, "libomp-as-libgomp")
    os.makedirs(folder, exist_ok=True)
    link = os.path.join(folder, "libgomp.so.1")
    if not os.path.islink(link):
        os.symlink(builds.libomp, link)
    before = os.environ.get("LD_LIBRARY_PATH")
    environment = dict(os.environ, LD_LIBRARY_PATH=f"{folder}:{before}" if before else folder)
    if threads is not None:
        environment["OMP_NUM_THREADS"] = str(threads)
    return environment


def with_tool(environment, builds, work):
    return dict(environment, OMP_TOOL_LIBRARIES=builds.tool, PRVOCISLA_TRACE_OUT=os.path.join(work, "events.txt"))


def judged(timing, team, cores, what):
    """The run's starved verdict, warned of when yes."""
    verdict = cpu.starved_verdict(timing.cpu_share, team, cores, timing.seconds)
    if verdict == "yes":
        print(cpu.starved_warning(what, timing.cpu_share, team, cores), file=sys.stderr)
    return verdict


def measure_overhead(settings, team, cores, builds, work):
    """R runs without the tool and R with it, in alternating order, so that
    neither side always runs first; their medians and the difference."""
    plain_env = runtime_environment(builds, settings.threads, work)
    sides = {"without": plain_env, "with": with_tool(plain_env, builds, work)}
    times = {"without": [], "with": []}
    starved = unjudged = 0
    for run in range(1, settings.overhead + 1):
        said = {}
        for side in ("without", "with") if run % 2 == 1 else ("with", "without"):
            timing = runs.timed_run([builds.program], work, env=sides[side])
            verdict = judged(timing, team, cores, f"run {run} {side} the tool")
            starved += verdict == "yes"
            unjudged += verdict == "unjudged"
            times[side].append(timing.seconds)
            said[side] = f"{timing.seconds:.3f} s (CPU share {timing.cpu_share:.2f})"
        print(f"  run {run}: without the tool {said['without']}, with it {said['with']}", flush=True)
    plain, traced, percent = overhead_figures(times["without"], times["with"])
    print(f"median of {settings.overhead} runs: without the tool {plain:.3f} s, with it {traced:.3f} s: "
          f"{percent:+.2f}%")
    if unjudged:
        print(cpu.UNJUDGED_NOTE, file=sys.stderr)
    if starved:
        print(f"WARNING: {starved} runs got too little CPU; the difference says little", file=sys.stderr)


def trace_and_publish(settings, team, cores, builds, work, out):
    """The traced run, its report, record and charts, published together."""
    made = os.path.join(work, "out")
    os.mkdir(made)
    print(f"running in {work}" + (f" with {settings.threads} threads" if settings.threads else ""), flush=True)
    environment = with_tool(runtime_environment(builds, settings.threads, work), builds, work)
    timing = runs.timed_run([builds.program], work, env=environment)
    print(f"  the traced run: {timing.seconds:.3f} s, CPU share {timing.cpu_share:.2f}", flush=True)
    events = os.path.join(work, "events.txt")
    # Only libomp has the tools interface: events show that it ran the program.
    if not os.path.isfile(events) or os.path.getsize(events) == 0:
        raise Failure(f"the run wrote no events: {builds.libomp} did not run it, or the tool was not loaded", WRONG)
    runs.timed_run([builds.report, events, made], work, passed_on=True)
    # The CPU the traced run got: on a busy machine its times are not the program's.
    starved = judged(timing, team, cores, "the traced run")
    if starved == "unjudged":
        print(cpu.UNJUDGED_NOTE, file=sys.stderr)
    write_run_record(os.path.join(made, RUN_RECORD), RunRecord(
        settings.limit, team, timing.cpu_share, starved, datetime.date.today().isoformat(), builds.compiler,
        f"{os.path.basename(builds.libomp)} ({builds.libomp}) through its GOMP entry points", cores,
        cpu.cpu_model()))
    draw_charts(made, made)
    files.publish(out, [os.path.join(made, name) for name in REPORT_FILES + [RUN_RECORD, STATES_CHART, TIMELINE_CHART]])
    print(f"wrote into {out}: {', '.join(REPORT_FILES + [RUN_RECORD, STATES_CHART, TIMELINE_CHART])}")


def draw_again(out):
    """--redraw: both charts from the files in out, naming the run they record."""
    for name in CHART_SOURCES:
        if not os.path.isfile(os.path.join(out, name)):
            raise Failure(f"{os.path.join(out, name)} is missing: run study/run trace without --redraw first",
                          TROUBLE)
    with runs.stopped_by_signals(), runs.work_folder() as work:
        record = draw_charts(out, work)
        files.publish(out, [os.path.join(work, STATES_CHART), os.path.join(work, TIMELINE_CHART)])
    if record.cores is None:
        print(f"note: {os.path.join(out, RUN_RECORD)} names no cores or cpu_model: the charts say "
              f"{charts.UNKNOWN_MACHINE}", file=sys.stderr)
    print(f"drew {os.path.join(out, STATES_CHART)} and {os.path.join(out, TIMELINE_CHART)} from the files there")


def main(argv):
    complete_limit = project.complete_search_limit()
    cores = cpu.machine_cores()
    one_thread = cost.one_thread_complete_seconds(os.path.join(project.ROOT, "docs", "data", "measured-runs.csv"),
                                                  complete_limit)
    defaults = ""
    # A team the environment cannot name is refused after the options, not in --help.
    with contextlib.suppress(Failure):
        default_team = team_size(None, os.environ.get("OMP_NUM_THREADS"), cores)
        if one_thread is not None:
            seconds = cost_seconds(100000000, default_team, 0, cores, one_thread, complete_limit)
            defaults = f"With the defaults: about {cost.duration(seconds)} for the run on this machine's {cores} cores."
    settings = options.trace_parser(complete_limit, defaults).parse_args(argv)
    team = team_size(settings.threads, os.environ.get("OMP_NUM_THREADS"), cores)
    out = files.output_folder(settings.out or os.path.join(project.ROOT, "results", "trace"),
                              project.ROOT, os.getcwd())
    if settings.redraw:
        needs.require({}, {"matplotlib": "python3-matplotlib"})
        draw_again(out)
        return WELL
    if one_thread is not None:
        what = (f"{2 * settings.overhead} runs" if settings.overhead else "the traced run") + \
            f" below {settings.limit} with {team} threads"
        seconds = cost_seconds(settings.limit, team, settings.overhead, cores, one_thread, complete_limit)
        print(cost.expectation(seconds, what), flush=True)
    needs.require({"cmake": "cmake", "g++": "g++", "clang++": "clang", "readelf": "binutils"},
                  {"matplotlib": "python3-matplotlib"}, headers={"omp.h": "libomp-dev"},
                  probe=["clang++", "-fopenmp"])
    with runs.stopped_by_signals(), runs.work_folder() as work:
        builds = build(settings.limit, cores, work)
        if settings.overhead:
            measure_overhead(settings, team, cores, builds, work)
        else:
            trace_and_publish(settings, team, cores, builds, work, out)
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("trace", main, sys.argv[1:]))
