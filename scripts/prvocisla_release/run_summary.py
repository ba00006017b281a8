"""run_summary.py: says what accept-full-run.sh's run and its verification
cost (wall time, peak memory, CPU share), and warns when the machine was
too busy for the run's time to be the program's:
scripts/release run-summary --run-time FILE --verify-time FILE --report FILE"""
import sys

from .accepted import (MEMORY_LABEL, SHARE_LABEL, SYSTEM_LABEL, USER_LABEL, WALL_LABEL, cpu_share,
                       elapsed_seconds, figure, machine_cores, read_text, time_figures, verified_team)
from .busy import starved_verdict
from .status import Parser, run_tool

def starved(share, threads, cores, seconds):
    """Whether the run got less than its team can have (busy.py's rule)."""
    return starved_verdict(share, threads, cores, seconds) == "yes"


def main(argv):
    parser = Parser(prog="run-summary",
                    usage="scripts/release run-summary --run-time FILE --verify-time FILE --report FILE",
                    description="Prints the figures of an accepted run from GNU time -v's reports of the "
                                "run and of the verifier, and the team from the verifier's report.")
    parser.add_argument("--run-time", required=True, metavar="FILE")
    parser.add_argument("--verify-time", required=True, metavar="FILE")
    parser.add_argument("--report", required=True, metavar="FILE")
    options = parser.parse_args(argv)
    run = time_figures(read_text(options.run_time))
    verify = time_figures(read_text(options.verify_time))
    threads = verified_team(read_text(options.report), options.report)
    wall = elapsed_seconds(figure(run, WALL_LABEL, options.run_time))
    share = cpu_share(figure(run, SHARE_LABEL, options.run_time))
    print(f"team:              {threads} threads greeted")
    print(f"prvocisla:         wall {wall:.2f} s, peak memory {figure(run, MEMORY_LABEL, options.run_time)} KiB,"
          f" CPU share {share:.2f}, user {figure(run, USER_LABEL, options.run_time)} s,"
          f" system {figure(run, SYSTEM_LABEL, options.run_time)} s")
    print(f"prvocisla-verify:  wall {figure(verify, WALL_LABEL, options.verify_time)},"
          f" peak memory {figure(verify, MEMORY_LABEL, options.verify_time)} KiB")
    cores = machine_cores()
    if starved(share, threads, cores, wall):
        print(f"WARNING: the run got only {share:.2f} CPUs' worth of time for {threads} thread(s) on {cores} cores:"
              " the machine is busy, and this timing is not the program's", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("run-summary", main, sys.argv[1:]))
