"""test_measurements.py: the passages a figure must share with its machine,
and the differences worked out from recorded figures, on small texts and
numbers whose right answers are written out by hand."""
import pytest

from prvocisla_release import ledger, measurements
from prvocisla_release.status import TROUBLE, WRONG, Failure


@pytest.mark.parametrize("text, expected", [
    ("One\nparagraph.\n\nAnother  one.\n", ["One paragraph.", "Another one."]),
    # Each item of a list with the paragraph that leads it; an item may wrap.
    ("Lead on X:\n\n- first\n  wrapped\n- second\n", ["Lead on X:", "Lead on X: - first wrapped", "Lead on X: - second"]),
    # A table's rows likewise.
    ("Table on Y:\n\n| a | 1 |\n| b | 2 |\n", ["Table on Y:", "Table on Y: | a | 1 |", "Table on Y: | b | 2 |"]),
    # A numbered list's items likewise.
    ("Steps:\n\n1. build\n2. run\n", ["Steps:", "Steps: 1. build", "Steps: 2. run"]),
    # A list at the top has no lead.
    ("- only\n", ["- only"]),
])
def test_a_document_cut_into_passages(text, expected):
    assert measurements.passages(text) == expected


@pytest.mark.parametrize("new, old, places, said", [
    (8.438, 8.393, 2, "+0.54%"), (9.9, 10.0, 1, "\u22121.0%"), (10.0, 10.0, 1, "+0.0%"), (931.3, 928.473, 1, "+0.3%"),
])
def test_a_change_in_percent(new, old, places, said):
    assert measurements.percent_change(new, old, places) == said


@pytest.mark.parametrize("values, against, step, said", [
    ([67.38, 34.65], [66.87, 34.31], 1, "1%"),   # 0.76% and 0.99%
    ([102.0], [100.0], 1, "2%"),                 # exactly 2% is within 2%
    ([102.5, 99.0], [100.0, 100.0], 1, "3%"),
    ([100.37], [100.0], 0.5, "0.5%"),
])
def test_within_the_least_step(values, against, step, said):
    assert measurements.within_percent(values, against, step) == said


HEADER = "figure,value,unit,date,cores,cpu_model,command,document\n"
RECORDED = HEADER + 'a_b,6.29,ms,2026-12-15,2,AMD EPYC,"bench --filter a,b",docs/performance.md\n'


def add(folder, *options):
    return measurements.main(["add", "--data", str(folder), "--unit", "ms", "--command", "bench x",
                              "--document", "docs/performance.md", "--date", "2027-01-02", *options])


def test_a_measurement_is_added_and_its_digest_given(tmp_path, capsys):
    (tmp_path / "measurements.csv").write_text(RECORDED, encoding="utf-8")
    assert add(tmp_path, "--figure", "wine_run", "--value", "40.5") == 0
    assert (tmp_path / "measurements.csv").read_text(encoding="utf-8") == \
        RECORDED + "wine_run,40.5,ms,2027-01-02,,,bench x,docs/performance.md\n"
    assert ledger.faults(str(tmp_path)) == []
    assert capsys.readouterr().out == f"recorded wine_run = 40.5 ms in {tmp_path / 'measurements.csv'}\n"


@pytest.mark.parametrize("options, renewed", [
    (["--figure", "a_b", "--value", "7.1", "--renew"], "a_b,7.1,ms,2027-01-02,,,bench x,docs/performance.md\n"),
    (["--figure", "a_b", "--value", "7.1"], None),
    (["--figure", "c_d", "--value", "7.1", "--renew"], None),
    (["--figure", "c_d", "--value", "7,1"], None),
], ids=["renewed", "recorded already", "nothing to renew", "no number"])
def test_a_figure_is_recorded_once_and_renewed_only_when_asked(tmp_path, options, renewed):
    (tmp_path / "measurements.csv").write_text(RECORDED, encoding="utf-8")
    if renewed is None:
        with pytest.raises(Failure) as refusal:
            add(tmp_path, *options)
        assert refusal.value.status == TROUBLE and "measurements.csv" in str(refusal.value)
        assert (tmp_path / "measurements.csv").read_text(encoding="utf-8") == RECORDED
    else:
        assert add(tmp_path, *options) == 0
        assert (tmp_path / "measurements.csv").read_text(encoding="utf-8") == HEADER + renewed


def test_a_table_that_cannot_be_written_fails_naming_it_and_keeps_the_old(tmp_path):
    (tmp_path / "measurements.csv").write_text(RECORDED, encoding="utf-8")
    (tmp_path / ".measurements.csv.partial").mkdir()
    with pytest.raises(Failure) as refusal:
        add(tmp_path, "--figure", "wine_run", "--value", "40.5")
    assert (refusal.value.status, str(refusal.value)) == (
        WRONG, f"cannot write {tmp_path / 'measurements.csv'}: Is a directory")
    assert (tmp_path / "measurements.csv").read_text(encoding="utf-8") == RECORDED
