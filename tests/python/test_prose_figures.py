"""test_prose_figures.py: each figure of the prose worked out from small
hand-made data whose right phrases are written out here, and documents
broken one way each (a figure changed, the machine missing) named with the
phrase they lack."""
import os

import pytest

from prvocisla_release import prose_figures
from prvocisla_release.status import TROUBLE, Failure

DATA = {
    "measured-runs.csv":
        "date,limit,threads,wall_seconds,cpu_share,command,cores,cpu_model,peak_kib,file_bytes,file_lines,last_line\n"
        "2027-01-01,1000,1,1500.00,0.97,OMP_NUM_THREADS=1 x,4,Intel Xeon,,,,\n"
        "2027-01-01,1000,4,400.00,3.90,x,4,Intel Xeon,8192,123456789,1000,1000:7919\n"
        "2027-01-01,500,4,1.00,1.00,x --limit 500,4,Intel Xeon,1,1,1,1:2\n",
    "trace-run.txt": "limit 1000\nteam 2\ncpu_share 1.95\ndate 2027-01-02\ncores 2\ncpu_model AMD EPYC\n",
    "trace-summary.csv":
        "thread,state,seconds,share_of_wall,count\n"
        "0,search,90.0,0.90,\n1,search,95.0,0.95,\n"
        "0,batch write,1.0,0.01,\n1,batch write,3.0,0.03,\n"
        "0,block end wait,5.04,0.05,\n1,block end wait,2.96,0.03,\n"
        "0,holds,,,100\n1,holds,,,100\n0,batch writes,,,3\n1,batch writes,,,5\n"
        "0,longest hold,0.0125,,\n1,longest hold,0.0200,,\n"
        "all,inside regions,100.0,1.0,\nall,batch writes,,,99\n",
    "model-check.csv":
        "term,predicted_seconds,traced_seconds,ratio\n"
        "search,99.0,100.0,0.99\nbatch_write,3.0,4.0,0.75\nblock_end_wait,6.0,8.0,0.75\n"
        "fork_join,0.01,0.25,0.04\nwall,99.5,100.04,0.9946\n",
    "model-check-costs.txt": "# unit costs measured 2027-01-02\ndivision_busy_ns 3.0004\n"
                             "batch_write_ns 400000000\nfork_join_ns_2 1500\n",
    "projection.csv": "cores,predicted_seconds,efficiency,serial_write_seconds\n"
                      "1,1530.0,1.0,50.0\n2,790.0,0.98,50.0\n4,396.0,0.97,50.0\n8,200.0,0.52,50.0\n",
    "projection-costs.txt": "batch_write_ns 10000000\n",
    "scaling.csv": "threads,median_cpu_share\n1,1.00\n3,1.50\n4,1.96\n",
}

# What each document says of that data, worked out by hand: 400 s is about
# 7 minutes (or 6), 1500 s 25; 123456789 bytes are 120 MB; 8192 KiB 8 MiB;
# 1500 s over 400 s a speedup of 3.75, 94% of 4 threads; the projection 2%
# above the one-thread run and 1% below the other.
DOCUMENTS = {
    "README.md": "It costs about 7 minutes on 4 cores of an Intel Xeon (25 on\none; and writes a 120 MB "
                 "`prvocisla.txt` ... On the project's machine (4 cores of an Intel Xeon), by ... With 4 threads "
                 "on 4 cores of an Intel Xeon: peak memory about 8 MiB; the file: 123456789 bytes, 1000 lines, "
                 "the last `1000:7919`.\n",
    "man/prvocisla.1.in": "A complete run finds 1000 primes, writes 123456789 bytes (120 MB) and\ncosts about 7 "
                          "minutes on 4 cores of an Intel Xeon; a progress line\n",
    prose_figures.HELP: "Uplny beh do 1000 najde 1000 prvocisiel, zapise 123456789 bajtov\n(120 MB) a na 4 jadrach "
                        "trva asi 7 minut; riadky\n",
    "docs/developing.md": "| `accept-full-run.sh` | the accepted run's row into `measured-runs.csv` | 7 min |\n",
    "docs/performance.md":
        "The results measured on the project's machine of 2027-01-01 (4 cores of an Intel Xeon; ... on 2 cores of "
        "an AMD EPYC the traced complete run below took 100.0 s with 2 threads, against the 400 s of README's run "
        "on the Intel Xeon, so ... spends all but about 10.0% of each thread's time searching. ... (2027-01-02, "
        "2 cores of an AMD EPYC, default team of 2, CPU share 1.95, 100.0 s wall) ... (100 each), 8 of them with "
        "a batch write. The longest hold is 20.0 ms. ... 8 writes of 100000 lines take 4.00 s in all, 500.0 ms "
        "each ... (the trace: 5.0 s and 3.0 s) ... 1.5 for 3 threads on 2 cores (1.50 passes, ...) and 2 for 4 "
        "threads (1.96 passes). ... made right after the projection on 4 cores of an Intel Xeon "
        "(`OMP_NUM_THREADS=1 x`, 97% CPU, then `x`, 390% CPU; ... its speedup over the 1-thread run is 3.750 ... "
        "(2 against 400 s for a complete run, 2027-01-01) ... (a division 3.000 ns with both cores busy, a batch "
        "write 400.00 ms, an empty region with 2 threads 1.50 µs) ... 500.00 ms against 400.00 ms, 1.25 times "
        "... 8.0 s traced against 6.0 s predicted here ... the trace finds 0.25 s in all, 2500 µs a block ... "
        "in total (\u22121.0%) ... and are the largest single loss at every size from 4 cores on, a quarter of a "
        "8-core run ... took 10.00 ms, so its 50.0 s of serial writes ... of the 790.0 s predicted for two threads ... "
        "**Validated** on 4 cores of an Intel Xeon (2027-01-01): the complete runs within 2%, the runs\n",
    "docs/learning.md": "A complete run writes 8 batches. ... and at the efficiency falling to about half at 8. ... "
                        "grow into a quarter of the run ... a speedup of about 4, an efficiency\nnear 94%.\n",
}


def write_files(folder, files):
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


@pytest.fixture
def data(tmp_path):
    folder = os.path.join(tmp_path, "data")
    write_files(folder, DATA)
    return folder


def documents(tmp_path, changes=()):
    """The documents above with each (document, text, in its place) change made,
    written under tmp_path/root, --help as tmp_path/help.txt; their prose."""
    texts = dict(DOCUMENTS)
    for name, old, new in changes:
        assert old in texts[name], (name, old)
        texts[name] = texts[name].replace(old, new)
    write_files(os.path.join(tmp_path, "root"), {name: text for name, text in texts.items()
                                                 if name != prose_figures.HELP})
    write_files(tmp_path, {"help.txt": texts[prose_figures.HELP]})
    return prose_figures.read_documents(os.path.join(tmp_path, "root"), os.path.join(tmp_path, "help.txt"),
                                        set(DOCUMENTS))


@pytest.mark.parametrize("seconds, minutes", [(400, [7, 6]), (1500, [25]), (687.33, [11, 12]), (1377.71, [23, 22])])
def test_about_minutes_the_nearest_first(seconds, minutes):
    assert prose_figures.about_minutes(seconds) == minutes


@pytest.mark.parametrize("function, argument, expected", [
    (prose_figures.megabytes, 948476493, 950), (prose_figures.megabytes, 123456789, 120),
    (prose_figures.megabytes, 14999999, 10), (prose_figures.mebibytes, 4052, 4), (prose_figures.mebibytes, 8192, 8),
    (prose_figures.signed_percent, 0.996292792, "\u22120.4%"), (prose_figures.signed_percent, 1.027, "+2.7%"),
    (prose_figures.in_words, 0.4989, "half"), (prose_figures.in_words, 0.247, "a quarter"),
    (prose_figures.in_words, 0.68, "two thirds"), (prose_figures.in_words, 0.154, "15%"),
])
def test_a_figure_as_the_prose_says_it(function, argument, expected):
    assert function(argument) == expected


@pytest.mark.parametrize("cores, model, said", [
    ("2", "AMD EPYC", "2 cores of an AMD EPYC"), ("4", "Intel Xeon", "4 cores of an Intel Xeon"),
    ("8", "Cortex-A72", "8 cores of a Cortex-A72"),
])
def test_the_machine_as_the_prose_names_it(cores, model, said):
    assert prose_figures.machine(cores, model) == said


def test_every_figure_of_the_right_documents_is_found(data, tmp_path):
    made = prose_figures.claims(data, 1000)
    assert prose_figures.missed(made, documents(tmp_path)) == []
    # Every figure is a claim of its own: each document's, counted by hand.
    counted = {}
    for claim in made:
        counted[claim.document] = counted.get(claim.document, 0) + 1
    assert counted == {"README.md": 4, "man/prvocisla.1.in": 1, prose_figures.HELP: 1, "docs/developing.md": 1,
                       "docs/performance.md": 23, "docs/learning.md": 4}


@pytest.mark.parametrize("document, old, new, expected", [
    ("README.md", "(25 on\none", "(52 on\none", "about 7 minutes on 4 cores of an Intel Xeon (25 on one"),
    ("README.md", "on 4 cores of an Intel Xeon (25", "on 4 cores (25",
     "about 7 minutes on 4 cores of an Intel Xeon (25 on one"),
    ("README.md", "peak memory about 8 MiB", "peak memory about 4 MiB", "With 4 threads on 4 cores of an Intel Xeon:"),
    ("man/prvocisla.1.in", "(120 MB)", "(950 MB)", "writes 123456789 bytes (120 MB) and costs about 7 minutes"),
    ("man/prvocisla.1.in", "on 4 cores of an Intel Xeon;", "on 4 cores;", "on 4 cores of an Intel Xeon;"),
    (prose_figures.HELP, "asi 7 minut", "asi 12 minut", "a na 4 jadrach trva asi 7 minut;"),
    ("docs/developing.md", "| 7 min |", "| 12 min |", "`measured-runs.csv` | 7 min |"),
    ("docs/performance.md", "CPU share 1.95", "CPU share 1.59", "default team of 2, CPU share 1.95, 100.0 s wall"),
    ("docs/performance.md", "2027-01-02, 2 cores of an AMD EPYC, default", "2027-01-02, default",
     "2027-01-02, 2 cores of an AMD EPYC, default team of 2"),
    ("docs/performance.md", "(\u22121.0%)", "(\u22120.4%)", "in total (\u22121.0%)"),
    ("docs/performance.md", "2500 µs a block", "24 µs a block", "0.25 s in all, 2500 µs a block"),
    ("docs/learning.md", "writes 8 batches", "writes 508 batches", "A complete run writes 8 batches"),
    ("docs/learning.md", "about half at 8", "about a third at 8", "the efficiency falling to about half at 8"),
    ("docs/learning.md", "near 94%", "near 100%", "a speedup of about 4, an efficiency near 94%"),
    ("docs/performance.md", "within 2%", "within 1%", "on 4 cores of an Intel Xeon (2027-01-01): the complete runs"),
])
def test_a_document_broken_one_way_is_named_with_the_phrase_it_lacks(data, tmp_path, document, old, new, expected):
    lines = prose_figures.missed(prose_figures.claims(data, 1000), documents(tmp_path, [(document, old, new)]))
    assert len(lines) == 1 and lines[0].startswith(f"{document}: ") and expected in lines[0], lines


def test_about_seven_minutes_may_be_said_rounded_down(data, tmp_path):
    changes = [("README.md", "about 7 minutes", "about 6 minutes"), (prose_figures.HELP, "asi 7", "asi 6")]
    assert prose_figures.missed(prose_figures.claims(data, 1000), documents(tmp_path, changes)) == []


def test_a_document_that_is_not_there_is_named_once(data, tmp_path):
    texts = documents(tmp_path)
    os.remove(os.path.join(tmp_path, "root", "man", "prvocisla.1.in"))
    texts = prose_figures.read_documents(os.path.join(tmp_path, "root"), os.path.join(tmp_path, "help.txt"),
                                         set(texts))
    assert prose_figures.missed(prose_figures.claims(data, 1000), texts) == [
        "man/prvocisla.1.in is missing: it states figures of the data"]


@pytest.mark.parametrize("file, old, new, reason", [
    ("measured-runs.csv", ",4,Intel Xeon,8192", ",4,,8192", "the machine of the complete run of 4 thread(s) is unknown"),
    ("measured-runs.csv", "2027-01-01,1000,4,", "2027-01-01,1000,3,", "no complete run of the default team (a thread a core)"),
    ("measured-runs.csv", ",8192,", ",,", "the complete run of 4 thread(s) has no peak_kib"),
    ("measured-runs.csv", "cpu_model", "processor", "no column cpu_model"),
    ("trace-run.txt", "cpu_model AMD EPYC\n", "", "no cpu_model"),
    ("model-check-costs.txt", "batch_write_ns 400000000", "batch_write_ns four", 'batch_write_ns "four" is no number'),
])
def test_data_that_cannot_give_a_figure_is_refused_naming_the_file(data, file, old, new, reason):
    path = os.path.join(data, file)
    write_files(data, {file: DATA[file].replace(old, new)})
    with pytest.raises(Failure) as refusal:
        prose_figures.claims(data, 1000)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: {reason}")


def test_the_tools_status_and_report(data, tmp_path, capsys):
    documents(tmp_path)
    arguments = [data, "1000", os.path.join(tmp_path, "root"), os.path.join(tmp_path, "help.txt")]
    assert prose_figures.main(arguments) == 0
    assert capsys.readouterr().out == "the 34 figures of the prose agree with the data\n"
    documents(tmp_path, [("README.md", "(25 on", "(32 on")])
    assert prose_figures.main(arguments) == 1
    assert capsys.readouterr().out == (
        "README.md: the complete runs' time is not as docs/data/measured-runs.csv gives it: expected \"about 7 "
        "minutes on 4 cores of an Intel Xeon (25 on one\" (or 1 more, rounded the other way)\n")
