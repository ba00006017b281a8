"""test_messages.py: the one definition of the messages, and what is made of
it: README's tables and the manual pages' EXIT STATUS and DIAGNOSTICS, on a
small definition whose right output is written out here by hand."""
import json
import os
import subprocess
import sys

import pytest

from conftest import ROOT
from prvocisla_release import messages
from prvocisla_release.status import TROUBLE, WRONG, Failure

CONSOLE = {"GREETING_FORMAT": "Ahoj z vlakna %d\n", "DONE": "Hotovo: %lld\n", "FULL": "Plno!\n", "OPEN_FORMAT": "Neda sa: %s\n",
           "USAGE_FORMAT": "Pouzitie: %s [--help | -h]\n"}

DEFINITION = {
    "language": "Slovak without diacritics",
    "glossary": {"ahoj": "hello", "vlakna": "thread", "hotovo": "done", "plno": ["full", "again"], "neda": "cannot"},
    "messages": [
        {"name": "GREETING_FORMAT", "text": "{GREETING_FORMAT:N}", "stream": "stdout", "status": None,
         "english": "hello from thread N", "means": "one a thread"},
        {"name": "DONE", "text": "{DONE:N}", "stream": "stdout", "status": 0, "english": "done",
         "ends": "whole", "file": "complete", "means": "{ends}; {file}", "cause": "all was done"},
        {"name": "FULL", "text": "{FULL}", "stream": "stdout", "status": 1, "english": "full",
         "ends": "no-total", "file": ["cut"],
         "means": "the disk is full, {ends}, and {file}", "cause": "a write failed"},
        {"name": "OPEN_FORMAT", "text": "{OPEN_FORMAT:REASON}", "then": ["{USAGE_FORMAT:prog}"], "stream": "stderr",
         "status": 1, "english": "cannot open", "file": ["untouched", "cut"],
         "ends": "no-total", "means": "see `prog -h` ({file:untouched}, or {file:cut}); {ends}", "cause": "the file could not be opened"},
        {"name": "FULL", "text": "{FULL}", "stream": "stderr", "status": 2, "english": "again",
         "ends": "at-once", "file": "untouched", "means": "twice: {file:untouched}, {ends}", "cause": "an option was refused"},
    ],
    "answers": [{"request": "--help", "status": 0, "stream": "stdout", "shows": "{USAGE_FORMAT:prog}",
                 "cause": "a `--help` request was answered"}],
    "verifier": [{"status": 0, "name": "WELL", "means": "right"}, {"status": 1, "name": "WRONG", "means": "a | b"}],
}


@pytest.mark.parametrize("template, expanded", [
    ("{GREETING_FORMAT:N}", "Ahoj z vlakna N"),
    ("{FULL}", "Plno!"),
    ("x {OPEN_FORMAT:REASON} y", "x Neda sa: REASON y"),
    ("no reference", "no reference"),
    ("{LINES:N}", "Riadkov: N"),
])
def test_a_reference_is_the_program_s_text_filled_in(template, expanded):
    # A long's conversion is filled as a long long's is.
    assert messages.expand(template, dict(CONSOLE, LINES="Riadkov: %ld\n"), "here") == expanded


@pytest.mark.parametrize("template, reason", [
    ("{GREETING_FORMAT}", "0 fill(s) for the 1 conversion(s)"),
    ("{FULL:N}", "1 fill(s) for the 0 conversion(s)"),
    ("{MISSING}", "no console text MISSING"),
])
def test_a_reference_that_does_not_fit_is_refused(template, reason):
    with pytest.raises(Failure) as refusal:
        messages.expand(template, CONSOLE, "here")
    assert refusal.value.status == TROUBLE and reason in str(refusal.value)


def written(tmp_path, content):
    path = tmp_path / "messages.json"
    path.write_text(content if isinstance(content, str) else json.dumps(content), encoding="utf-8")
    return str(path)


def without(part, k, field):
    broken = json.loads(json.dumps(DEFINITION))
    del broken[part][k][field]
    return broken


@pytest.mark.parametrize("content, reason", [
    (without("messages", 1, "status"), "messages entry 2 has no status"),
    (without("messages", 1, "cause"), "messages entry 2 has a status but no cause"),
    (without("answers", 0, "shows"), "answers entry 1 has no shows"),
    (without("verifier", 1, "means"), "verifier entry 2 has no means"),
    (dict(DEFINITION, verifier=[]), "no verifier"),
    ("{\"messages\": [", "not a definition of messages"),
])
def test_a_definition_that_lacks_a_field_is_refused_naming_the_file(tmp_path, content, reason):
    path = written(tmp_path, content)
    with pytest.raises(Failure) as refusal:
        messages.load_definition(path)
    assert refusal.value.status == TROUBLE and path in str(refusal.value) and reason in str(refusal.value)


def test_a_console_text_without_an_entry_is_wrong():
    console = dict(CONSOLE, NEW_FAILURE="Nove!\n")
    assert messages.unexplained_texts(DEFINITION, console) == ["NEW_FAILURE"]
    with pytest.raises(Failure) as refusal:
        messages.checked(DEFINITION, console)
    assert refusal.value.status == WRONG and "NEW_FAILURE" in str(refusal.value)
    assert messages.checked(DEFINITION, CONSOLE) is DEFINITION


def test_readme_table_gives_every_message_its_stream_meaning_and_status():
    assert messages.readme_messages(DEFINITION, CONSOLE) == [
        "| message | on | means | status |",
        "|---|---|---|---:|",
        "| `Ahoj z vlakna N` | output | hello from thread N: one a thread |  |",
        "| `Hotovo: N` | output | done: the whole range is searched; the file is complete | 0 |",
        "| `Plno!` | output | full: the disk is full, the run ends without its total line, and the file keeps what "
        "was written before | 1 |",
        "| `Neda sa: REASON`<br>`Pouzitie: prog [--help \\| -h]` | error | cannot open: see `prog -h` (the file is not "
        "touched, or the file keeps what was written before); the run ends without its total line | 1 |",
        "| `Plno!` | error | again: twice: the file is not touched, the run ends before the team greets | 2 |",
        "| `Pouzitie: prog [--help \\| -h]` | output | a `--help` request was answered | 0 |",
    ]
    assert messages.readme_verifier(DEFINITION, CONSOLE) == [
        "| status | means |", "|---:|---|", "| 0 | right |", "| 1 | a \\| b |"]


def test_exit_status_lists_every_cause_under_its_status():
    assert messages.roff_exit_status(DEFINITION, CONSOLE) == [
        ".TP", ".B 0", "All was done or a \\fB\\-\\-help\\fR request was answered.",
        ".TP", ".B 1", "A write failed or the file could not be opened.",
        ".TP", ".B 2", "An option was refused.",
    ]
    assert messages.listed(["a", "b", "c"]) == "a, b, or c"


def test_diagnostics_group_the_failures_by_stream_in_the_order_first_named():
    assert messages.roff_diagnostics(DEFINITION, CONSOLE) == [
        ".PP", "On standard output:",
        ".PP", ".nf", "\\fBPlno!\\fR", ".fi", ".RS",
        "Full: the disk is full, the run ends without its total line, and the file keeps what was written before "
        "(status 1).", ".RE",
        ".PP", "On standard error:",
        ".PP", ".nf", "\\fBNeda\\ sa:\\ \\fIreason\\fB\\fR", "\\fBPouzitie:\\ prog\\ [\\-\\-help\\ |\\ \\-h]\\fR", ".fi",
        ".RS", "Cannot open: see \\fBprog\\ \\-h\\fR (the file is not touched, or the file keeps what was written "
        "before); the run ends without its total line (status 1).", ".RE",
        ".PP", ".nf", "\\fBPlno!\\fR", ".fi", ".RS",
        "Again: twice: the file is not touched, the run ends before the team greets (status 2).", ".RE",
    ]


def entry(**fields):
    return dict({"name": "X", "text": "{FULL}", "english": "full", "status": 1, "means": "it failed; {file}",
                 "file": "untouched"}, **fields)


def ended(**fields):
    return entry(**dict({"ends": "before-search", "means": "it failed; {ends}, and {file}"}, **fields))


@pytest.mark.parametrize("message, faults", [
    (ended(), []),
    (ended(ends=["before-search", "no-total"], means="a ({ends:before-search}) or b ({ends:no-total}; {file})"), []),
    (entry(status=None, file=[], means="one a thread; {ends}"), ["X ends no run, yet names an end"]),
    (entry(), ["X ends a run, yet names no end"]),
    (ended(ends="later"), ["X: no such end later"]),
    (ended(means="it failed; {file}"), ["X: its meaning places its end 0 time(s), not once as {ends}"]),
    (ended(means="it holds the lock; this run waits until the other one ends; {ends}, and {file}"),
     ["X: its meaning says \"waits\" of the run's end outside its place"]),
    (ended(means="it failed and is tried again; {ends}, and {file}"),
     ["X: its meaning says \"again\" of the run's end outside its place"]),
    (ended(means="{ends}, and {file}, yet it carries on"),
     ["X: its meaning says \"carries on\" of the run's end outside its place"]),
    (ended(means="{ends}, and {file}; then the run ends"),
     ["X: its meaning says \"the run ends\" of the run's end outside its place"]),
    (ended(means="the search stops; {ends}, and {file}"),
     ["X: its meaning says \"the search stops\" of the run's end outside its place"]),
    (ended(means="{ends}, and {file}: the run goes on"),
     ["X: its meaning says \"the run goes\" of the run's end outside its place"]),
    (ended(means="it failed while the search runs; {ends}, and {file}"),
     ["X: its meaning says \"the search runs\" of the run's end outside its place"]),
    (ended(means="the run waits for the lock; {ends}, and {file}"),
     ["X: its meaning says \"the run waits\" of the run's end outside its place"]),
    (ended(means="it resumes later; {ends}, and {file}"),
     ["X: its meaning says \"resumes\" of the run's end outside its place"]),
    (ended(means="it fails at once; {ends}, and {file}"),
     ["X: its meaning says \"at once\" of the run's end outside its place"]),
    (ended(means="it fails immediately; {ends}, and {file}"),
     ["X: its meaning says \"immediately\" of the run's end outside its place"]),
], ids=["one end placed", "two ends placed", "an end of no run", "no end", "an unknown end", "not placed",
        "a wait said", "a retry said", "said in other words", "the run ends", "the search stops", "the run goes on",
        "while the search runs", "the run waits", "resumes", "at once", "immediately"])
def test_a_message_that_ends_a_run_says_how_far_it_gets_in_one_place(message, faults):
    assert messages.end_faults(message) == faults


@pytest.mark.parametrize("message, faults", [
    (ended(), []),
    (ended(ends="at-once", file="cut"), ["X ends before the search, so leaves the file untouched, not cut"]),
    (ended(ends=["before-search", "no-total"], file=["untouched", "cut"]), []),
    (ended(ends="no-total", file="cut"), []),
], ids=["untouched", "cut before the search", "one end after it", "cut in the search"])
def test_a_run_that_ends_before_the_search_leaves_the_file_untouched(message, faults):
    assert messages.unwritten_faults(message) == faults


GLOSSED = {"ALLOCATION_FAILED": "Chyba pri alokacii pamate!\n", "OPEN_FAILED_FORMAT": "Subor 'prvocisla.txt' sa neda otvorit: %s\n",
           "REFUSED_PREFIX_FORMAT": "%s: neznama volba '"}
GLOSSARY = {"chyba": ["error", "fail"], "alokacii": "allocat", "pamate": "memory", "subor": "file", "neda": "cannot",
            "otvorit": "open", "neznama": "unknown", "volba": "option"}


@pytest.mark.parametrize("glosses, faults", [
    ({"ALLOCATION_FAILED": "memory allocation failed", "OPEN_FAILED_FORMAT": "the file 'prvocisla.txt' cannot be opened",
      "REFUSED_PREFIX_FORMAT": "unknown option 'OPTION'"}, []),
    ({"ALLOCATION_FAILED": "the disk is full", "OPEN_FAILED_FORMAT": "the file cannot be opened",
      "REFUSED_PREFIX_FORMAT": "an option unknown"},
     ['ALLOCATION_FAILED: its english "the disk is full" does not say "Chyba" (error or fail)',
      'ALLOCATION_FAILED: its english "the disk is full" does not say "alokacii" (allocat)',
      'ALLOCATION_FAILED: its english "the disk is full" does not say "pamate" (memory)',
      'OPEN_FAILED_FORMAT: its english "the file cannot be opened" does not say "prvocisla" (prvocisla)']),
    ({"ALLOCATION_FAILED": "a memory allocation was refused", "OPEN_FAILED_FORMAT": "a profile cannot be reopened",
      "REFUSED_PREFIX_FORMAT": "unknown option"},
     ['ALLOCATION_FAILED: its english "a memory allocation was refused" does not say "Chyba" (error or fail)',
      'OPEN_FAILED_FORMAT: its english "a profile cannot be reopened" does not say "Subor" (file)',
      'OPEN_FAILED_FORMAT: its english "a profile cannot be reopened" does not say "prvocisla" (prvocisla)',
      'OPEN_FAILED_FORMAT: its english "a profile cannot be reopened" does not say "otvorit" (open)']),
    ({"ALLOCATION_FAILED": "memory allocation failed", "OPEN_FAILED_FORMAT": "'prvocisla.txt' cannot be opened",
      "REFUSED_PREFIX_FORMAT": "option 'OPTION'"},
     ['OPEN_FAILED_FORMAT: its english "\'prvocisla.txt\' cannot be opened" does not say "Subor" (file)',
      'REFUSED_PREFIX_FORMAT: its english "option \'OPTION\'" does not say "neznama" (unknown)']),
], ids=["each word glossed, a name as it stands", "another failure glossed", "a gloss inside another word",
        "a word left out"])
def test_a_message_s_english_says_each_word_of_its_text(glosses, faults):
    # What the run fills in (the system's reason, the program's name, the option) is no word of either.
    definition = {"glossary": GLOSSARY, "messages": [
        {"name": "ALLOCATION_FAILED", "text": "{ALLOCATION_FAILED}", "english": glosses["ALLOCATION_FAILED"]},
        {"name": "OPEN_FAILED_FORMAT", "text": "{OPEN_FAILED_FORMAT:REASON}", "english": glosses["OPEN_FAILED_FORMAT"]},
        {"name": "REFUSED_PREFIX_FORMAT", "text": "{REFUSED_PREFIX_FORMAT:prvocisla}",
         "english": glosses["REFUSED_PREFIX_FORMAT"]}]}
    assert messages.gloss_faults(definition, GLOSSED) == faults


def test_two_words_of_a_text_are_not_glossed_by_one_word():
    definition = {"glossary": dict(GLOSSARY, neznama="option"), "messages": [
        {"name": "REFUSED_PREFIX_FORMAT", "text": "{REFUSED_PREFIX_FORMAT:prvocisla}", "english": "unknown option 'OPTION'"}]}
    assert messages.gloss_faults(definition, GLOSSED) == [
        "REFUSED_PREFIX_FORMAT: its english \"unknown option 'OPTION'\" does not say \"volba\" (option)"]


@pytest.mark.parametrize("fields, fault", [
    ({"language": "Slovak with diacritics"}, 'the program\'s texts are plain ASCII, and the language is "Slovak with'),
    ({"said": [{"phrase": "leaves it torn", "messages": []}]}, 'its phrase says "torn" of a stopped run\'s file'),
    ({"glossary": {"ahoj": "hi", "vlakna": "thread", "hotovo": "done", "plno": ["full", "again"], "neda": "cannot"}},
     'GREETING_FORMAT: its english "hello from thread N" does not say "Ahoj" (hi)'),
], ids=["the language", "a said phrase", "a gloss"])
def test_the_definition_is_refused_for_a_fault_of_its_language_or_its_phrases(fields, fault):
    with pytest.raises(Failure) as refusal:
        messages.checked(dict(DEFINITION, **fields), CONSOLE)
    assert refusal.value.status == WRONG and fault in str(refusal.value), str(refusal.value)


@pytest.mark.parametrize("message, fault", [
    (ended(means="it failed; {ends}"), "X: its meaning places its file state 0 time(s), not once as {file}"),
    (entry(), "X ends a run, yet names no end"),
    (ended(ends="at-once", file="cut"), "X ends before the search, so leaves the file untouched, not cut"),
], ids=["a file state unsaid", "no end", "cut before the search"])
def test_the_definition_is_refused_for_each_fault_of_a_message(message, fault):
    # Each judgement of a message counts in the definition's check, not only alone.
    definition = dict(DEFINITION, messages=DEFINITION["messages"] + [message])
    with pytest.raises(Failure) as refusal:
        messages.checked(definition, CONSOLE)
    assert refusal.value.status == WRONG and fault in str(refusal.value), str(refusal.value)


@pytest.mark.parametrize("message, faults", [
    (entry(), []),
    (entry(status=None, file=[], means="one a thread"), []),
    (entry(file=["untouched", "cut"], means="a ({file:cut}) or b ({file:untouched})"), []),
    (entry(status=None, means="one a thread; {file}"), ["X ends no run, yet names a file state"]),
    (entry(file=[]), ["X ends a run, yet names no file state"]),
    (entry(file="gone"), ["X: no such file state gone"]),
    (entry(means="it failed"), ["X: its meaning places its file state 0 time(s), not once as {file}"]),
    (entry(means="{file}, {file}"), ["X: its meaning places its file state 2 time(s), not once as {file}"]),
    (entry(means="it failed; {file:cut}"), ["X: its meaning places its file state 1 time(s), not once as {file}"]),
    (entry(file=["untouched", "cut"], means="a ({file:cut})"),
     ["X: its meaning places ['cut'], not each of ['untouched', 'cut'] once as {file:STATE}"]),
    (entry(means="it failed; {file}, and the file is removed"),
     ["X: its meaning says \"the file is\" of the file outside its place"]),
    (entry(means="{file}; nothing is written"), ["X: its meaning says \"is written\" of the file outside its place"]),
], ids=["one state placed", "no run ended", "two states placed", "a state of no run", "no state", "an unknown state",
        "not placed", "placed twice", "placed by another name", "one of two placed", "the state said again",
        "said in other words"])
def test_a_message_that_ends_a_run_says_what_it_leaves_of_the_file_in_one_place(message, faults):
    assert messages.file_faults(message) == faults


EXAMPLE = {"env": {"OMP_NUM_THREADS": "4"}, "cores": 2, "fill": "4"}


@pytest.mark.parametrize("message, faults", [
    (entry(status=None, file=[], means="threads ({example})", example=EXAMPLE), []),
    (entry(status=None, file=[], means="threads", example=EXAMPLE),
     ["X: its meaning places its example 0 time(s), not once"]),
    (entry(status=None, file=[], means="threads ({example})"), ["X: its meaning places an example it has not"]),
    (entry(status=None, file=[], means="({example})", example={"env": {}, "cores": 2, "fill": "4"}),
     ["X: its example needs env (names and values), cores and fill"]),
    (entry(status=None, file=[], means="({example})", example={"env": {"A": "1"}, "cores": "2", "fill": "4"}),
     ["X: its example needs env (names and values), cores and fill"]),
], ids=["placed", "not placed", "placed without one", "no setting", "cores not a number"])
def test_an_example_is_placed_once_and_says_its_setting_its_cores_and_what_is_said(message, faults):
    assert messages.example_faults(message) == faults


def test_an_example_is_said_in_words_in_the_meaning_and_on_the_page():
    banner = entry(name="BANNER_FORMAT", status=None, file=[], means="N counts threads ({example})", example=EXAMPLE)
    assert messages.meaning(banner, CONSOLE) == "N counts threads (`OMP_NUM_THREADS=4` on 2 cores says 4)"
    assert messages.roff_banner_example({"messages": [banner]}, CONSOLE) == [
        "\\fBOMP_NUM_THREADS=4\\fR on 2 cores says 4."]
    with pytest.raises(Failure) as refusal:
        messages.roff_banner_example({"messages": [entry(name="BANNER_FORMAT")]}, CONSOLE)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, "the definition gives BANNER_FORMAT no example")


@pytest.mark.parametrize("verifier, lines", [
    ([{"name": "WRONG", "status": 1, "means": "a fault", "stream": "stderr", "says": "v: line N: REASON"}],
     ["It stops at the first fault and names its line on standard error:", ".RS",
      "\\fBv:\\ line\\ \\fIn\\fB:\\ \\fIreason\\fB\\fR", ".RE"]),
    ([{"name": "WRONG", "status": 1, "means": "a fault", "stream": "stdout", "says": "v: N"}],
     ["It stops at the first fault and names its line on standard output:", ".RS", "\\fBv:\\ \\fIn\\fB\\fR", ".RE"]),
    ([{"name": "WRONG", "status": 1, "means": "a fault", "says": "v: N"}], None),
    ([{"name": "WRONG", "status": 1, "means": "a fault"}], None),
], ids=["on standard error", "on standard output", "no stream", "no fault said"])
def test_the_verifier_page_says_where_and_how_a_fault_is_named(verifier, lines):
    definition = dict(DEFINITION, verifier=verifier)
    if lines is None:
        with pytest.raises(Failure) as refusal:
            messages.roff_verifier_fault(definition, CONSOLE)
        assert refusal.value.status == TROUBLE
    else:
        assert messages.roff_verifier_fault(definition, CONSOLE) == lines


@pytest.mark.parametrize("said, faults", [
    ([{"phrase": "see `prog -h`", "messages": ["OPEN_FORMAT"]}, {"phrase": "ends", "messages": []}], []),
    ([{"phrase": "see `prog --help`", "messages": ["OPEN_FORMAT"]}],
     ["OPEN_FORMAT: its meaning does not say \"see `prog --help`\", as said entry 1 has it"]),
    ([{"phrase": "see `prog -h`", "messages": ["OPEN_FORMAT", "DONE"]}],
     ["DONE: its meaning does not say \"see `prog -h`\", as said entry 1 has it"]),
    ([{"phrase": "x", "messages": ["GONE"]}], ["said entry 1 names no message of the definition: GONE"]),
    ([{"phrase": "", "messages": []}, {"phrase": "x"}], ["said entry 1 needs a phrase and the messages that say it",
                                                        "said entry 2 needs a phrase and the messages that say it"]),
    ([{"phrase": "x", "in": ["README.md"], "messages": []}, {"phrase": "y", "in": "README.md", "messages": []},
      {"phrase": "z", "in": [""], "messages": []}],
     ["said entry 2: its \"in\" is no list of the documents that say it",
      "said entry 3: its \"in\" is no list of the documents that say it"]),
], ids=["said in the meaning", "not in the meaning", "not in the second's", "no such message", "no phrase, no list",
        "the documents that say it"])
def test_a_phrase_said_of_a_message_is_in_its_meaning(said, faults):
    assert messages.said_faults(dict(DEFINITION, said=said)) == faults


STOPPED = "leaves the file, {stop:between-batches} and {stop:during-write}"
BOTH_STOPS = {"between-batches": "whole", "during-write": "torn"}


@pytest.mark.parametrize("phrase, stops, faults", [
    (STOPPED, BOTH_STOPS, []),
    ("leaves the file", {}, []),
    ("leaves the file, never with a torn last line", {}, ["said entry 1: its phrase says \"torn\" of a stopped "
                                                          "run's file outside its place"]),
    ("leaves the file, {stop:during-write}, each line whole", {"during-write": "torn"},
     ["said entry 1: its phrase says \"whole\" of a stopped run's file outside its place"]),
    ("leaves the file, never tearing a line", {}, ["said entry 1: its phrase says \"tearing\" of a stopped "
                                                    "run's file outside its place"]),
    ("leaves the file with its last line partial", {}, ["said entry 1: its phrase says \"partial\" of a stopped "
                                                         "run's file outside its place"]),
    ("leaves the file, no line broken", {}, ["said entry 1: its phrase says \"broken\" of a stopped run's file "
                                              "outside its place"]),
    ("leaves the file, at worst half a line", {}, ["said entry 1: its phrase says \"half\" of a stopped run's file "
                                                    "outside its place"]),
    ("leaves the file truncated", {}, ["said entry 1: its phrase says \"truncated\" of a stopped run's file outside "
                                       "its place"]),
    ("leaves the file cut off where it stopped", {}, ["said entry 1: its phrase says \"cut off\" of a stopped run's "
                                                       "file outside its place"]),
    ("leaves the file incomplete", {}, ["said entry 1: its phrase says \"incomplete\" of a stopped run's file outside "
                                        "its place"]),
    ("leaves the file, {stop:during-write}", BOTH_STOPS, ["said entry 1: its phrase places ['during-write'], not "
                                                          "each of its stops ['between-batches', 'during-write'] once"]),
    (STOPPED + ", {stop:during-write}", BOTH_STOPS,
     ["said entry 1: its phrase places ['between-batches', 'during-write', 'during-write'], not each of its stops "
      "['between-batches', 'during-write'] once"]),
    ("leaves the file, {stop:mid-line}", {"mid-line": "torn"}, ["said entry 1: no such place of a stop mid-line"]),
    (STOPPED, {"between-batches": "whole", "during-write": "ragged"},
     ["said entry 1: no such tail ragged of a stopped run's file"]),
    (STOPPED, ["whole", "torn"], ["said entry 1: its stops are no places with their tails"]),
], ids=["each stop placed", "no stop", "a tail said outside a place", "a tail said beside its place",
        "tearing", "partial", "broken", "half", "truncated", "cut off", "incomplete",
        "a stop not placed", "a stop placed twice", "no such place", "no such tail", "stops no mapping"])
def test_what_a_phrase_says_of_a_stopped_run_is_said_where_each_stop_is_placed(phrase, stops, faults):
    said = {"phrase": phrase, "messages": [], **({"stops": stops} if stops else {})}
    assert messages.said_faults(dict(DEFINITION, said=[said])) == faults


def test_a_stop_is_said_in_its_words_where_it_is_placed():
    assert messages.said_phrase({"phrase": STOPPED, "stops": BOTH_STOPS, "messages": []}) == (
        "leaves the file, each line whole when the stop came between batches and its last line torn when the stop "
        "came during a batch's write")
    assert messages.said_phrase({"phrase": "{stop:during-write}", "stops": {"during-write": "whole"}}) == (
        "each line whole when the stop came during a batch's write")


def test_a_file_state_is_said_in_its_words_where_it_is_placed():
    assert messages.meaning(entry(means="x ({file}) {FULL}"), CONSOLE) == "x (the file is not touched) Plno!"
    assert messages.meaning(ended(ends=["at-once", "whole"], means="{ends:whole}; {ends:at-once}, {file}"), CONSOLE) == \
        "the whole range is searched; the run ends before the team greets, the file is not touched"
    assert messages.meaning(entry(file=["cut", "left"], means="{file:left}; {file:cut}"), CONSOLE) == \
        "nothing more is written; the file keeps what was written before"


@pytest.mark.parametrize("text, escaped", [
    ("--help", "\\-\\-help"),
    (".starts like a request", "\\&.starts like a request"),
    ("'starts like one too", "\\&'starts like one too"),
    ("a\\b", "a\\eb"),
])
def test_roff_prints_the_text_as_it_is(text, escaped):
    assert messages.roff_escape(text) == escaped


def test_both_program_pages_say_of_help_what_its_answer_s_page_entry_says():
    definition = dict(DEFINITION, answers=[
        {"request": "--version", "status": 0, "stream": "stdout", "shows": "p 1", "page": "Print the version."},
        {"request": "--help", "status": 0, "stream": "stdout", "shows": "u", "page": "Print `p -h` in Slovak."}])
    assert messages.fill_page("prvocisla_small", "x\n@PRVOCISLA_HELP_ENTRY@\n", definition, CONSOLE) == \
        "x\nPrint \\fBp\\ \\-h\\fR in Slovak.\n"
    with pytest.raises(Failure) as refusal:
        messages.roff_help_entry(dict(DEFINITION, answers=definition["answers"][:1]), CONSOLE)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, "the definition gives the --help answer no page entry")


def test_prvocisla_s_page_says_of_version_the_line_its_answer_shows():
    definition = dict(DEFINITION, answers=[{"request": "--version", "status": 0, "stream": "stdout",
                                            "shows": "p --v 1"}])
    assert messages.roff_version_entry(definition, CONSOLE) == [
        "Print \\fBp\\ \\-\\-v\\ 1\\fR and exit without touching any file."]
    # A line that names a text of the program is shown as the program prints it.
    definition["answers"][0]["shows"] = "{GREETING_FORMAT:7}"
    assert messages.roff_version_entry(definition, CONSOLE) == [
        "Print \\fBAhoj\\ z\\ vlakna\\ 7\\fR and exit without touching any file."]
    with pytest.raises(Failure) as refusal:
        messages.roff_version_entry(DEFINITION, CONSOLE)
    assert (refusal.value.status, str(refusal.value)) == (TROUBLE, "the definition gives no --version answer")


# A verifier's --help: its rules are the items, wrapped lines and all, up to
# the first line that is no item.
VERIFIER_HELP = """Usage: v [FILE]
Checks a file (FILE;
- reads standard input):
  - every line is "n:p", ended by "\\n";
  - the lines are
    numbered 1, 2; --threads takes at most 4.
Stops at the first fault.
  - not a rule: after the list
"""


def test_a_page_is_filled_in_and_a_template_without_its_sections_is_refused():
    definition = dict(DEFINITION, verifier=DEFINITION["verifier"][:1] + [
        dict(DEFINITION["verifier"][1], stream="stderr", says="v: N")],
        answers=[{"request": "--help", "status": 0, "stream": "stdout", "shows": "u", "page": "Print.", "cause": "c"}])
    verify = "x\n@PRVOCISLA_VERIFIER_RULES@\n@PRVOCISLA_EXIT_STATUS@\ny\n@PRVOCISLA_VERIFIER_FAULT@\n"
    page = messages.fill_page("prvocisla-verify", verify, definition, CONSOLE, VERIFIER_HELP)
    assert page == ("x\n.IP \\(bu 2\nevery line is \"n:p\", ended by \"\\en\";\n"
                    ".IP \\(bu 2\nthe lines are numbered 1, 2; \\-\\-threads takes at most 4.\n"
                    ".TP\n.B 0\nRight.\n.TP\n.B 1\nA | b.\ny\n"
                    "It stops at the first fault and names its line on standard error:\n.RS\n\\fBv:\\ \\fIn\\fB\\fR\n.RE\n")
    for name, template, verifier_help, reason in [
        ("prvocisla", "@PRVOCISLA_EXIT_STATUS@\n", None, "has no @PRVOCISLA_DIAGNOSTICS@"),
        ("prvocisla-verify", "@PRVOCISLA_EXIT_STATUS@\n@PRVOCISLA_VERIFIER_RULES@\n", VERIFIER_HELP,
         "has no @PRVOCISLA_VERIFIER_FAULT@"),
        ("prvocisla-verify", "@PRVOCISLA_EXIT_STATUS@\n@PRVOCISLA_VERIFIER_FAULT@\n", VERIFIER_HELP,
         "has no @PRVOCISLA_VERIFIER_RULES@"),
        ("prvocisla-verify", verify, None, "is made with the verifier's --help"),
        ("prvocisla-verify", verify, "Usage: v\nChecks nothing.\n", "the verifier's --help lists no rules"),
        ("prvocisla-verify", verify.replace("@PRVOCISLA_EXIT_STATUS@", ".IP \\(bu 2\nno line is longer than 64 bytes.\n"
                                            "@PRVOCISLA_EXIT_STATUS@"), VERIFIER_HELP, "lists a rule of its own"),
        ("prvocisla-verify", verify + "@PRVOCISLA_DIAGNOSTICS@\n", VERIFIER_HELP, "no section of that page"),
        ("prvocisla_small", "@PRVOCISLA_HELP_ENTRY@\n@PRVOCISLA_EXIT_STATUS@\n", None, "no section of that page"),
        ("prvocisla_small", "@PRVOCISLA_HELP_ENTRY@\n@PRVOCISLA_VERIFIER_RULES@\n", None, "no section of that page"),
        ("prvocisla_small", "@PRVOCISLA_EXIT_STATUS@\n", None, "has no @PRVOCISLA_HELP_ENTRY@"),
        ("prvocisla", "@PRVOCISLA_VERSION_ENTRY@\nIt also prints the search limit.\n.SH FILES\n", None,
         "adds words of its own to @PRVOCISLA_VERSION_ENTRY@"),
        ("prvocisla", "@PRVOCISLA_VERSION_ENTRY@\n.B and the limit\n.SH FILES\n", None,
         "adds words of its own to @PRVOCISLA_VERSION_ENTRY@"),
        # A whole entry followed by the next entry or paragraph adds nothing: only the missing sections are refused.
        ("prvocisla", "@PRVOCISLA_VERSION_ENTRY@\n.TP\n.B \\-h\n", None, "has no @PRVOCISLA_EXIT_STATUS@"),
        ("prvocisla", "@PRVOCISLA_VERSION_ENTRY@\n.PP\nThe limit is fixed.\n", None, "has no @PRVOCISLA_EXIT_STATUS@"),
    ]:
        with pytest.raises(Failure) as refusal:
            messages.fill_page(name, template, definition, CONSOLE, verifier_help)
        assert refusal.value.status == TROUBLE and reason in str(refusal.value), name


@pytest.mark.skipif("PRVOCISLA_BUILD" not in os.environ, reason="CTest names the build under test")
@pytest.mark.parametrize("page", sorted(messages.PAGE_SECTIONS))
def test_the_built_pages_are_what_the_definition_makes_now(page):
    # A page the build did not make anew after the definition changed says
    # what the program no longer does.
    build = os.environ["PRVOCISLA_BUILD"]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if not os.path.isdir(os.path.join(build, "man")):
        pytest.skip("this build makes no manual pages")
    console = messages.load_facts(os.path.join(build, "prvocisla-facts.json"))["console"]
    definition = messages.load_definition(os.path.join(root, "man", "messages.json"))
    # The verifier's page, as its --help says now.
    verifier_help = subprocess.run([os.path.join(build, "prvocisla-verify"), "--help"], capture_output=True, text=True,
                                   check=True).stdout if page in messages.HELP_SECTIONS else None
    with open(os.path.join(build, "man", "configured", f"{page}.1"), encoding="utf-8") as template, \
            open(os.path.join(build, "man", f"{page}.1"), encoding="utf-8") as built:
        assert built.read() == messages.fill_page(page, template.read(), definition, console, verifier_help)


@pytest.mark.skipif(not os.environ.get("PRVOCISLA_BUILD"), reason="needs the build under test (PRVOCISLA_BUILD)")
@pytest.mark.parametrize("out, help_file, status, said", [
    ("gone/prvocisla-verify.1", "help.txt", 1, "cannot write {tmp}/gone/prvocisla-verify.1: No such file or directory"),
    ("prvocisla-verify.1", "none.txt", TROUBLE, "{tmp}/none.txt: No such file or directory"),
], ids=["a page that cannot be written", "a --help that cannot be read"])
def test_the_page_maker_refuses_what_it_cannot_read_or_write(tmp_path, out, help_file, status, said):
    build = os.environ["PRVOCISLA_BUILD"]
    template = os.path.join(build, "man", "configured", "prvocisla-verify.1")
    if not os.path.exists(template):
        pytest.skip("this build makes no manual pages")
    (tmp_path / "help.txt").write_text(VERIFIER_HELP, encoding="utf-8")
    with pytest.raises(Failure) as refusal:
        messages.main(["--facts", os.path.join(build, "prvocisla-facts.json"), "--messages",
                       os.path.join(ROOT, "man", "messages.json"), "--page", "prvocisla-verify", "--verifier-help",
                       str(tmp_path / help_file), template, str(tmp_path / out)])
    assert (refusal.value.status, str(refusal.value)) == (status, said.format(tmp=tmp_path))
    assert not os.path.exists(tmp_path / out)


MAKER = "import sys; sys.path.insert(0, sys.argv[1]); import prvocisla_release.messages; " \
        "print('\\n'.join(sorted(m.__file__ for m in list(sys.modules.values()) " \
        "if (getattr(m, '__file__', None) or '').startswith(sys.argv[1]))))"


@pytest.mark.skipif(not os.environ.get("PRVOCISLA_BUILD"), reason="needs the build under test (PRVOCISLA_BUILD)")
@pytest.mark.parametrize("page", ["prvocisla", "prvocisla_small", "prvocisla-verify"])
def test_the_built_pages_are_remade_when_a_module_that_makes_them_changes(page):
    rules = os.path.join(os.environ["PRVOCISLA_BUILD"], "man", "CMakeFiles", "man_pages.dir", "build.make")
    if not os.path.exists(rules):
        pytest.skip("the build's generator writes no Makefiles")
    scripts = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts")
    loaded = subprocess.run([sys.executable, "-c", MAKER, scripts + os.sep], capture_output=True, text=True,
                            check=True).stdout.split()
    with open(rules, encoding="utf-8") as make:
        needs = {line.split(": ", 1)[1].strip() for line in make if line.startswith(f"man/{page}.1: ")}
    assert "messages.py" in " ".join(loaded)
    assert [module for module in loaded if module not in needs] == []
    # The verifier's page is made anew when its --help says other rules.
    helped = [need for need in needs if need.endswith("prvocisla-verify-help.txt")]
    assert len(helped) == (1 if page in messages.HELP_SECTIONS else 0)


SPOKEN = {"HELLO": "Ahoj z vlakna %d\n", "FULL": "Plno!\n"}


def spoken(language="Slovak without diacritics", console=None, page="Print a usage, in Slovak.", means="a thread's"):
    definition = {"messages": [{"name": "HELLO", "text": "{HELLO:N}", "english": "hello from thread N", "means": means},
                               {"name": "FULL", "text": "{FULL}", "english": "full", "means": "the disk is full"}],
                  "answers": [{"request": "--help", "page": page}], "said": [{"phrase": "said", "messages": []}]}
    if language is not None:
        definition["language"] = language
    return messages.language_faults(definition, console or SPOKEN)


ENGLISH = {"HELLO": "Hello from thread %d\n", "FULL": "Full!\n"}


@pytest.mark.parametrize("fields, faults", [
    ({}, []),
    ({"language": None}, ["the definition names no one language of the program's texts"]),
    ({"language": "Slovak or Czech"}, ["the definition names no one language of the program's texts"]),
    ({"language": "Slovak with diacritics"},
     ['the program\'s texts are plain ASCII, and the language is "Slovak with diacritics"']),
    ({"console": dict(SPOKEN, FULL="Plné!\n")},
     ['the program\'s texts are not plain ASCII, and the language is "Slovak without diacritics"']),
    ({"language": "Slovak, no diacritics", "console": dict(SPOKEN, FULL="Plné!\n")},
     ['the program\'s texts are not plain ASCII, and the language is "Slovak, no diacritics"']),
    ({"language": "English without diacritics", "page": "Print a usage, in English."},
     ['the program\'s texts are not their english glosses, and the language is "English without diacritics"']),
    ({"console": ENGLISH}, ['the program\'s texts are their english glosses, and the language is '
                            '"Slovak without diacritics"']),
    ({"language": "English", "console": ENGLISH, "page": "Print a usage, in English."}, []),
    ({"page": "Print a usage, in English."},
     ['"English" is said of the program, whose language is "Slovak without diacritics"']),
    ({"means": "a thread's, in Slovak with diacritics"},
     ['"with diacritics" is said of the program, whose language is "Slovak without diacritics"']),
], ids=["right", "none", "two", "diacritics said of plain texts", "diacritics in a text", "no diacritics in a text",
        "English said of Slovak texts",
        "English texts said Slovak", "an English program", "another language in the page entry",
        "diacritics in a meaning"])
def test_the_language_is_held_to_the_texts_and_no_other_is_said(fields, faults):
    assert spoken(**fields) == faults
