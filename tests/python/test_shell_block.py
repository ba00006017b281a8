"""test_shell_block.py: the shell block under a heading, as a reader pastes it."""
import pytest

from prvocisla_release.shell_block import shell_block

DOC = ("# t\n\n## Build and try\n\nText.\n\n```text\nnot this\n```\n\n```sh\ncmake -S .\r\n\n(cd try)\n```\n\n"
       "```sh\nsecond block\n```\n## Installing\n\n```sh\ncmake --install build\n```\n## Empty\n\nNo block.\n"
       "## Later\n```sh\nlater\n```\n")


@pytest.mark.parametrize("heading, lines", [
    ("## Build and try", ["cmake -S .", "", "(cd try)"]),   # the first sh block only, CR dropped
    ("## Installing", ["cmake --install build"]),
    ("## Empty", []),                                        # not the next section's block
    ("## Missing", []),
    ("## Build", []),                                        # the whole heading, not a prefix
])
def test_the_block_under_a_heading(heading, lines):
    assert shell_block(DOC, heading) == lines


def test_a_block_without_its_end_runs_to_the_end_of_the_file():
    assert shell_block("## A\n```sh\nhalf\n", "## A") == ["half"]
