"""test_status.py: the one reader of a file's bytes, which tells a file that
is not there from one that cannot be read; the report of mismatches; the
status of a tool whose output is lost."""
import os
import subprocess

import pytest

from prvocisla_release import status


def test_a_file_is_read_and_a_missing_one_is_none(tmp_path):
    (tmp_path / "a.txt").write_bytes(b"1:2\r\n")
    assert status.read_bytes(str(tmp_path / "a.txt")) == b"1:2\r\n"
    assert status.read_bytes(str(tmp_path / "gone.txt")) is None


def test_a_file_that_cannot_be_read_is_refused_naming_it(tmp_path):
    (tmp_path / "a-folder").mkdir()
    with pytest.raises(status.Failure) as refusal:
        status.read_bytes(str(tmp_path / "a-folder"))
    assert refusal.value.status == status.TROUBLE
    assert str(refusal.value) == f"{tmp_path / 'a-folder'}: Is a directory"


@pytest.mark.parametrize("mismatches, said, verdict", [
    (["a.csv: changed", "b.csv: gone"], "MISMATCH: a.csv: changed\nMISMATCH: b.csv: gone\n", status.WRONG),
    ([], "all is well\n", status.WELL),
], ids=["two mismatches", "none"])
def test_a_report_names_each_mismatch_or_says_all_is_well(capsys, mismatches, said, verdict):
    assert status.report(mismatches, "all is well") == verdict
    assert capsys.readouterr().out == said


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_a_tool_whose_output_cannot_be_written_fails_with_1_saying_why(tmp_path):
    release = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts",
                           "release")
    # Buffered, as a user's Python has it: the loss shows only when the tool flushes.
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONUNBUFFERED"}
    with open("/dev/full", "w", encoding="ascii") as full:
        ran = subprocess.run([release, "ledger", "check", str(tmp_path)], stdout=full, stderr=subprocess.PIPE,
                             text=True, check=False, env=environment)
    assert (ran.returncode, ran.stderr) == (1, "ledger: cannot write standard output: No space left on device\n")
