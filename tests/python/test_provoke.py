"""test_provoke.py: the verdicts that hold the installed programs to the
definition of their messages, on made-up observations, and one case run
against a stand-in program."""
import os
import stat

import pytest

from prvocisla_release import provoke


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
])
def test_a_message_is_judged_by_its_stream_and_status(stream, status, run, mismatches):
    found = provoke.judge("X", ["Zamknute!"], stream, status, run)
    assert len(found) == len(mismatches)
    for mismatch, expected in zip(found, mismatches):
        assert mismatch.startswith(expected)


def test_coverage_finds_a_message_without_a_case_and_a_case_without_a_message():
    assert provoke.coverage(["A", "B"], {"A": None, "C": None}) == [
        "B: no case provokes it", "C: provoked, but the definition has no such message"]
    assert provoke.coverage(["A"], {"A": None}) == []


def test_every_message_of_the_definition_has_its_case():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    definition = provoke.messages.load_definition(os.path.join(root, "man", "messages.json"))
    names = [entry["name"] for entry in definition["messages"]] + [a["request"] for a in definition["answers"]]
    names += [f"prvocisla-verify {status['name']}" for status in definition["verifier"]]
    assert provoke.coverage(names, provoke.CASES) == []


def test_a_case_runs_the_program_in_a_folder_of_its_own(tmp_path):
    # A stand-in that says where it ran and how it was called, and fails as the program would.
    program = tmp_path / "bin" / "prvocisla"
    program.parent.mkdir()
    program.write_text("#!/bin/sh\necho \"ran in $PWD with $*\" >&2\nexit 2\n", encoding="ascii")
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    work = tmp_path / "work"
    work.mkdir()
    run = provoke.refused(provoke.Runner(str(program.parent), str(work), None))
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
