"""test_project.py: the complete program's search limit read from a facts
file, what is not one refused with status 2 naming it, and the facts built,
when none is named, in build-scripts/, not the developer's build/."""
import os
import subprocess

import pytest

from prvocisla_study import project
from prvocisla_study.status import Failure

HERE = os.path.dirname(os.path.abspath(__file__))


def test_the_root_is_the_project_and_the_tools_build_beside_its_own_build():
    assert project.ROOT == os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
    assert project.SCRIPT_BUILDS == os.path.join(project.ROOT, "build-scripts")


def test_the_limit_is_read_from_the_facts_file(tmp_path):
    facts = tmp_path / "prvocisla-facts.json"
    facts.write_text('{"COMPLETE_SEARCH_LIMIT": 2147483647, "OTHER": 1}')
    assert project.complete_search_limit(str(facts)) == 2147483647


@pytest.mark.parametrize("text, says", [
    ("{}", "no COMPLETE_SEARCH_LIMIT"),
    ('{"OTHER": 1}', "no COMPLETE_SEARCH_LIMIT"),
    ('{"COMPLETE_SEARCH_LIMIT": "1000"}', "no COMPLETE_SEARCH_LIMIT"),
    ('{"COMPLETE_SEARCH_LIMIT": true}', "no COMPLETE_SEARCH_LIMIT"),
    ("[1000]", "not a facts file"),
    ("COMPLETE_SEARCH_LIMIT 1000", "not a facts file"),
    (None, "No such file or directory"),
])
def test_what_is_not_a_facts_file_with_the_limit_is_status_2_naming_it(tmp_path, text, says):
    facts = tmp_path / "prvocisla-facts.json"
    if text is not None:
        facts.write_text(text)
    with pytest.raises(Failure) as refused:
        project.complete_search_limit(str(facts))
    assert refused.value.status == 2
    assert str(refused.value) == f"{facts}: {says}"


def test_unnamed_facts_are_built_in_build_scripts(monkeypatch):
    steps = []

    def fails(step, **_):
        steps.append(step)
        return subprocess.CompletedProcess(step, 1, "", "the build's last words\n")

    monkeypatch.delenv("PRVOCISLA_FACTS", raising=False)
    monkeypatch.setattr(project.subprocess, "run", fails)
    with pytest.raises(Failure) as failed:
        project.complete_search_limit()
    where = os.path.join(project.ROOT, "build-scripts", "facts")
    assert str(failed.value) == f"cannot build {where}/prvocisla-facts.json:\nthe build's last words"
    # Only the first step ran: configuring, when the folder has no cache yet.
    assert len(steps) == 1 and where in steps[0]
