"""test_files.py: CSV tables by column name, the output folder taken where the
tool started, and results published whole or not at all."""
import hashlib
import os

import pytest

from prvocisla_study import files
from prvocisla_study.status import TROUBLE, WRONG, Failure


def test_columns_are_found_by_name_and_quoted_fields_survive(tmp_path):
    table = tmp_path / "t.csv"
    rows = [{"b": "2", "a": "1", "cpu_model": "Xeon, 2 GHz"}]
    files.write_table(table, ["a", "b", "cpu_model"], rows)
    assert table.read_text() == 'a,b,cpu_model\n1,2,"Xeon, 2 GHz"\n'
    assert files.read_table(table, ["cpu_model", "b"]) == [{"cpu_model": "Xeon, 2 GHz", "b": "2"}]


@pytest.mark.parametrize("text, columns, said", [
    ("a,b\n1,2\n", ["c"], "no column c"),
    ("a,b\n1,2\n", ["b", "c", "d"], "no column c, d"),
    ("", ["a"], "no column a"),
])
def test_a_missing_column_is_refused_naming_it(tmp_path, text, columns, said):
    table = tmp_path / "t.csv"
    table.write_text(text)
    with pytest.raises(Failure) as refused:
        files.read_table(table, columns)
    assert (refused.value.status, str(refused.value)) == (TROUBLE, f"{table}: {said}")


def test_a_file_that_cannot_be_read_is_named_with_the_reason(tmp_path):
    with pytest.raises(Failure) as refused:
        files.read_table(tmp_path / "none.csv", ["a"])
    assert (refused.value.status, str(refused.value)) == (TROUBLE, f"{tmp_path / 'none.csv'}: No such file or directory")


@pytest.mark.parametrize("given, started_in, folder", [
    ("rows", "here", "here/rows"),              # relative: where the tool started
    ("../up", "here", "up"),
    ("/ABS/abs", "here", "abs"),                # absolute: as given
    ("docs", "here", "root/docs/data"),         # the published results
    ("./docs", "here", "here/docs"),
])
def test_output_folder_is_taken_where_the_tool_started(tmp_path, given, started_in, folder):
    (tmp_path / "here").mkdir()
    given = given.replace("/ABS", str(tmp_path))
    made = files.output_folder(given, str(tmp_path / "root"), str(tmp_path / started_in))
    assert os.path.normpath(made) == str(tmp_path / folder)
    assert os.listdir(made) == []                  # made, and the probe gone


def test_a_folder_that_cannot_be_made_is_refused_with_the_reason(tmp_path):
    (tmp_path / "a-file").write_text("")
    with pytest.raises(Failure) as refused:
        files.output_folder("a-file/rows", str(tmp_path), str(tmp_path))
    assert refused.value.status == TROUBLE
    assert str(refused.value) == f"cannot write into {tmp_path}/a-file/rows: Not a directory"


def test_publish_puts_every_result_in_place(tmp_path):
    (tmp_path / "work").mkdir()
    (tmp_path / "dest").mkdir()
    for name in ("a.csv", "b.png"):
        (tmp_path / "work" / name).write_text(f"new {name}")
    (tmp_path / "dest" / "a.csv").write_text("old")
    files.publish(str(tmp_path / "dest"), [str(tmp_path / "work" / n) for n in ("a.csv", "b.png")])
    assert sorted(os.listdir(tmp_path / "dest")) == ["a.csv", "b.png", "published.sha256"]
    assert (tmp_path / "dest" / "a.csv").read_text() == "new a.csv"
    assert (tmp_path / "dest" / "published.sha256").read_text().splitlines() == [
        f"{hashlib.sha256(f'new {name}'.encode()).hexdigest()}  {name}" for name in ("a.csv", "b.png")]


def test_a_failed_publish_leaves_the_earlier_results_and_no_partial(tmp_path):
    (tmp_path / "work").mkdir()
    (tmp_path / "dest").mkdir()
    (tmp_path / "work" / "a.csv").write_text("new")
    (tmp_path / "dest" / "a.csv").write_text("older")
    with pytest.raises(Failure) as refused:
        files.publish(str(tmp_path / "dest"), [str(tmp_path / "work" / "a.csv"), str(tmp_path / "work" / "gone.csv")])
    assert refused.value.status == WRONG
    assert "cannot publish gone.csv" in str(refused.value)
    assert os.listdir(tmp_path / "dest") == ["a.csv"]
    assert (tmp_path / "dest" / "a.csv").read_text() == "older"
