"""provoke.py: holds installed programs to the one definition of their
messages (man/messages.json). Each message and answer is provoked by a case
of its own, in a fresh folder, and the stream it is said on, the status and
what the run left of prvocisla.txt are compared with the definition; a
message without a case, or a case without a message, is a mismatch too.
A run stopped by SIGINT (strace injects it at a chosen write) between
batches and during one is held to what a said phrase gives of its file:
scripts/release provoke --bin DIR --facts FILE --messages FILE [--malloc-shim SO]."""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from . import messages
from .facts import load_facts
from .hold_lock import held
from .status import TROUBLE, WELL, WRONG, Failure, Parser, read_bytes, run_tool

# What a placeholder of the definition's texts stands for in a real console.
PLACEHOLDER_PATTERNS = {"N": r"\d+", "REASON": r".+", "OPTION": r".*", "VERSION": r"\d+\.\d+\.\d+"}
# A case's runs end by then, on the busiest machine.
RUN_SECONDS = 120


class Skipped(Exception):
    """A case that cannot be provoked here, and why."""


class Observed:
    """What a run said, how it ended, what it left of prvocisla.txt (one of
    messages.FILE_STATES, or what else) and how far it got (one of
    messages.END_STATES, once run_end has told it); for a stopped run, its
    file's whole lines and tail (one of messages.TAILS), once told."""

    def __init__(self, status, stdout, stderr, file=None):
        self.status = status
        self.streams = {"stdout": stdout, "stderr": stderr}
        self.file = file
        self.ends = None
        self.lines = self.tail = None


# What a snapshot finds where the file should be; and a snapshot not taken.
DIRECTORY = "a directory"
UNSEEN = object()


def snapshot(path):
    """What is at path: None when nothing, DIRECTORY, or the file's bytes."""
    return DIRECTORY if os.path.isdir(path) else read_bytes(path)


def primes_below(limit):
    """The primes below limit, by a sieve of Eratosthenes."""
    sieve = bytearray([1]) * limit
    sieve[:2] = b"\0\0"
    for n in range(2, int(limit ** 0.5) + 1):
        if sieve[n]:
            sieve[n * n::n] = bytes(len(range(n * n, limit, n)))
    return [n for n in range(limit) if sieve[n]]


def numbered_primes(text):
    """The numbers of whole "k:p" lines numbered 1, 2, 3, ..., and the text
    after the last line's end; None when a line is not so."""
    *lines, tail = text.split(b"\n")
    found = []
    for k, line in enumerate(lines, 1):
        number, _, prime = line.partition(b":")
        if number != str(k).encode() or not prime.isdigit():
            return None
        found.append(int(prime))
    return found, tail


def file_state(before, after, damaged, primes):
    """What a run left of the file, from what was there before it, what
    another program left mid-run (damaged, or None) and what is there after;
    primes are those below the run's limit."""
    if after == before:
        return "untouched"
    if damaged is not None and after == damaged:
        return "left"
    parsed = numbered_primes(after) if isinstance(after, bytes) else None
    if parsed is not None:
        found, tail = parsed
        if not tail and sorted(found) == primes:
            return "complete"
        if len(found) < len(primes) and set(found) <= set(primes) and re.fullmatch(rb"[0-9]*:?[0-9]*", tail):
            return "cut"
    return "changed otherwise" if after is not None else "removed"


def line_pattern(line):
    """A regular expression for a whole console line, each placeholder standing
    for what the program fills in."""
    pieces = re.split(r"\b(" + "|".join(PLACEHOLDER_PATTERNS) + r")\b", line)
    return re.compile("^" + "".join(PLACEHOLDER_PATTERNS[piece] if k % 2 else re.escape(piece)
                                    for k, piece in enumerate(pieces)) + "\r?$", re.MULTILINE)


# The lines of a run's standard output that tell how far it got: the first
# one it lacks names its end. A complete file, or the total, is a whole search.
END_MARKS = (("GREETING_FORMAT", "at-once"), ("BANNER_FORMAT", "before-search"), ("TOTAL_FORMAT", "no-total"))


def run_end(observed, console):
    """How far a run got, from what it left of the file and said on its
    standard output."""
    if observed.file == "complete":
        return "whole"
    for name, end in END_MARKS:
        if not line_pattern(messages.expand(f"{{{name}:N}}", console, name)).search(observed.streams["stdout"]):
            return end
    return "whole"


def judge(what, lines, stream, status, observed, states=(), ends=()):
    """The mismatches between what the definition says of a message (its
    lines, none: any words, the stream they are said on, the run's status,
    None: no status of its own; the states it may leave the file in and how
    far its run may get, none: any) and what a run did."""
    found = []
    said = observed.streams.get(stream, "")
    for line in lines:
        if not line_pattern(line).search(said):
            found.append(f"{what}: \"{line}\" is not on its {stream} (it said: {said.strip()[:200]!r})")
    # A status whose words are not defined still says something on its stream.
    if not lines and not said.strip():
        found.append(f"{what}: nothing is said on its {stream}")
    if status is not None and observed.status != status:
        found.append(f"{what}: status {observed.status}, the definition gives {status}")
    if states and observed.file not in states:
        found.append(f"{what}: the run leaves the file {observed.file}, the definition gives {' or '.join(states)}")
    if ends and observed.ends not in ends:
        found.append(f"{what}: the run ends {observed.ends}, the definition gives {' or '.join(ends)}")
    return found


def unshown(what, states, ends, runs):
    """A message of several states or ends whose runs do not show each of them."""
    found = [f"{what}: no run of its case leaves the file {state}" for state in states
             if len(states) > 1 and state not in {run.file for run in runs}]
    return found + [f"{what}: no run of its case ends {end}" for end in ends
                    if len(ends) > 1 and end not in {run.ends for run in runs}]


def coverage(defined, provoked):
    """The mismatches of the two directions: a defined message that no case
    provokes, a case whose message the definition lacks."""
    found = [f"{name}: no case provokes it" for name in defined if name not in provoked]
    found += [f"{name}: provoked, but the definition has no such message" for name in provoked if name not in defined]
    return found


class Runner:
    """Starts the installed programs in fresh folders, each run in a process
    group of its own that a stop ends whole."""

    def __init__(self, bin_folder, work, malloc_shim, small_limit=None):
        self.bin = bin_folder
        self.small_limit = small_limit
        self.work = work
        self.malloc_shim = malloc_shim
        self.running = None
        self.primes = None
        self.file = None
        self.before = self.damaged = None

    def folder(self):
        return tempfile.mkdtemp(dir=self.work)

    def program(self, name):
        return os.path.join(self.bin, name)

    def start(self, command, folder, env=None, stdout=subprocess.PIPE, preexec=None, before=UNSEEN):
        self.file = os.path.join(folder, "prvocisla.txt")
        self.before = snapshot(self.file) if before is UNSEEN else before
        self.damaged = None
        environment = dict(os.environ, OMP_NUM_THREADS="2")
        environment.update(env or {})
        try:
            self.running = subprocess.Popen(command, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
                                            preexec_fn=preexec)
        except OSError as error:
            raise Failure(f"{command[0]}: {error.strerror}", TROUBLE) from error
        return self.running

    def finish(self, process, stdout=b""):
        try:
            more_out, more_err = process.communicate(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired as expired:
            self.stop()
            raise Failure(f"{process.args[0]} ran for more than {RUN_SECONDS} s", WRONG) from expired
        self.running = None
        return Observed(process.returncode, (stdout + (more_out or b"")).decode("utf-8", "replace"),
                        more_err.decode("utf-8", "replace"), self.file_left())

    def file_left(self):
        """What the run just ended left of its folder's file."""
        after = snapshot(self.file)
        if self.primes is None and isinstance(after, bytes) and after != self.before and self.small_limit:
            self.primes = primes_below(self.small_limit)
        return file_state(self.before, after, self.damaged, self.primes or [])

    def run(self, command, folder=None, **start):
        return self.finish(self.start(command, folder or self.folder(), **start))

    def stop(self):
        if self.running is not None and self.running.poll() is None:
            os.killpg(self.running.pid, signal.SIGKILL)
            self.running.wait()
        self.running = None


def complete_run(runner):
    return runner.run([runner.program("prvocisla_small")])


def allocation_failed(runner):
    """Both of the message's runs: the pending buffer refused (PENDING_CAPACITY
    entries of 8 bytes, the first such allocation), and a one-thread team's
    list (the second)."""
    if not runner.malloc_shim:
        raise Skipped("needs the allocation shim of a build's tests (--malloc-shim)")
    return [runner.run([runner.program("prvocisla_small")],
                       env={"LD_PRELOAD": runner.malloc_shim, "OMP_NUM_THREADS": "1", "FAIL_MALLOC_SIZE": "800000",
                            "FAIL_MALLOC_NTH": str(nth)}) for nth in (1, 2)]


def file_write_failed(runner):
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
    return runner.run([runner.program("prvocisla_small")], preexec=limited)


def open_failed(runner):
    folder = runner.folder()
    os.mkdir(os.path.join(folder, "prvocisla.txt"))
    return runner.run([runner.program("prvocisla_small")], folder)


def file_locked(runner):
    folder = runner.folder()
    path = os.path.join(folder, "prvocisla.txt")
    # An earlier run's file, which the refused run must leave as it is.
    with open(path, "w", encoding="ascii") as earlier:
        earlier.write("1:2\n")
    # Taken before the lock: an fcntl lock ends when any descriptor of the
    # file is closed, a snapshot's too.
    before = snapshot(path)
    descriptor = held(path)
    try:
        return runner.run([runner.program("prvocisla_small")], folder, before=before)
    finally:
        os.close(descriptor)


def windows_only(_runner):
    raise Skipped("Windows alone refuses an open file: scripts/windows-check.sh provokes it under Wine")


def damaged_after_first_batch(runner, damage):
    """A one-thread run stopped once its first progress line is out, its
    file damaged, and let go."""
    folder = runner.folder()
    process = runner.start([runner.program("prvocisla_small")], folder, env={"OMP_NUM_THREADS": "1"})
    said = b""
    while b"prvocisiel...\n" not in said:
        line = process.stdout.readline()
        if not line:
            break
        said += line
    process.send_signal(signal.SIGSTOP)
    damage(runner.file)
    runner.damaged = snapshot(runner.file)
    process.send_signal(signal.SIGCONT)
    return runner.finish(process, said)


def file_lost(runner):
    return damaged_after_first_batch(runner, lambda path: os.truncate(path, 0))


def file_grown(runner):
    def append(path):
        with open(path, "a", encoding="ascii") as other:
            other.write("9:99\n")
    return damaged_after_first_batch(runner, append)


def console_is_file(runner):
    folder = runner.folder()
    path = os.path.join(folder, "prvocisla.txt")
    with open(path, "a", encoding="ascii") as into_file:
        return runner.run([runner.program("prvocisla_small")], folder, stdout=into_file)


def console_closed(runner):
    # A private /dev without a null device: only root may mount one.
    empty_dev = "mount -t tmpfs tmpfs /dev && mkdir /dev/shm && exec \"$0\" >&-"
    if shutil.which("unshare") is None:
        raise Skipped("needs unshare (util-linux)")
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /dev"], check=False,
                           capture_output=True)
    if probe.returncode != 0:
        raise Skipped("needs a private mount namespace (unshare -m, as root)")
    return runner.run(["unshare", "-m", "sh", "-c", empty_dev, runner.program("prvocisla_small")])


def into_full_device(run):
    """A run whose standard output is a device that takes no byte."""
    if not os.path.exists("/dev/full"):
        raise Skipped("needs /dev/full")
    with open("/dev/full", "w", encoding="ascii") as full:
        return run(full)


def console_write_failed(runner):
    return into_full_device(lambda full: runner.run([runner.program("prvocisla_small")], stdout=full))


def example_run(runner, example):
    """A run of the small build in a message's example: its environment, on
    as many of this machine's cores as it names."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < example["cores"]:
        raise Skipped(f"the example needs {example['cores']} cores")

    def pinned():
        os.sched_setaffinity(0, cpus[:example["cores"]])
    return runner.run([runner.program("prvocisla_small")], env=example["env"], preexec=pinned)


# A command a meaning gives as its example, in parentheses: "(`prvocisla > /dev/full`)".
MEANT_COMMAND = re.compile(r"\(`(prvocisla(?: [^`]*)?)`\)")


def meant_commands(entry):
    """The commands the message's meaning gives as its examples."""
    return MEANT_COMMAND.findall(entry["means"])


def command_run(runner, command):
    """The command a meaning gives, run by the shell in a fresh folder with
    the small build in the program's place."""
    return runner.run(["sh", "-c", 'exec "$0"' + command[len("prvocisla"):], runner.program("prvocisla_small")])


# Another writer a meaning gives as its example: "a shell's `>>`".
MEANT_WRITER = re.compile(r"\ba shell's `(>>?)`")


def meant_writers(entry):
    """The shell redirections the message's meaning gives as the other
    writer that damages a running run's file."""
    return MEANT_WRITER.findall(entry["means"])


def writer_run(runner, redirection):
    """A run whose file the shell writes a line into with the redirection
    once the first batch is in it."""
    def written(path):
        subprocess.run(["sh", "-c", f'echo 9:99 {redirection} "$0"', path], check=False)
    return damaged_after_first_batch(runner, written)


def example_cases(definition):
    """Each message's example, as a case of its own named "NAME example";
    each command its meaning gives, named "NAME in `COMMAND`"; and each
    shell writer, named "NAME by a shell's `>>`"."""
    cases = {f"{entry['name']} example": (lambda runner, example=entry["example"]: example_run(runner, example))
             for entry in definition["messages"] if entry.get("example")}
    cases.update({f"{entry['name']} in `{command}`": (lambda runner, command=command: command_run(runner, command))
                  for entry in definition["messages"] for command in meant_commands(entry)})
    cases.update({f"{entry['name']} by a shell's `{writer}`": (lambda runner, writer=writer: writer_run(runner, writer))
                  for entry in definition["messages"] for writer in meant_writers(entry)})
    return cases


def refused(runner):
    return runner.run([runner.program("prvocisla"), "--bogus"])


def verified(runner, arguments, stdout=subprocess.PIPE):
    """The verifier run on the file of a one-thread run of the small build."""
    folder = runner.folder()
    made = runner.run([runner.program("prvocisla_small")], folder, env={"OMP_NUM_THREADS": "1"})
    if made.status != 0:
        raise Failure(f"prvocisla_small ended with {made.status}, so the verifier has no file", WRONG)
    return runner.run([runner.program("prvocisla-verify")] + arguments(runner.small_limit), folder, stdout=stdout)


def report_unwritten(runner):
    """The verifier's report sent to a full device, the file right."""
    return into_full_device(lambda full: verified(runner, lambda limit: ["prvocisla.txt", "--limit", str(limit)],
                                                  stdout=full))


# A write of a traced run, as strace -e trace=write logs it: its descriptor
# and the start of its text, escaped as in C.
TRACED_WRITE = re.compile(r'^write\((\d+), "((?:[^"\\]|\\.)*)"')
CONSOLE_DESCRIPTORS = (1, 2)


def traced_writes(log):
    """(descriptor, the start of the text) of each write of an strace log, in order."""
    return [(int(match.group(1)), match.group(2)) for match in map(TRACED_WRITE.match, log.splitlines()) if match]


def stop_points(writes, progress):
    """Where a one-thread run is stopped, from its writes: the number (from 1)
    of the write at which the stop comes between batches (the first progress
    line's, its batch already in the file) and during a batch's write (the
    second write to the file after that line, in the middle of the next
    batch); and the lines the first progress line counts."""
    prefix = progress.split("%")[0]
    line = next((k for k, (descriptor, text) in enumerate(writes, 1)
                 if descriptor in CONSOLE_DESCRIPTORS and text.startswith(prefix)), None)
    into_file = [k for k, (descriptor, _) in enumerate(writes, 1) if descriptor not in CONSOLE_DESCRIPTORS and
                 k > (line or len(writes))]
    if len(into_file) < 2:
        raise Failure("the traced run wrote no progress line followed by a batch of two writes", WRONG)
    counted = re.match(r"\d+", writes[line - 1][1][len(prefix):])
    return {"between-batches": line, "during-write": into_file[1]}, int(counted.group(0))


def file_lines(data):
    """How many whole numbered lines a file holds and its tail (one of
    messages.TAILS); (None, None) when it holds no numbered lines."""
    parsed = numbered_primes(data) if isinstance(data, bytes) else None
    if parsed is None:
        return None, None
    found, tail = parsed
    return len(found), "torn" if tail else "whole"


def stop_mismatches(place, tail, observed, counted):
    """The mismatches between a run stopped at a place and the tail the
    definition gives its file there: stopped by the signal, its file cut with
    that tail, as many whole lines as the last progress line counted (a stop
    between batches) or more (one during the next batch's write)."""
    what = f"stopped {place}"
    if observed.status != -signal.SIGINT:
        return [f"{what}: the run ended with {observed.status}, not stopped by SIGINT"]
    found = [] if observed.file == "cut" else [f"{what}: the run leaves the file {observed.file}, not cut"]
    if observed.tail != tail:
        found.append(f"{what}: the file has {messages.TAILS.get(observed.tail, 'no numbered lines')}, the definition "
                     f"gives {messages.TAILS[tail]}")
    lines = observed.lines
    far = lines == counted if place == "between-batches" else lines is not None and lines > counted
    if not far:
        found.append(f"{what}: the file holds {lines} whole lines, and its last progress line counted {counted}")
    return found


def interruptible():
    # As a terminal starts it: a script's background job ignores SIGINT, and
    # the program would inherit that.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def traced(runner, strace_options):
    """A one-thread run of the small build under strace, its writes logged:
    what it did, and the log."""
    if shutil.which("strace") is None:
        raise Failure("needs strace, to stop runs at a chosen write", TROUBLE)
    log = os.path.join(runner.work, "writes.log")
    # A sanitized build's leak checker refuses to run under a tracer.
    sanitizer = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    made = runner.run(["strace", "-o", log, "-e", "trace=write", *strace_options, runner.program("prvocisla_small")],
                      env={"OMP_NUM_THREADS": "1", "ASAN_OPTIONS": sanitizer}, preexec=interruptible)
    written = read_bytes(log)
    if not written:
        raise Skipped(f"strace cannot trace here: {made.streams['stderr'].strip()[:200]}")
    return made, written.decode("utf-8", "replace")


def stopped(runner, stops, console, say=print):
    """Stops a run at each place a said phrase names (its "stops") and holds
    the file it leaves to the tail the phrase gives; the mismatches."""
    if not stops:
        return []
    made, log = traced(runner, [])
    if made.status != 0:
        raise Failure(f"prvocisla_small ended with {made.status} under strace", WRONG)
    points, counted = stop_points(traced_writes(log), console["PROGRESS_FORMAT"])
    found = []
    for place, tail in sorted(stops.items()):
        observed, _ = traced(runner, ["-e", f"inject=write:signal=INT:when={points[place]}"])
        observed.lines, observed.tail = file_lines(snapshot(runner.file))
        verdict = stop_mismatches(place, tail, observed, counted)
        found += verdict
        if not verdict:
            say(f"stopped {place} (at write {points[place]}): the file cut, {messages.TAILS[tail]}, as defined")
    return found


# Each message's case, by its name in the definition; the answers by their
# request; the verifier's statuses by their names.
CASES = {
    "GREETING_FORMAT": complete_run, "BANNER_FORMAT": complete_run, "PROGRESS_FORMAT": complete_run,
    "TOTAL_FORMAT": complete_run, "ALLOCATION_FAILED": allocation_failed, "FILE_WRITE_FAILED": file_write_failed,
    "OPEN_FAILED_FORMAT": open_failed, "FILE_LOCKED": file_locked, "FILE_HELD": windows_only,
    "FILE_LOST": file_lost, "FILE_GROWN": file_grown, "CONSOLE_IS_FILE": console_is_file,
    "CONSOLE_CLOSED": console_closed, "CONSOLE_WRITE_FAILED": console_write_failed,
    "REFUSED_PREFIX_FORMAT": refused,
    "--help": lambda runner: runner.run([runner.program("prvocisla"), "--help"]),
    "--version": lambda runner: runner.run([runner.program("prvocisla"), "--version"]),
    "prvocisla-verify WELL: the file, and the console if given, are right":
        lambda runner: verified(runner, lambda limit: ["prvocisla.txt", "--limit", str(limit)]),
    # A limit below the file's last prime: the verifier finds primes it must not.
    "prvocisla-verify WRONG: a fault in the file or the console, named at its first wrong line":
        lambda runner: verified(runner, lambda limit: ["prvocisla.txt", "--limit", str(limit - 100000)]),
    "prvocisla-verify WRONG: a report that could not be written": lambda runner: report_unwritten(runner),
    "prvocisla-verify USAGE: a usage error": lambda runner: verified(runner, lambda _limit: ["--bogus"]),
    "prvocisla-verify USAGE: an input that cannot be read, with the system's reason":
        lambda runner: verified(runner, lambda _limit: ["absent.txt"]),
}

# Where a case puts the message said "on the other console stream": its
# standard output is the file.
OTHER_STREAM = {"CONSOLE_IS_FILE": "stderr"}


def expectations(definition, console):
    """(name, lines, stream, status, file states, ends) of every message and
    answer the definition gives; an answer touches no file, and comes before
    the team greets."""
    found = []
    for entry in definition["messages"]:
        stream = OTHER_STREAM.get(entry["name"], entry["stream"])
        found.append((entry["name"], messages.message_lines(entry, console), stream, entry["status"],
                      messages.file_states(entry), messages.end_states(entry)))
        if entry.get("example"):
            said = messages.expand(entry["text"].replace(":N}", f":{entry['example']['fill']}}}"), console,
                                   entry["name"])
            found.append((f"{entry['name']} example", [said], stream, None, [], []))
        found += [(f"{entry['name']} in `{command}`", messages.message_lines(entry, console), stream, entry["status"],
                   [], []) for command in meant_commands(entry)]
        found += [(f"{entry['name']} by a shell's `{writer}`", messages.message_lines(entry, console), stream,
                   entry["status"], [], []) for writer in meant_writers(entry)]
    for answer in definition["answers"]:
        shows = messages.expand(answer["shows"], console, answer["request"])
        found.append((answer["request"], [shows], answer["stream"], answer["status"], ["untouched"], ["at-once"]))
    for status in definition["verifier"]:
        for k, cause in enumerate(messages.verifier_causes(status)):
            said = [status["says"]] if status.get("says") and k == 0 else []
            found.append((f"prvocisla-verify {status['name']}: {cause}", said, status.get("stream", "stdout"),
                          status["status"], [], []))
    return found


def provoke(runner, definition, console, say=print):
    """Runs every case, says each verdict, and returns the mismatches and the skipped cases."""
    expected = expectations(definition, console)
    cases = dict(CASES, **example_cases(definition))
    found = coverage([name for name, *_ in expected], cases)
    skipped = []
    observed = {}
    for name, lines, stream, status, states, ends in expected:
        case = cases.get(name)
        if case is None:
            continue
        try:
            if case not in observed:
                made = case(runner)
                observed[case] = made if isinstance(made, list) else [made]
                for run in observed[case]:
                    run.ends = run_end(run, console)
        except Skipped as reason:
            skipped.append(f"{name}: {reason}")
            say(f"SKIPPED: {name}: {reason}")
            continue
        runs = observed[case]
        verdict = [mismatch for run in runs for mismatch in judge(name, lines, stream, status, run, states, ends)]
        verdict += unshown(name, states, ends, runs)
        if name == "--help":
            verdict += readme_place(runs[0].streams["stdout"], runner.bin)
        found += verdict
        if not verdict:
            say(f"{name}: on its {stream}" + ("" if status is None else f", status {status}") +
                (f", the file {' and '.join(run.file for run in runs)}" if states else "") +
                (f", ending {' and '.join(run.ends for run in runs)}" if ends else "") + ", as defined")
    stops = {place: tail for said in definition.get("said", []) for place, tail in messages.said_stops(said).items()}
    try:
        found += stopped(runner, stops, console, say)
    except Skipped as reason:
        skipped.append(f"a stopped run: {reason}")
        say(f"SKIPPED: a stopped run: {reason}")
    return found, skipped


# Where --help says README is: a folder named from the program's own.
README_PLACE = re.compile(r"README\.md v (\S+?)/? od programu")


def readme_place(help_text, bin_folder):
    """The mismatches of the folder that --help names for README, taken from
    the program's folder: it must be named, and hold README.md."""
    named = README_PLACE.search(help_text)
    if named is None:
        return [f"--help names no folder of README.md (\"README.md v FOLDER od programu\"): {help_text.strip()[-120:]!r}"]
    folder = os.path.normpath(os.path.join(bin_folder, named.group(1)))
    if not os.path.isfile(os.path.join(folder, "README.md")):
        return [f"--help names {named.group(1)} from the program for README, and {folder} holds no README.md"]
    return []


def main(argv):
    parser = Parser(prog="provoke",
                    usage="scripts/release provoke --bin DIR --facts FILE --messages FILE [--malloc-shim SO]",
                    description="Provokes every message and answer that the definition gives with the programs "
                                "in DIR (prvocisla, prvocisla_small, prvocisla-verify) and holds the stream and the status of each "
                                "to it, and stops runs (with strace) where the said phrases give their files' tails. "
                                "Status 1 on any mismatch, 2 when an input cannot be read.")
    parser.add_argument("--bin", required=True, help="the folder of the installed programs")
    parser.add_argument("--facts", required=True)
    parser.add_argument("--messages", required=True)
    parser.add_argument("--malloc-shim", help="a build's tests' fail_malloc library, for the allocation failure")
    options = parser.parse_args(argv)
    facts = load_facts(options.facts)
    console = facts["console"]
    definition = messages.checked(messages.load_definition(options.messages), console, options.messages)
    for name in ("prvocisla", "prvocisla_small", "prvocisla-verify"):
        if not os.access(os.path.join(options.bin, name), os.X_OK):
            raise Failure(f"{os.path.join(options.bin, name)}: no program to run", TROUBLE)
    # Interrupted while the work folder is being removed, too.
    try:
        with tempfile.TemporaryDirectory() as work:
            runner = Runner(os.path.abspath(options.bin), work,
                            options.malloc_shim and os.path.abspath(options.malloc_shim),
                            facts.get("SMALL_SEARCH_LIMIT"))
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
            try:
                found, skipped = provoke(runner, definition, console)
            finally:
                runner.stop()
    except KeyboardInterrupt:
        print("provoke: interrupted: its runs are stopped", file=sys.stderr)
        return 130
    for mismatch in found:
        print(f"MISMATCH: {mismatch}")
    print(f"{len(found)} mismatch(es); {len(skipped)} case(s) skipped")
    return WRONG if found else WELL


if __name__ == "__main__":
    sys.exit(run_tool("provoke", main, sys.argv[1:]))
