"""test_windows_run.py: the judgements of the runs under Wine on small
hand-made files, a right run passing and each broken one named with
windows-check.sh's words."""
import json
import os
import subprocess

import pytest

from conftest import ROOT
from prvocisla_release import windows_run
from prvocisla_release.status import TROUBLE, Failure

RELEASE = os.path.join(ROOT, "scripts", "release")
FILE = b"1:2\r\n2:3\r\n3:5\r\n"
GREETING = "Ahoj z vlakna %d"
HELD = "Subor 'prvocisla.txt' drzi otvoreny iny program!"
REFUSAL = "Konzola je presmerovana do suboru 'prvocisla.txt'!"


@pytest.mark.parametrize("data, ended", [
    (FILE, True),
    (b"", True),
    (b"1:2\n2:3\n3:5\n", False),           # every "\r" lost
    (b"1:2\r\n2:3\n3:5\r\n", False),       # one lost
    (b"1:2\r\n2:3\r\n3:5", False),         # the last line without its end
    (b"1:2\r\n2:3\r\n3:5\r", False),
])
def test_every_line_ends_in_crlf(data, ended):
    assert windows_run.lines_ended_by_crlf(data) == ended


@pytest.mark.parametrize("status, stderr, file, verified, mismatches", [
    (0, b"", FILE, 0, []),
    (3, b"", FILE, 0, ["2 threads: exit status 3, expected 0"]),
    (0, b"err:module\r\nsecond line\r\n", FILE, 0, ["2 threads: standard error is not empty: err:module second line"]),
    (0, b"", FILE.replace(b"\r", b""), 0, ["2 threads: not every line of the file ends in \\r\\n"]),
    (0, b"", FILE.replace(b"3:5", b"3:9"), 1, ["2 threads: prvocisla-verify rejected the file or the console"]),
    (0, b"", FILE, 2, ["2 threads: prvocisla-verify rejected the file or the console"]),
    (3, b"", FILE.replace(b"\r", b""), 1, ["2 threads: exit status 3, expected 0",
                                           "2 threads: not every line of the file ends in \\r\\n",
                                           "2 threads: prvocisla-verify rejected the file or the console"]),
], ids=["right", "exit 3", "standard error", "lost \\r", "the verifier's rejection",
                                                                                "a file the verifier cannot read", "all at once"])
def test_a_complete_run_of_a_team(status, stderr, file, verified, mismatches):
    assert windows_run.team_mismatches("2 threads", status, stderr, file, verified) == mismatches


GREETED = b"Ahoj z vlakna 1\r\nAhoj z vlakna 0\r\n"


@pytest.mark.parametrize("console, mismatches", [
    (GREETED + b"\r\n", []),
    (b"Ahoj z vlakna 0\r\nAhoj z vlakna 0\r\n\r\n",
     ["2 threads: the first 2 lines are not one greeting from each thread"]),
    (b"Ahoj z vlakna 1\nAhoj z vlakna 0\n\r\n",                         # the Linux line ends
     ["2 threads: the first 2 lines are not one greeting from each thread"]),
    (GREETED + b"Hladam prvocisla pomocou 2 jadier\r\n\r\n",
     ["a folder: the console holds more than the greetings and the empty line"]),
    (GREETED, ["a folder: the console holds more than the greetings and the empty line"]),
    (b"Ahoj z vlakna 1\r\n\r\n", ["2 threads: the first 2 lines are not one greeting from each thread",
                                  "a folder: the console holds more than the greetings and the empty line"]),
], ids=["right", "a thread twice", "\\n line ends", "the banner after them", "no empty line", "a greeting lost"])
def test_a_refused_run_says_its_greetings_and_the_empty_line(console, mismatches):
    assert windows_run.refused_mismatches("a folder", 2, 1, console, GREETING) == mismatches


@pytest.mark.parametrize("ends, console, mismatches", [
    (["at-once"], b"", []),
    (["at-once"], GREETED + b"\r\n", ["a folder: the console is not empty, as a run that ends before the team greets "
                                     "leaves it"]),
    (["before-search"], b"", ["2 threads: the first 2 lines are not one greeting from each thread",
                              "a folder: the console holds more than the greetings and the empty line"]),
], ids=["nothing said, as defined", "greeted, defined to end before that", "nothing said, defined to greet"])
def test_a_refused_run_says_as_much_as_its_end_gives(ends, console, mismatches):
    assert windows_run.refused_mismatches("a folder", 2, 1, console, GREETING, ends=ends) == mismatches


@pytest.mark.parametrize("status, after, stderr, mismatches", [
    (1, b"stary obsah\n", f"{HELD}\r\n".encode(), []),
    (0, b"stary obsah\n", f"{HELD}\r\n".encode(), ["held: exit status 0, expected 1"]),
    (1, b"", f"{HELD}\r\n".encode(), ["held: the file changed"]),
    (1, None, f"{HELD}\r\n".encode(), ["held: the file changed"]),            # removed
    (1, b"stary obsah\n", f"{HELD}\n".encode(), ["held: standard error is not the one line that says so"]),
    (1, b"stary obsah\n", f"{HELD}\r\n{HELD}\r\n".encode(), ["held: standard error is not the one line that says so"]),
], ids=["right", "exit 0", "emptied", "removed", "a \\n line end", "said twice"])
def test_a_run_leaves_a_held_file_alone_and_says_so(status, after, stderr, mismatches):
    held = (b"stary obsah\n", after, stderr, HELD)
    assert windows_run.refused_mismatches("held", 2, status, GREETED + b"\r\n", GREETING, held) == mismatches


@pytest.mark.parametrize("status, emptied, after, errors, refusal, mismatches", [
    (1, True, b"", f"{REFUSAL}\r\n".encode(), REFUSAL, []),
    (1, False, FILE, None, None, []),                                   # standard error went into the file
    (0, True, b"", f"{REFUSAL}\r\n".encode(), REFUSAL, ['cmd /c "... > f": exit status 0, expected 1']),
    (1, True, b"Ahoj z vlakna 0\r\n", f"{REFUSAL}\r\n".encode(), REFUSAL,
     ['cmd /c "... > f": the emptied file was written']),
    (1, False, FILE + b"Ahoj z vlakna 0\r\n", None, None, ['cmd /c "... > f": the file changed']),
    # The same length, other bytes: a file overwritten in place is changed too.
    (1, False, FILE[:-3] + b"9\r\n", None, None, ['cmd /c "... > f": the file changed']),
    (1, True, b"", b"", REFUSAL, ['cmd /c "... > f": standard error is not the refusal']),
    (1, True, b"", None, REFUSAL, ['cmd /c "... > f": standard error is not the refusal']),
], ids=["emptied by >", "kept", "exit 0", "the emptied file written", "the kept file written",
        "the kept file overwritten in place", "no refusal", "no errors file"])
def test_a_console_redirected_into_the_file(status, emptied, after, errors, refusal, mismatches):
    assert windows_run.redirected_mismatches("> f", status, emptied, after, FILE, errors, refusal) == mismatches


def stand_in_verifier(folder, status):
    """A verifier that reports its arguments and ends with `status`."""
    path = folder / f"verifier-{status}"
    path.write_text(f'#!/bin/sh\necho "$@"\nexit {status}\n', encoding="ascii")
    path.chmod(0o755)
    return str(path)


@pytest.mark.parametrize("options, files, said", [
    (["team", "--what", "2 threads", "--verifier", "VERIFIER_0", "--limit", "317", "--threads", "2", "--status", "0"],
     {"prvocisla.txt": FILE, "stderr.txt": b""}, ""),
    (["team", "--what", "2 threads", "--verifier", "VERIFIER_1", "--limit", "317", "--threads", "2", "--status", "3"],
     {"prvocisla.txt": FILE.replace(b"\r", b"")},
     "2 threads: exit status 3, expected 0\n2 threads: not every line of the file ends in \\r\\n\n"
     "2 threads: prvocisla-verify rejected the file or the console\n"),
    # The run after a holder let go is judged in the holder's folder, not in another team's.
    (["team", "--what", "let go", "--after-holder", "--verifier", "VERIFIER_0", "--limit", "317", "--threads", "2",
      "--status", "0"], {"prvocisla.txt": FILE, "stderr.txt": b"", "held.txt": b"held\n"}, ""),
    (["team", "--what", "let go", "--after-holder", "--verifier", "VERIFIER_0", "--limit", "317", "--threads", "2",
      "--status", "0"], {"prvocisla.txt": FILE, "stderr.txt": b""}, "let go: no holder held prvocisla.txt in RUN (held.txt)\n"),
    # The run after a holder let go is a team's run, named as the script calls it.
    (["team", "--what", "let go by a viewer", "--verifier", "VERIFIER_0", "--limit", "317", "--threads", "2",
      "--status", "1"],
     {"prvocisla.txt": FILE, "stderr.txt": f"{HELD}\r\n".encode()},
     "let go by a viewer: exit status 1, expected 0\n"
     f"let go by a viewer: standard error is not empty: {HELD}\n"),
    (["refused", "--what", "held", "--held", "--threads", "2", "--status", "1", "--facts", "FACTS",
      "--messages", "MESSAGES"],
     {"console.txt": GREETED + b"\r\n", "before.txt": b"old\n", "prvocisla.txt": b"old\n",
      "stderr.txt": f"{HELD}\r\n".encode()}, ""),
    # The status is the definition's: one that gives the held file 2 rejects the program's 1.
    (["refused", "--what", "held", "--held", "--threads", "2", "--status", "1", "--facts", "FACTS",
      "--messages", "HELD_AS_2"],
     {"console.txt": GREETED + b"\r\n", "before.txt": b"old\n", "prvocisla.txt": b"old\n",
      "stderr.txt": f"{HELD}\r\n".encode()}, "held: exit status 1, expected 2\n"),
    (["refused", "--what", "held", "--held", "--threads", "2", "--status", "1", "--facts", "FACTS",
      "--messages", "MESSAGES"],
     {"console.txt": GREETED + b"\r\n", "before.txt": b"old\n", "stderr.txt": f"{HELD}\r\n".encode()},
     "held: the file changed\n"),
    (["redirected", "--redirections", "> f", "--file-after", "empty", "--errors-after", "refusal",
      "--status", "1", "--facts", "FACTS"],
     {"prvocisla.txt": b"", "errors.txt": f"{REFUSAL}\r\n".encode()}, ""),
    (["redirected", "--redirections", ">> f", "--file-after", "kept", "--errors-after", "none",
      "--status", "1", "--facts", "FACTS"],
     {"prvocisla.txt": FILE + b"x", "finished.txt": FILE}, 'cmd /c "... >> f": the file changed\n'),
    (["verified", "--what", "f.txt", "--by-name-status", "0", "--from-input-status", "0"],
     {"by-name.txt": b"Z:\\run\\f.txt is valid: 3 primes\r\n", "from-input.txt": b"standard input is valid: 3\r\n"},
     ""),
    (["verified", "--what", "f.txt", "--by-name-status", "0", "--from-input-status", "0"],
     {"by-name.txt": b"Z:\\run\\f.txt is valid: 3 primes\r\n"},
     "the Windows verifier did not accept f.txt from standard input: status 0, it said 'nothing'\n"),
], ids=["a right team", "a broken team", "after a holder", "after no holder", "a failed run after a holder let go", "a right held run", "held given 2 by the definition",
        "the held file removed", "a right redirection",
        "a kept file written", "both reads verified", "standard input not read"])
def test_the_tool_judges_a_runs_folder_by_its_files(tmp_path, options, files, said):
    facts = tmp_path / "prvocisla-facts.json"
    facts.write_text(json.dumps({"COMPLETE_SEARCH_LIMIT": 1000000000, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2},
                                 "console": {"GREETING_FORMAT": GREETING + "\n", "FILE_HELD": HELD + "\n",
                                             "CONSOLE_IS_FILE": REFUSAL + "\n"}}))
    run = tmp_path / "run"
    run.mkdir()
    for name, data in files.items():
        (run / name).write_bytes(data)
    definition = os.path.join(ROOT, "man", "messages.json")
    with open(definition, encoding="utf-8") as text:
        held_as_2 = json.load(text)
    for entry in held_as_2["messages"]:
        if entry["name"] == "FILE_HELD":
            entry["status"] = 2
    (tmp_path / "held-as-2.json").write_text(json.dumps(held_as_2), encoding="utf-8")
    given = {"FACTS": str(facts), "MESSAGES": definition, "HELD_AS_2": str(tmp_path / "held-as-2.json"),
             "VERIFIER_0": stand_in_verifier(tmp_path, 0), "VERIFIER_1": stand_in_verifier(tmp_path, 1)}
    options = [given.get(option, option) for option in options]
    ran = subprocess.run([RELEASE, "windows-run", *options, str(run)], capture_output=True, text=True, check=False)
    # The verifier was given the run's file and console, the team and the limit; its report is on standard error.
    asked = f"{run}/prvocisla.txt --limit 317 --threads 2 --console {run}/console.txt\n" if options[0] == "team" else ""
    assert (ran.returncode, ran.stdout, ran.stderr) == (1 if said else 0, said.replace("RUN", str(run)), asked)


def test_a_facts_file_that_cannot_be_read_is_refused_with_2(tmp_path):
    missing = str(tmp_path / "none.json")
    ran = subprocess.run([RELEASE, "windows-run", "refused", "--what", "x", "--threads", "1", "--status", "1",
                          "--facts", missing, "--messages", "unused.json", str(tmp_path)], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (2, "", f"windows-run: {missing}: No such file or directory\n")


HELP = "Pouzitie: prvocisla [--help | -h]\r\nViac v README-windows.txt a README.md pri programe;\r\n"
ZIPPED = ["prvocisla.exe", "prvocisla_small.exe", "prvocisla-verify.exe", "README-windows.txt", "README.md"]


@pytest.mark.parametrize("names, help_text, mismatches", [
    (ZIPPED, HELP, []),
    ([name for name in ZIPPED if name != "prvocisla-verify.exe"], HELP, ["the zip has no prvocisla-verify.exe"]),
    ([name for name in ZIPPED if name != "README.md"], HELP,
     ["the zip has no README.md, which --help names beside the program"]),
    (ZIPPED[:3] + ["README.md", "GUIDE.txt"], HELP.replace("README-windows.txt", "GUIDE.txt"), []),
    (ZIPPED, "Viac v 'man prvocisla' a README.md v ../share/doc/prvocisla/ od programu;\n",
     ["prvocisla.exe --help names no file beside the program (\"Viac v A a B pri programe\")"]),
], ids=["whole", "no verifier", "no README", "another guide, named", "the Linux place"])
def test_the_zip_holds_the_programs_and_what_help_names_beside_them(names, help_text, mismatches):
    assert windows_run.zip_mismatches(names, help_text) == mismatches


@pytest.mark.parametrize("reads, mismatches", [
    ([(0, b"Z:\\f.txt is valid: 3\r\n"), (0, b"standard input is valid: 3\r\n")], []),
    ([(1, b""), (0, b"standard input is valid: 3\n")], ["the Windows verifier did not accept f by name: status 1, "
                                                         "it said 'nothing'"]),
    ([(0, b"Z:\\f.txt is valid: 3\r\n"), (1, b"standard input is valid: 3\r\n")],
     ["the Windows verifier did not accept f from standard input: status 1, it said 'standard input is valid: 3'"]),
    ([(0, b"standard input is valid: 3\r\n"), (0, b"Z:\\f.txt is valid: 3\r\n")],
     ["the Windows verifier did not accept f by name: status 0, it said 'standard input is valid: 3'",
      "the Windows verifier did not accept f from standard input: status 0, it said 'Z:\\\\f.txt is valid: 3'"]),
], ids=["both valid", "by name failed", "a status not 0", "the reads swapped"])
def test_the_windows_verifier_accepts_a_file_by_name_and_from_standard_input(reads, mismatches):
    assert windows_run.verified_mismatches("f", reads) == mismatches


def test_the_zip_kind_reads_the_folder_and_the_help_text(tmp_path, capsys):
    (tmp_path / "unzipped").mkdir()
    for name in ZIPPED[:4]:
        (tmp_path / "unzipped" / name).write_bytes(b"")
    (tmp_path / "help.txt").write_text(HELP, encoding="ascii")
    assert windows_run.main(["zip", "--help-text", str(tmp_path / "help.txt"), str(tmp_path / "unzipped")]) == 1
    assert capsys.readouterr().out == "the zip has no README.md, which --help names beside the program\n"


def test_a_verifier_that_cannot_be_run_is_refused_with_2_naming_it(tmp_path):
    missing = str(tmp_path / "prvocisla-verify")
    ran = subprocess.run([RELEASE, "windows-run", "team", "--what", "1 thread", "--verifier", missing, "--limit", "317", "--threads", "1",
                          "--status", "0", str(tmp_path)], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (2, "", f"windows-run: {missing}: No such file or directory\n")


def test_a_zip_folder_that_cannot_be_read_is_refused_naming_it(tmp_path):
    (tmp_path / "help.txt").write_text(HELP, encoding="ascii")
    with pytest.raises(Failure) as refusal:
        windows_run.main(["zip", "--help-text", str(tmp_path / "help.txt"), str(tmp_path / "none")])
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{tmp_path / 'none'}: No such file or directory")


def test_a_help_text_that_is_not_there_is_refused_naming_it(tmp_path):
    (tmp_path / "unzipped").mkdir()
    with pytest.raises(Failure) as refusal:
        windows_run.main(["zip", "--help-text", str(tmp_path / "none.txt"), str(tmp_path / "unzipped")])
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{tmp_path / 'none.txt'}: no such file")


def test_a_definition_without_the_held_file_s_message_is_refused_naming_it(tmp_path):
    with open(os.path.join(ROOT, "man", "messages.json"), encoding="utf-8") as text:
        definition = json.load(text)
    definition["messages"] = [entry for entry in definition["messages"] if entry["name"] != "FILE_HELD"]
    path = tmp_path / "messages.json"
    path.write_text(json.dumps(definition), encoding="utf-8")
    facts = tmp_path / "prvocisla-facts.json"
    facts.write_text(json.dumps({"COMPLETE_SEARCH_LIMIT": 1000000000, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2},
                                 "console": {"GREETING_FORMAT": GREETING + "\n", "FILE_HELD": HELD + "\n"}}))
    (tmp_path / "run").mkdir()
    with pytest.raises(Failure) as refusal:
        windows_run.main(["refused", "--what", "held", "--held", "--threads", "2", "--status", "1", "--facts",
                          str(facts), "--messages", str(path), str(tmp_path / "run")])
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: no message FILE_HELD")
