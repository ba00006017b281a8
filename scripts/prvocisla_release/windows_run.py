"""windows_run.py: the judgements of the runs windows-check.sh makes under
Wine, each on a run's folder (console.txt, stderr.txt, prvocisla.txt and the
files it was compared with): scripts/release windows-run KIND [OPTION...] RUN.
Prints each mismatch, one a line, and ends with 1 when there is one."""
import os
import re
import subprocess
import sys

from . import facts as facts_file
from . import messages
from .status import TROUBLE, WRONG, Failure, Parser, read_bytes, run_tool


def status_mismatches(what, status, expected):
    """The run ended with the status expected."""
    return [] if status == expected else [f"{what}: exit status {status}, expected {expected}"]


def lines_ended_by_crlf(data):
    """Every line of the text ends in "\\r\\n", the last one too."""
    return data.count(b"\n") == data.count(b"\r\n") and (not data or data.endswith(b"\n"))


def team_mismatches(what, status, stderr, file, verified):
    """A complete run of a team, called `what`: status 0, nothing on standard
    error, every line of its file ended by "\\r\\n", and the Linux verifier's
    status `verified` 0 (it judged the file's shares and the console)."""
    mismatches = status_mismatches(what, status, 0)
    if stderr:
        said = " ".join(stderr[:200].decode(errors="replace").split())
        mismatches.append(f"{what}: standard error is not empty: {said}")
    if not lines_ended_by_crlf(file):
        mismatches.append(f"{what}: not every line of the file ends in \\r\\n")
    if verified != 0:
        mismatches.append(f"{what}: prvocisla-verify rejected the file or the console")
    return mismatches


def verifier_status(verifier, run, limit, threads):
    """The Linux verifier's status on the run's file, as a team of `threads`
    writes it, and on its console; its report goes to standard error."""
    command = [verifier, os.path.join(run, "prvocisla.txt"), "--limit", str(limit), "--threads", str(threads),
               "--console", os.path.join(run, "console.txt")]
    try:
        return subprocess.run(command, stdout=sys.stderr, check=False).returncode
    except OSError as error:
        raise Failure(f"{verifier}: {error.strerror}", TROUBLE) from error


def console_lines(console):
    """The console's lines, each with its "\\n" (the last one may lack it)."""
    lines = [line + b"\n" for line in console.split(b"\n")]
    lines[-1] = lines[-1][:-1]
    return lines if lines[-1] else lines[:-1]


def greeting_mismatches(threads, console, greeting):
    """The console opens with one greeting (`greeting`, its "%d" the thread's
    number) from each thread of a team of `threads`, in any order."""
    greetings = sorted(f"{greeting.replace('%d', str(thread))}\r\n".encode() for thread in range(threads))
    if sorted(console_lines(console)[:threads]) == greetings:
        return []
    return [f"{threads} threads: the first {threads} lines are not one greeting from each thread"]


def after_greetings(threads, console):
    """What the console of a team of `threads` holds after its greetings."""
    return b"".join(console_lines(console)[threads:])


def refused_mismatches(what, threads, status, console, greeting, held=None, expected=1, ends=("before-search",)):
    """A run that could not have its file: status `expected` and as far as
    `ends` (the definition's for its message): after the greetings only the
    empty line, or, for a run that ends before the team greets, nothing.
    `held`, for a file another program holds: the file before and after the
    run, which must be alike, standard error, and the one line that must be
    on it."""
    mismatches = status_mismatches(what, status, expected)
    if held is not None:
        before, after, stderr, says = held
        if after != before:
            mismatches.append(f"{what}: the file changed")
        if stderr != f"{says}\r\n".encode():
            mismatches.append(f"{what}: standard error is not the one line that says so")
    if "before-search" not in ends:
        return mismatches + ([f"{what}: the console is not empty, as a run that ends before the team greets leaves it"]
                             if console else [])
    mismatches += greeting_mismatches(threads, console, greeting)
    if after_greetings(threads, console) != b"\r\n":
        mismatches.append(f"{what}: the console holds more than the greetings and the empty line")
    return mismatches


def redirected_mismatches(redirections, status, emptied, after, finished, errors, refusal):
    """A run whose console cmd redirected into prvocisla.txt: status 1; the file
    left empty when ">" `emptied` it, else as it was (`finished`); standard
    error the refusal when `refusal` is given (it went elsewhere than the file)."""
    what = f"cmd /c \"... {redirections}\""
    mismatches = status_mismatches(what, status, 1)
    if emptied and after:
        mismatches.append(f"{what}: the emptied file was written")
    if not emptied and after != finished:
        mismatches.append(f"{what}: the file changed")
    if refusal is not None and errors != f"{refusal}\r\n".encode():
        mismatches.append(f"{what}: standard error is not the refusal")
    return mismatches


def contents(folder, name):
    """A file of a run's folder; None when the run made none (which no
    comparison accepts), a refusal when it cannot be read."""
    return read_bytes(os.path.join(folder, name))


def console_text(options, name):
    return facts_file.fact(facts_file.load_facts(options.facts), name, options.facts)


def defined_entry(options):
    """The definition (man/messages.json) of the message the run must end
    with: FILE_HELD for a held file, OPEN_FAILED_FORMAT for one that cannot
    be opened."""
    name = "FILE_HELD" if options.held else "OPEN_FAILED_FORMAT"
    definition = messages.load_definition(options.messages)
    for entry in definition["messages"]:
        if entry["name"] == name:
            return entry
    raise Failure(f"{options.messages}: no message {name}", TROUBLE)


# The programs the zip for Windows users holds, and where its --help sends the
# reader: files beside the program.
ZIP_PROGRAMS = ("prvocisla.exe", "prvocisla_small.exe", "prvocisla-verify.exe")
HELP_PLACE = re.compile(r"Viac v (\S+) a (\S+) pri programe")


def zip_mismatches(names, help_text):
    """The unzipped folder (the names of its files) holds each program, and
    each file that the program's --help names beside it."""
    mismatches = [f"the zip has no {program}" for program in ZIP_PROGRAMS if program not in names]
    place = HELP_PLACE.search(help_text)
    if place is None:
        return mismatches + ["prvocisla.exe --help names no file beside the program (\"Viac v A a B pri programe\")"]
    return mismatches + [f"the zip has no {named}, which --help names beside the program"
                         for named in place.groups() if named not in names]


def verified_mismatches(what, reads):
    """The Windows verifier's statuses and reports on a file read by name and
    from standard input (a report None where it wrote none): each ends with
    0 and says the input is valid, the one read from standard input naming
    it so."""
    mismatches = []
    for (how, from_input), (status, report) in zip((("by name", False), ("from standard input", True)), reads):
        lines = (report or b"").decode("utf-8", "replace").splitlines()
        if status != 0 or not lines or " is valid: " not in lines[0] or \
                lines[0].startswith("standard input ") != from_input:
            mismatches.append(f"the Windows verifier did not accept {what} {how}: status {status}, "
                              f"it said {lines[0] if lines else 'nothing'!r}")
    return mismatches


def judge(options):
    """The mismatches of the run the command line names."""
    run = options.run
    if options.kind == "verified":
        return verified_mismatches(options.what, [(options.by_name_status, contents(run, "by-name.txt")),
                                                   (options.from_input_status, contents(run, "from-input.txt"))])
    if options.kind == "zip":
        try:
            names = os.listdir(run)
        except OSError as error:
            raise Failure(f"{run}: {error.strerror}", TROUBLE) from error
        said = read_bytes(options.help_text)
        if said is None:
            raise Failure(f"{options.help_text}: no such file", TROUBLE)
        return zip_mismatches(names, said.decode("utf-8", "replace"))
    if options.kind == "team":
        mismatches = team_mismatches(options.what, options.status, contents(run, "stderr.txt") or b"",
                                     contents(run, "prvocisla.txt") or b"",
                                     verifier_status(options.verifier, run, options.limit, options.threads))
        if options.after_holder and b"held" not in (contents(run, "held.txt") or b""):
            mismatches.append(f"{options.what}: no holder held prvocisla.txt in {run} (held.txt)")
        return mismatches
    if options.kind == "refused":
        held = None
        if options.held:
            held = (contents(run, "before.txt"), contents(run, "prvocisla.txt"), contents(run, "stderr.txt"),
                    console_text(options, "FILE_HELD"))
        greeting = console_text(options, "GREETING_FORMAT")
        entry = defined_entry(options)
        return refused_mismatches(options.what, options.threads, options.status, contents(run, "console.txt") or b"",
                                  greeting, held, entry["status"], messages.end_states(entry))
    refusal = console_text(options, "CONSOLE_IS_FILE") if options.errors_after == "refusal" else None
    return redirected_mismatches(options.redirections, options.status, options.file_after == "empty",
                                 contents(run, "prvocisla.txt"), contents(run, "finished.txt"),
                                 contents(run, "errors.txt"), refusal)


def main(argv):
    parser = Parser(prog="windows-run", usage="scripts/release windows-run KIND [OPTION...] RUN",
                    description="Judges a run of windows-check.sh by the files of its folder RUN. Prints each "
                                "mismatch, one a line: status 1 when there is one, 2 when a file cannot be read.")
    kinds = parser.add_subparsers(dest="kind", required=True, metavar="KIND")
    team = kinds.add_parser("team", help="a complete run of a team: status 0, standard error (stderr.txt) "
                            "empty, every line of prvocisla.txt ended by \\r\\n, and the Linux verifier "
                            "(--verifier) ending 0 on the file and console.txt, for the team and --limit")
    team.add_argument("--verifier", required=True, help="the Linux prvocisla-verify")
    team.add_argument("--limit", type=int, required=True, help="the search limit of the run")
    team.add_argument("--what", required=True, help="what the mismatches call the run")
    team.add_argument("--after-holder", action="store_true",
                      help="the run follows a holder of the file in RUN, whose held.txt says it held it")
    refused = kinds.add_parser("refused", help="a run refused its file: the status --messages gives, console.txt the greetings "
                               "and the empty line; with --held, prvocisla.txt as before.txt and stderr.txt "
                               "the facts' FILE_HELD line")
    refused.add_argument("--what", required=True, help="what the mismatches call the run")
    refused.add_argument("--held", action="store_true", help="another program held the file")
    refused.add_argument("--facts", required=True, help="the facts file (the greeting, the held file's text)")
    refused.add_argument("--messages", required=True, help="man/messages.json, which gives the refusal's status")
    redirected = kinds.add_parser("redirected", help="a run whose console cmd redirected into prvocisla.txt: "
                                  "status 1, the file empty or as finished.txt, errors.txt the refusal")
    redirected.add_argument("--redirections", required=True, help="cmd's redirections, as the mismatches say them")
    redirected.add_argument("--file-after", choices=("empty", "kept"), required=True)
    redirected.add_argument("--errors-after", choices=("refusal", "none"), required=True)
    redirected.add_argument("--facts", required=True, help="the facts file (the refusal's text)")
    unzipped = kinds.add_parser("zip", help="the unzipped folder RUN of the zip for Windows users: each program, "
                                "and each file that prvocisla.exe --help (its text in --help-text) names beside it")
    unzipped.add_argument("--help-text", required=True, help="what the zip's prvocisla.exe --help said")
    for kind in (team, refused):
        kind.add_argument("--threads", type=int, required=True, help="the team's size")
    for kind in (team, refused, redirected):
        kind.add_argument("--status", type=int, required=True, help="the run's exit status")
    verified = kinds.add_parser("verified", help="the Windows verifier's reports on one file, read by name "
                                "(by-name.txt) and from standard input (from-input.txt): each says it is valid")
    verified.add_argument("--what", required=True, help="what the mismatches call the file")
    verified.add_argument("--by-name-status", type=int, required=True, help="its status reading the file by name")
    verified.add_argument("--from-input-status", type=int, required=True,
                          help="its status reading the file from standard input")
    for kind in (team, refused, redirected, unzipped, verified):
        kind.add_argument("run", metavar="RUN", help="the run's folder")
    mismatches = judge(parser.parse_args(argv))
    for mismatch in mismatches:
        print(mismatch)
    return WRONG if mismatches else 0


if __name__ == "__main__":
    sys.exit(run_tool("windows-run", main, sys.argv[1:]))
