"""test_pages.py: each judgement of an install's pages, README and changelog
on small hand-made texts, a right one passing and a broken one named with
check-install.sh's words."""
import glob
import json
import os
import re
import shutil
import subprocess

import pytest

from conftest import ROOT
from prvocisla_release import pages
from prvocisla_release.status import TROUBLE, Failure

RELEASE = os.path.join(ROOT, "scripts", "release")

# A rendered page as mandoc writes it: headings at the margin, option tags at 7,
# their prose at 14, commands at 10 and more.
PAGE = """PRVOCISLA-VERIFY(1)      General Commands Manual      PRVOCISLA-VERIFY(1)

SYNOPSIS
       prvocisla-verify [--console FILE] [-h]

OPTIONS
       -h, --help
              Prints the usage; --limit is said here only in prose.

       --threads T
              The team.

EXAMPLES
       Check a run's file and console:

          prvocisla-verify prvocisla.txt --threads 2
            --console console.txt

SEE ALSO
          not a command

prvocisla 1.0.0             2026-12-15             PRVOCISLA-VERIFY(1)
"""


@pytest.mark.parametrize("prose, help_text, mismatches", [
    ("--threads", "usage: prvocisla-verify [--threads T] [-h|--help]\n", []),
    ("--threads", "usage: prvocisla-verify [--console FILE] [--threads T] [-h]\n",
     ["prvocisla-verify.1 has no entry under OPTIONS for --console, which --help names",
      "prvocisla-verify.1 names --help under OPTIONS, which --help does not name"]),
    # Named in the synopsis and in an entry's prose, but no entry of its own.
    ("--limit", "  --limit N   the limit\n  --threads T\n  -h, --help\n",
     ["prvocisla-verify.1 has no entry under OPTIONS for --limit, which --help names"]),
    # "-t" is not the "-t" inside "--threads".
    ("--threads", "  -t T  the team\n  --threads T\n  -h, --help\n",
     ["prvocisla-verify.1 has no entry under OPTIONS for -t, which --help names"]),
    ("--lim, as a prefix of --limit,", "usage: prvocisla-verify [--threads T] [-h|--help]\n",
     ["prvocisla-verify.1 names --lim under OPTIONS, which --help does not name",
      "prvocisla-verify.1 names --limit under OPTIONS, which --help does not name"]),
    ("--threads-max", "usage: prvocisla-verify [--threads T] [-h|--help]\n",
     ["prvocisla-verify.1 names --threads-max under OPTIONS, which --help does not name"]),
    ("--threads", "--threads T  the team\n-h, --help   this usage\n", []),
], ids=["every option has an entry", "no --console entry, an entry --help lacks", "only in prose",
        "a part of another option", "prose that names options --help lacks", "an option longer than --help's",
        "options that start --help's lines"])
def test_every_option_of_help_has_an_entry_and_no_other_is_named(prose, help_text, mismatches):
    page = PAGE.replace("--limit is said here only in prose", f"{prose} is said here only in prose")
    assert pages.option_mismatches("prvocisla-verify", page, help_text) == mismatches


@pytest.mark.parametrize("entry, mismatches", [
    ("At most 4194304; at most\n              G groups a block (default 1000000000).", []),
    ("At least\n              G groups a block.", ["v.1 says \"At least G\" under OPTIONS, which --help does not say"]),
    ("No more than 65536, up to T (default 100000); at most 65536, no fewer than 2, no less than 3.",
     ["v.1 says \"No more than 65536\" under OPTIONS, which --help does not say",
      "v.1 says \"up to T\" under OPTIONS, which --help does not say",
      "v.1 says \"default 100000\" under OPTIONS, which --help does not say",
      "v.1 says \"at most 65536\" under OPTIONS, which --help does not say",
      "v.1 says \"no fewer than 2\" under OPTIONS, which --help does not say",
      "v.1 says \"no less than 3\" under OPTIONS, which --help does not say"]),
], ids=["the bounds --help gives", "another bound", "bounds and a default --help lacks"])
def test_an_entry_gives_only_the_bounds_and_defaults_help_gives(entry, mismatches):
    page = PAGE.replace("The team.", entry)
    help_text = ("Checks a file below N (default 1000000000);\n  each block holds at most G groups;\n"
                 "  --threads takes at most 4194304.\n")
    assert pages.bound_mismatches("v", page, help_text) == mismatches


ANSWERS_PAGE = """OPTIONS
       The program takes no arguments; -x in prose is no entry.

       --help, -h, /?
              Print a short usage.

       %s
              Something else.

FILES
"""
# A stand-in program: it answers --help, -h and /? as the program does, and
# each other option the way its name says.
STAND_IN = """#!/bin/sh
case "$1" in
    --help|-h|/?) echo "Pouzitie: prvocisla" ;;
    --refused) echo "neznama volba" >&2; exit 2 ;;
    --silent) ;;
    --version) echo "x 1.0.2" ;;
    --writes) echo "Pouzitie" && echo "1:2" >prvocisla.txt ;;
    *) echo "unknown $1" >&2; exit 9 ;;
esac
"""


@pytest.mark.parametrize("entry, mismatches", [
    ("--version-of-help, -h", []),
    ("--refused", ["x.1 gives --refused an entry under OPTIONS, and x --refused ended with 2, said 0 byte(s) and "
                   "left 0 file(s)"]),
    ("--silent", ["x.1 gives --silent an entry under OPTIONS, and x --silent ended with 0, said 0 byte(s) and "
                  "left 0 file(s)"]),
    ("--writes", ["x.1 gives --writes an entry under OPTIONS, and x --writes ended with 0, said 9 byte(s) and "
                  "left 1 file(s)"]),
    ("/?, --refused", ["x.1 gives --refused an entry under OPTIONS, and x --refused ended with 2, said 0 byte(s) and "
                       "left 0 file(s)"]),
], ids=["every entry answered", "an entry the program refuses", "an answer that says nothing",
        "an answer that writes the file", "a tag that begins with a slash"])
def test_every_option_a_page_gives_an_entry_is_answered_by_the_program(tmp_path, entry, mismatches):
    program = tmp_path / "x"
    program.write_text(STAND_IN.replace('--help|-h|/?)', '--help|-h|/?|--version-of-help)'), encoding="ascii")
    program.chmod(0o755)
    assert pages.entry_options(ANSWERS_PAGE % entry)[:3] == ["--help", "-h", "/?"]
    assert pages.unanswered("x", ANSWERS_PAGE % entry, str(program)) == mismatches


@pytest.mark.parametrize("entry, prints, mismatches", [
    ("--version\n              Print x 1.0.2, and exit.", "x 1.0.2", []),
    ("--version\n              Print x VERSION, and exit.", "x 1.0.2", []),
    ("--version\n              Print the version and the limit.", "x 1.0.2",
     ["x.1's --version entry does not show what x --version prints: \"x 1.0.2\""]),
    ("--silent", "x 1.0.2", ["x.1's --version entry does not show what x --version prints: \"x 1.0.2\""]),
    ("--version\n              Print x 1.0.2, and exit.", "",
     ["x.1's --version entry does not show what x --version prints: \"\""]),
    ("--version\n              Print the VERSION.", "x 1.0.2",
     ["x.1's --version entry does not show what x --version prints: \"x 1.0.2\""]),
    ("--version\n              Print the version.\n\n       --silent\n              Unlike x 1.0.2, say nothing.",
     "x 1.0.2", ["x.1's --version entry does not show what x --version prints: \"x 1.0.2\""]),
], ids=["the version shown", "the version shown as a word", "the version not shown", "no entry", "nothing printed",
        "the word alone", "the line shown by another entry"])
def test_the_version_entry_shows_the_line_the_program_prints(tmp_path, entry, prints, mismatches):
    program = tmp_path / "x"
    program.write_text(STAND_IN.replace('echo "x 1.0.2"', f'printf "{prints}"'), encoding="ascii")
    program.chmod(0o755)
    assert pages.version_mismatches("x", ANSWERS_PAGE % entry, str(program)) == mismatches


def test_a_program_that_cannot_run_is_a_refusal_naming_it(tmp_path):
    with pytest.raises(Failure) as refused:
        pages.unanswered("x", ANSWERS_PAGE % "--other", str(tmp_path / "missing"))
    assert (refused.value.status, str(refused.value)) == (
        TROUBLE, f"{tmp_path / 'missing'} --help: No such file or directory")


INSTALLING = """# x

## Installing

puts `prvocisla` and `prvocisla-verify` in `bin/`, their pages in
`share/man/man1/` and this README in `share/doc/prvocisla/`.

## Next

`other` in `lib/`.
"""


@pytest.mark.parametrize("readme, remove, mismatches", [
    (INSTALLING, None, []),
    (INSTALLING.replace("`share/man/man1/`", "`share/man/`"), None,
     ["README says the install puts files in share/man/, which holds none"]),
    (INSTALLING.replace("`bin/`", "`usr/bin/`"), None,
     ["README says the install puts files in usr/bin/, which holds none",
      "README says the install puts prvocisla in usr/bin/, which lacks it",
      "README says the install puts prvocisla-verify in usr/bin/, which lacks it"]),
    (INSTALLING, "bin/prvocisla-verify", ["README says the install puts prvocisla-verify in bin/, which lacks it"]),
    (INSTALLING, "share/doc/prvocisla/README.md",
     ["README says the install puts files in share/doc/prvocisla/, which holds none",
      "README says the install puts README.md in share/doc/prvocisla/, which lacks it"]),
    (INSTALLING.replace("## Installing", "## Building"), None,
     ["README's Installing section names no folder of the install"]),
], ids=["as installed", "a folder above", "a folder not made", "a program not there", "README not there",
        "no section"])
def test_the_folders_readme_names_for_the_install_hold_what_it_says(tmp_path, readme, remove, mismatches):
    for name in ("bin/prvocisla", "bin/prvocisla-verify", "share/man/man1/p.1.gz", "share/doc/prvocisla/README.md"):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text("x")
    if remove:
        (tmp_path / remove).unlink()
    assert pages.install_mismatches(readme, str(tmp_path)) == mismatches


@pytest.mark.parametrize("version, release, right", [
    ("1.0.0", "2026-12-15", True),
    ("0.9", "2026-12-15", False),
    ("1.0.0", "2026-12-16", False),
    ("1.0", "2026-12-15", False),      # a version is followed by the date, not by more of itself
    ("1x0x0", "2026-12-15", False),    # the dots are dots
])
def test_the_footer_gives_the_version_and_the_release_date(version, release, right):
    said = [f"prvocisla-verify.1 does not say prvocisla {version} of {release} in its footer"]
    assert pages.footer_mismatches("prvocisla-verify", PAGE, version, release) == ([] if right else said)


@pytest.mark.parametrize("text, words", [
    ("a read-\nonly file\n", ["read-only"]),
    ("a read\u2010\nonly file\n", ["read-only"]),    # groff's own hyphen character
    ("the option -\n-limit\n", []),                    # a dash after no letter is no break of a word
    ("in two-\n\nparts\n", ["two-"]),                   # a word broken before an empty line
    ("first-\nsecond-\nthird\n", ["first-second-", "second-third"]),
    ("a line\nwithout\n", []),
])
def test_the_words_broken_after_a_hyphen(text, words):
    assert pages.broken_words(text) == words


@pytest.mark.parametrize("text, mismatches", [
    ("opened read-\nonly\n", []),                       # the source writes it so
    ("a prvo-\ncislo\n", ["prvocisla.1 at 60 columns (man) hyphenates prvo cislo"]),
    ("a prvocislo\n", []),
])
def test_no_word_is_hyphenated_that_the_source_does_not_write_so(text, mismatches):
    source = ".TH PRVOCISLA 1\n.nh\nThe file is opened read\\-only; a prvocislo.\n"
    assert pages.hyphenations("prvocisla", "60 columns (man)", text, source) == mismatches


@pytest.mark.parametrize("console_text, paged", [
    ("Najdenych %lld prvocisiel...", "Najdenych N prvocisiel..."),
    ("Ahoj z vlakna %d", "Ahoj z vlakna N"),
    ("Pocet %ld a %d", "Pocet N a N"),
    ("Subor 'prvocisla.txt' sa neda otvorit: %s (%d)", "Subor 'prvocisla.txt' sa neda otvorit: "),
])
def test_a_console_text_as_a_page_gives_it(console_text, paged):
    assert pages.console_as_paged(console_text) == paged


CONSOLE = {"PROGRESS_FORMAT": "Najdenych %lld prvocisiel...",
           "OPEN_FAILED_FORMAT": "Subor 'prvocisla.txt' sa neda otvorit: %s"}


@pytest.mark.parametrize("text, mismatches", [
    ("       Najdenych N prvocisiel...\n       Subor 'prvocisla.txt' sa neda otvorit: reason\n", []),
    ("       Najdenych N\n       prvocisiel...\n       Subor 'prvocisla.txt' sa neda otvorit: x\n",
     ["prvocisla.1 at 80 columns (mandoc) breaks or lacks \"Najdenych N prvocisiel...\""]),
    ("       Najdenych N prvocisiel...\n",
     ["prvocisla.1 at 80 columns (mandoc) breaks or lacks \"Subor 'prvocisla.txt' sa neda otvorit: \""]),
], ids=["whole", "split across lines", "missing"])
def test_every_console_text_is_whole_in_the_page(text, mismatches):
    assert pages.broken_texts("prvocisla", "80 columns (mandoc)", text, CONSOLE) == mismatches


@pytest.mark.parametrize("page_text, readme, mismatches", [
    # The page may break a text where README's table does not: it is read as one line.
    ("Najdenych N\n       prvocisiel... and Subor 'prvocisla.txt' sa neda otvorit: x\n",
     "| `Najdenych N prvocisiel...` |\n| `Subor 'prvocisla.txt' sa neda otvorit: ...` |\n", []),
    ("Najdenych N prvocisiel... Subor 'prvocisla.txt' sa neda otvorit:\n", "| `Najdenych N prvocisiel...` |\n",
     ["README does not translate \"Subor 'prvocisla.txt' sa neda otvorit: \" (OPEN_FAILED_FORMAT)"]),
    ("Subor 'prvocisla.txt' sa neda otvorit:\n",
     "Najdenych prvocisiel... Subor 'prvocisla.txt' sa neda otvorit: ...\n",
     ["prvocisla.1 does not explain \"Najdenych \" (PROGRESS_FORMAT)"]),
], ids=["both", "a row missing from README", "a text missing from the page"])
def test_every_console_text_is_explained_and_translated(page_text, readme, mismatches):
    assert pages.unexplained(page_text, readme, CONSOLE) == mismatches


def test_the_readme_folder_is_where_the_install_put_it_and_holds_readme(tmp_path):
    docdir = tmp_path / "doc"
    docdir.mkdir()
    (docdir / "README.md").write_text("# prvocisla\n")
    empty = tmp_path / "empty"
    empty.mkdir()
    text = "       See prvocisla(1) and README.md, installed in {}.\n\nSEE ALSO\n"
    assert pages.readme_mismatches(text.format(docdir), str(docdir)) == []
    assert pages.readme_mismatches(text.format("/nowhere/doc"), str(docdir)) == [
        f"prvocisla.1 names /nowhere/doc for README, where the install put it in {docdir}",
        "prvocisla.1 names /nowhere/doc for README, which is not there"]
    assert pages.readme_mismatches(text.format(empty), str(empty)) == [
        f"prvocisla.1 names {empty} for README, which is not there"]
    assert pages.readme_mismatches("       See README.md.\n", str(docdir)) == [
        f"prvocisla.1 names no folder for README, where the install put it in {docdir}",
        "prvocisla.1 names no folder for README, which is not there"]


@pytest.mark.parametrize("release, stamp", [
    ("2026-12-15", "Tue, 15 Dec 2026 12:00:00 +0000"),    # as date -u -R -d "2026-12-15 12:00" writes it
    ("2027-03-01", "Mon, 01 Mar 2027 12:00:00 +0000"),
])
def test_the_release_date_as_date_writes_it(release, stamp):
    assert pages.release_stamp(release) == stamp


CHANGELOG = "prvocisla (1.0.0) unstable; urgency=low\n\n  * Release.\n\n -- A Developer <a@b.sk>  {}\n"


@pytest.mark.parametrize("dated, mismatches", [
    ("Tue, 15 Dec 2026 12:00:00 +0000", []),
    ("Mon, 14 Dec 2026 12:00:00 +0000",
     ["the changelog is dated \"Mon, 14 Dec 2026 12:00:00 +0000\", not the release date 2026-12-15"]),
    ("Tue, 15 Dec 2026 13:00:00 +0000",
     ["the changelog is dated \"Tue, 15 Dec 2026 13:00:00 +0000\", not the release date 2026-12-15"]),
])
def test_the_changelog_is_dated_by_the_release(dated, mismatches):
    assert pages.changelog_mismatches(CHANGELOG.format(dated), "2026-12-15") == mismatches


def test_the_examples_are_the_lines_indented_past_the_prose(tmp_path, capsys):
    assert pages.example_commands(PAGE) == ["prvocisla-verify prvocisla.txt --threads 2", "--console console.txt"]
    assert pages.example_commands(PAGE.replace("EXAMPLES", "EXAMPLE")) == []
    # The tool prints a page's commands, for the install check to run them, and fails a page that has none.
    (tmp_path / "page.txt").write_text(PAGE, encoding="utf-8")
    (tmp_path / "none.txt").write_text(PAGE.replace("EXAMPLES", "EXAMPLE"), encoding="utf-8")
    assert pages.main(["examples", "--name", "x", str(tmp_path / "page.txt")]) == 0
    assert capsys.readouterr().out == "prvocisla-verify prvocisla.txt --threads 2\n--console console.txt\n"
    assert pages.main(["examples", "--name", "x", str(tmp_path / "none.txt")]) == 1
    assert capsys.readouterr().out == "x.1 has no commands under EXAMPLES\n"


def test_overstrikes_are_read_as_letters():
    assert pages.plain("p\bpr\brv\bv _\bF_\bI\n") == "prv FI\n"


@pytest.fixture(name="facts")
def fixture_facts(tmp_path):
    path = tmp_path / "prvocisla-facts.json"
    path.write_text(json.dumps({"COMPLETE_SEARCH_LIMIT": 1000000000, "VERSION": "1.0.0",
                                "RELEASE_DATE": "2026-12-15", "console": {},
                                "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}))
    return str(path)


@pytest.mark.parametrize("page, status, said", [
    (PAGE, 0, ""),
    (PAGE.replace("1.0.0", "0.9"), 1, "prvocisla-verify.1 does not say prvocisla 1.0.0 of 2026-12-15 in its footer\n"),
], ids=["right", "another version"])
def test_the_tool_prints_each_mismatch_and_ends_with_1(tmp_path, facts, page, status, said):
    # The page as mandoc writes it to a terminal's file, bold by overstrike.
    (tmp_path / "page.txt").write_text(page.replace("prvocisla 1", "p\bpr\brvocisla 1"))
    ran = subprocess.run([RELEASE, "pages", "footer", "--name", "prvocisla-verify", "--facts", facts,
                          str(tmp_path / "page.txt")], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (status, said, "")


def test_a_page_that_cannot_be_read_is_refused_with_2(tmp_path):
    missing = str(tmp_path / "none.txt")
    ran = subprocess.run([RELEASE, "pages", "examples", "--name", "prvocisla", missing],
                         capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (2, "", f"pages: {missing}: No such file or directory\n")


LINTED_PAGE = '.TH TEST 1 2026-12-15 "prvocisla 1.0.0" "User Commands"\n.SH NAME\ntest \\- a tiny page\n' \
    '.SH DESCRIPTION\nA page.\n'


@pytest.mark.skipif(shutil.which("mandoc") is None, reason="mandoc (Debian package mandoc) is not installed")
@pytest.mark.parametrize("tail, mismatches", [
    ("", []),
    (".PP\n.PP\nMore.\n", ["mandoc finds faults in test.1 (status 2): mandoc: {page}:6:2: WARNING: skipping "
                            "paragraph macro: PP empty"]),
], ids=["clean", "an empty paragraph"])
def test_mandoc_lint_faults_are_mismatches_naming_the_page(tmp_path, tail, mismatches):
    page = tmp_path / "test.1"
    page.write_text(LINTED_PAGE + tail)
    assert pages.lint_mismatches("test", str(page)) == [m.format(page=page) for m in mismatches]


def test_lint_without_mandoc_is_refused_with_2(tmp_path, monkeypatch):
    page = tmp_path / "test.1"
    page.write_text(LINTED_PAGE)
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(Failure) as refusal:
        pages.lint_mismatches("test", str(page))
    assert (refusal.value.status, str(refusal.value)) == (2, "cannot run mandoc: No such file or directory")


RIGHT_STAGE = list(pages.STAGED_FILES) + ["share/doc/prvocisla/copyright"]


@pytest.mark.parametrize("files, mismatches", [
    (RIGHT_STAGE, []),
    ([file for file in RIGHT_STAGE if file != "bin/prvocisla-verify"],
     ["the staged install has no bin/prvocisla-verify"]),
    (RIGHT_STAGE + ["bin/prvocisla-model-check"], ["the staged install holds a study tool: bin/prvocisla-model-check"]),
    (RIGHT_STAGE + ["lib/libprvocisla_trace.so"], ["the staged install holds a study tool: lib/libprvocisla_trace.so"]),
    (RIGHT_STAGE + ["libexec/prvocisla/prvocisla_bench"],
     ["the staged install holds a study tool: libexec/prvocisla/prvocisla_bench"]),
    (RIGHT_STAGE + ["lib/python3/prvocisla_study/cpu.py"],
     ["the staged install holds a study tool: lib/python3/prvocisla_study/cpu.py"]),
], ids=["right", "a program missing", "the model check", "the trace tool", "the benchmarks", "the study's package"])
def test_the_staged_files_are_the_users_and_none_of_the_study(files, mismatches):
    assert pages.staged_mismatches(files) == mismatches


def test_every_target_of_the_study_is_known_as_a_study_tool():
    made = set()
    for cmake in glob.glob(os.path.join(ROOT, "study", "**", "CMakeLists.txt"), recursive=True):
        with open(cmake, encoding="utf-8") as text:
            made.update(re.findall(r"add_(?:executable|library)\((\S+)", text.read()))
    assert made and made <= set(pages.STUDY_TARGETS)


FIELDS = ("Package: prvocisla\nVersion: 1.0.0-1\nArchitecture: amd64\n"
          "Depends: libc6 (>= 2.34), libgcc-s1 (>= 3.0), libgomp1 (>= 6), libstdc++6 (>= 11)\n"
          "Description: primes\n prvocisla finds every prime\n")


@pytest.mark.parametrize("fields, lintian, mismatches", [
    (FIELDS, "N: a note\nI: prvocisla: some-info\n", []),
    (FIELDS.replace("libgomp1 (>= 6), ", ""), "", ["the package does not depend on libgomp1"]),
    (FIELDS.replace("libgomp1 (>= 6)", "libgomp1-dev"), "", ["the package does not depend on libgomp1"]),
    (FIELDS.replace("Depends:", "Recommends:"), "", ["the package does not depend on libgomp1"]),
    (FIELDS.replace("Depends: ", "Depends: libc6,\n libgomp1 | libomp5, "), "", []),
    (FIELDS, "W: prvocisla: initial-upload-closes-no-bugs\nE: prvocisla: no-copyright-file\n",
     ["lintian reports: W: prvocisla: initial-upload-closes-no-bugs", "lintian reports: E: prvocisla: no-copyright-file"]),
], ids=["as made", "no libgomp1", "only a name like it", "recommended only", "over lines, an alternative",
        "lintian's warning and error"])
def test_the_package_depends_on_the_runtime_and_lintian_finds_nothing(fields, lintian, mismatches):
    assert pages.package_mismatches(fields, lintian) == mismatches


def package_tools(tmp_path, monkeypatch, scripts):
    """A package, and stand-ins for the tools named, the only ones on PATH;
    $PACKAGE in a script stands for the package's path."""
    package, tools = tmp_path / "p.deb", tmp_path / "tools"
    package.write_bytes(b"!<arch>\n")
    tools.mkdir()
    for name, script in scripts.items():
        (tools / name).write_text("#!/bin/sh\n" + script.replace("$PACKAGE", str(package)))
        (tools / name).chmod(0o755)
    monkeypatch.setenv("PATH", str(tools))
    return str(package)


# The stand-ins answer only as the judgement must ask: the fields of this
# package, lintian with --fail-on none on it.
FIELDS_OF = f'[ "$1 $2" = "-f $PACKAGE" ] || exit 9\nprintf "%s" "{FIELDS}"\n'
LINTIAN_OF = '[ "$1 $2 $5" = "--fail-on none $PACKAGE" ] || exit 9\n'


@pytest.mark.parametrize("fields, lintian, mismatches", [
    (FIELDS_OF, LINTIAN_OF + "echo 'N: a note'\n", []),
    (FIELDS_OF, LINTIAN_OF + "echo 'W: prvocisla: initial-upload-closes-no-bugs'\n",
     ["lintian reports: W: prvocisla: initial-upload-closes-no-bugs"]),
    (FIELDS_OF, LINTIAN_OF + "echo 'running with root privileges' >&2\necho 'cannot unpack it' >&2\nexit 1\n",
     ["lintian cannot judge p.deb (status 1): cannot unpack it"]),
    (FIELDS_OF.replace("libgomp1 (>= 6), ", ""), LINTIAN_OF, ["the package does not depend on libgomp1"]),
], ids=["as made", "a warning", "lintian that cannot judge", "no libgomp1"])
def test_the_package_is_judged_by_its_fields_and_lintian_run_on_it(tmp_path, monkeypatch, fields, lintian, mismatches):
    package = package_tools(tmp_path, monkeypatch, {"dpkg-deb": fields, "lintian": lintian})
    assert pages.judged_package(package) == mismatches


@pytest.mark.parametrize("scripts, refusal", [
    ({"dpkg-deb": "echo 'not a Debian format archive' >&2\nexit 2\n", "lintian": LINTIAN_OF},
     "{package}: dpkg-deb cannot read it: not a Debian format archive"),
    ({"dpkg-deb": FIELDS_OF}, "cannot run lintian: No such file or directory"),
    ({"lintian": LINTIAN_OF}, "cannot run dpkg-deb: No such file or directory"),
], ids=["no package", "no lintian", "no dpkg-deb"])
def test_a_package_or_a_tool_that_cannot_be_had_is_refused_with_2(tmp_path, monkeypatch, scripts, refusal):
    package = package_tools(tmp_path, monkeypatch, scripts)
    with pytest.raises(Failure) as refused:
        pages.judged_package(package)
    assert (refused.value.status, str(refused.value)) == (2, refusal.format(package=package))


def test_an_install_must_hold_every_program_that_has_a_page_and_its_page():
    programs = [os.path.basename(page)[:-len(".1.in")] for page in glob.glob(os.path.join(ROOT, "man", "*.1.in"))]
    assert len(programs) == 3
    for program in programs:
        assert {f"bin/{program}", f"share/man/man1/{program}.1.gz"} <= set(pages.STAGED_FILES), program


def test_the_staged_judgement_walks_the_stage(tmp_path):
    for file in RIGHT_STAGE[1:]:
        (tmp_path / file).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / file).write_text("")
    ran = subprocess.run([RELEASE, "pages", "staged", str(tmp_path)], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (1, "the staged install has no bin/prvocisla\n", "")
    missing = str(tmp_path / "none")
    ran = subprocess.run([RELEASE, "pages", "staged", missing], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stdout, ran.stderr) == (2, "", f"pages: {missing}: No such file or directory\n")
