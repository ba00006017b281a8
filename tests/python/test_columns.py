"""test_columns.py: the named columns of a CSV file, found by name, a quoted
field kept whole, a missing column refused naming the file."""
import os

import pytest

from prvocisla_release.columns import named_columns
from prvocisla_release.status import TROUBLE, Failure

TABLE = 'a,b,command\n1,2,"OMP_NUM_THREADS=4,2 x"\n3,4,y\n'


def written(folder, text):
    path = os.path.join(folder, "t.csv")
    with open(path, "w", encoding="utf-8") as table:
        table.write(text)
    return path


@pytest.mark.parametrize("names, rows", [
    (["b", "a"], [["b", "a"], ["2", "1"], ["4", "3"]]),
    (["command"], [["command"], ["OMP_NUM_THREADS=4,2 x"], ["y"]]),
    (["a", "a"], [["a", "a"], ["1", "1"], ["3", "3"]]),
])
def test_columns_by_name(tmp_path, names, rows):
    assert named_columns(written(tmp_path, TABLE), names) == rows


@pytest.mark.parametrize("text, names, reason", [
    (TABLE, ["a", "c"], "no column c"),
    ("", ["a"], "no column a"),
    ("a\n" + "1" * 200000 + "\n", ["a"], "field larger than field limit (131072)"),
], ids=["a column missing", "empty", "a field too large"])
def test_a_missing_column_is_refused_naming_the_file(tmp_path, text, names, reason):
    path = written(tmp_path, text)
    with pytest.raises(Failure) as refusal:
        named_columns(path, names)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: {reason}")
