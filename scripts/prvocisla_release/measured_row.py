"""measured_row.py: writes measured-runs.csv with an accepted run's row in place
of an earlier one of the same limit and team: scripts/release measured-row
--rows FILE --into FILE --limit N --command TEXT --run-time FILE --report FILE
--file-bytes N --file-lines N --last-line TEXT"""
import datetime
import os
import sys

from .accepted import (MEMORY_LABEL, SHARE_LABEL, WALL_LABEL, FileFigures, Machine, cpu_model, cpu_share,
                       elapsed_seconds, figure, machine_cores, merged_rows, read_rows, read_text, row_command,
                       time_figures, verified_team, write_rows)
from .status import TROUBLE, Failure, Parser, run_tool


def accepted_row(day, limit, threads, wall, share, command, machine, peak_kib, file):
    """A row of measured-runs.csv, its figures as README's table shows them,
    with the machine, the run's peak memory and what it wrote."""
    return {"date": day.isoformat(), "limit": str(limit), "threads": str(threads),
            "wall_seconds": f"{wall:.2f}", "cpu_share": f"{share:.2f}", "command": command,
            "cores": str(machine.cores), "cpu_model": machine.cpu_model, "peak_kib": str(peak_kib),
            "file_bytes": str(file.bytes), "file_lines": str(file.lines), "last_line": file.last_line}


def kibibytes(text, path):
    """GNU time's maximum resident set size, a whole number of KiB."""
    if not text.isdigit():
        raise Failure(f"{path}: {MEMORY_LABEL} \"{text}\" is no whole number", TROUBLE)
    return int(text)


def file_figures(size, lines, last_line):
    """What the accepted file holds, its lines the number its last line begins
    with: figures given in the wrong order are refused, not recorded."""
    number = last_line.split(":", 1)[0]
    if number != str(lines):
        raise Failure(f"the file's {lines} lines disagree with its last line \"{last_line}\"", TROUBLE)
    return FileFigures(size, lines, last_line)


def main(argv):
    parser = Parser(prog="measured-row",
                    usage="scripts/release measured-row --rows FILE --into FILE --limit N --command TEXT "
                          "--run-time FILE --report FILE --file-bytes N --file-lines N --last-line TEXT",
                    description="Writes into --into the rows of --rows (if it is there) with the accepted run's "
                                "row in place of one of the same limit and team. The row's command is --command "
                                "after the settings that shaped the team (OMP_NUM_THREADS, OMP_THREAD_LIMIT, "
                                "OMP_DYNAMIC) as they were given, a nested team such as 4,2 too; the row names "
                                "the machine (its cores and processor), the run's peak memory and the file's "
                                "size, lines and last line.")
    parser.add_argument("--rows", required=True, metavar="FILE", help="the measured-runs.csv so far")
    parser.add_argument("--into", required=True, metavar="FILE", help="where the new table goes")
    parser.add_argument("--limit", required=True, type=int, metavar="N")
    parser.add_argument("--command", required=True, metavar="TEXT")
    parser.add_argument("--run-time", required=True, metavar="FILE", help="GNU time -v's report of the run")
    parser.add_argument("--report", required=True, metavar="FILE", help="the verifier's report")
    parser.add_argument("--file-bytes", required=True, type=int, metavar="N", help="the accepted file's size")
    parser.add_argument("--file-lines", required=True, type=int, metavar="N", help="its lines")
    parser.add_argument("--last-line", required=True, metavar="TEXT", help="its last line")
    options = parser.parse_args(argv)
    run = time_figures(read_text(options.run_time))
    row = accepted_row(datetime.date.today(), options.limit,
                       verified_team(read_text(options.report), options.report),
                       elapsed_seconds(figure(run, WALL_LABEL, options.run_time)),
                       cpu_share(figure(run, SHARE_LABEL, options.run_time)),
                       row_command(os.environ, options.command), Machine(machine_cores(), cpu_model()),
                       kibibytes(figure(run, MEMORY_LABEL, options.run_time), options.run_time),
                       file_figures(options.file_bytes, options.file_lines, options.last_line))
    write_rows(options.into, merged_rows(read_rows(options.rows), row))
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("measured-row", main, sys.argv[1:]))
