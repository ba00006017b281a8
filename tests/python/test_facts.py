"""test_facts.py: the facts file the scripts read, and its refusals: a file
that lacks a fact or cannot be read is status 2, naming the file."""
import json
import os
import shutil
import subprocess

import pytest

from prvocisla_release import facts
from prvocisla_release.status import TROUBLE, Failure

RELEASE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "scripts", "release")
SOUND = {"COMPLETE_SEARCH_LIMIT": 1000000000, "SMALL_SEARCH_LIMIT": 3000017, "VERSION": "1.0.0",
         "END_TO_END_TEAMS": [1, 2, 3, 8], "ODD": [1, "2"],
         "console": {"GREETING_FORMAT": "Ahoj z vlakna %d\n", "FILE_HELD": "Subor drzi!\n"},
         "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}


def written(folder, content):
    path = os.path.join(folder, "prvocisla-facts.json")
    with open(path, "w", encoding="utf-8") as file:
        file.write(content if isinstance(content, str) else json.dumps(content))
    return path


def without(key):
    return {name: value for name, value in SOUND.items() if name != key}


@pytest.mark.parametrize("content, reason", [
    (without("COMPLETE_SEARCH_LIMIT"), "no COMPLETE_SEARCH_LIMIT"),
    (dict(SOUND, COMPLETE_SEARCH_LIMIT="1000000000"), "no COMPLETE_SEARCH_LIMIT"),
    (without("console"), "no console"),
    (dict(SOUND, status={"WELL": 0, "USAGE": 2}), "no status WRONG"),
    ("{\"COMPLETE_SEARCH_LIMIT\": 1000", "not a facts file"),
    ("[1, 2]", "not a facts file"),
])
def test_a_file_that_lacks_a_fact_is_refused_naming_it(tmp_path, content, reason):
    path = written(tmp_path, content)
    with pytest.raises(Failure) as refusal:
        facts.load_facts(path)
    assert refusal.value.status == TROUBLE
    assert str(refusal.value).startswith(f"{path}: {reason}")


def test_a_missing_file_is_refused_with_the_systems_reason(tmp_path):
    path = os.path.join(tmp_path, "none.json")
    with pytest.raises(Failure) as refusal:
        facts.load_facts(path)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: No such file or directory")


@pytest.mark.parametrize("name, value", [
    ("COMPLETE_SEARCH_LIMIT", "1000000000"), ("SMALL_SEARCH_LIMIT", "3000017"), ("VERSION", "1.0.0"),
    ("WELL", "0"), ("WRONG", "1"), ("USAGE", "2"),
    ("GREETING_FORMAT", "Ahoj z vlakna %d"),
    ("FILE_HELD", "Subor drzi!"),
    ("END_TO_END_TEAMS", "1 2 3 8"),                 # a list, one item a word
])
def test_each_fact_as_a_script_takes_it(name, value):
    assert facts.fact(SOUND, name, "f.json") == value


@pytest.mark.parametrize("name", ["NO_SUCH_TEXT", "ODD"])
def test_an_unknown_name_or_a_list_of_other_than_numbers_is_refused_naming_the_file(name):
    with pytest.raises(Failure) as refusal:
        facts.fact(SOUND, name, "f.json")
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"f.json: no {name}")


@pytest.mark.parametrize("content, arguments, status, output, said", [
    (SOUND, ["COMPLETE_SEARCH_LIMIT", "GREETING_FORMAT"], 0, "1000000000\nAhoj z vlakna %d\n", ""),
    (SOUND, ["--console-names"], 0, "GREETING_FORMAT\nFILE_HELD\n", ""),
    (without("COMPLETE_SEARCH_LIMIT"), ["COMPLETE_SEARCH_LIMIT"], 2, "", "{path}: no COMPLETE_SEARCH_LIMIT"),
    (SOUND, [], 2, "", "give a NAME or --console-names"),
])
def test_the_command_line(tmp_path, content, arguments, status, output, said):
    path = written(tmp_path, content)
    run = subprocess.run([RELEASE, "facts", path] + arguments, capture_output=True, text=True, check=False)
    assert (run.returncode, run.stdout) == (status, output)
    assert said.format(path=path) in run.stderr


WRITE_FACTS = os.path.join(os.path.dirname(RELEASE), os.pardir, "cmake", "WriteOutput.cmake")


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs cmake")
@pytest.mark.parametrize("script, argument, written", [
    ("echo '{\"VERSION\": \"1.0.0\"}'\n", [], b'{"VERSION": "1.0.0"}\n'),
    ("echo '{\"VERSION\": '\nexit 3\n", [], None),
    ("echo \"$# $1\"\n", ["-DARGUMENT=--help"], b"1 --help\n"),
], ids=["a run that succeeds", "a run that fails half-way", "a run given its argument"])
def test_the_build_writes_the_facts_whole_or_not_at_all(tmp_path, script, argument, written):
    program = tmp_path / "prvocisla-facts"
    program.write_text("#!/bin/sh\n" + script, encoding="ascii")
    program.chmod(0o755)
    out = tmp_path / "prvocisla-facts.json"
    made = subprocess.run(["cmake", f"-DPROGRAM={program}", f"-DOUT={out}"] + argument + ["-P", WRITE_FACTS],
                          capture_output=True, check=False)
    assert (made.returncode == 0) == (written is not None), made.stderr
    assert (out.read_bytes() if out.exists() else None) == written
    assert sorted(os.listdir(tmp_path)) == sorted(["prvocisla-facts"] + (["prvocisla-facts.json"] if written else []))
