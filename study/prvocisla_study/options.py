"""options.py: the study's command lines, every count bounded and checked
before anything is built; a bad option is status 2 with the reason and the
usage."""
import argparse
import os
import re
import sys
import textwrap

from . import cpu, project
from .status import TROUBLE

# More runs a team than anyone waits for: a typo, not a wish.
MOST_RUNS = 1000
# More threads than any machine the study runs on has cores, many times over.
MOST_THREADS = 1024


class Parser(argparse.ArgumentParser):
    """argparse, with the project's usage error: the tool's name and the
    reason, then the usage, status 2."""

    def error(self, message):
        print(f"{self.prog}: {message}", file=sys.stderr)
        self.print_usage(sys.stderr)
        sys.exit(TROUBLE)


def paragraph(text):
    """The text wrapped for a terminal, never at a hyphen: "apt-get" stays whole."""
    return textwrap.fill(text, width=79, break_on_hyphens=False)


def whole_number(name, least, most):
    """An argparse type: a decimal whole number from least to most."""
    def parse(text):
        if not re.fullmatch("0|[1-9][0-9]*", text) or not least <= int(text) <= most:
            raise argparse.ArgumentTypeError(f"{name} needs a whole number from {least} to {most}, not \"{text}\"")
        return int(text)
    return parse


def scaling_parser(complete_limit, cost_of_defaults):
    """The command line of scaling; cost_of_defaults is said in --help."""
    parser = Parser(
        prog="scaling", usage="study/run scaling [--limit N | --full] [--runs R] [--out DIR] [--chart-only]",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=paragraph("How the search scales with the team: builds prvocisla with a lowered search limit, "
                    "runs it with OMP_NUM_THREADS = 1 to twice the core count, several times each, and "
                    "prints, saves as CSV and draws as a PNG the median wall time, speedup "
                    "(time with 1 thread / time with N) and efficiency (speedup / N) per team."),
        epilog=paragraph("It builds in build-scripts/scaling-N/ (git ignores it) and says before its runs how long "
               f"they will take. {cost_of_defaults} Needs cmake, g++ and matplotlib; installs what is missing with "
               "apt-get (as root), or names it with its packages and exits with 2. Status 0 when all is "
               "well, 1 when a run or a write failed, 2 for a usage error or a file that cannot be read."))
    reach = parser.add_mutually_exclusive_group()
    reach.add_argument("--limit", type=whole_number("--limit", 4, complete_limit), default=100000000,
                       metavar="N", help=f"search below N, 4 to {complete_limit} (default 100000000)")
    reach.add_argument("--full", dest="limit", action="store_const", const=complete_limit,
                       help="search the whole range, as the shipped program does (hours in all)")
    parser.add_argument("--runs", type=whole_number("--runs", 1, MOST_RUNS), default=3, metavar="R",
                        help=f"runs per team size, 1 to {MOST_RUNS}; the median is kept (default 3)")
    parser.add_argument("--out", metavar="DIR",
                        help="where scaling.csv, scaling-runs.csv (every run) and scaling.png go "
                             "(default results/scaling/, which git ignores; --out docs replaces the committed ones)")
    parser.add_argument("--chart-only", action="store_true",
                        help="only draw scaling.png again from the scaling.csv in --out "
                             "(its limit, machine and date as when it was measured)")
    return parser


def try_it_parser():
    """The command line of try_it."""
    parser = Parser(
        prog="try_it", usage="study/run try_it --label quiet | --label loaded --loaded-by WHAT [--page FILE] "
                             "[--out DIR]",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=paragraph("How long the learner's quick commands take: runs each line of the \"Try it\" "
                              "block of docs/learning.md from the project's root, one after the other, and "
                              "records each one's wall time, CPU share and the load average before it under the "
                              "label. Once both labels are recorded, try-it.csv sets each command's quiet and "
                              "loaded times side by side. Run it in a fresh clone, where the commands build "
                              "from nothing, as a learner's would."),
        epilog=paragraph("Status 0 when all is well, 1 when a command or a write failed, 2 for a usage error or "
                         "a file that cannot be read."))
    parser.add_argument("--label", required=True, choices=["quiet", "loaded"],
                        help="quiet: nothing else running; loaded: with the load named by --loaded-by")
    parser.add_argument("--loaded-by", metavar="WHAT", help="what kept the machine busy, e.g. \"two yes\"")
    parser.add_argument("--page", default=os.path.join(project.ROOT, "docs", "learning.md"), metavar="FILE",
                        help="the page whose commands are timed (default docs/learning.md)")
    parser.add_argument("--out", metavar="DIR",
                        help="where try-it-runs.csv and try-it.csv go (default results/try-it/, which git "
                             "ignores; --out docs replaces the committed ones)")
    return parser


def parse_try_it(argv):
    """try_it's settings: a loaded run names its load, a quiet one has none."""
    parser = try_it_parser()
    settings = parser.parse_args(argv)
    if (settings.label == "loaded") != bool(settings.loaded_by):
        parser.error("--loaded-by goes with --label loaded, and only with it")
    return settings


def trace_parser(complete_limit, cost_of_defaults):
    """The command line of trace; cost_of_defaults is said in --help."""
    parser = Parser(
        prog="trace", usage="study/run trace [--limit N | --full] [--threads T] [--out DIR] [--overhead R | --redraw]",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=paragraph("Where each thread's time goes in a run: builds prvocisla as it ships with g++ (the "
                    "search limit lowered, or the whole range with --full) and the OMPT trace tool with Clang, "
                    "runs the unchanged program under LLVM's libomp through the GOMP entry points libomp "
                    "provides, with the tool loaded, and writes a Chrome trace (open trace.json in a viewer "
                    "such as Perfetto's UI), a per-thread summary and two charts."),
        epilog=paragraph("Every run's CPU share is judged: a run that got too little CPU is named in a warning and "
               "marked \"starved yes\" in trace-run.txt, which also names the compiler that built the traced "
               "program, the runtime that ran it, and the machine (cores, cpu_model). It builds the program in "
               "build-scripts/trace-N/ and the tool in build-scripts/trace-tool/ (git ignores both), and says "
               f"before its runs how long they will take. {cost_of_defaults} Needs cmake, g++, Clang, libomp, "
               "binutils and matplotlib; installs what is missing with apt-get (as root), or names it with its "
               "packages and exits with 2. Status 0 when all is well, 1 when a build, a run or a write failed, "
               "2 for a usage error or a file that cannot be read."))
    reach = parser.add_mutually_exclusive_group()
    reach.add_argument("--limit", type=whole_number("--limit", 4, complete_limit), default=100000000,
                       metavar="N", help=f"search below N, 4 to {complete_limit} (default 100000000)")
    reach.add_argument("--full", dest="limit", action="store_const", const=complete_limit,
                       help="search the whole range, as the shipped program does (about 12 minutes on 2 cores)")
    parser.add_argument("--threads", type=whole_number("--threads", 1, MOST_THREADS), metavar="T",
                        help=f"OMP_NUM_THREADS for the run, 1 to {MOST_THREADS} (default: the runtime's default "
                             "team, one thread a core)")
    parser.add_argument("--out", metavar="DIR",
                        help="where trace.json, trace-summary.csv, trace-blocks.csv, trace-run.txt, the "
                             "timeline's two CSV files, trace-states.png and trace-timeline.png go (default "
                             "results/trace/, which git ignores; --out docs replaces the committed ones)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--overhead", type=whole_number("--overhead", 0, MOST_RUNS), default=0, metavar="R",
                      help=f"instead of tracing, time R runs without and R runs with the tool, interleaved in "
                           f"alternating order, and print the medians and the difference; 0 to {MOST_RUNS} "
                           "(default 0: trace)")
    mode.add_argument("--redraw", action="store_true",
                      help="only draw trace-states.png and trace-timeline.png again from the CSV files and "
                           "trace-run.txt in DIR (the traced run's limit, team, machine and date)")
    return parser


# More validation runs than anyone waits for (each pair takes minutes).
MOST_VALIDATE_RUNS = 100
# The shortest and longest benchmark repetition: below, Google Benchmark's
# timing says nothing; above, the unit costs take hours.
LEAST_BENCH_SECONDS = 0.01
MOST_BENCH_SECONDS = 60


def bench_seconds(text):
    """An argparse type: a benchmark repetition's least time in seconds."""
    try:
        value = float(text) if re.fullmatch(r"[0-9]*\.?[0-9]+", text) else None
    except ValueError:
        value = None
    if value is None or not LEAST_BENCH_SECONDS <= value <= MOST_BENCH_SECONDS:
        raise argparse.ArgumentTypeError(f"--bench-time needs a number of seconds from {LEAST_BENCH_SECONDS:g} to "
                                         f"{MOST_BENCH_SECONDS:g}, not \"{text}\"")
    return value


def projection_parser(cost_of_defaults):
    """The command line of projection; cost_of_defaults is said in --help."""
    parser = Parser(
        prog="projection",
        usage="study/run projection [--out DIR] [--validate [RUNS]] [--chart-only] [--bench-time S]\n"
              "       study/run projection --check-trace DIR [--out DIR] [--bench-time S]",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=paragraph("How a complete run would scale to 128 cores: measures the unit costs on this "
                              "machine with the benchmarks (prvocisla_bench), feeds them with the exact work of "
                              "the search to prvocisla-model, and prints, saves as CSV and draws the predicted "
                              "time, speedup and efficiency per core count, with the band its open assumptions "
                              "span. Costs that got too little CPU, or that a quiet machine cannot have, are "
                              "said to be a busy machine's, in the costs file and on the charts."),
        epilog=paragraph("The chart marks the speedup of the complete runs in docs/data/measured-runs.csv. It "
                         "builds in build-scripts/projection/ (for --check-trace too; git ignores it) and says "
                         f"before it measures how long that will take. {cost_of_defaults} Needs cmake, g++, "
                         "Google Benchmark and matplotlib (--check-trace: and the trace's libomp); installs what "
                         "is missing with apt-get (as root), or names it with its packages and exits with 2. "
                         "Status 0 when all is well, 1 when a build, run or write failed, 2 for a usage error or "
                         "a file that cannot be read."))
    parser.add_argument("--out", metavar="DIR",
                        help="where projection.csv, projection-costs.txt, projection.png and projection-time.png "
                             "(or model-check.csv and model-check-costs.txt) go (default results/projection/, "
                             "which git ignores; --out docs replaces the committed ones)")
    parser.add_argument("--validate", nargs="?", const=3, default=0, metavar="RUNS",
                        type=whole_number("--validate", 1, MOST_VALIDATE_RUNS),
                        help="also time the search below 100000000 with 1 and 2 threads, RUNS times each "
                             f"(1 to {MOST_VALIDATE_RUNS}, default 3), interleaved, and set the prediction beside")
    parser.add_argument("--chart-only", action="store_true",
                        help="only draw projection.png and projection-time.png again from the projection.csv "
                             "and projection-costs.txt in --out")
    parser.add_argument("--bench-time", type=bench_seconds, default=2.0, metavar="S",
                        help=f"each benchmark repetition's least time, {LEAST_BENCH_SECONDS:g} to "
                             f"{MOST_BENCH_SECONDS:g} s (default 2; a small one checks the tool, not the costs)")
    parser.add_argument("--check-trace", metavar="DIR",
                        help="measure the unit costs of the g++ build under the libomp that ran the trace in DIR "
                             "(study/run trace), predict that run, and compare term by term")
    return parser


def unit_costs_parser(share, seconds):
    """The command line of unit_costs; share and seconds check its two thresholds."""
    parser = Parser(
        prog="unit_costs",
        usage="study/run unit_costs [--least-cpu-share S] [--least-judged-seconds T] BENCHMARKS.json",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=paragraph("The unit costs of a run, from prvocisla_bench's JSON output, as \"name value\" "
                              "lines of nanoseconds for prvocisla-model: medians of the repetitions, and for the "
                              "divisions also the fastest and slowest repetition, weighed by each block's "
                              "divisions. Costs of a busy machine begin with a WARNING line."),
        epilog=paragraph("Status 0 when the costs are printed (a busy machine's too, marked), 1 when they "
                         "cannot be written, 2 for a usage error or a file that cannot be read."))
    parser.add_argument("--least-cpu-share", type=share, default=cpu.LEAST_CPU_SHARE, metavar="S",
                        help=f"the least CPU share per thread of a timing that counts (default {cpu.LEAST_CPU_SHARE})")
    parser.add_argument("--least-judged-seconds", type=seconds, default=cpu.LEAST_JUDGED_SECONDS, metavar="T",
                        help="the shortest repetition whose CPU share is judged "
                             f"(default {cpu.LEAST_JUDGED_SECONDS:g})")
    parser.add_argument("benchmarks", metavar="BENCHMARKS.json", help="prvocisla_bench's JSON output")
    return parser
