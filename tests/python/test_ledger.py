"""test_ledger.py: the digests of the published results, checked against
Python's own hashlib and, where it is installed, against sha256sum itself."""
import hashlib
import shutil
import subprocess

import pytest

from prvocisla_release import ledger
from prvocisla_release.status import TROUBLE, WRONG, Failure


@pytest.fixture
def published(tmp_path):
    """A folder of two results and a hidden file, the results recorded."""
    (tmp_path / "a.csv").write_text("x,y\n1,2\n", encoding="ascii")
    (tmp_path / "b.png").write_bytes(b"\x89PNG\0")
    (tmp_path / ".a.csv.partial").write_text("half", encoding="ascii")
    ledger.record(str(tmp_path), [str(tmp_path / "a.csv")])
    ledger.record(str(tmp_path), [str(tmp_path / "b.png")])
    return tmp_path


def test_a_record_is_the_file_s_sha256_in_sha256sum_s_form(published):
    lines = (published / ledger.LEDGER).read_text(encoding="utf-8").splitlines()
    digests = [hashlib.sha256(data).hexdigest() for data in (b"x,y\n1,2\n", b"\x89PNG\0")]
    assert lines == [f"{digests[0]}  a.csv", f"{digests[1]}  b.png"]
    if shutil.which("sha256sum"):
        checked = subprocess.run(["sha256sum", "-c", ledger.LEDGER], cwd=published, capture_output=True, check=False)
        assert checked.returncode == 0, checked.stdout


@pytest.mark.parametrize("change, faults", [
    (lambda folder: None, []),
    (lambda folder: (folder / "a.csv").write_text("x,y\n1,3\n", encoding="ascii"),
     ["a.csv: changed since its tool published it (its digest is not the one in published.sha256)"]),
    (lambda folder: (folder / "c.csv").write_text("new\n", encoding="ascii"),
     ["c.csv: no tool published it (it has no line in published.sha256)"]),
    (lambda folder: (folder / "b.png").unlink(), ["b.png: in published.sha256, but not in the folder"]),
    (lambda folder: (folder / ".a.csv.partial").write_text("edited\n", encoding="ascii"), []),
], ids=["as published", "a figure edited", "a result no tool made", "a result gone", "a hidden file"])
def test_a_result_is_held_to_its_digest(published, change, faults):
    change(published)
    assert ledger.faults(str(published)) == faults


def test_a_record_renews_a_line_and_keeps_the_others(published):
    (published / "a.csv").write_text("x,y\n5,6\n", encoding="ascii")
    assert ledger.faults(str(published)) != []
    ledger.record(str(published), [str(published / "a.csv")])
    assert ledger.faults(str(published)) == []
    assert len(ledger.read_ledger(str(published))) == 2


def test_a_ledger_that_cannot_be_written_fails_naming_it_and_keeps_the_old_lines(published):
    before = (published / ledger.LEDGER).read_text(encoding="utf-8")
    (published / "a.csv").write_text("x,y\n5,6\n", encoding="ascii")
    (published / f".{ledger.LEDGER}.partial").mkdir()
    with pytest.raises(Failure) as refusal:
        ledger.record(str(published), [str(published / "a.csv")])
    assert refusal.value.status == WRONG
    assert str(refusal.value) == f"cannot write {published / ledger.LEDGER}: Is a directory"
    assert (published / ledger.LEDGER).read_text(encoding="utf-8") == before


@pytest.mark.parametrize("content", ["not a digest  a.csv\n", f"{'0' * 64} a.csv\n", f"{'0' * 64}  \n"])
def test_a_ledger_line_not_as_sha256sum_writes_it_is_refused_naming_it(tmp_path, content):
    (tmp_path / ledger.LEDGER).write_text(content, encoding="utf-8")
    with pytest.raises(Failure) as refusal:
        ledger.faults(str(tmp_path))
    assert refusal.value.status == TROUBLE and "published.sha256: line 1" in str(refusal.value)


def test_the_tool_names_each_fault_and_fails(published, capsys):
    (published / "a.csv").write_text("edited\n", encoding="ascii")
    assert ledger.main(["check", str(published)]) == 1
    assert capsys.readouterr().out == f"MISMATCH: {published / 'a.csv'}: changed since its tool published it " \
                                      "(its digest is not the one in published.sha256)\n"
    assert ledger.main(["record", str(published), str(published / "a.csv")]) == 0
    assert ledger.main(["check", str(published)]) == 0
    assert capsys.readouterr().out == f"the 2 results of {published} are as their tools published them\n"


def test_a_result_that_is_not_there_cannot_be_recorded(tmp_path):
    with pytest.raises(Failure) as refusal:
        ledger.record(str(tmp_path), [str(tmp_path / "gone.csv")])
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{tmp_path / 'gone.csv'}: no such file")
    assert not (tmp_path / ledger.LEDGER).exists()
