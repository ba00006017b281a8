#!/usr/bin/env bash
# test_check_docs.sh: scripts/check-docs.sh on copies of the project's docs,
# each tampered in one way that once passed silently; every one must fail, and
# --write must leave the documents as they were. The untampered copy passes,
# and its count is the number of markers in it.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The facts of the build under test (README's table of messages holds the
# program's texts), so that no copy builds them.
: "${PRVOCISLA_FACTS:?PRVOCISLA_FACTS must name the prvocisla-facts.json of a build}"
export PRVOCISLA_FACTS
# And the program's --help, the part whose figures come from the data, so
# that no copy builds the program either.
export PRVOCISLA_HELP="$work/help.txt"
printf '%s\n' "Uplny beh do 1000000000 najde 50847534 prvocisiel, zapise 948476493 bajtov" \
    "(950 MB) a na 2 jadrach trva asi 12 minut; riadky 'Najdenych N prvocisiel...'" >"$PRVOCISLA_HELP"

failures=0
checks=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A fresh copy of what the check reads, in $work/copy.
fresh_copy() {
    rm -rf "$work/copy"
    mkdir -p "$work/copy/scripts" "$work/copy/docs/data" "$work/copy/man"
    cp "$root/man/messages.json" "$work/copy/man/"
    mkdir -p "$work/copy/cmake" && cp "$root/CMakeLists.txt" "$root/CMakePresets.json" "$work/copy/" &&
        cp "$root/cmake/Packaging.cmake" "$work/copy/cmake/"
    mkdir -p "$work/copy/packaging" && cp "$root/packaging/README-windows.txt.in" "$work/copy/packaging/"
    cp -r "$root/scripts/check-docs.sh" "$root/scripts/common.sh" "$root/scripts/release" \
        "$root/scripts/prvocisla_release" "$work/copy/scripts/"
    cp "$root/README.md" "$work/copy/"
    mkdir -p "$work/copy/man" && cp "$root/man/prvocisla.1.in" "$root/man/prvocisla-verify.1.in" "$root/man/prvocisla_small.1.in" "$work/copy/man/"
    cp "$root"/docs/*.md "$work/copy/docs/" && cp -r "$root"/docs/data/. "$work/copy/docs/data/"
    cp "$root/.ci/run" "$work/copy/ci-run" && mkdir -p "$work/copy/.ci" && mv "$work/copy/ci-run" "$work/copy/.ci/run"
}

# The check on the copy fails, and grep, given these options and pattern,
# finds the line that names why.
fails_naming() {
    local what=$1
    shift
    checks=$((checks + 2))
    output=$("$work/copy/scripts/check-docs.sh" 2>&1) && fail "$what: the check passed"
    grep "$@" <<<"$output" || fail "$what is not named: $output"
}

# The check on the copy ends with 2, as for input it cannot read, and says so
# in these words.
fails_unread() {
    local what=$1 words=$2 status=0
    checks=$((checks + 1))
    output=$("$work/copy/scripts/check-docs.sh" 2>&1) || status=$?
    [[ $status -eq 2 && $output == *"$words"* ]] || fail "$what: status $status, expected 2 saying \"$words\": $output"
}

# The first marked table of README: a figure in its first row, changed.
change_a_figure() {
    awk '/^<!-- table complete-runs:/ { t = 1 } t && /^\| 20/ && !done { sub(/\| [0-9]+ \|/, "| 7 |"); done = 1 } { print }' \
        "$work/copy/README.md" >"$work/changed" && mv "$work/changed" "$work/copy/README.md"
}

fresh_copy
checks=$((checks + 1))
markers=$(cat "$work/copy/README.md" "$work"/copy/docs/*.md | grep -c '^<!-- table [a-z-]*: made by scripts/check-docs.sh -->$')
output=$("$work/copy/scripts/check-docs.sh" 2>&1) || fail "the untampered copy: $output"
results=$(find "$root/docs/data" -type f ! -name published.sha256 | wc -l)
[[ $output =~ ^"the $markers marked tables agree with their CSV files"$'\n'"the $results results of $work/copy/docs/data are as their tools published them"$'\n'"the "[1-9][0-9]*" figures of the prose agree with the data"$ ]] ||
    fail "the untampered copy: \"$output\", expected $markers tables and the prose's figures"

# Line ends are handled: README in CRLF with every figure right passes.
fresh_copy
sed -i 's/$/\r/' "$work/copy/README.md"
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) || fail "README in CRLF, every figure right: $output"

# Each case: a description, then the tampering (a shell command in $work/copy).
cases=(
    "README in CRLF with a figure changed|change_a_figure; sed -i 's/\$/\r/' README.md"
    "a trailing space after a marker|sed -i 's/^<!-- table complete-runs: made by scripts\/check-docs.sh -->\$/& /' README.md; change_a_figure"
    "a capital letter in a marker|sed -i 's/^<!-- table complete-runs:/<!-- Table complete-runs:/' README.md; change_a_figure"
    "an unknown table name with a hyphen|sed -i 's/table complete-runs:/table complete-run-list:/' README.md"
    "an end marker missing|sed -i '/^<!-- end of table complete-runs -->/d' README.md"
    "a figure changed|change_a_figure"
)
for entry in "${cases[@]}"; do
    fresh_copy
    (cd "$work/copy" && eval "${entry#*|}")
    checks=$((checks + 1))
    if output=$("$work/copy/scripts/check-docs.sh" 2>&1); then
        fail "${entry%%|*}: the check passed: $output"
    fi
done

# A figure of the prose changed, in README and in --help, and a limit in the
# verifier's page: the check fails naming the document and the phrase the
# data or the facts give.
fresh_copy
sed -i 's/(23 on$/(32 on/' "$work/copy/README.md"
sed -i 's/asi 12 minut/asi 21 minut/' "$PRVOCISLA_HELP"
most_threads=$("$root/scripts/release" facts "$PRVOCISLA_FACTS" MOST_THREADS)
sed -i "s/^At most $most_threads\.\$/At most 4096./" "$work/copy/man/prvocisla-verify.1.in"
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) && fail "a figure of the prose changed: the check passed"
for expected in '^README.md: .*expected "about 11 minutes on 2 cores of an AMD EPYC (23 on one"' \
                '^prvocisla --help: .*expected ".* a na 2 jadrach trva asi 11 minut;"' \
                "^man/prvocisla-verify.1.in: --threads' most .*expected \"At most $most_threads.\""; do
    checks=$((checks + 1))
    grep -q "$expected" <<<"$output" || fail "a figure of the prose changed is not named by /$expected/: $output"
done
sed -i 's/asi 21 minut/asi 12 minut/' "$PRVOCISLA_HELP"

# A measurement edited by hand and its tables made anew: only the ledger
# knows, and it names the file.
fresh_copy
sed -i '2s/,[0-9]/,9/' "$work/copy/docs/data/trace-summary.csv"
"$work/copy/scripts/check-docs.sh" --write >/dev/null 2>&1 || true
fails_naming "a measurement edited, its tables remade" \
    -qx "MISMATCH: $work/copy/docs/data/trace-summary.csv: changed since its tool published it .*"

# A document that holds marked tables, gone: named as such.
fresh_copy
rm "$work/copy/docs/learning.md"
fails_naming "a document of marked tables removed" -qx "docs/learning.md is missing: it holds marked tables"

# An unknown table is named as such: a document the check cannot read.
fresh_copy
sed -i 's/table complete-runs:/table complete-run-list:/' "$work/copy/README.md"
fails_unread "an unknown table" "unknown table complete-run-list"
grep -q "README.md:[0-9]*: unknown table complete-run-list" <<<"$output" || fail "an unknown table is not named: $output"

# Every differing document is named, not only the first.
fresh_copy
(cd "$work/copy" && change_a_figure && sed -i '0,/^| 1 | [0-9]/s/^| 1 | [0-9]/| 1 | 9/' docs/performance.md)
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) && fail "two documents changed: the check passed"
for document in README.md performance.md; do
    checks=$((checks + 1))
    grep -q "^$document: a table differs" <<<"$output" || fail "two documents changed: $document is not named: $output"
done

# A table deleted whole, markers and all, is missed.
fresh_copy
sed -i '/^<!-- table complete-runs:/,/^<!-- end of table complete-runs -->/d' "$work/copy/README.md"
fails_naming "a table deleted whole" -q "the table complete-runs is missing"

# Each document that holds tables deleted, and each table of each deleted
# whole in turn: the check fails and names it.
for document in README.md docs/performance.md; do
    fresh_copy
    rm "$work/copy/$document"
    fails_naming "$document deleted" -q "^$document is missing"
done
while read -r name; do
    fresh_copy
    sed -i "/^<!-- table $name:/,/^<!-- end of table $name -->/d" "$work/copy/README.md" "$work"/copy/docs/*.md
    fails_naming "the table $name deleted whole" -q "the table $name is missing"
    # --write with a table missing writes no document, not even another one
    # whose figure differs from its CSV.
    if [[ $name == complete-runs ]]; then
        sed -i '0,/^| 1 | [0-9]/s/^| 1 | [0-9]/| 1 | 9/' "$work/copy/docs/performance.md"
    else
        (cd "$work/copy" && change_a_figure)
    fi
    cp -r "$work/copy" "$work/before"
    checks=$((checks + 1))
    "$work/copy/scripts/check-docs.sh" --write >/dev/null 2>&1 && fail "the table $name deleted, --write: it passed"
    checks=$((checks + 1))
    diff -r "$work/copy" "$work/before" >/dev/null || fail "the table $name deleted, --write: a document was written"
    rm -rf "$work/before"
done < <(grep -ho '^<!-- table [a-z-]*:' "$root/README.md" "$root"/docs/*.md | sed 's/<!-- table //; s/://')

# A learner's quick command that CI does not run, or none at all, fails.
fresh_copy
sed -i 's/^study\/run scaling --limit 30000000 --runs 1$/study\/run scaling --limit 30000001 --runs 1/' \
    "$work/copy/docs/learning.md"
fails_naming "a quick command CI does not run" -q 'learning.md: "study/run scaling --limit 30000001 --runs 1" is no line'
# A command that is only a part of a line CI runs is not that line.
fresh_copy
sed -i 's/^study\/run scaling --limit 30000000 --runs 1$/study\/run scaling --limit 30000000/' \
    "$work/copy/docs/learning.md"
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) && fail "a quick command that is part of a CI line: the check passed"
fresh_copy
# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
sed -i '/^## Try it$/,/^## Open the trace$/ s/^```sh$/```text/' "$work/copy/docs/learning.md"
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) && fail "no quick commands: the check passed"

# A phrase of the definition and the page that says it, changed alike into
# what no phrase may tell: the definition's phrase is read too.
fresh_copy
sed -i 's/The OpenMP runtime reads these and its other settings itself\./The program passes these and its other settings to the OpenMP runtime./' \
    "$work/copy/man/messages.json" "$work/copy/man/prvocisla.1.in"
fails_naming "a said phrase that tells what none may" \
    -q 'man/messages.json: said entry [0-9]*: "program passes these" tells of the program reading'

# The prose that cannot be read ends the check with 2, as unreadable input,
# naming what it could not check; so does a ledger that cannot be read (a
# line that is no sha256sum line).
fresh_copy
printf '\xff\n' >"$work/unreadable-help.txt"
PRVOCISLA_HELP="$work/unreadable-help.txt" fails_unread "prose that cannot be read" "cannot check the prose against the data"
fresh_copy
echo "no digest here" >>"$work/copy/docs/data/published.sha256"
fails_unread "a ledger that cannot be read" "cannot check the ledger of $work/copy/docs/data"

# A row of a lowered limit in measured-runs.csv stays out of README's table
# of complete runs: the check still passes, the table unchanged.
fresh_copy
echo "2026-12-16,3000017,2,0.25,1.80,scripts/accept-full-run.sh --limit 3000017,2,AMD EPYC,3900,2000000,216816,216816:2999999" >>"$work/copy/docs/data/measured-runs.csv"
"$root/scripts/release" ledger record "$work/copy/docs/data" "$work/copy/docs/data/measured-runs.csv"
checks=$((checks + 1))
output=$("$work/copy/scripts/check-docs.sh" 2>&1) || fail "a row of a lowered limit: the check failed: $output"

# --write keeps every line: a last line without its newline, in LF and in CR LF.
for ending in lf crlf; do
    fresh_copy
    (cd "$work/copy" && change_a_figure)
    [[ $ending == lf ]] || sed -i 's/$/\r/' "$work/copy/README.md"
    printf 'the last line, without a newline' >>"$work/copy/README.md"
    checks=$((checks + 1))
    "$work/copy/scripts/check-docs.sh" --write >/dev/null 2>&1 || fail "--write, $ending, no final newline: it failed"
    checks=$((checks + 1))
    [[ $(tail -c 32 "$work/copy/README.md") == "the last line, without a newline" ]] ||
        fail "--write, $ending, no final newline: the last line is lost or changed"
    checks=$((checks + 1))
    # (grep ends every line it prints, the last one too)
    cmp -s <(sed 's/\r$//' "$work/copy/README.md" | grep -v '^|') \
        <(sed 's/\r$//' "$root/README.md" | grep -v '^|'; echo 'the last line, without a newline') ||
        fail "--write, $ending: a line outside the tables changed"
    checks=$((checks + 1))
    "$work/copy/scripts/check-docs.sh" >/dev/null 2>&1 || fail "--write, $ending: the check fails on what --write wrote"
done

# --write with a CSV missing or a column renamed fails and writes nothing.
write_cases=(
    "--write with a CSV missing|rm docs/data/measured-runs.csv"
    "--write with a column renamed|sed -i '1s/wall_seconds/wall_s/' docs/data/measured-runs.csv"
)
for entry in "${write_cases[@]}"; do
    fresh_copy
    (cd "$work/copy" && eval "${entry#*|}")
    cp "$work/copy/README.md" "$work/before.md"
    checks=$((checks + 1))
    if output=$("$work/copy/scripts/check-docs.sh" --write 2>&1); then
        fail "${entry%%|*}: passed: $output"
    fi
    cmp -s "$work/copy/README.md" "$work/before.md" || fail "${entry%%|*}: README was rewritten"
    checks=$((checks + 1))
    if output=$("$work/copy/scripts/check-docs.sh" 2>&1); then
        fail "${entry%%|*}, checking: passed: $output"
    fi
done

echo "$((checks - failures)) passed, $failures failed"
(( failures == 0 ))
