"""test_ci_lines.py: .ci/run held to what CI must run, on small CI scripts broken
one way a row, and the project's own .ci/run against its presets and scripts."""
import json
import os
import subprocess

import pytest

from prvocisla_release.ci_lines import (STUDY_TOOLS, checker_scripts, ci_faults, lax_scripts, preset_lines,
                                        unexplained_passes, unignored_outputs, unjudged_statuses,
                                        demanded_packages, shell_files, unchecked_shell, unfinished_counts,
                                        uninstalled_packages, unmade_judgements, unrun_options, usage_options)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PRESETS = {
    "configurePresets": [
        {"name": "base", "hidden": True, "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}},
        {"name": "strict", "hidden": True, "inherits": "base",
         "cacheVariables": {"PRVOCISLA_REQUIRE_TEST_LIBRARIES": "ON"}},
        {"name": "lenient", "hidden": True, "cacheVariables": {"PRVOCISLA_REQUIRE_TEST_LIBRARIES": "OFF"}},
        {"name": "dev", "inherits": "strict"},
        {"name": "bench", "inherits": ["strict", "lenient"]},       # the first parent wins
        {"name": "mixed", "inherits": ["lenient", "strict"]},
        {"name": "release", "inherits": "base"},
        {"name": "own", "inherits": "base", "cacheVariables": {"PRVOCISLA_REQUIRE_TEST_LIBRARIES": "ON"}}],
    "buildPresets": [{"name": "dev", "configurePreset": "dev"}, {"name": "bench-all", "configurePreset": "bench"},
                     {"name": "release", "configurePreset": "release"}],
    "testPresets": [{"name": "dev-tests", "configurePreset": "dev"}],
}
CHECKERS = ["scripts/accept-full-run.sh", "scripts/check-docs.sh", "scripts/check-install.sh"]
GOOD = """#!/usr/bin/env bash
# CI: every build, test and check.
set -euo pipefail
cmake --preset dev
cmake --build --preset dev
ctest --preset dev-tests
cmake --preset bench
cmake --build --preset bench-all
cmake --preset own
cmake --build --preset own
scripts/check-install.sh
scripts/accept-full-run.sh --limit 3000017
scripts/check-docs.sh
build-bench/study/bench/prvocisla_bench --benchmark_min_time=0.01
scripts/check-stops.sh -- scripts/accept-full-run.sh --limit 100000000
scripts/check-stops.sh -- study/run scaling --limit 20000000 --runs 9
scripts/check-stops.sh -- study/run trace --limit 20000000 --overhead 9
scripts/check-stops.sh -- study/run projection --bench-time 5
"""


def test_the_presets_give_each_tested_and_each_demanding_preset_its_lines_in_order():
    assert preset_lines(PRESETS) == [
        ["cmake --preset dev", "cmake --build --preset dev", "ctest --preset dev-tests"],
        ["cmake --preset bench", "cmake --build --preset bench-all"],
        ["cmake --preset own", "cmake --build --preset own"]]


@pytest.mark.parametrize("old, new, faults", [
    ("", "", []),
    ("set -euo pipefail\n", "", ["no line \"set -euo pipefail\""]),
    ("set -euo pipefail", "set -uo pipefail", ["no line \"set -euo pipefail\""]),
    ("ctest --preset dev-tests\n", "ctest --preset dev-tests || true\n",
     ["\"ctest --preset dev-tests || true\" passes whatever its command did",
      "no line \"ctest --preset dev-tests\""]),
    ("scripts/check-docs.sh\n", "scripts/check-docs.sh || :\n",
     ["\"scripts/check-docs.sh || :\" passes whatever its command did"]),
    ("cmake --build --preset dev\n", "cmake --build --preset dev; true\n",
     ["\"cmake --build --preset dev; true\" passes whatever its command did",
      "no line \"cmake --build --preset dev\""]),
    ("scripts/check-install.sh\n", "set +e\nscripts/check-install.sh\n",
     ["\"set +e\" passes whatever its command did"]),
    ("ctest --preset dev-tests\n", "ctest --preset dev-tests -E slow\n", ["no line \"ctest --preset dev-tests\""]),
    ("ctest --preset dev-tests\n", "ctest \\\n    --preset dev-tests\n", []),      # a continued line is one
    ("cmake --build --preset dev\nctest --preset dev-tests\n", "ctest --preset dev-tests\ncmake --build --preset dev\n",
     ["no line \"ctest --preset dev-tests\" after \"cmake --build --preset dev\""]),
    ("cmake --build --preset bench-all\n", "", ["no line \"cmake --build --preset bench-all\""]),
    ("cmake --preset own\n", "# cmake --preset own\n", ["no line \"cmake --preset own\""]),
    ("scripts/check-docs.sh\n", "", ["scripts/check-docs.sh never runs"]),
    ("scripts/check-docs.sh\n", "echo scripts/check-docs.sh\n", ["scripts/check-docs.sh never runs"]),
    ("scripts/check-docs.sh\n", "scripts/check-docs.sh --write\n", ["scripts/check-docs.sh never runs whole"]),
    ("scripts/check-install.sh\n", "scripts/check-install.sh --no-deb\n",
     ["scripts/check-install.sh never runs whole"]),
    ("scripts/check-install.sh\n", "scripts/check-install.sh --build build-clang\n", []),
    ("scripts/check-docs.sh\n", "scripts/check-docs.sh || echo the docs differ\n",
     ["\"scripts/check-docs.sh || echo the docs differ\" passes whatever its command did"]),
    ("scripts/check-stops.sh -- study/run trace --limit 20000000 --overhead 9\n", "",
     ["no line stops study/run trace with scripts/check-stops.sh"]),
    ("build-bench/study/bench/prvocisla_bench --benchmark_min_time=0.01\n", "",
     ["the benchmarks (build-bench/study/bench/prvocisla_bench) never run"]),
    ("scripts/check-docs.sh\n", "scripts/check-docs.sh\nstudy/run scaling --runs 3 --out results/three\n"
     "study/run scaling --chart-only --out results/three\nstudy/run trace --limit 3000017\nstudy/run trace --redraw\n", []),
    ("scripts/check-docs.sh\n", "scripts/check-docs.sh\nstudy/run scaling --runs 1\n"
     "study/run scaling --chart-only --out results/three\nstudy/run trace --redraw\n"
     "study/run trace --limit 3000017 --out results/t\n",
     ["\"study/run scaling --chart-only --out results/three\" draws results no earlier line makes",
      "\"study/run trace --redraw\" draws results no earlier line makes"]),
])
def test_each_way_a_ci_script_falls_short_is_named(old, new, faults):
    assert old in GOOD
    assert ci_faults(GOOD.replace(old, new), PRESETS, CHECKERS) == faults


def test_the_checkers_are_the_check_scripts_and_the_two_named_ones(tmp_path):
    for name in ("check-docs.sh", "check-stops.sh", "common.sh", "accept-full-run.sh", "release"):
        (tmp_path / "scripts").mkdir(exist_ok=True)
        (tmp_path / "scripts" / name).write_text("")
    assert checker_scripts(str(tmp_path)) == [
        "scripts/accept-full-run.sh", "scripts/check-docs.sh", "scripts/check-stops.sh"]


def test_the_projects_ci_runs_every_preset_and_every_checker_whole():
    with open(os.path.join(ROOT, ".ci", "run"), encoding="utf-8") as ci, \
            open(os.path.join(ROOT, "CMakePresets.json"), encoding="utf-8") as presets:
        assert ci_faults(ci.read(), json.load(presets), checker_scripts(ROOT)) == []


def test_the_install_steps_list_of_what_is_missing_is_the_one_or_allowed():
    text = GOOD.replace("set -euo pipefail\n", "set -euo pipefail\ndpkg -s cmake >/dev/null 2>&1 || missing+=(cmake)\n")
    assert ci_faults(text, PRESETS, CHECKERS) == []


def test_a_shell_file_the_shellcheck_line_leaves_out_is_named(tmp_path):
    for name, text in [("scripts/a.sh", "echo a\n"), ("scripts/release", "#!/usr/bin/env bash\n"),
                       ("scripts/tool.py", "#!/usr/bin/python3\n"), ("tests/t.sh", "echo t\n"),
                       (".ci/run", "#!/usr/bin/env bash\n")]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    assert shell_files(str(tmp_path)) == [".ci/run", "scripts/a.sh", "scripts/release", "tests/t.sh"]
    assert unchecked_shell("shellcheck scripts/*.sh scripts/release tests/*.sh .ci/run\n", str(tmp_path)) == []
    assert unchecked_shell("shellcheck scripts/*.sh\n", str(tmp_path)) == [".ci/run", "scripts/release", "tests/t.sh"]


def test_the_projects_shellcheck_line_covers_every_shell_file():
    with open(os.path.join(ROOT, ".ci", "run"), encoding="utf-8") as ci:
        assert unchecked_shell(ci.read(), ROOT) == []


def test_a_script_that_goes_on_past_a_failure_is_named(tmp_path):
    for name, text in [("scripts/check-a.sh", "#!/usr/bin/env bash\nset -euo pipefail\n"),
                       ("scripts/check-b.sh", "#!/usr/bin/env bash\n# set -euo pipefail\nset -uo pipefail\n"),
                       ("scripts/common.sh", "# sourced\n"), ("study/run", "#!/usr/bin/env bash\n")]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    assert lax_scripts(str(tmp_path)) == ["scripts/check-b.sh", "study/run"]


def test_the_projects_scripts_stop_at_a_failure():
    assert lax_scripts(ROOT) == []


def test_a_script_line_that_passes_whatever_its_command_did_must_say_why(tmp_path):
    (tmp_path / "scripts").mkdir()
    (tmp_path / "tests").mkdir()
    (tmp_path / "scripts" / "a.sh").write_text(
        'kill "$pid" 2>/dev/null || true  # it may have ended\n'
        'wait "$run" || true\n'
        'echo "a || true in words" # the echo\n'
        'echo "|| true"\n'
        'ps -p 1 || :\n'
        'status=0; wait "$run" || status=$?\n'
        'n=${#runs[@]} || true\n'
        'wait "$run" || true #\n'
        'cd "$dir" || exit 0\n'
        'wait "$run"; :\n'
        'set +o errexit\n'
        '[[ ! -s t.txt ]] || "$root/scripts/release" run-summary --run-time t.txt \\\n'
        '    --report r.txt || true  # the figures are only shown\n'
        '"$root/scripts/check-docs.sh" || :  # informative\n'
        '"${root}/scripts/release" ledger check docs || true  # shown\n'
        'echo "scripts/release" || true  # the echo may fail\n'
        'wine "$zip/prvocisla.exe" --help >"$work/help.txt" || true  # wine may warn\n'
        '"$stage/bin/prvocisla-verify" --version || true  # shown\n'
        '"$stage/bin/prvocisla_small" >console.txt || true  # judged by the verifier\n'
        'grep -c "1:2" prvocisla.txt || true  # none: judged below\n')
    (tmp_path / "tests" / "t.sh").write_text('false || true\n')
    (tmp_path / "study").mkdir()
    (tmp_path / "study" / "run").write_text('#!/usr/bin/env bash\nstop || true\n')
    assert unexplained_passes(str(tmp_path)) == [
        'scripts/a.sh:2: passes whatever its command did, and says not why: wait "$run" || true',
        'scripts/a.sh:5: passes whatever its command did, and says not why: ps -p 1 || :',
        'scripts/a.sh:7: passes whatever its command did, and says not why: n=${#runs[@]} || true',
        'scripts/a.sh:8: passes whatever its command did, and says not why: wait "$run" || true #',
        'scripts/a.sh:9: passes whatever its command did, and says not why: cd "$dir" || exit 0',
        'scripts/a.sh:10: passes whatever its command did, and says not why: wait "$run"; :',
        'scripts/a.sh:11: passes whatever its command did, and says not why: set +o errexit',
        'scripts/a.sh:13: passes whatever a program or tool of the project ended with: --report r.txt || true  # the figures are only shown',
        'scripts/a.sh:14: passes whatever a program or tool of the project ended with: "$root/scripts/check-docs.sh" || :  # informative',
        'scripts/a.sh:15: passes whatever a program or tool of the project ended with: "${root}/scripts/release" ledger check docs || true  # shown',
        'scripts/a.sh:17: passes whatever a program or tool of the project ended with: wine "$zip/prvocisla.exe" --help '
        '>"$work/help.txt" || true  # wine may warn',
        'scripts/a.sh:18: passes whatever a program or tool of the project ended with: "$stage/bin/prvocisla-verify" '
        '--version || true  # shown',
        'scripts/a.sh:19: passes whatever a program or tool of the project ended with: "$stage/bin/prvocisla_small" '
        '>console.txt || true  # judged by the verifier',
        'study/run:2: passes whatever its command did, and says not why: stop || true']


def test_the_projects_scripts_swallow_no_failure_unexplained():
    assert unexplained_passes(ROOT) == []


TRACE_HELP = """usage: study/run trace [--limit N | --full] [--threads T]
                       [--overhead R | --redraw]

Traces a run.

options:
  --limit N     search below N
  --quiet       not in the usage
"""


def test_the_options_of_a_usage_are_its_lines_before_the_first_blank_one():
    assert usage_options(TRACE_HELP) == ["--full", "--limit", "--overhead", "--redraw", "--threads"]


@pytest.mark.parametrize("lines, faults", [
    ("study/run trace --limit 300 --threads 1\nstudy/run trace --redraw\nstudy/run trace --overhead=1 --limit 30\n",
     []),
    ("study/run trace --limit 300 --threads 1\nstudy/run trace --overhead 1 --limit 30\n",
     ["no line runs study/run trace --redraw"]),
    ("study/run trace --limit 300 --threads 1 # --redraw\nstudy/run trace --overhead 1\n",
     ["no line runs study/run trace --redraw"]),
    ("study/run trace --limit 300 --threads 1\nstudy/run trace --redraw\n"
     "scripts/check-stops.sh -- study/run trace --overhead 9\n",
     ["no line runs study/run trace --overhead"]),
    ("study/run scaling --overhead 1 --redraw --threads 2\n",
     ["no line runs study/run trace --limit", "no line runs study/run trace --overhead",
      "no line runs study/run trace --redraw", "no line runs study/run trace --threads"]),
], ids=["every option", "an option never given", "an option in a comment", "an option only stopped",
        "another tool's lines"])
def test_each_option_of_a_study_tool_that_ci_never_gives_is_named(lines, faults):
    assert unrun_options(lines, "study/run trace", TRACE_HELP) == faults


@pytest.mark.parametrize("tool", STUDY_TOOLS)
def test_the_projects_ci_runs_each_study_tool_with_each_of_its_options(tool):
    said = subprocess.run([os.path.join(ROOT, "study", "run"), *tool.split()[1:], "--help"],
                          capture_output=True, text=True, check=True)
    with open(os.path.join(ROOT, ".ci", "run"), encoding="utf-8") as ci:
        assert unrun_options(ci.read(), tool, said.stdout) == []


def test_a_script_that_counts_mismatches_but_does_not_end_with_its_count_is_named(tmp_path):
    for name, text in [
            ("check-a.sh", "judged pages lint x\nrm -rf \"$tmp\"; stop_at_mismatches\n"),
            ("check-b.sh", "f() {\n    mismatch \"no\"\n}\nf\necho done\n"),
            ("check-c.sh", "mismatch x\nstop_at_mismatches FIRST\njudged pages lint y\necho passed\n"),
            ("check-d.sh", "[[ -f x ]] || mismatch \"no x\"\n# stop_at_mismatches\n"),
            ("check-e.sh", "echo no count here\necho \"$x judged all right\"\n"),
            ("check-f.sh", "cmd || { mismatch y; }\n(( failures == 0 )) || tail log\nstop_at_mismatches REJECTED\n"),
            ("common.sh", "mismatch() { :; }\n")]:
        (tmp_path / "scripts").mkdir(exist_ok=True)
        (tmp_path / "scripts" / name).write_text(text)
    assert unfinished_counts(str(tmp_path)) == ["scripts/check-b.sh", "scripts/check-c.sh", "scripts/check-d.sh"]


def test_the_projects_scripts_end_with_their_count():
    assert unfinished_counts(ROOT) == []


@pytest.mark.parametrize("text, faults", [
    ("judged pages lint a\njudged pages footer --name x b\n\"$root/scripts/release\" pages examples c\n", []),
    ("judged pages lint a\njudged pages footer b\n", ["pages examples is never judged"]),
    ("judged pages lint a\n# judged pages footer b\nscripts/release pages examples c\n",
     ["pages footer is never judged"]),
    ("judged windows-run footer a\njudged pages lint b\n", ["pages footer is never judged", "pages examples is never judged"]),
], ids=["every kind", "one never made", "one in a comment", "another tool's kind"])
def test_each_judgement_a_script_never_makes_is_named(text, faults):
    assert unmade_judgements(text, "pages", ["lint", "footer", "examples"]) == faults


def kinds_of(tool):
    """The kinds of a tool of scripts/release, as its refusal of an unknown one lists them."""
    said = subprocess.run([os.path.join(ROOT, "scripts", "release"), tool, "no-such-kind"], capture_output=True,
                          text=True, check=False)
    assert said.returncode == 2
    listed = said.stderr.split("choose from ", 1)[1].split(")", 1)[0]
    return [kind.strip(" '") for kind in listed.split(",")]


@pytest.mark.parametrize("script, tool", [("check-install.sh", "pages"), ("windows-check.sh", "windows-run")])
def test_the_projects_checkers_make_every_judgement_of_their_tool(script, tool):
    kinds = kinds_of(tool)
    assert len(kinds) >= 3
    with open(os.path.join(ROOT, "scripts", script), encoding="utf-8") as text:
        assert unmade_judgements(text.read(), tool, kinds) == []


@pytest.mark.parametrize("text, packages", [
    ('message(FATAL_ERROR "the tests need pytest (Debian package python3-pytest)")', ["python3-pytest"]),
    ('message(FATAL_ERROR "needs Clang (Debian packages clang and "\n    "libomp-dev)")', ["clang", "libomp-dev"]),
    ('message(STATUS "(Debian packages python3-pytest python3-matplotlib)")', ["python3-pytest", "python3-matplotlib"]),
    ('message(STATUS "${package} not found (Debian package ${debian_package})")', []),
    ("# the Debian package (it needs root)\n", []),
    ('prvocisla_find_optional(GTest libgtest-dev "the tests are not built")', ["libgtest-dev"]),
    ("require_commands cmake mandoc:mandoc /usr/bin/time:time\n", ["cmake", "mandoc", "time"]),
    ("# require_commands wine\nrequire_commands() {\n", []),
], ids=["one package", "two over two lines", "two", "a variable", "a sentence", "an optional library",
        "a script's needs", "a comment and the definition"])
def test_the_packages_a_file_demands(text, packages):
    assert demanded_packages(text) == packages


def test_a_demanded_package_ci_never_installs_is_named(tmp_path):
    (tmp_path / "tests").mkdir()
    (tmp_path / "scripts").mkdir()
    (tmp_path / "tests" / "CMakeLists.txt").write_text('message(FATAL_ERROR "(Debian package python3-pytest)")\n')
    (tmp_path / "scripts" / "check-a.sh").write_text("require_commands cmake git wine:wine mandoc:mandoc\n")
    ci = "for package in cmake python3-pytest \\\n    mandoc; do\n    dpkg -s x\ndone\n"
    assert uninstalled_packages(ci, str(tmp_path)) == ["CI never installs wine, which scripts/check-a.sh demands"]
    assert uninstalled_packages(ci.replace("mandoc;", "mandoc wine;"), str(tmp_path)) == []


def test_ci_installs_every_package_the_project_demands():
    with open(os.path.join(ROOT, ".ci", "run"), encoding="utf-8") as ci:
        assert uninstalled_packages(ci.read(), ROOT) == []


def test_a_script_s_default_output_is_a_folder_git_ignores(tmp_path):
    subprocess.run(["git", "init", "-q", str(tmp_path)], check=True)
    (tmp_path / "scripts").mkdir()
    (tmp_path / ".gitignore").write_text("/build*/\n/results/\n/try/\nprvocisla.txt\n__pycache__/\n")
    # A folder the script makes only when it runs is a folder all the same.
    (tmp_path / "scripts" / "a.sh").write_text('out="$root/results/accept"\nout="$root/try"\n')
    (tmp_path / "scripts" / "b.sh").write_text('out="$root/docs/data"\nout="$root/results-old"\nout="$root/__pycache__/runs"\n')
    assert unignored_outputs(str(tmp_path)) == [
        "scripts/b.sh: its default output docs/data is not ignored by git",
        "scripts/b.sh: its default output results-old is not ignored by git"]


def test_a_default_output_git_cannot_judge_is_said_with_git_s_reason(tmp_path):
    (tmp_path / "scripts").mkdir()
    (tmp_path / "scripts" / "a.sh").write_text('out="$root/results/accept"\n')
    found = unignored_outputs(str(tmp_path))
    assert len(found) == 1 and found[0].startswith("scripts/a.sh: git cannot say whether results/accept is ignored: ")
    assert "not a git repository" in found[0]


def test_the_projects_scripts_write_where_git_ignores_unless_asked():
    assert unignored_outputs(ROOT) == []


def test_a_status_a_script_keeps_is_judged_by_its_next_command(tmp_path):
    (tmp_path / "scripts").mkdir()
    (tmp_path / "scripts" / "a.sh").write_text(
        'wait "$run" || status=$?\n\n# why\n[[ $status -eq 0 ]] || mismatch "x"\n'
        'run || status=$?\nexpect_status "a run" "$status" 1\n'
        'run || status=$?\njudged windows-run refused --status "$status" "$run"\n'
        'run || status=$?\necho "a run: status $status"\n'
        'run || status=$?\necho "$status"\n[[ $status -eq 0 ]] || mismatch "x"\n'
        'try || status=$?\n[[ $status -le 1 ]] || mismatch "x"\n'
        'try || status=$?\n(( status < 2 )) || mismatch "x"\n'
        'tool || status=$?\n(( status <= 1 )) || exit "$status"\n'
        'tool || status=$?\n[[ $status -le 1 ]] || exit 1\n'
        'try || status=$?\n[[ $status -lt 2 ]] || mismatch "x"\n'
        'try || status=$?\n[[ $status -gt 0 ]] && mismatch "x"\n'
        'try || status=$?\n[[ $status -ge 0 ]] || mismatch "x"\n'
        'try || status=$?\n(( status > 1 )) && mismatch "x"\n'
        'run || status=$?\n')
    assert unjudged_statuses(str(tmp_path)) == [
        'scripts/a.sh:9: the status it keeps is not judged next: echo "a run: status $status"',
        'scripts/a.sh:11: the status it keeps is not judged next: echo "$status"',
        'scripts/a.sh:14: the status it keeps is judged by a range, not by the one expected: '
        '[[ $status -le 1 ]] || mismatch "x"',
        'scripts/a.sh:16: the status it keeps is judged by a range, not by the one expected: '
        '(( status < 2 )) || mismatch "x"',
        'scripts/a.sh:20: the status it keeps is judged by a range, not by the one expected: '
        '[[ $status -le 1 ]] || exit 1',
        'scripts/a.sh:22: the status it keeps is judged by a range, not by the one expected: '
        '[[ $status -lt 2 ]] || mismatch "x"',
        'scripts/a.sh:24: the status it keeps is judged by a range, not by the one expected: '
        '[[ $status -gt 0 ]] && mismatch "x"',
        'scripts/a.sh:26: the status it keeps is judged by a range, not by the one expected: '
        '[[ $status -ge 0 ]] || mismatch "x"',
        'scripts/a.sh:28: the status it keeps is judged by a range, not by the one expected: '
        '(( status > 1 )) && mismatch "x"',
        "scripts/a.sh:30: the status it keeps is not judged next: (the end)"]


def test_the_projects_scripts_judge_each_status_they_keep():
    assert unjudged_statuses(ROOT) == []
