"""test_prose_figures.py: each figure of the prose worked out from small
hand-made data whose right phrases are written out here, and documents
broken one way each (a figure changed, the machine missing) named with the
phrase they lack."""
import json
import os

import pytest

from prvocisla_release import messages, prose_figures
from prvocisla_release.status import TROUBLE, Failure

# The one-off measurements, each made on 4 cores of an Intel Xeon but the
# work model's counts, which no machine made.
MEASURED = {
    "total_divisions": "2000000000", "busiest_share_2_threads": "1020000000",
    "divisions_thread_0": "0.90", "divisions_thread_1": "1.10",
    "trace_overhead_median_without": "10.00", "trace_overhead_median_with": "10.10",
    **{f"trace_overhead_pair_{k}": v for k, v in enumerate(["-1.0", "+2.0", "0.0", "+1.0", "+1.0", "-0.5", "+0.5"], 1)},
    "trace_overhead_cpu_share_least": "1.90", "trace_overhead_cpu_share_most": "1.95",
    "clang_trace_division_ns": "2.00", "clang_trace_faster_thread": "1.5",
    "profile_search": "90.00", "profile_libgomp": "9.00", "profile_libc": "1.00", "clang_complete_run": "300",
    **{f"batch_write_without_flush_{k}": str(k) for k in range(1, 13)},
    **{f"batch_write_with_flush_{k}": str(2 * k) for k in range(1, 13)},
    "batch_write_without_flush_median": "6.50", "batch_write_with_flush_median": "13.00",
    "batch_write_profile_vfprintf_internal": "40", "batch_write_profile_itoa_word": "30",
    "batch_write_profile_file_xsputn": "20", "batch_write_profile_kernel_copy": "10",
    **{f"wine_search_linux_round_{k}": v for k, v in enumerate(["100.00", "300.00", "200.00"], 1)},
    **{f"wine_search_wine_round_{k}": v for k, v in enumerate(["10.00", "30.00", "20.00"], 1)},
    **{f"wine_run_linux_round_{k}": v for k, v in enumerate(["3.00", "1.00", "2.00"], 1)},
    **{f"wine_run_wine_round_{k}": v for k, v in enumerate(["6.00", "4.00", "5.00"], 1)},
    "wine_run_linux_cpu_share": "1.90", "wine_run_wine_cpu_share_least": "1.40", "wine_run_wine_cpu_share_most": "1.50",
    "wine_run_lock_seconds": "3", "wine_strace_writes": "100", "wine_mingw_printf_writes": "50",
    "wine_crt_printf_writes": "2", "wine_crt_write_bytes": "25",
    "xeon_slice_predicted_1_thread": "100.00", "xeon_slice_measured_1_thread": "102.50",
    "xeon_slice_predicted_2_threads": "50.00", "xeon_slice_measured_2_threads": "50.50",
    "xeon_model_complete_2_threads": "100.54", "xeon_model_complete_1_thread": "6.6",
    "harden_median_without": "10.00", "harden_median_with": "9.90", "fpic_slowdown": "5.0",
}
DEVELOPING = {"harden_median_without", "harden_median_with", "fpic_slowdown"}


def measurements_csv(measured):
    lines = ["figure,value,unit,date,cores,cpu_model,command,document"]
    for figure, said in measured.items():
        machine = ",,," if figure.startswith(("total_", "busiest_", "divisions_")) else ",4,Intel Xeon,"
        document = "docs/developing.md" if figure in DEVELOPING else "docs/performance.md"
        lines.append(f"{figure},{said},s,2027-01-01{machine}a command,{document}")
    return "\n".join(lines) + "\n"


DATA = {
    "measured-runs.csv":
        "date,limit,threads,wall_seconds,cpu_share,command,cores,cpu_model,peak_kib,file_bytes,file_lines,last_line\n"
        "2027-01-01,1000,1,1500.00,0.97,OMP_NUM_THREADS=1 x,4,Intel Xeon,,,,\n"
        "2027-01-01,1000,4,400.00,3.90,x,4,Intel Xeon,8192,123456789,1000,1000:7919\n"
        "2027-01-01,500,4,1.00,1.00,x --limit 500,4,Intel Xeon,1,1,1,1:2\n",
    "trace-run.txt": "limit 1000\nteam 2\ncpu_share 1.95\ndate 2027-01-02\ncores 2\ncpu_model AMD EPYC\n",
    "trace-summary.csv":
        "thread,state,seconds,share_of_wall,count\n"
        "0,search,90.0,0.90,\n1,search,110.0,0.95,\n"
        "0,batch write,1.0,0.01,\n1,batch write,3.0,0.03,\n"
        "0,block end wait,5.04,0.05,\n1,block end wait,2.96,0.03,\n"
        "0,holds,,,100\n1,holds,,,100\n0,batch writes,,,3\n1,batch writes,,,5\n"
        "0,longest hold,0.0125,,\n1,longest hold,0.0200,,\n"
        "all,inside regions,100.0,1.0,\nall,batch writes,,,99\ndriver,outside regions,0.0416,0.0004,\n",
    "model-check.csv":
        "term,predicted_seconds,traced_seconds,ratio\n"
        "search,99.0,100.0,0.99\nbatch_write,3.0,4.0,0.75\nblock_end_wait,6.0,8.0,0.75\n"
        "fork_join,0.01,0.25,0.04\nwall,99.5,100.04,0.9946\n",
    "model-check-costs.txt": "# unit costs measured 2027-01-02\ndivision_ns 3.0\ndivision_busy_ns 3.0004\n"
                             "batch_write_ns 400000000\nfork_join_ns_2 1500\n",
    # At 8 cores (200 - 50 - 10) / 1.4 of the 200 s is the even search: a half.
    "projection.csv": "cores,predicted_seconds,efficiency,serial_write_seconds,fork_join_seconds,imbalance\n"
                      "1,1530.0,1.0,50.0,0.0,1.0\n2,790.0,0.98,50.0,1.0,1.01\n4,396.0,0.97,50.0,2.0,1.1\n"
                      "8,200.0,0.52,50.0,10.0,1.4\n",
    "projection-costs.txt": "division_ns 2.0\ndivision_low_ns 1.5\ndivision_high_ns 2.5\ndivision_busy_ns 3.0\n"
                            "division_busy_low_ns 2.75\ndivision_busy_high_ns 3.25\nbatch_write_ns 10000000\n"
                            "fork_join_ns_1 1000\nfork_join_ns_2 2500\nmerge_entry_ns 0.5\n",
    "measurements.csv": measurements_csv(MEASURED),
    "scaling.csv": "threads,median_cpu_share,speedup\n1,1.00,1.0000\n3,1.50,1.4812\n4,1.96,2.6104\n",
}

# What each document says of that data, worked out by hand: 400 s is about
# 7 minutes (or 6), 1500 s 25; 123456789 bytes are 120 MB; 8192 KiB 8 MiB;
# 1500 s over 400 s a speedup of 3.75, 94% of 4 threads; the projection 2%
# above the one-thread run and 1% below the other.
# The zip's README: the complete run's time and size, and the limits.
WINDOWS_TEXT = ("prvocisla.exe finds every prime below 1000 by trial division on the\nthreads ... A complete run "
                "costs about 7 minutes on 4 cores and writes 120 MB; every\nline ... prvocisla_small.exe is the same "
                "program below 317: a whole run ...\n    ..\\prvocisla-verify.exe --limit 317 --console console.txt\n")
DOCUMENTS = {
    prose_figures.WINDOWS_README: WINDOWS_TEXT,
    "README.md": "It costs about 7 minutes on 4 cores of an Intel Xeon (25 on\none; and writes a 120 MB "
                 "`prvocisla.txt` ... On the project's machine (4 cores of an Intel Xeon), by ... With 4 threads "
                 "on 4 cores of an Intel Xeon: peak memory about 8 MiB; the file: 123456789 bytes, 1000 lines, "
                 "the last `1000:7919`.\n```\nNajdenych 1 prvocisiel...\nHotovo! Celkovo najdenych: 1000\n```\n"
                 "| `Najdenych N prvocisiel...` | output | so far: the file holds N lines, of 1000 in a complete run |\n"
                 "where the time goes and a model up to 8 cores\n",
    "man/prvocisla.1.in": "A complete run finds 1000 primes, writes 123456789 bytes (120 MB) and\ncosts about 7 "
                          "minutes on 4 cores of an Intel Xeon; a progress line\n",
    prose_figures.HELP: "Uplny beh do 1000 najde 1000 prvocisiel, zapise 123456789 bajtov\n(120 MB) a na 4 jadrach "
                        "trva asi 7 minut; riadky\n",
    "docs/developing.md": "| `accept-full-run.sh` | the accepted run's row into `measured-runs.csv` | 7 min |\n\n"
                          "An A/B on 4 cores of an Intel Xeon gave medians of 10.00 s without and 9.90 s with "
                          "it. `-fPIC` keeps the search's functions from being inlined (5.0% slower). ... "
                          "P / ceil(P / C) cores (1.5 for 3 threads on 2).\n",
    "docs/performance.md":
        "The search shrinks, until at 8 cores about half of the predicted run is search. "
        "The results measured on the project's machine of 2027-01-01 (4 cores of an Intel Xeon; ... on 2 cores of "
        "an AMD EPYC the traced complete run below took 100.0 s with 2 threads, against the 400 s of README's run "
        "on the Intel Xeon, so ... spends all but about 10.0% of each thread's time searching. ... (2027-01-02, "
        "2 cores of an AMD EPYC, default team of 2, CPU share 1.95, 100.0 s wall) ... (100 each), 8 of them with "
        "a batch write. Outside the regions the driver alone runs 0.042 s ... The longest hold is 20.0 ms. ... 8 writes of 100000 lines take 4.00 s in all, 500.0 ms "
        "each ... (the trace: 5.0 s and 3.0 s) ... 1.5 for 3 threads on 2 cores (1.50 passes; below 1.275 is starved) and 2 for 4 "
        "threads (1.96 passes). ... made right after the projection on 4 cores of an Intel Xeon "
        "(`OMP_NUM_THREADS=1 x`, 97% CPU, then `x`, 390% CPU; ... its speedup over the 1-thread run is 3.750 ... "
        "(2 against 400 s for a complete run, 2027-01-01) ... (a division 3.000 ns with both cores busy, a batch "
        "write 400.00 ms, an empty region with 2 threads 1.50 µs) ... 500.00 ms against 400.00 ms, 1.25 times "
        "... 8.0 s traced against 6.0 s predicted here ... the trace finds 0.25 s in all, 2500 µs a block ... "
        "in total (\u22121.0%) ... and are the largest single loss at every size from 4 cores on, a quarter of a "
        "8-core run ... took 10.00 ms, so its 50.0 s of serial writes ... of the 790.0 s predicted for two threads ... "
        "**Validated** on 4 cores of an Intel Xeon (2027-01-01): the complete runs within 2%, the runs\n"
        "... the writes are nearly serial as assumed but cost 1.25 times the benchmark ... less than 0.85 of the "
        "CPU its team can have ... weighed by their divisions | 2.000 ns (1.500 to 2.500) | ... tests the same "
        "block | 3.000 ns (2.750 to 3.250) | ... appended to a growing file, 100 batches | 10.00 ms | ... empty "
        "merge under the lock, list freed, join | 1.00 µs | ... | `BM_EmptyBlockRegion/2` | 2.50 µs | ... | "
        "`BM_MergeLocalResults/2400` | 0.50 ns |\n"
        "\n| trial divisions | 2000000000 |\n| busiest share, 2 threads | 1020000000, balance 98.04% |\n\n"
        "- The imbalance costs about 2.0 s of the wall time: it counts 1.02 × 10^9 divisions for the busier share "
        "of each block, summed over the blocks, against 1.00 × 10^9 for an even half (balance 98.04%): at the "
        "100.00 ns a division took on the AMD EPYC the run takes 2.0 s longer than with even shares, and the "
        "other waits twice that, 4.0 s, at block ends.\n"
        "- On the AMD EPYC, thread 0's share holds 0.90 × 10^9 divisions and took 90.0 s (100.000 ns each); "
        "thread 1's 1.10 × 10^9 took 110.0 s (100.000 ns each).\n\n"
        "On the Intel Xeon: medians 10.00 s and 10.10 s (+1.00%), run by run \u22121.0%, +2.0%, 0.0%, +1.0%, "
        "+1.0%, \u22120.5%, +0.5%, every run with a CPU share of 1.90 or 1.95.\n\n"
        "On the Intel Xeon (Clang's build, 2.00 ns a division) one thread was the faster by 1.5% in one run. "
        "A profile agrees: 90.00% of the samples in the search, 9.00% in libgomp (a thread spinning at the end "
        "of a block), 1.00% in libc. (300 s against\n\n"
        "On the Intel Xeon: without 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ms, median 6.50 ms; with 2, 4, 6, 8, "
        "10, 12, 14, 16, 18, 20, 22, 24 ms, median 13.00 ms (2.00 of without). Its profile puts 40% of its time "
        "in glibc's `__vfprintf_internal`, 30% in `_itoa_word`, 20% in `_IO_file_xsputn` and 10% in the kernel.\n\n"
        "Measured on the Intel Xeon under Wine:\n\n"
        "- It gave 200.0 ms on Linux and 20.0 ms under Wine (medians of 3 rounds, interleaved: 100.00, 300.00, "
        "200.00 ms and 10.00, 30.00, 20.00 ms).\n"
        "- Linux 2.00 s (3.00, 1.00, 2.00; CPU share 1.90); under Wine 5.00 s (6.00, 4.00, 5.00; CPU share 1.40 "
        "to 1.50). Under Wine a run spends about 3 s more.\n"
        "- 100 writes to the file, one per line. Lines take 50 writes with MinGW-w64's own printf, and 2 writes "
        "of 25 bytes.\n\n"
        "And on the Intel Xeon: the traced complete run's search within 1.0% (0.990); the runs below 100000000 "
        "within 3% (`study/run projection --validate 2 --bench-time 1 --out results/validate`: one thread "
        "100.00 s predicted, 102.50 s measured; two threads 50.00 s and 50.50 s); that model's complete run on 2 "
        "cores, 100.54 s, within 0.5% of the traced 100.0 s. Its complete run on one core, 6.6 s, is 10.0% above "
        "the divider's bound, the program's 2.00 × 10^9 divisions at the 3.000 ns a division took there (6.0 s;\n",
    "docs/learning.md": "A complete run writes 8 batches. ... and at the efficiency falling to about half at 8. ... "
                        "grow into a quarter of the run ... With 4 threads each core gets two\nequal shares, and "
                        "the speedup is back near 3. More threads ... a speedup of about 4, an efficiency\nnear 94%. "
                        "... the block would take two thirds of its one-thread time (a speedup of 1.5); if "
                        "the slicing were perfectly even, a half (2).\n",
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


def documents(tmp_path, changes=(), extra=None):
    """The documents above and the extra ones, with each (document, text, in
    its place) change made, written under tmp_path/root, --help as
    tmp_path/help.txt; their prose."""
    texts = {**DOCUMENTS, **(extra or {})}
    for name, old, new in changes:
        assert old in texts[name], (name, old)
        texts[name] = texts[name].replace(old, new)
    write_files(os.path.join(tmp_path, "root"), {name: text for name, text in texts.items()
                                                 if name != prose_figures.HELP})
    write_files(tmp_path, {"help.txt": texts[prose_figures.HELP]})
    return prose_figures.read_documents(os.path.join(tmp_path, "root"), os.path.join(tmp_path, "help.txt"),
                                        set(texts))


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
    assert counted == {"README.md": 7, "man/prvocisla.1.in": 1, prose_figures.HELP: 1, "docs/developing.md": 4,
                       "docs/performance.md": 59, "docs/learning.md": 6, prose_figures.WINDOWS_README: 1}


@pytest.mark.parametrize("document, old, new, expected", [
    ("README.md", "(25 on\none", "(52 on\none", "about 7 minutes on 4 cores of an Intel Xeon (25 on one"),
    ("docs/performance.md", "driver alone runs 0.042 s", "driver alone runs 0.024 s",
     "Outside the regions the driver alone runs 0.042 s"),
    (prose_figures.WINDOWS_README, "about 7 minutes on 4", "about 12 minutes on 4",
     "A complete run costs about 7 minutes on 4 cores and writes 120 MB;"),
    (prose_figures.WINDOWS_README, "about 7 minutes on 4", "about 25 minutes on 4",
     "A complete run costs about 7 minutes on 4 cores and writes 120 MB;"),
    ("README.md", "on 4 cores of an Intel Xeon (25", "on 4 cores (25",
     "about 7 minutes on 4 cores of an Intel Xeon (25 on one"),
    ("README.md", "peak memory about 8 MiB", "peak memory about 4 MiB", "With 4 threads on 4 cores of an Intel Xeon:"),
    ("README.md", "najdenych: 1000\n", "najdenych: 1001\n", "Hotovo! Celkovo najdenych: 1000 ```"),
    ("README.md", "of 1000 in a complete", "of 1001 in a complete", "the file holds N lines, of 1000 in a complete run"),
    ("docs/performance.md", "about half of the predicted", "about a tenth of the predicted",
     "until at 8 cores about half of the predicted run is search"),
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
    ("docs/learning.md", "back near 3", "back near 2", "and the speedup is back near 3. More threads"),
    ("docs/learning.md", "back near 3.", "back near 3.5.", "and the speedup is back near 3. More threads"),
    ("docs/performance.md", "within 2%", "within 1%", "on 4 cores of an Intel Xeon (2027-01-01): the complete runs"),
    # The one-off measurements, each as recorded, and what is worked out from them.
    ("docs/developing.md", "10.00 s without", "10.05 s without", "gave medians of 10.00 s without and 9.90 s with it"),
    ("docs/performance.md", "(+1.00%)", "(+0.54%)", "medians 10.00 s and 10.10 s (+1.00%), run by run"),
    ("docs/performance.md", "0.0%, +1.0%", "0.1%, +1.0%", "run by run \u22121.0%, +2.0%, 0.0%, +1.0%"),
    ("docs/performance.md", "costs about 2.0 s", "costs about 4.8 s", "imbalance costs about 2.0 s of the wall time"),
    ("docs/performance.md", "(100.000 ns each); thread", "(2.882 ns each); thread",
     "thread 0's share holds 0.90 × 10^9 divisions and took 90.0 s (100.000 ns each)"),
    ("docs/performance.md", "Linux 2.00 s", "Linux 3.00 s", "Linux 2.00 s (3.00, 1.00, 2.00; CPU share 1.90)"),
    ("docs/performance.md", "(2.00 of without)", "(0.99 of without)", "(2.00 of without)"),
    ("docs/performance.md", "within 0.5% of", "within 0.3% of", "100.54 s, within 0.5% of the traced 100.0 s"),
    ("docs/performance.md", "is 10.0% above", "is 0.9% above", "6.6 s, is 10.0% above the divider's bound"),
    ("docs/performance.md", "| 2.50 µs |", "| 3.70 µs |", "| `BM_EmptyBlockRegion/2` | 2.50 µs |"),
    ("docs/performance.md", "cost 1.25 times the", "cost 1.38 times the", "nearly serial as assumed but cost 1.25 times"),
    ("docs/learning.md", "(a speedup of 1.5)", "(a speedup of 2)", "two thirds of its one-thread time (a speedup of 1.5)"),
    ("docs/developing.md", "(1.5 for 3", "(1.74 for 3", "P / ceil(P / C) cores (1.5 for 3 threads on 2)"),
])
def test_a_document_broken_one_way_is_named_with_the_phrase_it_lacks(data, tmp_path, document, old, new, expected):
    lines = prose_figures.missed(prose_figures.claims(data, 1000), documents(tmp_path, [(document, old, new)]))
    assert len(lines) == 1 and lines[0].startswith(f"{document}: ") and expected in lines[0], lines


@pytest.mark.parametrize("old, new, named", [
    # The paragraph of the overhead names the machine itself.
    ("On the Intel Xeon: medians", "On that machine: medians", ["the trace's overhead", "the overhead runs' CPU share"]),
    # The list of the Wine runs has it in the paragraph that leads it.
    ("Measured on the Intel Xeon under Wine:", "Measured under Wine:",
     ["the search under Wine", "the run under Wine", "the time Wine adds under the lock", "the writes under Wine",
      "the two printfs' writes"]),
])
def test_a_measurement_away_from_its_machine_is_named(data, tmp_path, old, new, named):
    lines = prose_figures.missed(prose_figures.claims(data, 1000),
                                 documents(tmp_path, [("docs/performance.md", old, new)]))
    assert [line.split(" stands in no passage that names its machine, Intel Xeon ")[0] for line in lines] == \
        [f"docs/performance.md: {what}" for what in named], lines


def test_a_measurement_of_no_known_machine_is_named_until_recorded(data, tmp_path):
    write_files(data, {"measurements.csv": DATA["measurements.csv"].replace(
        "fpic_slowdown,5.0,s,2027-01-01,4,Intel Xeon", "fpic_slowdown,5.0,s,2027-01-01,,unknown")})
    assert prose_figures.missed(prose_figures.claims(data, 1000), documents(tmp_path)) == [
        "docs/developing.md: the cost of -fPIC: docs/data/measurements.csv names no machine for it; name the "
        "machine it was measured on beside it, and record it"]


def test_a_measurement_of_another_core_count_than_its_passage_says_is_named(data, tmp_path):
    write_files(data, {"measurements.csv": DATA["measurements.csv"].replace(
        "fpic_slowdown,5.0,s,2027-01-01,4,Intel Xeon", "fpic_slowdown,5.0,s,2027-01-01,8,Intel Xeon")})
    lines = prose_figures.missed(prose_figures.claims(data, 1000), documents(tmp_path))
    assert len(lines) == 1 and lines[0].startswith(
        "docs/developing.md: the cost of -fPIC stands in no passage that names its machine, Intel Xeon"), lines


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
    ("measurements.csv", "batch_write_with_flush_median,13.00", "batch_write_with_flush_median,14.00",
     "batch_write_with_flush_median 14.00 is not the median of batch_write_with_flush_1 to _12"),
    ("measurements.csv", "fpic_slowdown,", "fpic_slow,", "no figure fpic_slowdown"),
    ("measurements.csv", "clang_complete_run,300,", "clang_complete_run,3OO,", 'value "3OO" is no number'),
    ("measurements.csv", "profile_libc,", "profile_search,", "the figure profile_search is recorded twice"),
    ("measurements.csv", "wine_run_wine_round_2,4.00,s,2027-01-01,4,Intel Xeon,",
     "wine_run_wine_round_2,4.00,s,2027-01-01,4,AMD EPYC,",
     "the rounds of wine_run_wine_round were measured on different machines"),
    ("measured-runs.csv", ",4,Intel Xeon,8192", ",4,AMD EPYC,8192", "the complete runs are of 2 machines, not one"),
    ("model-check-costs.txt", "fork_join_ns_2 1500\n", "", "no fork_join_ns_2"),
    ("trace-summary.csv", "0,longest hold,0.0125,,\n1,longest hold,0.0200,,\n", "", "no state longest hold"),
    ("model-check.csv", "fork_join,0.01,0.25,0.04\n", "", "no term fork_join"),
    ("projection.csv", "2,790.0,0.98,50.0,1.0,1.01\n", "", "no row of 2 cores"),
    ("projection.csv", "4,396.0,0.97,50.0,2.0,1.1\n", "", "no row of 4 cores for the measured run"),
    ("scaling.csv", "3,1.50,1.4812\n", "", "no row of 3 threads"),
])
def test_data_that_cannot_give_a_figure_is_refused_naming_the_file(data, file, old, new, reason):
    path = os.path.join(data, file)
    write_files(data, {file: DATA[file].replace(old, new)})
    with pytest.raises(Failure) as refusal:
        prose_figures.claims(data, 1000)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: {reason}")


# Limits made up, none the program's, so that a figure taken from elsewhere fails.
LIMITS = {"COMPLETE_SEARCH_LIMIT": 1000, "SMALL_SEARCH_LIMIT": 317, "BLOCK_SPAN": 50, "PENDING_CAPACITY": 70,
          "MOST_THREADS": 64, "MOST_BANNER_THREADS": 99}
VERIFY_PAGE = """.BI \\-\\-limit " N"
The search limit of the run (default 1000).
threads.
At most 64.
.I LOG
is the run's standard output.
Each option also takes its value after an equals sign, as
.BR \\-\\-limit=317 .
.SH EXAMPLES
prvocisla-verify prvocisla.txt \\-\\-limit 317 \\-\\-threads 2
.SH SEE ALSO
"""


@pytest.mark.parametrize("old, new, expected", [
    (None, None, None),
    ("(default 1000).", "(default 1000000000).", "man/prvocisla-verify.1.in: --limit's default is not as the facts' "
     "COMPLETE_SEARCH_LIMIT gives it: expected \"The search limit of the run (default 1000).\""),
    ("At most 64.", "At most 4096.", "man/prvocisla-verify.1.in: --threads' most is not as the facts' MOST_THREADS "
     "gives it: expected \"At most 64.\""),
    ("limit 317", "limit 3000017", "man/prvocisla-verify.1.in: the small build's limit in EXAMPLES is not as the "
     "facts' SMALL_SEARCH_LIMIT gives it: expected \"prvocisla-verify prvocisla.txt \\-\\-limit 317 \""),
    ("limit=317", "limit=3000017", "man/prvocisla-verify.1.in: the small build's limit in OPTIONS is not as the "
     "facts' SMALL_SEARCH_LIMIT gives it: expected \"as .BR \\-\\-limit=317 .\""),
], ids=["right", "the default limit", "the most threads", "the example", "the value after an equals sign"])
def test_the_verifiers_limits_are_the_facts(old, new, expected):
    texts = {"man/prvocisla-verify.1.in": VERIFY_PAGE.replace(old, new) if old else VERIFY_PAGE}
    assert prose_figures.missed(prose_figures.limit_claims(LIMITS), texts) == ([expected] if expected else [])


# The program's texts as the facts give them; the default team's run of the
# data fixture has 4 threads and 1000 lines, so with batches of 70 its first
# progress line counts 1 + 70 and its last 981 (1 + 14 batches; 15 would
# pass the 1000).
CONSOLE_FACTS = {"console": {"BANNER_FORMAT": "Hladam pomocou %d jadier...\n\n", "PROGRESS_FORMAT": "Najdenych %lld...\n"},
                 "status": {}}
CONSOLE_README = "```\nHladam pomocou 4 jadier...\n\nNajdenych 71...\n...\nNajdenych 981...\nHotovo!\n```\n"


@pytest.mark.parametrize("old, new, expected", [
    (None, None, []),
    ("pomocou 4 jadier", "pomocou 2 jadier",
     ["README.md: the complete run's banner is not as docs/data/measured-runs.csv gives it: expected "
      "\"Hladam pomocou 4 jadier...\""]),
    ("Najdenych 71...", "Najdenych 70...",
     ["README.md: the complete run's first and last progress line is not as docs/data/measured-runs.csv and the "
      "facts' PENDING_CAPACITY gives it: expected \"Najdenych 71... ... Najdenych 981...\""]),
    ("Najdenych 981...", "Najdenych 1051...",
     ["README.md: the complete run's first and last progress line is not as docs/data/measured-runs.csv and the "
      "facts' PENDING_CAPACITY gives it: expected \"Najdenych 71... ... Najdenych 981...\""]),
], ids=["right", "the banner's team", "the first progress line", "the last progress line"])
def test_the_console_of_the_complete_run_is_the_programs_texts_filled_from_the_run(data, old, new, expected):
    readme = CONSOLE_README.replace(old, new) if old else CONSOLE_README
    made = prose_figures.console_claims(data, 1000, LIMITS, CONSOLE_FACTS, "facts.json")
    assert prose_figures.missed(made, {"README.md": readme}) == expected


DESIGN = {"README.md": "The range is walked in blocks of 50 numbers, one ... hands them over into a buffer of 70 "
                        "entries, which goes\n",
          "man/prvocisla.1.in": "up to its square root, spreading each block of 50 numbers over the threads ... a "
                                "progress line each time a batch of 70 lines has reached the file\n",
          "docs/learning.md": "Every block of 50 numbers is cut into shares ... pending buffer, 70 entries ... "
                              "full: one batch of 70 lines, still under the lock\n"}


@pytest.mark.parametrize("document, old, new", [
    (None, None, None),
    ("README.md", "blocks of 50 numbers", "blocks of 100000 numbers"),
    ("README.md", "buffer of 70", "buffer of 10000"),
    ("man/prvocisla.1.in", "block of 50 numbers", "block of 5 numbers"),
    ("man/prvocisla.1.in", "batch of 70 lines", "batch of 10000 lines"),
    ("docs/learning.md", "pending buffer, 70", "pending buffer, 7"),
])
def test_the_design_s_sizes_are_the_facts(document, old, new):
    texts = dict(DESIGN)
    if document:
        texts[document] = texts[document].replace(old, new)
    lines = prose_figures.missed(prose_figures.design_claims(LIMITS), texts)
    assert (lines == []) if document is None else (len(lines) == 1 and lines[0].startswith(f"{document}: the design")), lines


@pytest.mark.parametrize("teams, readme, mismatch", [
    ([1, 2, 3, 8], "lowered, with teams of 1, 2, 3 and 8, compare", False),
    ([1, 2, 3, 8], "lowered, with teams of 1, 2, 4 and 16, compare", True),
    ([1, 4], "with teams of 1 and 4,", False),
    ([2], "with teams of 2 only", False),
    ([1, 2, 3, 8], "with teams of 1, 2, 3, 8", True),
], ids=["as built", "other teams", "two", "one", "the list said otherwise"])
def test_the_end_to_end_teams_are_the_builds(teams, readme, mismatch):
    claims = prose_figures.team_claims(teams)
    texts = {"README.md": readme, "docs/developing.md": readme}
    lines = prose_figures.missed(claims, texts)
    assert len(lines) == (2 if mismatch else 0), lines
    assert all(line.startswith(("README.md: the end-to-end tests' teams", "docs/developing.md: the end-to-end"))
               for line in lines)


def test_the_teams_are_read_from_the_facts_and_a_list_of_no_teams_is_refused(tmp_path):
    facts = {"COMPLETE_SEARCH_LIMIT": 1000, "console": {}, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}
    path = tmp_path / "facts.json"
    path.write_text(json.dumps(dict(facts, END_TO_END_TEAMS=[1, 8])))
    assert prose_figures.teams_of(str(path)) == [1, 8]
    path.write_text(json.dumps(dict(facts, END_TO_END_TEAMS=[])))
    with pytest.raises(Failure) as refusal:
        prose_figures.teams_of(str(path))
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: END_TO_END_TEAMS \"\" is no list of teams")


PACKAGE = {prose_figures.WINDOWS_README: WINDOWS_TEXT,
           "CMakeLists.txt": '  DESCRIPTION "Finds every prime below 1000 by trial division on the threads"\n',
           "cmake/Packaging.cmake": 'SUMMARY "primes below 1000 by trial division on OpenMP threads")\n'
                                    'DESCRIPTION "prvocisla finds every prime below 1000 by trial division, spread\n'
                                    'each, to prvocisla.txt in the current directory. prvocisla-verify proves\n'}


@pytest.mark.parametrize("document, old, new", [
    (None, None, None),
    ("CMakeLists.txt", "below 1000 by", "below 100 by"),
    ("cmake/Packaging.cmake", '"primes below 1000', '"primes below 100'),
    ("cmake/Packaging.cmake", "every prime below 1000", "every prime below 10000"),
    (prose_figures.WINDOWS_README, "below 1000 by", "below 100 by"),
    (prose_figures.WINDOWS_README, "program below 317:", "program below 3000017:"),
    (prose_figures.WINDOWS_README, "--limit 317 ", "--limit 3000017 "),
])
def test_the_project_and_its_package_give_the_complete_limit(document, old, new):
    texts = dict(PACKAGE)
    if document:
        texts[document] = texts[document].replace(old, new)
    lines = prose_figures.missed(prose_figures.package_claims(LIMITS), texts)
    assert (lines == []) if document is None else (len(lines) == 1 and lines[0].startswith(f"{document}: the")), lines


@pytest.mark.parametrize("facts, reason", [
    ({"MOST_THREADS": 64}, "no BLOCK_SPAN"),
    ({"BLOCK_SPAN": "fifty"}, 'BLOCK_SPAN "fifty" is no whole number'),
], ids=["a limit missing", "a limit no number"])
def test_facts_that_cannot_give_a_limit_are_refused_naming_the_file(tmp_path, facts, reason):
    limits = {name: value for name, value in LIMITS.items() if name != "BLOCK_SPAN"}
    path = tmp_path / "facts.json"
    path.write_text(json.dumps({**limits, **facts, "console": {}, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}))
    with pytest.raises(Failure) as refusal:
        prose_figures.limits_of(str(path))
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"{path}: {reason}")


# The refused option's status and stream as the pages' and README's prose say them.
STATUS_PROSE = {"man/prvocisla_small.1.in": "no arguments; any other option is refused with status 2.\n",
                "man/prvocisla.1.in": "is refused on standard error with its name ... status 2, and touches no file; "
                                      "other arguments are ignored.\n",
                "README.md": "an option is refused with status 2, its control bytes shown\n",
                "man/prvocisla-verify.1.in": ".I LOG\nis the run's standard output.\n"}
REFUSED = {"messages": [{"name": "REFUSED_PREFIX_FORMAT", "status": 2, "stream": "stderr"},
                        {"name": "GREETING_FORMAT", "status": None, "stream": "stdout"}]}


@pytest.mark.parametrize("document, old, new, what", [
    ("man/prvocisla_small.1.in", "status 2", "status 1", "a refused option's status"),
    ("man/prvocisla.1.in", "status 2", "status 1", "a refused option's status"),
    ("README.md", "status 2", "status 1", "a refused option's status"),
    ("man/prvocisla.1.in", "on standard error", "on standard output", "a refused option's stream"),
    ("man/prvocisla-verify.1.in", "standard output.", "standard error.", "the console the verifier reads"),
])
def test_the_refusal_s_status_and_the_streams_are_the_definition_s(document, old, new, what):
    def made_by(definition):
        return prose_figures.status_claims(definition, "m") + prose_figures.stream_claims(definition, "m")
    texts = dict(STATUS_PROSE)
    assert prose_figures.missed(made_by(REFUSED), texts) == []
    texts[document] = texts[document].replace(old, new)
    lines = prose_figures.missed(made_by(REFUSED), texts)
    assert len(lines) == 1 and lines[0].startswith(f"{document}: {what} is not as man/messages.json gives it"), lines
    # The definition changed the same way makes the document right again.
    swap = {"stderr": "stdout", "stdout": "stderr"}
    changed = {"messages": [dict(entry, status=1 if entry["status"] == 2 and what.endswith("status") else entry["status"],
                                 stream=entry["stream"] if what.endswith("status") else swap[entry["stream"]])
                            for entry in REFUSED["messages"]]}
    followed = prose_figures.missed(made_by(changed), texts)
    assert not [line for line in followed if line.startswith(f"{document}: ")], followed


TEAMS = "the tests run with teams of 1 and 8, compare\n"
# The limits where README's prose states them.
README_LIMITS = "finds every prime below 1000 by trial division,\n... `prvocisla_small`, the program with the search " \
    "limit lowered to 317, in `try/`\n"
# The program's limit where its page states it.
PAGE_LIMITS = "prvocisla \\- find every prime below 1000 on the threads\ntests every odd number below 1000 by trial\n"
# The lesson on oversubscription, as the project's banner example gives it.
LESSON = "4 threads on 2\ncores can at best be twice as fast, so their efficiency is at most 50% even\n"

SAID = {"said": [{"phrase": "a second run leaves the first one's file alone", "messages": ["FILE_LOCKED"]}]}


@pytest.mark.parametrize("readme, page, lines", [
    ("locks it; a second run leaves\nthe first one's file alone.", "so\nthat a second run leaves the first one's file "
     "alone.", []),
    ("locks it; a second run waits for the first to finish, then starts.", "so\nthat a second run leaves the first "
     "one's file alone.", ["README.md: what is said of FILE_LOCKED is not as m gives it: expected \"a second run "
                           "leaves the first one's file alone\""]),
    ("a second run leaves the first one's file alone", "", ["man/prvocisla.1.in: what is said of FILE_LOCKED is not "
                                                             "as m gives it: expected \"a second run leaves the first "
                                                             "one's file alone\""]),
    ("a second run waits.\n<!-- table messages: made by scripts/check-docs.sh -->\n| a second run leaves the first "
     "one's file alone |\n<!-- end of table messages -->\n", "so that a second run leaves the first one's file alone",
     ["README.md: what is said of FILE_LOCKED is not as m gives it: expected \"a second run leaves the first one's "
      "file alone\""]),
], ids=["said in both", "README says otherwise", "the page lacks it", "said only in a table made from it"])
def test_what_the_definition_says_of_the_program_is_said_in_each_document(readme, page, lines):
    made = prose_figures.said_claims(SAID, "m")
    assert prose_figures.missed(made, {"README.md": readme, "man/prvocisla.1.in": page}) == lines


def test_a_phrase_that_names_its_documents_is_said_in_those_alone():
    said = {"said": [{"phrase": "in one pass", "in": ["README.md", "man/prvocisla-verify.1.in"], "messages": []}]}
    made = prose_figures.said_claims(said, "m")
    assert [claim.document for claim in made] == ["README.md", "man/prvocisla-verify.1.in"]
    assert prose_figures.missed(made, {"README.md": "Proves it right in one pass.", "man/prvocisla-verify.1.in":
                                       "reads it in two passes"}) == [
        "man/prvocisla-verify.1.in: what is said of the program is not as m gives it: expected \"in one pass\""]


STOP_SAID = {"said": [{"phrase": "as far as it got, {stop:during-write}", "stops": {"during-write": "torn"},
                       "messages": []}]}


@pytest.mark.parametrize("readme, lines", [
    ("A stopped run leaves the file as far as it got, its last line torn when the stop came during a batch's write.",
     []),
    ("A stopped run leaves the file as far as it got, its last line torn when the stop came during a batch's write; "
     "a run killed between batches never tears a line, tearing one only mid-write.",
     ["README.md: \"tears\" (\"...e  ; a run killed between batches never tears a line, tearing one...\") tells of a "
      "stopped run's last line outside the definition's said phrases",
      "README.md: \"tearing\" (\"...led between batches never tears a line, tearing one only mid-write....\") tells of a "
      "stopped run's last line outside the definition's said phrases"]),
    ("A stopped run leaves the file as far as it got, never with a torn\nlast line.",
     ["README.md: what is said of the program is not as m gives it: expected \"as far as it got, its last line torn "
      "when the stop came during a batch's write\"",
      "README.md: \"torn\" (\"...the file as far as it got, never with a torn last line....\") tells of "
      "a stopped run's last line outside the definition's said phrases"]),
], ids=["said in its words", "told again elsewhere", "told otherwise"])
def test_a_stopped_run_s_last_line_is_told_only_in_the_phrase_the_definition_says(readme, lines):
    made = prose_figures.said_claims(STOP_SAID, "m")
    readme_only = [claim for claim in made if claim.document == "README.md"]
    assert prose_figures.missed(readme_only, {"README.md": readme}) + \
        prose_figures.untold("README.md", readme, made) == lines


TABLE = "<!-- table messages: made by scripts/check-docs.sh -->\n| it waits |\n<!-- end of table messages -->\n"


@pytest.mark.parametrize("readme, told", [
    ("The lines come further apart as the run goes on.\n" + TABLE, []),
    ("A second run waits for the first to finish.", ["waits"]),
    ("The next run goes on after its last line: it continues from the last prime written, continues where the "
     "stopped one ended, and continues after a crash.",
     ["goes on after", "continues from", "continues where", "continues after"]),
    ("It tries again until the lock is free.", ["until"]),
    ("Resuming a stopped run is safe; it picks up where it stopped.", ["Resuming", "picks up"]),
    ("It holds off while another run has the file locked, and queues; it sleeps, polls the lock, hangs or blocks "
     "while the other writes.", ["holds off", "queues", "sleeps", "polls", "hangs", "blocks while"]),
], ids=["goes on, in a table", "waits", "goes on after", "until", "resumes, picks up", "holds off, queues"])
def test_no_run_is_told_to_wait_try_again_or_resume(readme, told):
    found = prose_figures.untold("README.md", readme, [])
    assert [line.split('"')[1] for line in found] == told
    assert all(line.endswith("tells of a run that waits, tries again or resumes, which no run does") for line in found)


@pytest.mark.parametrize("readme, told, what", [
    ("`>>` keeps it, and the new run appends its primes after the old ones.", ["appends", "after the old ones"],
     "of a run that adds to a file, which no run does: it empties the file or is refused"),
    ("A refused run leaves the file empty.", ["leaves the file empty"],
     "of a run that leaves a file empty, which no run does itself"),
    ("A run stopped with Ctrl-C deletes its unfinished prvocisla.txt; a new one removes the old file, and the next "
     "starts by erasing its file.", ["deletes its unfinished prvocisla.txt", "removes the old file", "erasing its file"],
     "of a run that removes its file, which no run does"),
    ("`>>` keeps the old lines and adds the new primes after them; a second run adds its own lines to the file and "
     "keeps the old ones.", ["keeps the old lines", "adds the new primes after", "adds its own lines to", "keeps the old ones"],
     "of a run that adds to a file, which no run does: it empties the file or is refused"),
    ("`>>` keeps the old primes: the new run's lines follow the old lines, its primes come after the old primes, all "
     "after the old file.", ["keeps the old primes", "follow the old lines", "after the old primes", "after the old file"],
     "of a run that adds to a file, which no run does: it empties the file or is refused"),
    ("The result, created or emptied in the directory the program is installed in. Elsewhere it lands in the folder "
     "where the program lives (the installation directory); an installed folder, the directory that the program lives "
     "in or the directory in which the program is installed all hold it.",
     ["directory the program is installed", "folder where the program lives", "installation directory",
      "installed folder", "directory that the program lives", "directory in which the program is installed"],
     "of a file written elsewhere than the current directory"),
    ("A run stopped with Ctrl-C removes prvocisla.txt.", ["removes prvocisla.txt"],
     "of a run that removes its file, which no run does"),
    ("The three that begin with a slash are taken on Windows only; -? only under Linux, /h not on Windows.",
     ["Windows only", "only under Linux", "not on Windows"],
     "of what one system alone does or lacks, which only the definition's tables say"),
    ("A FILE that cannot be opened counts as a faulty file; an unreadable log too, and one it fails to read. So does "
     "a console that can't be read, a file that could not be written or couldn't be opened, one it cannot read or "
     "can't open.",
     ["cannot be opened", "unreadable", "fails to read", "can't be read", "could not be written", "couldn't be opened",
      "cannot read", "can't open"],
     "of a file that cannot be had, which only the definition's tables say with its status"),
    ("--help and --version answer; any other argument is ignored.", ["ignored"],
     "of what the program ignores, which only the definition's phrase says"),
    (".BR \\-\\-help \", \" \\-h\nPrint the usage on standard error and exit.", ["on standard error"],
     "a stream outside the definition's tables and the claims that hold it"),
    ("An unknown option is refused to stdout; its runtime's settings go onto the standard output, its usage into "
     "stderr.", ["to stdout", "onto the standard output", "into stderr"],
     "a stream outside the definition's tables and the claims that hold it"),
    ("A console that is the file is refused on its output; the tools write to their own error, the banner goes onto "
     "the program's output and a fault into its error.",
     ["on its output", "to their own error", "onto the program's output", "into its error"],
     "a stream outside the definition's tables and the claims that hold it"),
    ("A right file prints nothing; the check says nothing and passes silently. A clean run writes nothing to the log, "
     "the verifier reports nothing, and --version outputs nothing else.",
     ["prints nothing", "says nothing", "silently", "writes nothing", "reports nothing", "outputs nothing"],
     "of a tool that says nothing, which none does: each says its verdict or its answer"),
    ("Given no file, it reads prvocisla.txt from standard input; the verifier takes the file from standard input.",
     ["reads prvocisla.txt from standard input", "takes the file from standard input"],
     "of a file read from standard input, which only \"-\" asks for"),
    ("An option may be shortened while it stays unambiguous, as --lim; long options may be abbreviated, and any name "
     "on the command line can be shortened.",
     ["option may be shortened", "unambiguous", "abbreviated", "name on the command line can be shortened"],
     "of an option taken shortened, which no tool takes"),
    ("Install it with --prefix; an option may also be shortened to any prefix that names it alone, as --lim.",
     ["option may also be shortened", "prefix"], "of an option taken shortened, which no tool takes"),
    ("A locked run stops with exit code 2; it fails with 3, or exit status of 4.",
     ["stops with exit code 2", "fails with 3", "exit status of 4"],
     "a status outside the definition's tables and the phrases that say them"),
    ("It writes the primes in ascending order; the greetings come ordered by thread, sorted. Sorting them is free: "
     "the team sorts each batch, and the lines come out orderly, as a batch orders them.",
     ["ascending", "order", "ordered", "sorted", "Sorting", "sorts", "orderly", "orders"],
     "of the order of the lines or the greetings, which only the definition's said phrases and the verifier's rules tell"),
    ("The file holds the primes from the smallest first, in increasing size, the lowest first, never in decreasing "
     "or descending size, nor the largest first or the highest first.",
     ["smallest first", "increasing", "lowest first", "decreasing", "descending", "largest first", "highest first"],
     "of the order of the lines or the greetings, which only the definition's said phrases and the verifier's rules tell"),
    ("With OMP_DYNAMIC=true the banner then gives the smallest team; the banner's number varies. Without it the "
     "banner gives a team that may change.",
     ["banner then gives the smallest", "banner's number varies", "banner gives a team that may change"],
     "of the banner's number under a team that varies, which only the definition's said phrase tells"),
    ("The small build takes no lock on its file; a run without a lock, its file unlocked, does not lock it. A "
     "shell's `>>` takes no lock; a shell's\n.B >>\ntakes no lock. The small build doesn't lock its file, never "
     "locks the console and leaves the file not locked: it has no lock. The complete one holds its lock, uses any lock "
     "it is given, and runs with a lock.",
     ["takes no lock", "without a lock", "unlocked", "does not lock", "doesn't lock", "never locks", "not locked",
      "has no lock", "holds its lock", "uses any lock", "with a lock"],
     "of a run without its file's lock, which every run takes"),
    ("With \\-\\-groups it needs \\-\\-console to know the team; --threads requires --limit. In turn, the "
     "--limit option works only with --threads set as well; --groups is read only with --console given, and --console "
     "needs its own --threads.",
     ["needs \\-\\-c", "requires --l", "works only with --t", "only with --c", "needs its own --t"], "of an option that needs another, which only the tools' --help says"),
    ("The program reads these itself and passes them on; the program parses OMP_NUM_THREADS. At start the program "
     "sets the OMP variables, the program passes them to the runtime and the program itself takes these.",
     ["program reads these", "program parses OMP_NUM_THREADS", "program sets the OMP", "program passes them",
      "program itself takes these"],
     "of the program reading the runtime's settings, which the runtime reads itself"),
    ("It runs on one thread whatever\n.B OMP_NUM_THREADS\nsays; it uses 4 threads. A run with one thread is slow. "
     "The small build starts with a single thread and searches on only one thread. A value above the number of "
     "cores is lowered to that number; the team is capped to the cores, limited to the number of cores, reduced to "
     "the cores or clamped to that number. It starts never more than the machine has cores, as many threads as "
     "there are cores.",
     ["runs on one thread", "whatever .B OMP_NUM_THREADS", "uses 4 threads", "starts with a single thread",
      "searches on only one thread", "lowered to that number", "capped to the cores", "limited to the number",
      "reduced to the cores", "clamped to that number", "more than the machine has cores",
      "as many threads as there are cores"],
     "of a team other than OMP_NUM_THREADS and the runtime give, which only the definition's phrases say"),
    ("OMP_DISPLAY_ENV's lines land in the file, and prvocisla\\-verify(1) does not notice; the verifier can't "
     "catch an overwrite. The verifier reads every line of the file but does not check its numbers. With "
     "OMP_DYNAMIC, prvocisla\\-verify(1) then rejects the file. The verifier refuses a gap; the verifier flags a "
     "changed team, and prvocisla-verify fails a wrong prime.",
     ["prvocisla\\-verify(1) does not notice", "verifier can't catch",
      "verifier reads every line of the file but does not check", "prvocisla\\-verify(1) then rejects",
      "verifier refuses", "verifier flags", "prvocisla-verify fails"],
     "of what the verifier misses or rejects, which only its rules say"),
    ("A failed close is not checked; a lost file goes unnoticed; a short write is never detected, left unchecked. "
     "Torn lines are never noticed, a full disk goes not caught and stray primes go never seen; a short file "
     "stays undetected, a lost line uncaught, a bad number unseen.",
     ["is not checked", "unnoticed", "is never detected", "unchecked", "are never noticed", "goes not caught",
      "go never seen", "undetected", "uncaught", "unseen"],
     "of a failure said to go unchecked, which only the definition's said phrases and tables tell"),
    ("Every option is taken in any case; the dash options are case-sensitive, in upper case or lower-case, and in "
     "capital letters.", ["in any case", "case-sensitive", "upper case", "lower-case", "capital letters"],
     "of options taken in any case, which only the definition's said phrases tell"),
    ("Unlike prvocisla it is linked without the OpenMP runtime, so it needs no libgomp. The zip ships its DLLs; "
     "the verifier requires no shared library, loads libomp under Clang and runs without OpenMP. The package "
     "depends on libgomp1, the zip bundles no libraries, and it starts without libgomp or without libomp. Each build "
     "links, as each of the builds does, the OpenMP runtime. The small build needs no OpenMP runtime, no OpenMP at all. "
     "You need CMake 3.20 and a compiler with OpenMP.",
     ["linked without the OpenMP runtime", "needs no libgomp", "ships its DLLs", "requires no shared library",
      "loads libomp", "without OpenMP", "depends on libgomp1", "bundles no libraries", "without libgomp",
      "without libomp", "links, as each of the builds does, the OpenMP runtime", "needs no OpenMP runtime", "no OpenMP"],
     "of what a program links or needs to run, which its build and its package's dependencies say"),
    ("The small build finds them in about a minute, a complete run takes several hours, the verifier is done within "
     "a few seconds, lasts one day or costs less than a minute, and a second run is refused.",
     ["in about a minute", "takes several hours", "within a few seconds", "lasts one day", "costs less than a minute"],
     "of a time in words, which only the measured figures and the definition's said phrases tell"),
    ("The banner gives the number of cores; the banner's number, the processors. The banner shows the CPUs of "
     "the machine. The banner gives the thread count. The banner, as the run starts, shows how many cores it has.",
     ["banner gives the number of cores", "banner's number, the processors", "banner shows the CPUs",
      "banner, as the run starts, shows how many cores"],
     "of the banner's number as the machine's cores, which only the definition's said phrases tell: it counts the "
     "team's threads"),
    ("A run refuses to start on a pipe, is refused to run twice and refusing to begin, it ends.",
     ["refuses to start", "refused to run", "refusing to begin"],
     "of what a run refuses to start on, which only the definition's said phrases and tables tell"),
    ("A shell's `>` empties a finished file; `-` reads standard input; a run locks it before emptying it; "
     "the banner gives the number of threads in the team; the verifier catches all three.", [], ""),
], ids=["appends", "leaves empty", "removes", "keeps and adds", "follows the old lines", "the install folder", "removes the file by name",
        "one system alone", "a file that cannot be had", "ignored", "an answer on standard error", "streams in other words",
        "a stream as its own", "a tool that says nothing",
        "standard input unasked", "shortened", "shortened to a prefix", "statuses in other words",
        "ascending and sorted", "smallest first", "the banner under a varying team", "no lock", "an option that needs another",
        "the program reading the runtime's settings", "a team of its own",
        "what the verifier misses", "a failure unchecked", "options in any case", "what a program links", "a time in words", "the banner as cores", "what a run refuses",
        "what is so"])
def test_what_no_run_or_tool_does_is_told_nowhere(readme, told, what):
    found = prose_figures.untold("README.md", readme, [])
    assert [line.split('"')[1] for line in found] == told
    assert all(line.endswith(what) for line in found)


@pytest.mark.parametrize("said, page, told", [
    (["in any order", "other arguments are ignored", "with one thread they do"],
     "Print a short usage, in Slovak, and exit without touching any file.", []),
    (["in any order", "The program passes these and its other settings to the OpenMP runtime."], "Print a short usage.",
     ["m: said entry 2: \"program passes these\" tells of the program reading the runtime's settings, which the "
      "runtime reads itself"]),
    (["an overwrite in place is not detected"], "Print a short usage.", []),
    ([], "Print a short usage on standard error, and exit with status 0.",
     ["m: the --help answer's page: \"on standard error\" tells a stream outside the definition's tables and the "
      "claims that hold it",
      "m: the --help answer's page: \"status 0\" tells a status outside the definition's tables and the phrases "
      "that say them"]),
], ids=["what the definition's phrases may tell", "a said phrase that tells what none may",
        "a failure unchecked, said by a phrase", "an answer's page entry that tells a stream and a status"])
def test_a_phrase_the_definition_gives_the_documents_tells_only_what_is_left_to_it(said, page, told):
    definition = {"said": [{"phrase": phrase, "messages": []} for phrase in said],
                  "answers": [{"request": "--help", "page": page}, {"request": "--version"}]}
    assert prose_figures.told_by_the_definition(definition, "m") == told


def test_a_said_phrase_is_judged_as_the_documents_say_it(monkeypatch):
    # The words a stop's place becomes are the documents' own words.
    monkeypatch.setitem(messages.STOPS, "during-write", "when the stop waits for a batch's write")
    definition = {"said": [{"phrase": "leaves the file as its last batch left it, {stop:during-write}",
                            "stops": {"during-write": "torn"}}]}
    assert prose_figures.told_by_the_definition(definition, "m") == [
        "m: said entry 1: \"waits\" tells of a run that waits, tries again or resumes, which no run does"]


def test_no_meaning_says_a_failure_goes_unchecked():
    definition = {"messages": [{"name": "FILE_WRITE_FAILED", "means": "a write to the file or its close failed"},
                               {"name": "X", "means": "a write to the file failed (its close is not checked)"},
                               {"name": "Y", "means": "a shell's `>>` goes unnoticed until the end; a torn line"}],
                  "verifier": [{"status": 0, "name": "WELL", "means": "right (its blank lines are not checked)"},
                               {"status": 1, "name": "WRONG", "means": "a fault, named at its first wrong line"}]}
    assert prose_figures.told_by_the_definition(definition, "m") == [
        "m: X's meaning: \"is not checked\" tells of a failure said to go unchecked, which only the definition's "
        "said phrases and tables tell",
        "m: Y's meaning: \"unnoticed\" tells of a failure said to go unchecked, which only the definition's "
        "said phrases and tables tell",
        "m: the verifier's WELL's meaning: \"are not checked\" tells of a failure said to go unchecked, which only "
        "the definition's said phrases and tables tell"]


@pytest.mark.parametrize("readme, told", [
    ("An unknown option is refused with status 2, touching no file.\n" + TABLE.replace("it waits", "status 1"), []),
    ("An unknown option is refused on standard error with its name.\n" + TABLE.replace("it waits", "on stderr"), []),
    ("A second run is refused with status 2.", ["status 2"]),
    ("A second run is refused on standard output.", ["on standard output"]),
    ("A locked run exits with 0 and leaves the file alone.", ["exits with 0"]),
    ("The verifier returns 3 on a torn file.", ["torn", "returns 3"]),
], ids=["claimed, in a table", "a stream claimed, in a table", "another status", "another stream", "exits with",
        "returns, and a torn line"])
def test_a_status_or_a_stream_is_told_only_by_a_claim_or_a_made_table(readme, told):
    claims_made = [prose_figures.Claim("README.md", ["is refused with status 2, touching"], "the refusal", "m"),
                   prose_figures.Claim("README.md", ["is refused on standard error with its name"], "the refusal", "m")]
    found = prose_figures.untold("README.md", readme, claims_made)
    assert [line.split('"')[1] for line in found] == told
    assert all(line.endswith(("a status outside the definition's tables and the phrases that say them",
                              "a stream outside the definition's tables and the claims that hold it"))
               for line in found if '"torn"' not in line)


# Where each page and README puts the file, as a user reads it.
FOLDERS = {"README.md": "writes the primes, one numbered line each, to `prvocisla.txt` in the current directory.\n",
           "man/prvocisla.1.in": ".I prvocisla.txt\nin the current directory, replacing a file of that name.\n.SH FILES\n"
                                 ".I prvocisla.txt\nThe result, created or emptied in the current directory: a new run\n",
           "man/prvocisla_small.1.in": ".I prvocisla.txt\nin the current directory, replacing a file of that name, with\n",
           "man/prvocisla-verify.1.in": ".RI ( FILE ,\nby default\n.I prvocisla.txt\nin the current directory;\n",
           "cmake/Packaging.cmake": "over the threads of an OpenMP team, and writes them, one numbered line\neach, to prvocisla.txt "
                                    "in the current directory. prvocisla-verify proves\n",
           prose_figures.WINDOWS_README: "to\nprvocisla.txt in the current folder, replacing a file of that name. A\n"
                                         "(the run writes its prvocisla.txt into the current folder):\n"}
LOCKED = {"FILE_LOCKED": "Do suboru 'prvocisla.txt' uz zapisuje iny beh!\n"}


@pytest.mark.parametrize("document, old, new", [
    (None, None, None),
    ("README.md", "in the current directory", "in the folder of the program"),
    ("man/prvocisla.1.in", "emptied in the current directory", "emptied in the directory of the program"),
    ("man/prvocisla.1.in", "in the current directory, replacing", "beside the program, replacing"),
    ("man/prvocisla_small.1.in", "in the current directory", "in the program's directory"),
    ("man/prvocisla-verify.1.in", ".I prvocisla.txt", ".I ~/prvocisla.txt"),
    ("cmake/Packaging.cmake", "in the current directory", "in the folder of the program"),
    (prose_figures.WINDOWS_README, "into the current folder", "into the folder of prvocisla.exe"),
])
def test_every_page_and_readme_puts_the_file_in_the_current_directory(document, old, new):
    texts = dict(FOLDERS)
    if document:
        texts[document] = texts[document].replace(old, new)
    lines = prose_figures.missed(prose_figures.folder_claims(LOCKED, "facts.json"), texts)
    assert lines == ([] if document is None else [line for line in lines if line.startswith(
        f"{document}: the file's folder is not as the facts' console, which names 'prvocisla.txt' gives it")]), lines
    assert len(lines) == (0 if document is None else 1)


@pytest.mark.parametrize("console", [{"FILE_LOCKED": "Do suboru 'out/prvocisla.txt' uz zapisuje iny beh!\n"}, {}],
                         ids=["a file in a folder", "no file"])
def test_texts_that_name_no_one_file_of_the_current_directory_are_refused(console):
    with pytest.raises(Failure) as refusal:
        prose_figures.folder_claims(console, "facts.json")
    assert (refusal.value.status, str(refusal.value)) == (
        TROUBLE, "facts.json: the program's texts name no one file of the current directory")


@pytest.mark.parametrize("text, named", [
    ("prvocisla_small > console.txt 2> errors.err\nprvocisla-verify \\-\\-console saved.out writes prvocisla.txt; "
     "keep a copy with cat prvocisla.txt > prvocisla.bak or | tee copy.tmp", []),
    ("prvocisla-verify --console log.txt", []),
    ("It writes them to\n.I prvocisla_small.txt\nin the current directory.", ["prvocisla_small.txt"]),
    ("Check it with prvocisla-verify --console console.txt; the run also writes errors.txt, its console to run.out "
     "and run.err, and works in prvocisla.tmp, keeping the old file as prvocisla.bak.",
     ["errors.txt", "run.out", "run.err", "prvocisla.tmp", "prvocisla.bak"]),
    ("Watch it with prvocisla | tee run.log; the verifier leaves a report in prvocisla-verify.log.",
     ["prvocisla-verify.log"]),
], ids=["made and read", "a log read", "a file the program does not write", "one the document does not make",
        "a log the document makes and one nothing writes"])
def test_a_file_is_named_only_as_the_program_writes_it_or_the_document_makes_it(text, named):
    files = prose_figures.program_files({"FILE_LOCKED": "Do suboru 'prvocisla.txt' uz zapisuje iny beh!\n",
                                         "GREETING_FORMAT": "Ahoj z vlakna %d\n"})
    assert files == {"prvocisla.txt"}
    assert prose_figures.unnamed_files("man/x.1.in", text, files) == [
        f"man/x.1.in: \"{name}\" names a file that the program does not write and the document does not make"
        for name in named]


def test_a_torn_line_is_told_by_a_phrase_of_its_own_document_only():
    elsewhere = prose_figures.Claim("docs/learning.md", ["a torn line shows where the run stopped"], "a lesson", "m")
    readme = "A stopped run leaves a torn line shows where the run stopped."
    assert prose_figures.untold("README.md", readme, [elsewhere]) == [
        "README.md: \"torn\" (\"...A stopped run leaves a torn line shows where th...\") tells of a stopped "
        "run's last line outside the definition's said phrases"]
    assert prose_figures.untold("docs/learning.md", readme, [elsewhere]) == []


BUILD_FILES = {"CMakeLists.txt": "cmake_minimum_required(VERSION 3.20)\nproject(prvocisla)\n" + PACKAGE["CMakeLists.txt"] +
               "  set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING \"Build type\" FORCE)\n",
               "CMakePresets.json": json.dumps({"version": 3, "cmakeMinimumRequired": {"major": 3, "minor": 21}})}
TOOLS = {"README.md": "| Windows, Visual Studio | `cmake --build build --config MinSizeRel`; the programs land in "
                       "`build\\MinSizeRel\\` |\nYou need CMake 3.20, a C++17 compiler ... It needs CMake 3.21, "
                       "GoogleTest\n",
         "docs/developing.md": "a preset of `CMakePresets.json` (CMake 3.21 or newer), which\n| `check-stops.sh` | "
                               "TERM sent: it ends within a second with 130 or 143, leaves no process |\n",
         "docs/learning.md": "names the packages and stops (status 2) before it builds anything.\n"}


@pytest.mark.parametrize("document, old, new, what", [
    (None, None, None, None),
    ("README.md", "CMake 3.20,", "CMake 3.16,", "the CMake the build needs"),
    ("README.md", "CMake 3.21,", "CMake 3.20,", "the CMake the presets need"),
    ("docs/developing.md", "3.21 or", "3.19 or", "the CMake the presets need"),
    ("docs/developing.md", "130 or 143", "status 1", "the status of a stopped script"),
    ("docs/learning.md", "(status 2)", "(status 1)", "the status of a script that lacks a package"),
    ("README.md", "`build\\MinSizeRel\\`", "`build\\Release\\`", "Visual Studio's build type and its folder"),
    ("README.md", "--config MinSizeRel", "--config Debug", "Visual Studio's build type and its folder"),
], ids=["right", "the build's", "the presets'", "the presets' in developing.md", "a stopped script's status",
        "a script's status", "Visual Studio's folder", "Visual Studio's build type"])
def test_the_tools_a_document_names_are_those_the_build_requires(tmp_path, document, old, new, what):
    write_files(tmp_path, BUILD_FILES)
    facts = tmp_path / "facts.json"
    facts.write_text(json.dumps({**LIMITS, "console": {}, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}))
    texts = dict(TOOLS)
    if document:
        texts[document] = texts[document].replace(old, new)
    lines = prose_figures.missed(prose_figures.tool_claims(str(tmp_path), str(facts)), texts)
    assert [line.split(":")[0] for line in lines] == ([document] if document else [])
    assert all(f": {what} is not as" in line for line in lines)


@pytest.mark.parametrize("files, said", [
    ({"CMakeLists.txt": "project(x)\n", "CMakePresets.json": BUILD_FILES["CMakePresets.json"]},
     "CMakeLists.txt: no cmake_minimum_required(VERSION ...)"),
    ({"CMakeLists.txt": BUILD_FILES["CMakeLists.txt"], "CMakePresets.json": "{}"},
     "CMakePresets.json: no cmakeMinimumRequired major and minor"),
    ({"CMakePresets.json": "{}"}, "CMakeLists.txt: No such file or directory"),
    ({"CMakeLists.txt": "cmake_minimum_required(VERSION 3.20)\n", "CMakePresets.json": BUILD_FILES["CMakePresets.json"]},
     "CMakeLists.txt: no default CMAKE_BUILD_TYPE"),
], ids=["no minimum", "presets without one", "no CMakeLists.txt", "no default build type"])
def test_a_build_that_names_no_cmake_is_refused_naming_its_file(tmp_path, files, said):
    write_files(tmp_path, files)
    with pytest.raises(Failure) as refusal:
        prose_figures.cmake_versions(str(tmp_path))
    assert refusal.value.status == TROUBLE and str(refusal.value).endswith(said)


def test_the_tools_status_and_report(data, tmp_path, capsys):
    readme = README_LIMITS + FOLDERS["README.md"] + CONSOLE_README + DOCUMENTS["README.md"] + STATUS_PROSE["README.md"] + DESIGN["README.md"] + TEAMS + \
        TOOLS["README.md"]
    write_files(os.path.join(tmp_path, "root"), dict(PACKAGE, **BUILD_FILES))
    documents(tmp_path, extra={"man/prvocisla-verify.1.in": FOLDERS["man/prvocisla-verify.1.in"] + VERIFY_PAGE,
                               "README.md": readme,
                               "docs/developing.md": DOCUMENTS["docs/developing.md"] + TEAMS + TOOLS["docs/developing.md"],
                               "man/prvocisla_small.1.in": FOLDERS["man/prvocisla_small.1.in"] +
                               STATUS_PROSE["man/prvocisla_small.1.in"],
                               prose_figures.WINDOWS_README: FOLDERS[prose_figures.WINDOWS_README] + WINDOWS_TEXT,
                               "man/prvocisla.1.in": FOLDERS["man/prvocisla.1.in"] + DOCUMENTS["man/prvocisla.1.in"] +
                               STATUS_PROSE["man/prvocisla.1.in"] + DESIGN["man/prvocisla.1.in"] + PAGE_LIMITS,
                               "docs/learning.md": DOCUMENTS["docs/learning.md"] + DESIGN["docs/learning.md"] + LESSON +
        TOOLS["docs/learning.md"]})
    with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "man",
                           "messages.json"), encoding="utf-8") as definition:
        # The phrases said of the program are the next test's.
        without_said = {part: entries for part, entries in json.load(definition).items() if part != "said"}
        write_files(os.path.join(tmp_path, "root"), {"man/messages.json": json.dumps(without_said)})
    facts = tmp_path / "facts.json"
    facts.write_text(json.dumps({**LIMITS, "END_TO_END_TEAMS": [1, 8],
                                 "console": {"FILE_LOCKED": "Do suboru 'prvocisla.txt' uz zapisuje iny beh!\n",
                                             **CONSOLE_FACTS["console"]},
                                 "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}))
    arguments = [data, str(facts), os.path.join(tmp_path, "root"), os.path.join(tmp_path, "help.txt")]
    assert prose_figures.main(arguments) == 0
    assert capsys.readouterr().out == "the 124 figures of the prose agree with the data\n"
    documents(tmp_path, [("README.md", "(25 on", "(32 on")], extra={
        "man/prvocisla-verify.1.in": FOLDERS["man/prvocisla-verify.1.in"] + VERIFY_PAGE,
        "README.md": readme + "A locked file ends it with status 3.\n",
        "docs/developing.md": DOCUMENTS["docs/developing.md"] + TEAMS + TOOLS["docs/developing.md"],
        "man/prvocisla.1.in": FOLDERS["man/prvocisla.1.in"] + DOCUMENTS["man/prvocisla.1.in"] +
        STATUS_PROSE["man/prvocisla.1.in"] +
        DESIGN["man/prvocisla.1.in"] + PAGE_LIMITS + "Ctrl-C never tears a line.\n",
        "man/prvocisla_small.1.in": FOLDERS["man/prvocisla_small.1.in"] + STATUS_PROSE["man/prvocisla_small.1.in"] +
        "Its messages are in English.\n"
        "It writes prvocisla_small.txt.\n",
        "packaging/README-windows.txt.in": FOLDERS[prose_figures.WINDOWS_README] + WINDOWS_TEXT + "A stopped run waits for the next one, in 64 MB.\n",
        "docs/learning.md": DOCUMENTS["docs/learning.md"] + DESIGN["docs/learning.md"] + LESSON +
        TOOLS["docs/learning.md"]})
    assert prose_figures.main(arguments) == 1
    assert capsys.readouterr().out == (
        "README.md: the complete runs' time is not as docs/data/measured-runs.csv gives it: expected \"about 7 "
        "minutes on 4 cores of an Intel Xeon (25 on one\" (or 1 more, rounded the other way)\n"
        # The broken claim leaves its figures unclaimed, as a status is.
        "README.md: the figure 7 (\"...numbered line each, to   It costs about 7 minutes on 4 cores ...\") is no claim "
        "of the data or the facts\n"
        "README.md: the figure 4 (\"... each, to   It costs about 7 minutes on 4 cores of an Intel X...\") is no claim "
        "of the data or the facts\n"
        "README.md: the figure 32 (\"... 7 minutes on 4 cores of an Intel Xeon (32 on one; and writes ...\") is no "
        "claim of the data or the facts\n"
        "README.md: the figure 3 (\"...eTest A locked file ends it with status 3....\") is no claim of the data or the "
        "facts\n"
        "packaging/README-windows.txt.in: the figure 64 (\"... stopped run waits for the next one, in 64 MB....\") is no "
        "claim of the data or the facts\n"
        "README.md: \"status 3\" (\"...  GoogleTest A locked file ends it with status 3....\") tells a "
        "status outside the definition's tables and the phrases that say them\n"
        "man/prvocisla.1.in: \"tears\" (\"... the file prvocisla \\-     Ctrl-C never tears a line....\") "
        "tells of a stopped run's last line outside the definition's said phrases\n"
        "man/prvocisla_small.1.in: \"English\" is said of the program, whose language is \"Slovak without "
        "diacritics\" (man/messages.json)\n"
        "man/prvocisla_small.1.in: \"prvocisla_small.txt\" names a file that the program does not write and the "
        "document does not make\n"
        "packaging/README-windows.txt.in: \"waits\" (\"... run ... ..\\  console.txt A stopped run waits for the next one, i...\") tells of a run "
        "that waits, tries again or resumes, which no run does\n")


def test_every_page_and_readme_a_user_is_given_is_read(tmp_path):
    write_files(tmp_path, {name: "x\n" for name in ("README.md", "man/prvocisla.1.in", "man/new_tool.1.in",
                                                     "man/messages.json", "packaging/README-macos.txt.in",
                                                     "packaging/copyright", "docs/developing.md")})
    assert prose_figures.users_documents(str(tmp_path)) == [
        "README.md", "man/new_tool.1.in", "man/prvocisla.1.in", "packaging/README-macos.txt.in"]


@pytest.mark.parametrize("text, words", [
    ("The program speaks Slovak without diacritics; README translates it.", []),
    ("Print a short usage, in Slovak, and exit.", []),
    ("The program speaks English without diacritics.", ["English"]),
    ("The console is in Slovak with diacritics.", ["with diacritics"]),
    ("The console is in Slovak with\ndiacritics.", ["with diacritics"]),
    ("Its messages are in Czech,\nits usage in English.", ["Czech", "English"]),
    ("The messages are in Slovak, its accented letters written in UTF-8.", ["accented", "UTF-8"]),
    ("Its texts need a console code page, Unicode or non-ASCII letters, diacritical marks.",
     ["code page", "Unicode", "non-ASCII", "diacritical"]),
    ("A byte that is no UTF-8 is shown as \\xHH; the messages are in Slovak without diacritics.", []),
], ids=["as defined", "the language alone", "another language", "diacritics", "diacritics over lines",
        "two, over lines",
        "other words on the letters", "the rest of them", "UTF-8 said of an argument's bytes"])
def test_no_other_language_is_said_of_the_program(text, words):
    found = prose_figures.unspoken("README.md", text, "Slovak without diacritics")
    assert found == [f"README.md: \"{word}\" is said of the program, whose language is \"Slovak without diacritics\" "
                     "(man/messages.json)" for word in words]


@pytest.mark.parametrize("predicted, serial, fork_join, imbalance, part", [
    (200.0, 50.0, 10.0, 1.4, 0.5),
    (100.0, 0.0, 0.0, 1.0, 1.0),
    (100.0, 20.0, 5.0, 1.5, 0.5),
])
def test_the_even_search_is_what_the_imbalance_leaves_of_the_search(predicted, serial, fork_join, imbalance, part):
    assert prose_figures.even_search_part(predicted, serial, fork_join, imbalance) == pytest.approx(part, abs=1e-12)


def banner_example(threads, cores):
    return {"messages": [{"name": "BANNER_FORMAT", "status": None,
                          "example": {"env": {"OMP_NUM_THREADS": str(threads)}, "cores": cores, "fill": str(threads)}}]}


@pytest.mark.parametrize("threads, cores, phrase", [
    (4, 2, "4 threads on 2 cores can at best be twice as fast, so their efficiency is at most 50%"),
    (8, 2, "8 threads on 2 cores can at best be twice as fast, so their efficiency is at most 25%"),
    (6, 4, "6 threads on 4 cores can at best be four times as fast, so their efficiency is at most 66.6667%"),
], ids=["the banner's", "twice the team", "a fraction"])
def test_the_lesson_on_oversubscription_is_the_banner_example_s(threads, cores, phrase):
    (claim,) = prose_figures.oversubscription_claims(banner_example(threads, cores), "m")
    assert claim.document == "docs/learning.md" and claim.phrases == [phrase]


@pytest.mark.parametrize("definition, reason", [
    (banner_example(2, 2), "the banner's example is no team larger than its 2 cores"),
    ({"messages": [{"name": "BANNER_FORMAT"}]}, "BANNER_FORMAT has no example"),
], ids=["no larger team", "no example"])
def test_an_example_that_is_no_larger_team_is_refused(definition, reason):
    with pytest.raises(Failure) as refusal:
        prose_figures.oversubscription_claims(definition, "m")
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"m: {reason}")


@pytest.mark.parametrize("claims, reason", [
    (lambda definition: prose_figures.stream_claims(definition, "m"), "no message REFUSED_PREFIX_FORMAT"),
    (lambda definition: [prose_figures.refusal(definition, "m")], "no message REFUSED_PREFIX_FORMAT"),
    (lambda definition: [prose_figures.stream_words(definition, "GREETING_FORMAT", "m")], "no message GREETING_FORMAT"),
], ids=["the refusal's stream", "the refusal", "the greetings"])
def test_a_definition_without_the_message_a_claim_names_is_refused(claims, reason):
    with pytest.raises(Failure) as refusal:
        claims({"messages": [{"name": "BANNER_FORMAT", "stream": "stdout"}]})
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, f"m: {reason}")


def test_a_document_that_cannot_be_read_is_refused_naming_it(tmp_path):
    (tmp_path / "README.md").mkdir()
    (tmp_path / "bad.md").write_bytes(b"\xff\xfe")
    for name in ("README.md", "bad.md"):
        with pytest.raises(Failure) as refusal:
            prose_figures.read_documents(str(tmp_path), "help.txt", [name])
        assert refusal.value.status == TROUBLE and str(refusal.value).startswith(f"{tmp_path / name}: ")


# README's prose, its code and its made tables: only the prose's figures are
# claims; the code is run or claimed, the tables made from their data.
README = "It finds every prime below 1000 by trial division.\n\n```sh\ncmake --build build -j2\n```\n\n" \
         "Stop it with `prvocisla | head -3`; a C++17 compiler, MinGW-w64 for 64bit Windows, x86_64.\n" \
         "The lines are numbered 1, 2, 3, ... without gaps.\n" \
         "<!-- table complete-runs: made by scripts/check-docs.sh -->\n| 2026-12-15 | 1 | 22 min |\n" \
         "<!-- end of table complete-runs -->\n"


@pytest.mark.parametrize("old, new, lines", [
    (None, None, []),
    ("below 1000 by", "below 100 by", ["the figure 100 ("]),
    ("trial division.", "trial division, in about 5 minutes.", ["the figure 5 ("]),
    ("-j2\n```\n", "-j2\n```\nIt builds 3 programs.\n", ["the figure 3 ("]),
], ids=["code, names and tables aside", "the claimed figure changed", "a figure added",
        "a figure after the code"])
def test_every_figure_of_readme_s_prose_is_a_claim(old, new, lines):
    made = [prose_figures.Claim("README.md", ["finds every prime below 1000 by trial division"], "the limit", "f")]
    readme = README.replace(old, new) if old else README
    found = prose_figures.unclaimed_figures("README.md", readme, made)
    assert len(found) == len(lines) and all(line in said for line, said in zip(lines, found)), found


PAGE = ".\\\" prvocisla.1: the page\n.TH PRVOCISLA 1 \"@PRVOCISLA_VERSION@\"\n.SH NAME\nprvocisla \\- find every prime " \
       "below 1000\non the threads\n.B 1:2\n(U+2212) is no UTF-8; with\n.B 2>> prvocisla.txt\nor\n" \
       ".B OMP_NUM_THREADS=2 prvocisla\n.BR prvocisla\\-verify (1)\n"


@pytest.mark.parametrize("page, lines", [
    (PAGE, []),
    (PAGE.replace("on the threads", "on the threads (at most 64)"), ["the figure 64 (\""]),
    (PAGE.replace("below 1000\n", "below 100\n"), ["the figure 100 ("]),
], ids=["every figure claimed or none", "a figure added", "the claimed figure changed"])
def test_every_figure_of_a_page_is_a_claim(page, lines):
    made = [prose_figures.Claim("man/prvocisla.1.in", ["find every prime below 1000 on the threads"], "the limit", "f")]
    found = prose_figures.unclaimed_figures("man/prvocisla.1.in", page, made)
    assert len(found) == len(lines) and all(line in said for line, said in zip(lines, found)), found


def test_a_page_s_examples_are_run_not_claimed_and_its_other_figures_are():
    page = (".SH OPTIONS\nAt most 12 threads.\n.SH EXAMPLES\nprvocisla-verify \\-\\-threads 2\n.SH SEE ALSO\n7 pages\n"
            ".SH BUGS\nprvocisla-verify \\-\\-threads 3\n.SH AUTHOR\n")
    assert [line.split(" (")[0] for line in prose_figures.unclaimed_figures("man/x.1.in", page, [])] == [
        "man/x.1.in: the figure 12", "man/x.1.in: the figure 7", "man/x.1.in: the figure 3"]
