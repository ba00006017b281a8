"""projection.py: how a complete run would scale to 128 cores. Measures the unit
costs on this machine with the benchmarks, feeds them with the exact work of
the search to prvocisla-model, and prints, saves as CSV and draws the
predicted time, speedup and efficiency per core count, with the band its open
assumptions span. With --validate it also times the search below 100000000
with 1 and 2 threads and sets the prediction beside it; with --check-trace it
sets the model's terms beside a traced run instead (study/run projection --help)."""
import datetime
import os
import re
import sys
from collections import namedtuple

from . import charts, cost, cpu, files, needs, options, project, runs, stats, unit_costs
from .status import TROUBLE, WELL, WRONG, Failure, run_tool

TABLE = "projection.csv"
COSTS = "projection-costs.txt"
CHART = "projection.png"
TIME_CHART = "projection-time.png"
CHECK = "model-check.csv"
CHECK_COSTS = "model-check-costs.txt"
MEASURED_RUNS = os.path.join(project.ROOT, "docs", "data", "measured-runs.csv")
# What projection.csv keeps of prvocisla-model's table, and where and when the costs were measured.
MODEL_COLUMNS = ["cores", "predicted_seconds", "speedup", "efficiency", "imbalance", "serial_write_seconds",
                 "fork_join_seconds", "predicted_low_seconds", "predicted_high_seconds"]
TABLE_COLUMNS = MODEL_COLUMNS + ["cpu_model", "machine_cores", "date"]
# The search --validate times, and the teams it times.
VALIDATION_LIMIT = 100000000
VALIDATION_TEAMS = (1, 2)
# Each benchmark's repetitions; their median, fastest and slowest make the costs.
REPETITIONS = 5
# What a traced run's folder holds (study/run trace).
TRACE_FILES = ("trace-run.txt", "trace-blocks.csv", "trace-summary.csv")

# What the charts draw of a row, of the band, of a measured complete run, and of where the time goes.
Row = namedtuple("Row", "cores speedup efficiency")
Band = namedtuple("Band", "cores speedup_low speedup_high")
Measured = namedtuple("Measured", "date threads speedup")
Parts = namedtuple("Parts", "cores seconds even_search imbalance serial_writes fork_join")
# A line of the validation: a team's predicted and measured median time.
Validation = namedtuple("Validation", "threads predicted_seconds measured_seconds difference_percent")


def one_core_seconds(table):
    """The predicted time on one core, the baseline of every speedup."""
    for row in table:
        if int(row["cores"]) == 1:
            return float(row["predicted_seconds"])
    raise ValueError("a projection needs the one-core row")


def band(table):
    """The band of the open assumptions in speedup: the central one-core
    time over each row's slowest (the low speedup) and fastest prediction."""
    one = one_core_seconds(table)
    return [Band(int(row["cores"]), one / float(row["predicted_high_seconds"]),
                 one / float(row["predicted_low_seconds"])) for row in table]


def time_parts(table):
    """Where each row's predicted time goes, in percent of it: the search
    (the rest once the serial writes and the fork and join are out) split
    into an even share (the search over the imbalance) and what the busiest
    share adds, the serial writes, and the fork and join."""
    parts = []
    for row in table:
        seconds = float(row["predicted_seconds"])
        writes = float(row["serial_write_seconds"])
        fork_join = float(row["fork_join_seconds"])
        search = seconds - writes - fork_join
        even = search / float(row["imbalance"])
        percent = 100 / seconds
        parts.append(Parts(int(row["cores"]), seconds, percent * even, percent * (search - even),
                           percent * writes, percent * fork_join))
    return parts


def measured_speedups(measured_rows, complete_limit):
    """The speedup of each complete run over the one-thread complete run, from
    measured-runs.csv's rows, by threads; none without a one-thread run."""
    complete = [row for row in measured_rows if int(row["limit"]) == complete_limit]
    wall = {int(row["threads"]): float(row["wall_seconds"]) for row in complete}
    dates = {int(row["threads"]): row["date"] for row in complete}
    if 1 not in wall:
        return []
    return [Measured(dates[threads], threads, stats.speedup(wall[1], wall[threads])) for threads in sorted(wall)]


def validation(predicted, measured):
    """The prediction beside the runs: predicted {threads: seconds}, measured
    [(threads, seconds)]; a Validation a team, the difference in percent of
    the measured median."""
    lines = []
    for threads in sorted(predicted):
        median = stats.median([seconds for team, seconds in measured if team == threads])
        lines.append(Validation(threads, predicted[threads], median,
                                100 * (predicted[threads] - median) / median))
    return lines


def measurement_seconds(benchmarks, bench_time):
    """What measuring the unit costs takes: REPETITIONS of each benchmark of
    at least bench_time, about as long again for the timing's calibration."""
    return 2 * benchmarks * REPETITIONS * bench_time + 1


def validation_seconds(validate_runs, cores, one_thread, complete_limit):
    """What --validate's runs take: validate_runs of each team below VALIDATION_LIMIT."""
    return validate_runs * sum(cost.expected_seconds(VALIDATION_LIMIT, threads, cores, one_thread, complete_limit)
                               for threads in VALIDATION_TEAMS)


def projection_table(model_table, machine):
    """projection.csv's rows: the model's columns it keeps, and the machine."""
    return [{**{name: row[name] for name in MODEL_COLUMNS}, "cpu_model": machine.cpu_model,
             "machine_cores": machine.cores, "date": machine.date} for row in model_table]


def parse_csv(text, columns, what):
    """The rows of a CSV a program printed, by column name."""
    lines = text.splitlines()
    header = lines[0].split(",") if lines else []
    missing = [name for name in columns if name not in header]
    if missing:
        raise Failure(f"{what} printed no column {', '.join(missing)}", TROUBLE)
    return [{name: values[header.index(name)] for name in columns}
            for values in (line.split(",") for line in lines[1:] if line)]


def read_trace_run(folder):
    """The "key value" lines of a trace's trace-run.txt, as a dict."""
    path = os.path.join(folder, "trace-run.txt")
    try:
        with open(path, encoding="utf-8") as text:
            return dict(line.rstrip("\n").partition(" ")[::2] for line in text if line.strip())
    except OSError as error:
        raise Failure(f"{path}: {error.strerror}", TROUBLE) from error


def traced_runtime(record):
    """The runtime library a trace ran under, from its trace-run.txt's runtime line, or None."""
    found = re.fullmatch(r".*\((.*)\) through its GOMP entry points", record.get("runtime", ""))
    return found.group(1) if found else None


def draw(table, costs_lines, measured, folder):
    """projection.png and projection-time.png of a projection.csv's rows and its costs file's lines."""
    first = table[0]
    machine = charts.Machine(first["cpu_model"], int(first["machine_cores"]), first["date"])
    busy = unit_costs.is_busy(costs_lines)
    rows = [Row(int(row["cores"]), float(row["speedup"]), float(row["efficiency"])) for row in table]
    charts.projection_figure(rows, band(table), measured, machine, busy).savefig(os.path.join(folder, CHART))
    charts.projection_time_figure(time_parts(table), machine, busy).savefig(os.path.join(folder, TIME_CHART))


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read().splitlines()
    except OSError as error:
        raise Failure(f"{path}: {error.strerror}", TROUBLE) from error


def measured_runs(complete_limit):
    return measured_speedups(files.read_table(MEASURED_RUNS, ["date", "limit", "threads", "wall_seconds"]),
                             complete_limit)


def draw_again(out, complete_limit):
    """--chart-only: both charts drawn from the projection.csv and projection-costs.txt in out alone."""
    table = files.read_table(os.path.join(out, TABLE), TABLE_COLUMNS)
    if not table:
        raise Failure(f"{os.path.join(out, TABLE)}: no rows", TROUBLE)
    costs_lines = read_lines(os.path.join(out, COSTS))
    try:
        one_core_seconds(table)
        with runs.stopped_by_signals(), runs.work_folder() as work:
            draw(table, costs_lines, measured_runs(complete_limit), work)
            files.publish(out, [os.path.join(work, CHART), os.path.join(work, TIME_CHART)])
    except ValueError as error:
        raise Failure(f"{os.path.join(out, TABLE)}: not a projection ({error})", TROUBLE) from error
    print(f"drew {os.path.join(out, CHART)} and {os.path.join(out, TIME_CHART)} from {os.path.join(out, TABLE)}")


def output_of(command, work, env=None):
    """What the command printed on standard output, run as timed_run runs it."""
    runs.timed_run(command, work, env)
    with open(os.path.join(work, "run-output.txt"), encoding="utf-8") as output:
        return output.read()


def build(folder, targets, work, cores, settings=()):
    runs.timed_run(["cmake", "-S", project.ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DPRVOCISLA_WERROR=ON", *settings], work)
    runs.timed_run(["cmake", "--build", folder, "-j", str(cores), "--target", *targets], work)


def measure_costs(bench, bench_time, env, runtime, machine, costs_path, work):
    """Measures the unit costs with the benchmarks and writes them to
    costs_path, with a first line that says where and when; returns the
    costs file's lines. A busy machine's are said on standard error and
    marked at the top of the file."""
    listed = output_of([bench, f"--benchmark_filter={unit_costs.BENCHMARK_FILTER}", "--benchmark_list_tests"],
                       work, env).split()
    print(f"measuring the unit costs: {len(listed)} benchmarks, {REPETITIONS} repetitions of at least "
          f"{bench_time:g} s each (expect about "
          f"{cost.duration(measurement_seconds(len(listed), bench_time))})", flush=True)
    report_path = os.path.join(work, "costs.json")
    runs.timed_run([bench, f"--benchmark_filter={unit_costs.BENCHMARK_FILTER}", f"--benchmark_min_time={bench_time}",
                    f"--benchmark_repetitions={REPETITIONS}", f"--benchmark_out={report_path}",
                    "--benchmark_out_format=json"], work, env)
    report = unit_costs.read_report(report_path)
    try:
        costs, busy, said = unit_costs.judged_costs(report, cpu.LEAST_CPU_SHARE, cpu.LEAST_JUDGED_SECONDS,
                                                    unit_costs.read_costs(unit_costs.QUIET_COSTS))
    except (KeyError, TypeError, ValueError, ZeroDivisionError) as error:
        raise Failure(f"the benchmarks' report holds no unit costs ({error!r})", WRONG) from error
    for line in said:
        print(line, file=sys.stderr)
    lines = unit_costs.costs_text(costs, busy)
    measured_line = f"# unit costs measured {machine.date} on {machine.cores} cores ({machine.cpu_model}), " \
                    f"g++ build, {runtime}"
    lines = (lines[:1] + [measured_line] + lines[1:]) if busy else [measured_line] + lines
    with open(costs_path, "w", encoding="utf-8") as text:
        text.write("".join(line + "\n" for line in lines))
    print("".join(f"  {line}\n" for line in lines if not line.startswith("#")), end="")
    return lines


def check_trace(trace_dir, runtime, bench_time, cores, machine, out):
    """--check-trace: the costs of the g++ build under the trace's libomp
    (runtime, the library's path), and prvocisla-model-check's terms beside
    the traced run."""
    folder = os.path.join(project.SCRIPT_BUILDS, "projection")
    with runs.stopped_by_signals(), runs.work_folder() as work:
        made = os.path.join(work, "out")
        os.mkdir(made)
        # The benchmarks run under the runtime that ran the traced program, so
        # that the region's start and join and the lock they time are that runtime's.
        as_libgomp = os.path.join(work, "libomp-as-libgomp")
        os.mkdir(as_libgomp)
        os.symlink(runtime, os.path.join(as_libgomp, "libgomp.so.1"))
        library_path = os.environ.get("LD_LIBRARY_PATH")
        env = dict(os.environ, LD_LIBRARY_PATH=as_libgomp + (f":{library_path}" if library_path else ""))
        print(f"building the benchmarks and prvocisla-model-check with g++ (Release) in {folder}", flush=True)
        build(folder, ["prvocisla_bench", "prvocisla-model-check"], work, cores,
              ["-DPRVOCISLA_STUDY=ON", "-DPRVOCISLA_REQUIRE_TEST_LIBRARIES=ON"])
        measure_costs(os.path.join(folder, "study", "bench", "prvocisla_bench"), bench_time, env,
                      f"{os.path.basename(runtime)} through its GOMP entry points, as the trace", machine,
                      os.path.join(made, CHECK_COSTS), work)
        # Run in the folder of the results, so that the check names the costs
        # file as it is published beside it.
        runs.timed_run([os.path.join(folder, "study", "model", "prvocisla-model-check"), "--costs", CHECK_COSTS,
                        "--trace", trace_dir, "--out", "."], made)
        files.publish(out, [os.path.join(made, CHECK), os.path.join(made, CHECK_COSTS)])
    print(f"wrote {os.path.join(out, CHECK)} and {os.path.join(out, CHECK_COSTS)}")


def print_table(table):
    print(f"{'cores':>6} {'predicted_s':>12} {'speedup':>8} {'efficiency':>11} {'low_s':>10} {'high_s':>10}")
    for row in table:
        print(f"{row['cores']:>6} {float(row['predicted_seconds']):>12.1f} {float(row['speedup']):>8.2f} "
              f"{100 * float(row['efficiency']):>10.1f}% {float(row['predicted_low_seconds']):>10.1f} "
              f"{float(row['predicted_high_seconds']):>10.1f}")


def validate(model, costs_path, validate_runs, cores, work):
    """--validate: the prediction below VALIDATION_LIMIT, then the runs, interleaved, beside it."""
    print(f"validating below {VALIDATION_LIMIT}: the prediction, then {validate_runs} runs each with "
          f"{' and '.join(map(str, VALIDATION_TEAMS))} threads", flush=True)
    slice_table = parse_csv(output_of([model, "--costs", costs_path, "--limit", str(VALIDATION_LIMIT), "--teams",
                                       ",".join(map(str, VALIDATION_TEAMS))], work),
                            ["cores", "predicted_seconds"], "prvocisla-model")
    predicted = {int(row["cores"]): float(row["predicted_seconds"]) for row in slice_table}
    folder = os.path.join(project.SCRIPT_BUILDS, "projection-slice")
    build(folder, ["prvocisla"], work, cores, [f"-DPRVOCISLA_SEARCH_LIMIT={VALIDATION_LIMIT}"])
    measured = []
    starved = 0
    for run in range(1, validate_runs + 1):
        for threads in VALIDATION_TEAMS:
            timing = runs.timed_run([os.path.join(folder, "prvocisla")], work,
                                    env=dict(os.environ, OMP_NUM_THREADS=str(threads)))
            verdict = cpu.starved_verdict(timing.cpu_share, threads, cores, timing.seconds)
            print(f"  run {run}, {threads} threads: {timing.seconds:.2f} s, CPU share {timing.cpu_share:.2f}, "
                  f"starved {verdict}", flush=True)
            if verdict == "yes":
                starved += 1
                print(f"WARNING: run {run} with {threads} threads got only {timing.cpu_share:.2f} CPUs' worth of "
                      f"time, less than {cpu.LEAST_CPU_SHARE} of the {cpu.team_share(threads, cores):.2f} its "
                      f"team can have on {cores} cores: the machine is busy, and this timing is not the "
                      "program's", file=sys.stderr)
            measured.append((threads, timing.seconds))
    if starved:
        print(f"WARNING: {starved} of the runs got too little CPU; the comparison below says little",
              file=sys.stderr)
    print("threads  predicted_s  measured_median_s  difference")
    for line in validation(predicted, measured):
        print(f"{line.threads:7d}  {line.predicted_seconds:11.2f}  {line.measured_seconds:17.2f}  "
              f"{line.difference_percent:+9.1f}%")


def project_and_publish(bench_time, validate_runs, cores, machine, complete_limit, out):
    """The costs, the model's projection, --validate's runs and the charts, published together."""
    folder = os.path.join(project.SCRIPT_BUILDS, "projection")
    model = os.path.join(folder, "study", "model", "prvocisla-model")
    with runs.stopped_by_signals(), runs.work_folder() as work:
        made = os.path.join(work, "out")
        os.mkdir(made)
        print(f"building the benchmarks and prvocisla-model (Release) in {folder}", flush=True)
        build(folder, ["prvocisla_bench", "prvocisla-model"], work, cores,
              ["-DPRVOCISLA_STUDY=ON", "-DPRVOCISLA_REQUIRE_TEST_LIBRARIES=ON"])
        costs_path = os.path.join(made, COSTS)
        costs_lines = measure_costs(os.path.join(folder, "study", "bench", "prvocisla_bench"), bench_time,
                                    None, "libgomp", machine, costs_path, work)
        print("counting the work of the whole range and predicting", flush=True)
        table = projection_table(parse_csv(output_of([model, "--costs", costs_path], work), MODEL_COLUMNS,
                                           "prvocisla-model"), machine)
        print_table(table)
        if validate_runs:
            validate(model, costs_path, validate_runs, cores, work)
        files.write_table(os.path.join(made, TABLE), TABLE_COLUMNS, table)
        draw(table, costs_lines, measured_runs(complete_limit), made)
        names = (TABLE, COSTS, CHART, TIME_CHART)
        files.publish(out, [os.path.join(made, name) for name in names])
    print(f"wrote {', '.join(os.path.join(out, name) for name in names[:3])} and {os.path.join(out, names[3])}")


def main(argv):
    complete_limit = project.complete_search_limit()
    cores = cpu.machine_cores()
    one_thread = cost.one_thread_complete_seconds(MEASURED_RUNS, complete_limit)

    def validation_cost(validate_runs):
        return cost.duration(validation_seconds(validate_runs, cores, one_thread, complete_limit))

    defaults = "" if one_thread is None else f"--validate's default runs cost about {validation_cost(3)} here."
    parser = options.projection_parser(defaults)
    settings = parser.parse_args(argv)
    trace_dir = runtime = None
    if settings.check_trace is not None:
        if settings.validate or settings.chart_only:
            parser.error("--check-trace takes neither --validate nor --chart-only")
        for name in TRACE_FILES:
            if not os.path.isfile(os.path.join(settings.check_trace, name)):
                parser.error(f"{os.path.join(settings.check_trace, name)} is missing: give the folder "
                             "study/run trace wrote")
        trace_dir = os.path.abspath(settings.check_trace)
        record = read_trace_run(trace_dir)
        # The check compares the model with the trace's times: a starved
        # trace's are a busy machine's, and it says so before it spends minutes.
        if record.get("starved") == "yes":
            print(f"WARNING: the trace in {trace_dir} got too little CPU (starved yes in trace-run.txt, CPU share "
                  f"{record.get('cpu_share', 'unknown')}): its times are a busy machine's, and the terms below "
                  "compare the model with them", file=sys.stderr)
        elif record.get("starved") == "unjudged":
            print(f"note: the trace in {trace_dir} was too short for its CPU share to be judged", file=sys.stderr)
        runtime = traced_runtime(record)
        if runtime is None or not os.path.isfile(runtime):
            parser.error(f"{os.path.join(trace_dir, 'trace-run.txt')} names no runtime found here "
                         f"({runtime or 'none'}): trace again")
    out = files.output_folder(settings.out or os.path.join(project.ROOT, "results", "projection"),
                              project.ROOT, os.getcwd())
    if settings.chart_only:
        needs.require({}, {"matplotlib": "python3-matplotlib"})
        draw_again(out, complete_limit)
        return WELL
    if settings.validate and one_thread is not None:
        print(f"expect about {validation_cost(settings.validate)} for --validate's {settings.validate} runs each "
              "with 1 and 2 threads (from the one-thread complete run in docs/data/measured-runs.csv and its "
              "machine; this one may differ), and a build first", flush=True)
    print(f"expect a build, then {REPETITIONS} repetitions of at least {settings.bench_time:g} s of each unit-cost "
          "benchmark (their count and time are said once they are built)", flush=True)
    machine = charts.Machine(cpu.cpu_model(), cores, datetime.date.today().isoformat())
    if trace_dir is not None:
        needs.require({"cmake": "cmake", "g++": "g++"}, headers={"benchmark/benchmark.h": "libbenchmark-dev"})
        check_trace(trace_dir, runtime, settings.bench_time, cores, machine, out)
        return WELL
    needs.require({"cmake": "cmake", "g++": "g++"}, {"matplotlib": "python3-matplotlib"},
                  headers={"benchmark/benchmark.h": "libbenchmark-dev"})
    project_and_publish(settings.bench_time, settings.validate, cores, machine, complete_limit, out)
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("projection", main, sys.argv[1:]))
