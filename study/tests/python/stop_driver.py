"""stop_driver.py: a tool in miniature for the stop test: it writes a result
in its work folder, runs the program it is given through the runner, and
publishes the result into the folder it is given once the run is over."""
import os
import sys

from prvocisla_study import files, runs
from prvocisla_study.status import run_tool


def main(argv):
    out, program = argv
    with runs.stopped_by_signals(), runs.work_folder() as work:
        result = os.path.join(work, "result.csv")
        with open(result, "w", encoding="utf-8") as half:
            half.write("threads,seconds\n")
        print(work, flush=True)
        runs.timed_run([program], work)
        files.publish(out, [result])
    return 0


sys.exit(run_tool("stop_driver", main, sys.argv[1:]))
