"""test_provoke.py: the verdicts that hold the installed programs to the
definition of their messages, on made-up observations, and one case run
against a stand-in program."""
import json
import os
import shutil
import signal
import stat

import pytest

from prvocisla_release import provoke
from prvocisla_release.status import TROUBLE, Failure


@pytest.mark.parametrize("line, said, matches", [
    ("Ahoj z vlakna N", "Ahoj z vlakna 0\nAhoj z vlakna 12\n", True),
    ("Ahoj z vlakna N", "Ahoj z vlakna x\n", False),
    ("Ahoj z vlakna N", "Ahoj z vlakna 1 navyse\n", False),
    ("Ahoj z vlakna N", "Iny text. Ahoj z vlakna 1\n", False),          # the tail of another line
    ("Subor sa neda otvorit: REASON", "Subor sa neda otvorit: Is a directory\r\n", True),
    ("Subor sa neda otvorit: REASON", "Subor sa neda otvorit: \n", False),
    ("prvocisla: neznama volba 'OPTION'", "prvocisla: neznama volba ''\n", True),
    ("Pouzitie: prvocisla [--help | -h]", "Pouzitie: prvocisla [--help | -h]\n", True),
    ("Pouzitie: prvocisla [--help | -h]", "Pouzitie: prvocisla -\n", False),
    ("prvocisla VERSION", "prvocisla 1.0.0\n", True),
    ("prvocisla VERSION", "prvocisla 1.0\n", False),
])
def test_a_line_matches_only_the_program_s_text_filled_in(line, said, matches):
    assert bool(provoke.line_pattern(line).search(said)) == matches


def observed(status, stdout="", stderr=""):
    return provoke.Observed(status, stdout, stderr)


@pytest.mark.parametrize("stream, status, run, mismatches", [
    ("stderr", 1, observed(1, stderr="Zamknute!\n"), []),
    ("stderr", 1, observed(2, stderr="Zamknute!\n"), ["X: status 2, the definition gives 1"]),
    ("stderr", 1, observed(1, stdout="Zamknute!\n"), ["X: \"Zamknute!\" is not on its stderr"]),
    ("stdout", None, observed(0, stdout="Zamknute!\n"), []),
    ("stdout", None, observed(5, stdout="Zamknute!\n"), []),
    ("stdout", 0, observed(1, stdout="Zamknute!\n"), ["X: status 1, the definition gives 0"]),
])
def test_a_message_is_judged_by_its_stream_and_status(stream, status, run, mismatches):
    found = provoke.judge("X", ["Zamknute!"], stream, status, run)
    assert len(found) == len(mismatches)
    for mismatch, expected in zip(found, mismatches):
        assert mismatch.startswith(expected)


@pytest.mark.parametrize("stream, mismatches", [
    ("stderr", []),
    ("stdout", ["X: nothing is said on its stdout"]),
], ids=["on its stream", "on the other stream"])
def test_a_status_whose_words_are_not_defined_says_something_on_its_stream(stream, mismatches):
    assert provoke.judge("X", [], stream, 2, provoke.Observed(2, "", "usage: x\n")) == mismatches


PRIMES = [2, 3, 5, 7]
COMPLETE = b"1:2\n2:3\n3:7\n4:5\n"                  # a team's order within a block


@pytest.mark.parametrize("before, after, damaged, state", [
    (None, None, None, "untouched"),
    (b"1:2\n", b"1:2\n", None, "untouched"),
    (provoke.DIRECTORY, provoke.DIRECTORY, None, "untouched"),
    (None, COMPLETE, None, "complete"),
    (b"1:2\n", COMPLETE, None, "complete"),
    (None, b"1:2\n2:3\n", None, "cut"),
    (None, b"1:2\n2:3\n3:", None, "cut"),                 # a write cut inside a line
    (None, b"", None, "cut"),
    (b"1:2\n", b"", None, "cut"),
    (None, b"1:2\n2:3\n3:7\n4:5\n5:9\n", None, "changed otherwise"),   # more than every prime
    (None, b"1:2\n3:3\n", None, "changed otherwise"),   # a number skipped
    (None, b"1:2\n2:4\n", None, "changed otherwise"),   # no prime
    (None, b"1:2\n2:3\n3:7\n3:5\n", None, "changed otherwise"),
    (None, b"1:2\n2:3\n9:99\n", b"1:2\n2:3\n9:99\n", "left"),
    (None, b"", b"", "left"),
    (None, b"1:2\n2:3\n9:99\n3:5\n", b"1:2\n2:3\n9:99\n", "changed otherwise"),   # written on after the damage
    (b"1:2\n", None, None, "removed"),
], ids=["nothing, as before", "an earlier file as it was", "a directory as it was", "complete", "replaced, complete",
        "cut at a line", "cut inside a line", "empty", "emptied", "too many", "a number skipped", "not a prime",
        "numbered twice", "as the other program left it", "as the other program emptied it",
        "written after the other program", "removed"])
def test_what_a_run_left_of_the_file_is_told_from_before_and_after(before, after, damaged, state):
    assert provoke.file_state(before, after, damaged, PRIMES) == state


def test_the_primes_are_a_sieve_s():
    assert provoke.primes_below(30) == [2, 3, 5, 7, 11, 13, 17, 19, 23, 29]
    assert provoke.primes_below(2) == []
    assert len(provoke.primes_below(100000)) == 9592


@pytest.mark.parametrize("states, left, mismatches", [
    (["untouched"], "untouched", []),
    (["untouched", "cut"], "cut", []),
    (["untouched"], "cut", ["X: the run leaves the file cut, the definition gives untouched"]),
    (["complete"], "changed otherwise", ["X: the run leaves the file changed otherwise, the definition gives complete"]),
    ([], "removed", []),
])
def test_a_message_is_judged_by_what_its_run_left_of_the_file(states, left, mismatches):
    run = provoke.Observed(1, "", "Zamknute!\n", left)
    assert provoke.judge("X", ["Zamknute!"], "stderr", 1, run, states) == mismatches


CONSOLE = {"GREETING_FORMAT": "Ahoj z vlakna %d\n", "BANNER_FORMAT": "Hladam pomocou %d jadier\n",
           "TOTAL_FORMAT": "Hotovo! %lld v celku\n"}


@pytest.mark.parametrize("stdout, file, end", [
    ("", "untouched", "at-once"),
    ("Ahoj z vlakna 1\nAhoj z vlakna 0\n\n", "untouched", "before-search"),
    ("Ahoj z vlakna 0\n\nHladam pomocou 2 jadier\n", "cut", "no-total"),
    ("Ahoj z vlakna 0\n\nHladam pomocou 2 jadier\nHotovo! 9592 v celku\n", "complete", "whole"),
    ("", "complete", "whole"),
    ("Hladam pomocou jadier\n", "untouched", "at-once"),
], ids=["nothing said", "greeted", "a banner", "the total", "a complete file, the console lost", "no number filled"])
def test_how_far_a_run_got_is_the_first_line_it_lacks(stdout, file, end):
    assert provoke.run_end(provoke.Observed(1, stdout, "", file), CONSOLE) == end


@pytest.mark.parametrize("ends, got, mismatches", [
    (["before-search"], "before-search", []),
    (["before-search", "no-total"], "no-total", []),
    (["before-search"], "whole", ["X: the run ends whole, the definition gives before-search"]),
    ([], "at-once", []),
])
def test_a_message_is_judged_by_how_far_its_run_got(ends, got, mismatches):
    run = provoke.Observed(1, "", "Zamknute!\n", "untouched")
    run.ends = got
    assert provoke.judge("X", ["Zamknute!"], "stderr", 1, run, ["untouched"], ends) == mismatches


def test_an_example_is_a_case_of_its_own_whose_line_is_the_text_with_its_fill():
    definition = {"messages": [
        {"name": "BANNER", "text": "{BANNER:N}", "stream": "stdout", "status": None, "means": "({example})",
         "example": {"env": {"OMP_NUM_THREADS": "4"}, "cores": 2, "fill": "4"}},
        {"name": "DONE", "text": "{DONE}", "stream": "stdout", "status": 0, "means": "{file}", "file": "complete"}],
        "answers": [], "verifier": []}
    console = {"BANNER": "Hladam pomocou %d jadier\n", "DONE": "Hotovo!\n"}
    definition["verifier"] = [{"name": "WRONG", "status": 1, "means": "a fault, at its line, or no report",
                               "stream": "stderr", "says": "v: line N: REASON"},
                              {"name": "WELL", "status": 0, "means": "right"}]
    assert list(provoke.example_cases(definition)) == ["BANNER example"]
    # Each cause of a status is a case of its own; only the first says the fault's line.
    assert provoke.expectations(definition, console)[-3:] == [
        ("prvocisla-verify WRONG: a fault, at its line", ["v: line N: REASON"], "stderr", 1, [], []),
        ("prvocisla-verify WRONG: no report", [], "stderr", 1, [], []),
        ("prvocisla-verify WELL: right", [], "stdout", 0, [], [])]
    assert ("BANNER example", ["Hladam pomocou 4 jadier"], "stdout", None, [], []) in \
        provoke.expectations(definition, console)


def stand_in(tmp_path, name, script):
    """A runner of tmp_path/bin, where the program name is the shell script given."""
    program = tmp_path / "bin" / name
    program.parent.mkdir()
    program.write_text("#!/bin/sh\n" + script, encoding="ascii")
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    (tmp_path / "work").mkdir()
    return provoke.Runner(str(program.parent), str(tmp_path / "work"), None)


def test_an_example_runs_with_its_setting_on_its_cores(tmp_path):
    runner = stand_in(tmp_path, "prvocisla_small", "echo \"$OMP_NUM_THREADS on $(env -u OMP_NUM_THREADS nproc)\"\n")
    if len(os.sched_getaffinity(0)) < 2:
        with pytest.raises(provoke.Skipped):
            provoke.example_run(runner, {"env": {"OMP_NUM_THREADS": "4"}, "cores": 2})
        return
    run = provoke.example_run(runner, {"env": {"OMP_NUM_THREADS": "4"}, "cores": 2})
    assert run.streams["stdout"] == "4 on 2\n"
    with pytest.raises(provoke.Skipped):
        provoke.example_run(runner, {"env": {}, "cores": len(os.sched_getaffinity(0)) + 1})


def test_a_command_a_meaning_gives_is_a_case_held_to_its_message(tmp_path):
    entry = {"name": "FULL", "text": "{FULL}", "stream": "stderr", "status": 1, "file": "complete",
             "means": "the console cannot be written (`prvocisla > /dev/full`); see `prvocisla --help`"}
    definition = {"messages": [entry], "answers": [], "verifier": []}
    assert provoke.meant_commands(entry) == ["prvocisla > /dev/full"]
    assert list(provoke.example_cases(definition)) == ["FULL in `prvocisla > /dev/full`"]
    assert ("FULL in `prvocisla > /dev/full`", ["Plno!"], "stderr", 1, [], []) in \
        provoke.expectations(definition, {"FULL": "Plno!\n"})
    # The shell makes the command's redirections; the small build runs in the program's place.
    runner = stand_in(tmp_path, "prvocisla_small", "echo \"out $*\"\necho \"err in $PWD\" >&2\nexit 3\n")
    run = provoke.command_run(runner, "prvocisla --x > out.txt")
    assert run.status == 3 and run.streams["stdout"] == "" and run.streams["stderr"].startswith(f"err in {tmp_path}/work/")
    with open(os.path.join(run.streams["stderr"].split()[-1], "out.txt"), encoding="ascii") as out:
        assert out.read() == "out --x\n"


@pytest.mark.parametrize("redirection, file", [(">>", "1:2\n9:99\n"), (">", "9:99\n")])
def test_a_shell_writer_a_meaning_gives_is_a_case_that_writes_as_it_says(tmp_path, redirection, file):
    entry = {"name": "GROWN", "text": "{GROWN}", "stream": "stderr", "status": 1, "file": "left",
             "means": f"another program wrote into it: a shell's `{redirection}`, say; found after that batch"}
    definition = {"messages": [entry], "answers": [], "verifier": []}
    assert provoke.meant_writers(entry) == [redirection]
    assert list(provoke.example_cases(definition)) == [f"GROWN by a shell's `{redirection}`"]
    assert (f"GROWN by a shell's `{redirection}`", ["Narastol!"], "stderr", 1, [], []) in \
        provoke.expectations(definition, {"GROWN": "Narastol!\n"})
    # A stand-in that writes its first batch, says so, and once let go after
    # the damage (SIGCONT) shows the file as the other writer left it.
    runner = stand_in(tmp_path, "prvocisla_small", "echo 1:2 > prvocisla.txt\n"
                                                   "trap 'cat prvocisla.txt >&2; exit 0' CONT\n"
                                                   "echo 'Najdenych 1 prvocisiel...'\n"
                                                   "while :; do sleep 0.1 & wait $!; done\n")
    run = provoke.writer_run(runner, redirection)
    assert (run.status, run.streams["stdout"], run.streams["stderr"]) == (0, "Najdenych 1 prvocisiel...\n", file)


def test_coverage_finds_a_message_without_a_case_and_a_case_without_a_message():
    assert provoke.coverage(["A", "B"], {"A": None, "C": None}) == [
        "B: no case provokes it", "C: provoked, but the definition has no such message"]
    assert provoke.coverage(["A"], {"A": None}) == []


def test_every_message_of_the_definition_has_its_case():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    definition = provoke.messages.load_definition(os.path.join(root, "man", "messages.json"))
    names = [entry["name"] for entry in definition["messages"]] + [a["request"] for a in definition["answers"]]
    names += [f"prvocisla-verify {status['name']}: {cause}" for status in definition["verifier"]
              for cause in provoke.messages.verifier_causes(status)]
    assert provoke.coverage(names, provoke.CASES) == []


def test_a_case_runs_the_program_in_a_folder_of_its_own(tmp_path):
    # A stand-in that says where it ran and how it was called, and fails as the program would.
    run = provoke.refused(stand_in(tmp_path, "prvocisla", "echo \"ran in $PWD with $*\" >&2\nexit 2\n"))
    work = tmp_path / "work"
    assert run.status == 2
    assert run.streams["stderr"].startswith(f"ran in {work}/") and run.streams["stderr"].endswith(" with --bogus\n")


@pytest.mark.parametrize("help_text, folder, mismatch", [
    ("Viac v 'man prvocisla' a README.md v ../share/doc/prvocisla/ od programu;\n", "share/doc/prvocisla", None),
    ("Viac v 'man prvocisla' a README.md v ../share/prvocisla/ od programu;\n", "share/doc/prvocisla",
     "holds no README.md"),
    ("Viac v 'man prvocisla' a README.md v share/doc/prvocisla/;\n", "share/doc/prvocisla", "names no folder"),
])
def test_help_names_the_folder_that_holds_readme(tmp_path, help_text, folder, mismatch):
    (tmp_path / "bin").mkdir()
    (tmp_path / folder).mkdir(parents=True)
    (tmp_path / folder / "README.md").write_text("# prvocisla\n", encoding="utf-8")
    found = provoke.readme_place(help_text, str(tmp_path / "bin"))
    assert (found == []) if mismatch is None else (len(found) == 1 and mismatch in found[0])


@pytest.mark.parametrize("error", [provoke.Failure("prvocisla_small: Permission denied", provoke.TROUBLE),
                                   PermissionError(13, "Permission denied")])
def test_a_case_that_cannot_run_fails_the_check_rather_than_being_skipped(monkeypatch, error):
    def broken(_runner):
        raise error
    definition = {"messages": [{"name": "ONLY", "text": "{ONLY}", "stream": "stderr", "status": 1,
                                "english": "e", "means": "m", "cause": "c"}], "answers": [], "verifier": []}
    monkeypatch.setattr(provoke, "CASES", {"ONLY": broken})
    said = []
    with pytest.raises(type(error)) as refusal:
        provoke.provoke(None, definition, {"ONLY": "Jediny!\n"}, said.append)
    assert "Permission denied" in str(refusal.value) and said == []


def test_a_skipped_case_is_said_and_counted_but_is_no_mismatch(monkeypatch):
    def elsewhere(_runner):
        raise provoke.Skipped("Windows only")
    definition = {"messages": [{"name": "ONLY", "text": "{ONLY}", "stream": "stderr", "status": 1,
                                "english": "e", "means": "m", "cause": "c"}], "answers": [], "verifier": []}
    monkeypatch.setattr(provoke, "CASES", {"ONLY": elsewhere})
    said = []
    assert provoke.provoke(None, definition, {"ONLY": "Jediny!\n"}, said.append) == ([], ["ONLY: Windows only"])
    assert said == ["SKIPPED: ONLY: Windows only"]


def test_a_program_that_cannot_start_is_a_refusal_naming_it(tmp_path):
    (tmp_path / "bin").mkdir()
    (tmp_path / "work").mkdir()
    runner = provoke.Runner(str(tmp_path / "bin"), str(tmp_path / "work"), None)
    with pytest.raises(provoke.Failure) as refusal:
        provoke.refused(runner)
    assert refusal.value.status == provoke.TROUBLE
    assert str(refusal.value) == f"{tmp_path / 'bin' / 'prvocisla'}: No such file or directory"


@pytest.mark.parametrize("script, mismatches", [
    ("echo 'prvocisla 1.2.3'\n", []),
    ("echo 'Ahoj z vlakna 0'\necho 1:2 > prvocisla.txt\necho 'prvocisla 1.2.3'\n",
     ["--version: the run leaves the file changed otherwise, the definition gives untouched",
      "--version: the run ends before-search, the definition gives at-once"]),
], ids=["answered at once", "answered after greeting and writing"])
def test_an_answer_is_held_to_touching_no_file_and_coming_before_the_greeting(tmp_path, monkeypatch, script,
                                                                             mismatches):
    definition = {"messages": [], "verifier": [], "answers": [
        {"request": "--version", "status": 0, "stream": "stdout", "shows": "prvocisla VERSION", "cause": "c"}]}
    monkeypatch.setattr(provoke, "CASES", {"--version": provoke.CASES["--version"]})
    runner = stand_in(tmp_path, "prvocisla", script)
    assert provoke.provoke(runner, definition, CONSOLE, lambda _line: None) == (mismatches, [])


def ran(file, ends):
    run = provoke.Observed(1, "", "", file)
    run.ends = ends
    return run


@pytest.mark.parametrize("runs, mismatches", [
    ([ran("untouched", "before-search"), ran("cut", "no-total")], []),
    ([ran("untouched", "before-search"), ran("untouched", "before-search")],
     ["X: no run of its case leaves the file cut", "X: no run of its case ends no-total"]),
    ([ran("cut", "no-total")], ["X: no run of its case leaves the file untouched",
                                "X: no run of its case ends before-search"]),
], ids=["each shown", "the second state never shown", "one run alone"])
def test_a_message_of_two_states_has_each_shown_by_a_run(runs, mismatches):
    assert provoke.unshown("X", ["untouched", "cut"], ["before-search", "no-total"], runs) == mismatches
    assert provoke.unshown("X", ["untouched"], ["before-search"], runs[:1]) == []


LOG = '''write(1, "Ahoj z vlakna 0\\n\\n", 17)     = 17
write(3, "1:2\\n", 4)                    = 4
write(3, "2:3\\n3:5\\n4:7\\n"..., 262144) = 262144
write(3, "\\"quoted\\" 9:23\\n", 11) = 11
write(1, "Najdenych 4 prvocisiel...\\n", 26) = 26
--- SIGCHLD {si_signo=SIGCHLD} ---
write(3, "5:11\\n", 5) = 5
write(2, "Najdenych 9 is on the other stream", 9) = 9
write(3, "6:13\\n", 5) = 5
write(3, "7:17\\n", 5) = 5
'''


def test_a_traced_run_s_writes_are_read_from_strace_s_log_in_order():
    assert provoke.traced_writes(LOG) == [
        (1, "Ahoj z vlakna 0\\n\\n"), (3, "1:2\\n"), (3, "2:3\\n3:5\\n4:7\\n"), (3, '\\"quoted\\" 9:23\\n'),
        (1, "Najdenych 4 prvocisiel...\\n"), (3, "5:11\\n"), (2, "Najdenych 9 is on the other stream"),
        (3, "6:13\\n"), (3, "7:17\\n")]


def test_a_run_is_stopped_at_its_first_progress_line_and_in_the_middle_of_the_next_batch():
    writes = provoke.traced_writes(LOG)
    assert provoke.stop_points(writes, "Najdenych %lld prvocisiel...\n") == (
        {"between-batches": 5, "during-write": 8}, 4)
    with pytest.raises(provoke.Failure):
        provoke.stop_points(writes[:7], "Najdenych %lld prvocisiel...\n")
    with pytest.raises(provoke.Failure):
        provoke.stop_points(writes, "Found %lld\n")


@pytest.mark.parametrize("data, lines", [
    (b"1:2\n2:3\n", (2, "whole")),
    (b"1:2\n2:3\n3:", (2, "torn")),
    (b"1:2\n2", (1, "torn")),
    (b"", (0, "whole")),
    (b"1:2\n3:5\n", (None, None)),
    (None, (None, None)),
], ids=["whole lines", "torn after the colon", "torn in the number", "empty", "not numbered", "no file"])
def test_a_file_s_whole_lines_and_its_tail(data, lines):
    assert provoke.file_lines(data) == lines


def stopped_run(lines, status=-2, file="cut", tail="torn"):
    run = provoke.Observed(status, "", "", file)
    run.lines, run.tail = lines, tail
    return run


@pytest.mark.parametrize("place, tail, run, mismatches", [
    ("during-write", "torn", stopped_run(7), []),
    ("between-batches", "whole", stopped_run(4, tail="whole"), []),
    ("during-write", "torn", stopped_run(9, status=0, tail=None), ["stopped during-write: the run ended with 0, "
                                                                   "not stopped by SIGINT"]),
    ("during-write", "torn", stopped_run(7, status=-11), ["stopped during-write: the run ended with -11, not "
                                                         "stopped by SIGINT"]),
    ("during-write", "torn", stopped_run(None, file="removed", tail=None),
     ["stopped during-write: the run leaves the file removed, not cut",
      "stopped during-write: the file has no numbered lines, the definition gives its last line torn",
      "stopped during-write: the file holds None whole lines, and its last progress line counted 4"]),
    ("during-write", "torn", stopped_run(7, tail="whole"),
     ["stopped during-write: the file has each line whole, the definition gives its last line torn"]),
    ("between-batches", "whole", stopped_run(3, tail="whole"),
     ["stopped between-batches: the file holds 3 whole lines, and its last progress line counted 4"]),
    ("during-write", "torn", stopped_run(4),
     ["stopped during-write: the file holds 4 whole lines, and its last progress line counted 4"]),
], ids=["torn during a write", "whole between batches", "not stopped", "a crash", "no file", "whole where torn is given",
        "short of its last batch", "nothing of the next batch"])
def test_a_stopped_run_is_held_to_the_tail_its_phrase_gives(place, tail, run, mismatches):
    assert provoke.stop_mismatches(place, tail, run, 4) == mismatches


@pytest.mark.parametrize("traced, refusal", [
    (lambda _runner, _options: (provoke.Observed(1, "", "Chyba!\n"), LOG), "prvocisla_small ended with 1 under strace"),
    (lambda _runner, _options: (provoke.Observed(0, "", ""), LOG.replace("Najdenych", "Found")),
     "the traced run wrote no progress line followed by a batch of two writes"),
], ids=["the traced run failed", "no progress line"])
def test_stops_are_not_placed_by_a_traced_run_that_failed_or_said_no_progress(monkeypatch, traced, refusal):
    monkeypatch.setattr(provoke, "traced", traced)
    with pytest.raises(provoke.Failure) as refused:
        provoke.stopped(None, {"during-write": "torn"}, {"PROGRESS_FORMAT": "Najdenych %lld prvocisiel...\n"})
    assert str(refused.value) == refusal and refused.value.status == provoke.WRONG


def test_stopped_runs_without_strace_are_refused_naming_it(tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(provoke.Failure) as refused:
        provoke.stopped(provoke.Runner(str(tmp_path), str(tmp_path), None), {"during-write": "torn"}, {})
    assert str(refused.value) == "needs strace, to stop runs at a chosen write"
    assert refused.value.status == provoke.TROUBLE


@pytest.mark.skipif(not os.environ.get("PRVOCISLA_BUILD"), reason="needs the build under test (PRVOCISLA_BUILD)")
@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace")
def test_the_build_s_stopped_runs_leave_the_tails_the_definition_gives_and_not_others(tmp_path):
    build = os.environ["PRVOCISLA_BUILD"]
    with open(os.path.join(build, "prvocisla-facts.json"), encoding="utf-8") as facts:
        made = json.load(facts)
    runner = provoke.Runner(build, str(tmp_path), None, made["SMALL_SEARCH_LIMIT"])
    said = []
    # Started as a script's background job starts it, SIGINT ignored.
    interrupt = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        assert provoke.stopped(runner, {"between-batches": "whole", "during-write": "torn"}, made["console"],
                               said.append) == []
    except provoke.Skipped as reason:
        pytest.skip(str(reason))
    finally:
        signal.signal(signal.SIGINT, interrupt)
    assert [line.split(" (")[0] for line in said] == ["stopped between-batches", "stopped during-write"]
    assert provoke.stopped(runner, {"during-write": "whole"}, made["console"], said.append) == [
        "stopped during-write: the file has its last line torn, the definition gives each line whole"]


def test_every_stop_a_said_phrase_gives_is_run_whatever_messages_it_names(monkeypatch):
    asked = []
    monkeypatch.setattr(provoke, "stopped", lambda _runner, stops, _console, _say: asked.append(stops) or [])
    monkeypatch.setattr(provoke, "CASES", {})
    definition = {"messages": [], "answers": [], "verifier": [], "said": [
        {"phrase": "alone", "messages": ["FILE_LOCKED"]},
        {"phrase": "{stop:during-write}", "stops": {"during-write": "torn"}, "messages": []}]}
    assert provoke.provoke(None, definition, {}, lambda _line: None) == ([], [])
    assert asked == [{"during-write": "torn"}]


def test_the_mismatches_and_their_count_are_reported_on_standard_output(tmp_path, monkeypatch, capsys):
    for name in ("prvocisla", "prvocisla_small", "prvocisla-verify"):
        (tmp_path / name).write_text("#!/bin/sh\n")
        (tmp_path / name).chmod(0o755)
    monkeypatch.setattr(provoke, "load_facts", lambda _path: {"console": {}})
    monkeypatch.setattr(provoke.messages, "load_definition", lambda _path: {})
    monkeypatch.setattr(provoke.messages, "checked", lambda definition, _console, _path: definition)
    monkeypatch.setattr(provoke, "provoke", lambda _runner, _definition, _console: (["X: status 3"], ["Y: no /dev"]))
    assert provoke.main(["--bin", str(tmp_path), "--facts", "f", "--messages", "m"]) == provoke.WRONG
    assert capsys.readouterr() == ("MISMATCH: X: status 3\n1 mismatch(es); 1 case(s) skipped\n", "")


def test_a_folder_without_each_program_is_refused_before_any_run(tmp_path, monkeypatch):
    for name in ("prvocisla", "prvocisla-verify"):
        (tmp_path / name).write_text("#!/bin/sh\n")
        (tmp_path / name).chmod(0o755)
    monkeypatch.setattr(provoke, "load_facts", lambda _path: {"console": {}})
    monkeypatch.setattr(provoke.messages, "load_definition", lambda _path: {})
    monkeypatch.setattr(provoke.messages, "checked", lambda definition, _console, _path: definition)
    monkeypatch.setattr(provoke, "provoke", lambda *_: pytest.fail("a case ran"))
    with pytest.raises(Failure) as refusal:
        provoke.main(["--bin", str(tmp_path), "--facts", "f", "--messages", "m"])
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{tmp_path / 'prvocisla_small'}: no program to run")


def test_a_message_of_two_states_whose_runs_show_one_is_a_mismatch_and_said_as_none(monkeypatch):
    definition = {"messages": [{"name": "TWO", "text": "{TWO}", "stream": "stderr", "status": 1, "english": "e",
                                "file": ["untouched", "cut"], "means": "{file:untouched} or {file:cut}",
                                "cause": "c"}], "answers": [], "verifier": []}
    monkeypatch.setattr(provoke, "CASES", {"TWO": lambda _runner: [provoke.Observed(1, "", "Dva!\n", "untouched")]})
    said = []
    console = {"TWO": "Dva!\n", "GREETING_FORMAT": "Ahoj z vlakna %d\n", "BANNER_FORMAT": "Hladam %d\n",
               "TOTAL_FORMAT": "Hotovo: %lld\n"}
    assert provoke.provoke(None, definition, console, said.append) == (
        ["TWO: no run of its case leaves the file cut"], [])
    assert said == []


def test_the_allocation_case_runs_the_small_build_twice_under_the_shim(tmp_path):
    runner = stand_in(tmp_path, "prvocisla_small", "echo \"$FAIL_MALLOC_NTH of $FAIL_MALLOC_SIZE, $OMP_NUM_THREADS\"\n")
    with pytest.raises(provoke.Skipped):
        provoke.allocation_failed(runner)
    runner.malloc_shim = str(tmp_path / "no-shim.so")  # ld.so says it cannot preload it, and runs the script
    assert [run.streams["stdout"] for run in provoke.allocation_failed(runner)] == ["1 of 800000, 1\n",
                                                                                   "2 of 800000, 1\n"]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_the_console_case_writes_to_a_device_that_takes_no_byte(tmp_path):
    runner = stand_in(tmp_path, "prvocisla_small", "echo line || echo \"no room\" >&2\n")
    run = provoke.console_write_failed(runner)
    assert run.streams["stderr"].endswith("no room\n")


@pytest.mark.skipif(shutil.which("unshare") is None or os.geteuid() != 0, reason="needs unshare as root")
def test_the_closed_console_case_runs_the_program_without_a_null_device(tmp_path):
    runner = stand_in(tmp_path, "prvocisla_small", "test -e /dev/null && echo null >&2 || echo \"no null\" >&2\n")
    assert provoke.console_closed(runner).streams["stderr"] == "no null\n"


def test_a_run_that_outlasts_its_time_fails_the_check_and_is_stopped(tmp_path, monkeypatch):
    runner = stand_in(tmp_path, "prvocisla_small", "echo started\nexec sleep 60\n")
    monkeypatch.setattr(provoke, "RUN_SECONDS", 0.5)
    with pytest.raises(Failure) as refusal:
        provoke.complete_run(runner)
    assert (refusal.value.status, str(refusal.value)) == (
        provoke.WRONG, f"{tmp_path / 'bin' / 'prvocisla_small'} ran for more than 0.5 s")
    assert runner.running is None


def test_the_verifier_has_no_file_when_the_small_build_failed(tmp_path):
    runner = stand_in(tmp_path, "prvocisla_small", "exit 1\n")
    with pytest.raises(Failure) as refusal:
        provoke.verified(runner, lambda limit: ["prvocisla.txt"])
    assert (refusal.value.status, str(refusal.value)) == (
        provoke.WRONG, "prvocisla_small ended with 1, so the verifier has no file")


def test_the_help_case_is_held_to_the_folder_it_names_for_readme(tmp_path, monkeypatch):
    definition = {"messages": [], "verifier": [], "answers": [
        {"request": "--help", "status": 0, "stream": "stdout", "shows": "Pouzitie", "cause": "c"}]}
    monkeypatch.setattr(provoke, "CASES", {"--help": lambda _runner: provoke.Observed(
        0, "Pouzitie\nViac v README.md v ../share/none/ od programu;\n", "", "untouched")})
    runner = provoke.Runner(str(tmp_path / "bin"), str(tmp_path), None)
    console = {"GREETING_FORMAT": "Ahoj z vlakna %d\n", "BANNER_FORMAT": "Hladam %d\n", "TOTAL_FORMAT": "Hotovo: %lld\n"}
    found, _ = provoke.provoke(runner, definition, console, lambda _line: None)
    assert found == [f"--help names ../share/none from the program for README, and {tmp_path / 'share' / 'none'} "
                     "holds no README.md"]


def test_a_case_that_needs_a_full_device_is_skipped_without_one(monkeypatch):
    monkeypatch.setattr(provoke.os.path, "exists", lambda path: path != "/dev/full")
    with pytest.raises(provoke.Skipped) as skipped:
        provoke.into_full_device(lambda _full: pytest.fail("ran without /dev/full"))
    assert str(skipped.value) == "needs /dev/full"
