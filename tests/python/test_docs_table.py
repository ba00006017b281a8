"""test_docs_table.py: the tables README and docs/performance.md publish, each
made from a small hand-written CSV whose right Markdown is known here."""
import os

import pytest

from prvocisla_release import docs_table
from prvocisla_release.status import TROUBLE, Failure

FULL = 1000000000
FILES = {
    "measured-runs.csv": "date,limit,threads,wall_seconds,cpu_share,command\n"
                         "2026-12-15,1000000000,1,1377.71,0.99,OMP_NUM_THREADS=1 scripts/accept-full-run.sh\n"
                         "2026-12-16,3000017,4,0.38,0.95,\"OMP_NUM_THREADS=4,2 scripts/accept-full-run.sh --limit 3000017\"\n"
                         "2026-12-16,1000000000,2,59.96,1.98,\"OMP_NUM_THREADS=2,1 scripts/accept-full-run.sh\"\n",
    "scaling.csv": "speedup,threads,median_seconds,efficiency,median_cpu_share,date,cores,cpu_model\n"
                   "1.0000,1,48.876,1.0000,1.00,2026-12-15,2,AMD EPYC\n1.9199,2,25.458,0.9599,1.98,2026-12-15,2,AMD EPYC\n",
    "try-it.csv": "command,quiet_seconds,loaded_seconds,loaded_over_quiet,loaded_by,cores,cpu_model,quiet_date,"
                  "loaded_date\nstudy/run scaling,1.0,2.0,2.0,two yes,2,AMD EPYC,2026-12-16,2026-12-16\n",
    "projection.csv": "cores,predicted_seconds,speedup,efficiency,imbalance,serial_write_seconds,fork_join_seconds,"
                      "predicted_low_seconds,predicted_high_seconds\n"
                      "1,1381.187,1.0000,1.0000,1.000000,5.346,0.017,1367.571,1404.256\n"
                      "2,50.0,1.9559,0.9779,1.005270,5.346,0.037,49.5,51.25\n",
    "trace-summary.csv": "thread,state,seconds,share_of_wall,count\n"
                         "0,search,914.619620,0.98,\n1,search,900.004,0.97,\n2,search,1.0,0.5,\n"
                         "0,batches,,,509\n1,batches,,,0\n",
    "model-check.csv": "term,predicted_seconds,traced_seconds,ratio\nsearch,921.140159,924.567724,0.996292792\n",
    "label-times.csv": "date,condition,loaded_by,round,label,seconds,status,cores,cpu_model\n"
                       "2027-01-02,quiet,,1,units,0.5,0,2,AMD EPYC\n2027-01-02,quiet,,1,all,0.7,0,2,AMD EPYC\n"
                       "2027-01-02,loaded,two yes,1,units,0.9,0,2,AMD EPYC\n"
                       "2027-01-02,loaded,two yes,1,all,1.2,0,2,AMD EPYC\n",
}
EXPECTED = {
    # Only the complete runs; a nested team's command whole, 59.96 s as 0 min 59 s.
    "complete-runs": ["| date | threads | wall time | CPU share | command |", "|---|---:|---:|---:|---|",
                      "| 2026-12-15 | 1 | 22 min 57 s (1377.7 s) | 0.99 | `OMP_NUM_THREADS=1 scripts/accept-full-run.sh` |",
                      "| 2026-12-16 | 2 | 0 min 59 s (60.0 s) | 1.98 | `OMP_NUM_THREADS=2,1 scripts/accept-full-run.sh` |"],
    "scaling": ["| threads | median wall s | speedup | efficiency | CPU share |", "|---:|---:|---:|---:|---:|",
                "| 1 | 48.88 | 1.000 | 100.0% | 1.00 |", "| 2 | 25.46 | 1.920 | 96.0% | 1.98 |"],
    "projection": ["| cores | predicted s (band) | speedup | efficiency | imbalance | serial writes s | fork and join s |",
                   "|---:|---:|---:|---:|---:|---:|---:|",
                   "| 1 | 1381.2 (1367.6 to 1404.3) | 1.00 | 100.0% | 1.0000 | 5.35 | 0.02 |",
                   "| 2 | 50.0 (49.5 to 51.2) | 1.96 | 97.8% | 1.0053 | 5.35 | 0.04 |"],
    # 1381.187 against 1377.71 is +0.25%; 50.0 against 59.96 is -16.6%.
    "validation": ["| complete run | predicted s (band) | measured s | difference |", "|---|---:|---:|---:|",
                   "| 1 thread | 1381.2 (1367.6 to 1404.3) | 1377.7 | +0.3% |",
                   "| 2 threads | 50.0 (49.5 to 51.2) | 60.0 | -16.6% |"],
    # Threads 0 and 1 only; a state without seconds gives its count.
    "trace-summary": ["| state | thread 0 s | thread 1 s |", "|---|---:|---:|",
                      "| search | 914.62 | 900.00 |", "| batches | 509 | 0 |"],
    "model-check": ["| term | predicted s | traced s | predicted / traced |", "|---|---:|---:|---:|",
                    "| search | 921.140 | 924.568 | 0.996 |"],
    "label-times": ["| label | quiet | with two yes running |", "|---|---:|---:|", "| `units` | 0.5 s | 0.9 s |",
                    "| the labels' sum | 0.5 s | 0.9 s |", "| the whole line, `ctest --preset dev` | 0.7 s | 1.2 s |",
                    "", "Measured on 2027-01-02, 2 cores of AMD EPYC: every run passed (1 quiet and 1 loaded round(s) "
                    "of every label and then the whole line; medians shown)."],
}


@pytest.fixture
def data(tmp_path):
    for name, text in FILES.items():
        (tmp_path / name).write_text(text, encoding="utf-8")
    return str(tmp_path)


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_each_table_from_its_csv(data, name):
    assert docs_table.TABLES[name](data, FULL) == EXPECTED[name]


@pytest.mark.parametrize("file, text, reason", [
    ("scaling.csv", "threads,median_seconds,speedup,efficiency\n1,2,3,4\n", "scaling.csv: no column median_cpu_share"),
    ("scaling.csv", "threads,median_seconds,speedup,efficiency,median_cpu_share\n1,x,1,1,1\n",
     "scaling.csv: median_seconds \"x\" is no number"),
    ("projection.csv", "cores,predicted_seconds,predicted_low_seconds,predicted_high_seconds\n1,1,1,1\n",
     "projection.csv: no row of 2 cores for the measured run"),
    # A band whose low end lies above the prediction.
    ("projection.csv", FILES["projection.csv"].replace("1,1381.187,", "1,1360.0,"),
     "projection.csv: the prediction of 1 cores lies outside its band"),
])
def test_a_broken_csv_is_refused_naming_it(data, file, text, reason):
    with open(os.path.join(data, file), "w", encoding="utf-8") as broken:
        broken.write(text)
    table = {"scaling.csv": "scaling"}.get(file, "validation" if "no row" in reason else "projection")
    with pytest.raises(Failure) as refusal:
        docs_table.TABLES[table](data, FULL)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, os.path.join(data, reason))


def test_every_table_is_written_into_its_file(data, tmp_path_factory):
    into = tmp_path_factory.mktemp("tables")
    docs_table.write_tables(data, FULL, str(into))
    assert sorted(os.listdir(into)) == sorted(f"{name}.md" for name in [*EXPECTED, *LEARNING_EXPECTED])
    assert (into / "scaling.md").read_text(encoding="utf-8") == "".join(f"{line}\n" for line in EXPECTED["scaling"])


def test_no_table_is_written_when_one_cannot_be_made(data, tmp_path_factory):
    os.remove(os.path.join(data, "model-check.csv"))
    into = tmp_path_factory.mktemp("tables")
    with pytest.raises(Failure):
        docs_table.write_tables(data, FULL, str(into))
    assert os.listdir(into) == []


def test_a_missing_csv_is_refused_with_the_systems_reason(tmp_path):
    with pytest.raises(Failure) as refusal:
        docs_table.TABLES["model-check"](str(tmp_path), FULL)
    assert str(refusal.value) == os.path.join(tmp_path, "model-check.csv") + ": No such file or directory"


LEARNING_FILES = {
    # One core takes 100 s, 4 of them serial.
    "projection.csv": "cores,predicted_seconds,serial_write_seconds,speedup\n"
                      "1,100,4,1.0\n2,52.5,4,1.905\n16,11.2,4,8.93\n",
    "scaling.csv": "threads,median_seconds,speedup,median_cpu_share,date,cores,cpu_model\n"
                   "1,48.876,1.0000,1.00,2026-12-15,2,AMD EPYC\n3,28.471,1.7167,1.74,2026-12-15,2,AMD EPYC\n",
    "try-it.csv": "command,quiet_seconds,loaded_seconds,loaded_over_quiet,loaded_by,cores,cpu_model,quiet_date,"
                  "loaded_date\n"
                  "study/run scaling --runs 1,34.2,80.7,2.4,two yes,2,AMD EPYC,2026-12-16,2026-12-16\n",
}
LEARNING_EXPECTED = {
    # 100 / (4 + 96 / 2) = 1.92; 100 / (4 + 96 / 16) = 10; without a limit 100 / 4 = 25.
    "amdahl": ["| cores | Amdahl's bound | the model's speedup |", "|---:|---:|---:|",
               "| 2 | 1.92 | 1.91 |", "| 16 | 10.00 | 8.93 |", "| any number | 25.00 | |"],
    "threads-and-cores": ["| threads | median wall s | speedup | CPU share | measured on |", "|---:|---:|---:|---:|---|",
                          "| 1 | 48.88 | 1.00 | 1.00 | 2026-12-15, 2 cores of AMD EPYC |",
                          "| 3 | 28.47 | 1.72 | 1.74 | 2026-12-15, 2 cores of AMD EPYC |"],
    "try-it": ["| command | quiet | with two yes running | times longer |", "|---|---:|---:|---:|",
               "| `study/run scaling --runs 1` | 34 s | 81 s | 2.4 |", "",
               "Timed on 2026-12-16, 2 cores of AMD EPYC."],
}


@pytest.mark.parametrize("name", sorted(LEARNING_EXPECTED))
def test_each_table_of_the_learners_page_from_its_csv(tmp_path, name):
    for file, text in LEARNING_FILES.items():
        (tmp_path / file).write_text(text, encoding="utf-8")
    assert docs_table.TABLES[name](str(tmp_path), FULL) == LEARNING_EXPECTED[name]


def test_a_try_it_table_without_a_command_is_refused(tmp_path):
    (tmp_path / "try-it.csv").write_text(LEARNING_FILES["try-it.csv"].split("\n")[0] + "\n", encoding="utf-8")
    with pytest.raises(Failure) as refusal:
        docs_table.TABLES["try-it"](str(tmp_path), FULL)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{tmp_path / 'try-it.csv'}: no command timed")


def test_tables_that_cannot_be_written_fail_naming_the_file(data, tmp_path_factory):
    into = tmp_path_factory.mktemp("tables") / "gone"
    with pytest.raises(Failure) as refusal:
        docs_table.write_tables(data, FULL, str(into))
    assert refusal.value.status == 1
    assert str(refusal.value).startswith(f"cannot write {into}/") and str(refusal.value).endswith(
        ": No such file or directory")


@pytest.mark.parametrize("given", [["--facts", "f.json"], ["--messages", "m.json"]])
def test_the_program_s_texts_and_the_definition_go_together(data, tmp_path_factory, given):
    into = tmp_path_factory.mktemp("tables")
    with pytest.raises(SystemExit) as ended:
        docs_table.main([data, str(FULL), str(into)] + given)
    assert ended.value.code == TROUBLE and os.listdir(into) == []


def test_amdahls_bound_without_a_one_core_row_is_refused(tmp_path):
    (tmp_path / "projection.csv").write_text("cores,predicted_seconds,serial_write_seconds,speedup\n2,52.5,4,1.9\n",
                                             encoding="utf-8")
    with pytest.raises(Failure) as refusal:
        docs_table.TABLES["amdahl"](str(tmp_path), FULL)
    assert "no row of 1 core" in str(refusal.value)
