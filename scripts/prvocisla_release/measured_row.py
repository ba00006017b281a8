"""measured_row.py: writes measured-runs.csv with an accepted run's row in place
of an earlier one of the same limit and team: scripts/release measured-row
--rows FILE --into FILE --limit N --command TEXT --run-time FILE --report FILE"""
import datetime
import os
import sys

from .accepted import (SHARE_LABEL, WALL_LABEL, cpu_share, elapsed_seconds, figure, merged_rows, read_rows,
                       read_text, row_command, time_figures, verified_team, write_rows)
from .status import Parser, run_tool


def accepted_row(day, limit, threads, wall, share, command):
    """A row of measured-runs.csv, its figures as README's table shows them."""
    return {"date": day.isoformat(), "limit": str(limit), "threads": str(threads),
            "wall_seconds": f"{wall:.2f}", "cpu_share": f"{share:.2f}", "command": command}


def main(argv):
    parser = Parser(prog="measured-row",
                    usage="scripts/release measured-row --rows FILE --into FILE --limit N --command TEXT "
                          "--run-time FILE --report FILE",
                    description="Writes into --into the rows of --rows (if it is there) with the accepted run's "
                                "row in place of one of the same limit and team. The row's command is --command "
                                "after the settings that shaped the team (OMP_NUM_THREADS, OMP_THREAD_LIMIT, "
                                "OMP_DYNAMIC) as they were given, a nested team such as 4,2 too.")
    parser.add_argument("--rows", required=True, metavar="FILE", help="the measured-runs.csv so far")
    parser.add_argument("--into", required=True, metavar="FILE", help="where the new table goes")
    parser.add_argument("--limit", required=True, type=int, metavar="N")
    parser.add_argument("--command", required=True, metavar="TEXT")
    parser.add_argument("--run-time", required=True, metavar="FILE", help="GNU time -v's report of the run")
    parser.add_argument("--report", required=True, metavar="FILE", help="the verifier's report")
    options = parser.parse_args(argv)
    run = time_figures(read_text(options.run_time))
    row = accepted_row(datetime.date.today(), options.limit,
                       verified_team(read_text(options.report), options.report),
                       elapsed_seconds(figure(run, WALL_LABEL, options.run_time)),
                       cpu_share(figure(run, SHARE_LABEL, options.run_time)),
                       row_command(os.environ, options.command))
    write_rows(options.into, merged_rows(read_rows(options.rows), row))
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("measured-row", main, sys.argv[1:]))
