"""scaling.py: how the search scales with the team. Builds prvocisla with a
lowered search limit, runs it with OMP_NUM_THREADS = 1 to twice the cores,
several times each, and prints, saves as CSV and draws the median wall time,
speedup and efficiency of each team (study/run scaling --help)."""
import datetime
import os
import sys
from collections import namedtuple

from . import charts, cost, cpu, files, needs, options, project, runs, stats
from .status import TROUBLE, WELL, Failure, run_tool

TABLE = "scaling.csv"
RUNS = "scaling-runs.csv"
CHART = "scaling.png"
RUN_COLUMNS = ["threads", "run", "seconds", "cpu_share", "starved"]
TABLE_COLUMNS = ["threads", "median_seconds", "speedup", "efficiency", "median_cpu_share", "starved_runs",
                 "unjudged_runs", "limit", "cores", "date", "cpu_model"]

# One timed run of a team.
Run = namedtuple("Run", "threads run seconds cpu_share starved")
# What the chart needs of a team.
Team = namedtuple("Team", "threads speedup starved_runs")


def scaling_table(measured, limit, machine):
    """The rows of scaling.csv from every run: each team's median time and
    share, its speedup over the one-thread team and its efficiency."""
    teams = sorted({run.threads for run in measured})
    if not teams or teams[0] != 1:
        raise ValueError("a scaling table needs the one-thread team")
    rows = []
    for threads in teams:
        team = [run for run in measured if run.threads == threads]
        seconds = stats.median([run.seconds for run in team])
        if threads == 1:
            one_thread_seconds = seconds
        team_speedup = stats.speedup(one_thread_seconds, seconds)
        rows.append({"threads": threads, "median_seconds": f"{seconds:.3f}", "speedup": f"{team_speedup:.4f}",
                     "efficiency": f"{stats.efficiency(team_speedup, threads):.4f}",
                     "median_cpu_share": f"{stats.median([run.cpu_share for run in team]):.2f}",
                     "starved_runs": sum(run.starved == "yes" for run in team),
                     "unjudged_runs": sum(run.starved == "unjudged" for run in team),
                     "limit": limit, "cores": machine.cores, "date": machine.date, "cpu_model": machine.cpu_model})
    return rows


def read_table(path):
    """The teams, limit and machine of a scaling.csv, refused with status 2
    naming the file when it cannot be read or holds no table."""
    rows = files.read_table(path, TABLE_COLUMNS)
    try:
        teams = [Team(int(row["threads"]), float(row["speedup"]), int(row["starved_runs"])) for row in rows]
        first = rows[0]
        machine = charts.Machine(first["cpu_model"], int(first["cores"]), first["date"])
        return teams, int(first["limit"]), machine
    except (ValueError, IndexError) as error:
        raise Failure(f"{path}: not a table of teams ({error})", TROUBLE) from error


def draw(teams, limit, machine, path):
    charts.scaling_figure(teams, limit, machine).savefig(path)


def measure(limit, repeats, cores, work):
    """Builds the program with the limit and times every team's runs."""
    build = os.path.join(project.SCRIPT_BUILDS, f"scaling-{limit}")
    print(f"building prvocisla with the search limit {limit} in {build}", flush=True)
    runs.timed_run(["cmake", "-S", project.ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DPRVOCISLA_WERROR=ON", f"-DPRVOCISLA_SEARCH_LIMIT={limit}"], work)
    runs.timed_run(["cmake", "--build", build, "-j", str(cores), "--target", "prvocisla"], work)
    program = os.path.join(build, "prvocisla")
    measured = []
    for threads in range(1, 2 * cores + 1):
        for run in range(1, repeats + 1):
            timing = runs.timed_run([program], work, env=dict(os.environ, OMP_NUM_THREADS=str(threads)))
            starved = cpu.starved_verdict(timing.cpu_share, threads, cores, timing.seconds)
            print(f"  run {run} of {repeats} with {threads} threads: {timing.seconds:.3f} s, "
                  f"CPU share {timing.cpu_share:.2f}, starved {starved}", file=sys.stderr)
            if starved == "yes":
                print(cpu.starved_warning(f"run {run} with {threads} threads", timing.cpu_share, threads, cores),
                      file=sys.stderr)
            measured.append(Run(threads, run, timing.seconds, timing.cpu_share, starved))
    if any(run.starved == "unjudged" for run in measured):
        print(cpu.UNJUDGED_NOTE, file=sys.stderr)
    return measured


def print_table(rows):
    print(f"{'threads':>8} {'median_seconds':>15} {'speedup':>8} {'efficiency':>11} {'cpu_share':>10}")
    for row in rows:
        print(f"{row['threads']:>8} {float(row['median_seconds']):>15.2f} {float(row['speedup']):>8.3f} "
              f"{100 * float(row['efficiency']):>10.1f}% {float(row['median_cpu_share']):>10.2f}")


def draw_again(out):
    """--chart-only: the chart drawn from the scaling.csv in out alone."""
    teams, limit, machine = read_table(os.path.join(out, TABLE))
    with runs.stopped_by_signals(), runs.work_folder() as work:
        draw(teams, limit, machine, os.path.join(work, CHART))
        files.publish(out, [os.path.join(work, CHART)])
    print(f"drew {os.path.join(out, CHART)} from {os.path.join(out, TABLE)}")


def measure_and_publish(limit, repeats, cores, out):
    """The runs, their table, every run and the chart, published together."""
    machine = charts.Machine(cpu.cpu_model(), cores, datetime.date.today().isoformat())
    with runs.stopped_by_signals(), runs.work_folder() as work:
        measured = measure(limit, repeats, cores, work)
        rows = scaling_table(measured, limit, machine)
        print_table(rows)
        made = [os.path.join(work, name) for name in (TABLE, RUNS, CHART)]
        files.write_table(made[0], TABLE_COLUMNS, rows)
        files.write_table(made[1], RUN_COLUMNS, [
            {"threads": run.threads, "run": run.run, "seconds": f"{run.seconds:.3f}",
             "cpu_share": f"{run.cpu_share:.2f}", "starved": run.starved} for run in measured])
        draw([Team(row["threads"], float(row["speedup"]), row["starved_runs"]) for row in rows], limit, machine,
             made[2])
        files.publish(out, made)
    print(f"wrote {', '.join(os.path.join(out, name) for name in (TABLE, RUNS))} and {os.path.join(out, CHART)}")


def main(argv):
    complete_limit = project.complete_search_limit()
    cores = cpu.machine_cores()
    one_thread = cost.one_thread_complete_seconds(os.path.join(project.ROOT, "docs", "data", "measured-runs.csv"),
                                                  complete_limit)

    def costs(limit, repeats):
        return cost.duration(cost.scaling_seconds(limit, repeats, cores, one_thread, complete_limit))

    defaults = "" if one_thread is None else f"With the defaults: about {costs(100000000, 3)} on this machine's " \
                                             f"{cores} cores."
    settings = options.scaling_parser(complete_limit, defaults).parse_args(argv)
    out = files.output_folder(settings.out or os.path.join(project.ROOT, "results", "scaling"),
                              project.ROOT, os.getcwd())
    if settings.chart_only:
        draw_again(out)
        return WELL
    if one_thread is not None:
        print(f"expect about {costs(settings.limit, settings.runs)} for {settings.runs} run(s) of each team of 1 "
              f"to {2 * cores} threads below {settings.limit} (from the one-thread complete run in "
              "docs/data/measured-runs.csv and its machine; this one may differ), and a build first", flush=True)
    needs.require({"cmake": "cmake", "g++": "g++"}, {"matplotlib": "python3-matplotlib"})
    measure_and_publish(settings.limit, settings.runs, cores, out)
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("scaling", main, sys.argv[1:]))
