"""try_it.py: how long the learner's quick commands take. Runs each command
of the "Try it" block of docs/learning.md from the project's root, one after
the other as a learner would, times it, and records the times under a label
for the machine's state (quiet, or loaded by the one who runs it); the
table of times beside each other is what the page shows
(study/run try_it --help)."""
import datetime
import os
import shlex
import subprocess
import sys

from . import cpu, files, options, project, runs
from .status import TROUBLE, WELL, Failure, run_tool

SECTION = "## Try it"
RELEASE_TOOLS = os.path.join(project.ROOT, "scripts", "release")
RUNS = "try-it-runs.csv"
TABLE = "try-it.csv"
RUN_COLUMNS = ["label", "loaded_by", "command", "seconds", "cpu_share", "load_before", "cores", "cpu_model",
               "date"]
TABLE_COLUMNS = ["command", "quiet_seconds", "loaded_seconds", "loaded_over_quiet", "loaded_by",
                 "cores", "cpu_model", "quiet_date", "loaded_date"]
QUIET = "quiet"
LOADED = "loaded"


def merged_runs(earlier, made, label):
    """The runs of every other label kept, this label's replaced by the new ones."""
    return [row for row in earlier if row["label"] != label] + made


def side_by_side(rows):
    """One row a command: its quiet time, its loaded time and how many times
    longer that is (none for a quiet time too short to show); a command
    without both is refused."""
    by_label = {(row["label"], row["command"]): row for row in rows}
    commands = list(dict.fromkeys(row["command"] for row in rows))
    table = []
    for command in commands:
        quiet = by_label.get((QUIET, command))
        loaded = by_label.get((LOADED, command))
        if quiet is None or loaded is None:
            raise ValueError(f"\"{command}\" has no {QUIET if quiet is None else LOADED} time")
        if quiet["cpu_model"] != loaded["cpu_model"] or quiet["cores"] != loaded["cores"]:
            raise ValueError(f"\"{command}\" was timed on two machines")
        table.append({"command": command, "quiet_seconds": quiet["seconds"], "loaded_seconds": loaded["seconds"],
                      "loaded_over_quiet": ratio(float(loaded["seconds"]), float(quiet["seconds"])),
                      "loaded_by": loaded["loaded_by"], "cores": quiet["cores"], "cpu_model": quiet["cpu_model"],
                      "quiet_date": quiet["date"], "loaded_date": loaded["date"]})
    return table


def ratio(loaded_seconds, quiet_seconds):
    return f"{loaded_seconds / quiet_seconds:.1f}" if quiet_seconds > 0 else ""


def read_page(path):
    """The page's commands, walked by the release tools' shell-block, the one
    reader of a document's blocks."""
    walked = subprocess.run([RELEASE_TOOLS, "shell-block", path, SECTION], capture_output=True, text=True,
                            check=False)
    if walked.returncode != 0:
        raise Failure(walked.stderr.strip() or f"{RELEASE_TOOLS} failed with status {walked.returncode}",
                      walked.returncode)
    commands = [line.strip() for line in walked.stdout.splitlines() if line.strip()]
    if not commands:
        raise Failure(f"{path}: no ```sh block under \"{SECTION}\"", TROUBLE)
    return commands


def time_commands(commands, label, loaded_by, work):
    """Each command run from the project's root, timed, with the load before it."""
    made = []
    machine = (str(cpu.machine_cores()), cpu.cpu_model(), datetime.date.today().isoformat())
    for command in commands:
        load = os.getloadavg()[0]
        print(f"running {command} (load average {load:.2f})", flush=True)
        timing = runs.timed_run(shlex.split(command), work, cwd=project.ROOT)
        print(f"  {timing.seconds:.1f} s, CPU share {timing.cpu_share:.2f}; it said at its end:", flush=True)
        print("".join(f"    {line}\n" for line in runs.output_tail(work)), end="", flush=True)
        made.append({"label": label, "loaded_by": loaded_by, "command": command, "seconds": f"{timing.seconds:.2f}",
                     "cpu_share": f"{timing.cpu_share:.2f}", "load_before": f"{load:.2f}",
                     "cores": machine[0], "cpu_model": machine[1], "date": machine[2]})
    return made


def main(argv):
    settings = options.parse_try_it(argv)
    out = files.output_folder(settings.out or os.path.join(project.ROOT, "results", "try-it"),
                              project.ROOT, os.getcwd())
    earlier_path = os.path.join(out, RUNS)
    earlier = files.read_table(earlier_path, RUN_COLUMNS) if os.path.exists(earlier_path) else []
    commands = read_page(settings.page)
    with runs.stopped_by_signals(), runs.work_folder() as work:
        made_runs = time_commands(commands, settings.label, settings.loaded_by or "", work)
        rows = merged_runs(earlier, made_runs, settings.label)
        made = [os.path.join(work, RUNS)]
        files.write_table(made[0], RUN_COLUMNS, rows)
        if {row["label"] for row in rows} == {QUIET, LOADED}:
            try:
                table = side_by_side(rows)
            except ValueError as error:
                raise Failure(f"{earlier_path}: {error}", TROUBLE) from error
            made.append(os.path.join(work, TABLE))
            files.write_table(made[1], TABLE_COLUMNS, table)
        files.publish(out, made)
    print(f"wrote {', '.join(os.path.join(out, os.path.basename(path)) for path in made)}")
    return WELL


if __name__ == "__main__":
    sys.exit(run_tool("try_it", main, sys.argv[1:]))
