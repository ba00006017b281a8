"""test_release_launcher.py: scripts/release starts a tool by its name and
refuses, with the one usage status, what names none."""
import os
import subprocess

import pytest

RELEASE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "scripts", "release")


@pytest.mark.parametrize("arguments, status, said", [
    (["bogus"], 2, "release: unknown tool bogus\n"),
    ([], 2, "release: give a tool\n"),
    (["--help"], 0, ""),
    (["facts", "--help"], 0, ""),
])
def test_a_tool_is_started_by_its_name_and_anything_else_refused(arguments, status, said):
    ran = subprocess.run([RELEASE, *arguments], capture_output=True, text=True, check=False)
    assert ran.returncode == status
    assert ran.stderr.startswith(said) if said else ran.stderr == ""
    if status == 0:
        assert ran.stdout.startswith("usage: ")


def test_every_tool_the_usage_names_answers_its_help():
    usage = subprocess.run([RELEASE, "--help"], capture_output=True, text=True, check=True).stdout
    named = usage.split("TOOL:", 1)[1].split("(", 1)[0].replace("\n", " ").split(",")
    tools = [tool.strip() for tool in named if tool.strip()]
    assert len(tools) >= 10
    for tool in tools:
        ran = subprocess.run([RELEASE, tool, "--help"], capture_output=True, text=True, check=False)
        assert (ran.returncode, ran.stdout.startswith("usage: ")) == (0, True), tool
