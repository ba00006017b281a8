#!/usr/bin/env bash
# check-docs.sh: the tables in README.md and docs/*.md that come from the CSV
# files in docs/ are made from them here, so that a figure cannot drift from
# its measurement. Each such table stands between two markers:
#   <!-- table NAME: made by scripts/check-docs.sh -->
#   ...
#   <!-- end of table NAME -->
# By default the script checks every marked table against its CSV and fails
# every document that differs; with --write it writes them anew. It also
# checks that the quick commands of docs/learning.md are lines that CI runs,
# so that what a learner is told to type cannot rot, and that every figure
# of the prose (README, the manual page, docs/*.md, the program's --help)
# is what the data gives, with the machine it was measured on, and that the
# data are as their tools published them (docs/data/published.sha256).
set -euo pipefail
# A failure inside $(...) must stop the script too: a table made from a
# missing CSV would otherwise come out empty.
shopt -s inherit_errexit

usage="usage: scripts/check-docs.sh [--write]
Checks that every table marked in README.md and docs/*.md is what the CSV
files in docs/ give; --write rewrites the marked tables from them instead.
The tables: messages and verifier-statuses (man/messages.json and the
program's texts in the facts file), complete-runs (docs/data/measured-runs.csv), scaling (docs/data/scaling.csv),
projection (docs/data/projection.csv), validation
(docs/data/projection.csv and docs/data/measured-runs.csv), trace-summary
(docs/data/trace-summary.csv), model-check (docs/data/model-check.csv),
label-times (docs/data/label-times.csv).
Every line that looks like a marker must be one of a known table, with its
end, and each document must hold the tables it is known to hold; lines may end
in LF or CR LF, and the last may have none. Each command of the shell block
under \"## Try it\" in docs/learning.md must be a line of .ci/run. Every
figure that README.md, man/prvocisla.1.in, docs/*.md and prvocisla --help
state in prose must be what docs/data/ gives, and each limit that
man/prvocisla-verify.1.in states what the facts give (scripts/release
prose-figures), and every file of docs/data/ must be as its tool published
it, by its digest in docs/data/published.sha256
(scripts/release ledger); each document that lacks one named with the phrase expected; --write leaves
the prose alone.
Needs bash (4.4 or newer) and Debian's python3, and cmake and g++ to build the
facts file (the limits) and the program (its --help) in
build-scripts/facts/ the first time."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

write=no
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --write) write=yes; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done
load_facts

docs="$root/docs"

# The tables each document must hold, so that a table deleted whole is missed.
expected_tables() {
    case "$1" in
        README.md) echo messages verifier-statuses complete-runs ;;
        performance.md) echo trace-summary scaling validation model-check projection ;;
        learning.md) echo amdahl threads-and-cores try-it ;;
        developing.md) echo label-times ;;
    esac
}

# Prints the document with every marked table made anew, in the document's
# line ends, each line as it was, the last one with or without its newline;
# lists the tables made into $work/made. Fails, naming the line, on a marker of
# another form or of an unknown table, and on a table that cannot be made (a
# missing CSV or column).
rewrite() {
    local document=$1 line text name cr end number=0 inside=""
    : >"$work/made"
    while true; do
        if IFS= read -r line; then
            end=$'\n'
        elif [[ -n $line ]]; then
            end=""
        else
            break
        fi
        number=$((number + 1))
        text=${line%$'\r'}
        cr=${line:${#text}}
        if [[ -z $inside && $text =~ ^\<!--\ table\ ([a-z-]+):\ made\ by\ scripts/check-docs.sh\ --\>$ ]]; then
            name=${BASH_REMATCH[1]}
            [[ -f $work/tables/$name.md ]] || { echo "$document:$number: unknown table $name" >&2; exit 2; }
            printf '%s\n' "$line"
            sed "s/\$/$cr/" "$work/tables/$name.md"
            inside=$name
            echo "$name" >>"$work/made"
        elif [[ -n $inside && $text == "<!-- end of table $inside -->" ]]; then
            printf '%s%s' "$line" "$end"
            inside=""
        elif shopt -s nocasematch && [[ $text =~ \<!--[[:space:]]*(end[[:space:]]+of[[:space:]]+)?table ]]; then
            shopt -u nocasematch
            echo "$document:$number: a table marker out of place or not in the form" \
                 "\"<!-- table NAME: made by scripts/check-docs.sh -->\" ... \"<!-- end of table NAME -->\"" >&2
            exit 2
        elif [[ -z $inside ]]; then
            shopt -u nocasematch
            printf '%s%s' "$line" "$end"
        fi
        shopt -u nocasematch
    done <"$document"
    [[ -z $inside ]] || { echo "$document: table $inside has no end marker" >&2; exit 2; }
}

make_work_folder
# Every table made first, each by scripts/release docs-table from its CSV files.
mkdir "$work/tables"
"$root/scripts/release" docs-table "$docs/data" "$COMPLETE_SEARCH_LIMIT" "$work/tables" \
    --facts "$FACTS_FILE" --messages "$root/man/messages.json" ||
    { echo "$(basename "$0"): cannot make the tables from the CSV files in $docs/data" >&2; exit 2; }
tables=0
status=0
documents=("$root/README.md" "$docs"/*.md)
# The documents that hold tables must be there: a deleted one holds none to miss.
for document in README.md docs/performance.md docs/learning.md; do
    [[ -f $root/$document ]] || { echo "$document is missing: it holds marked tables"; status=1; }
done
# Every document made anew first, so that --write writes all or nothing.
for k in "${!documents[@]}"; do
    document=${documents[$k]}
    [[ -f $document ]] || continue
    rewrite "$document" >"$work/fresh-$k"
    for name in $(expected_tables "$(basename "$document")"); do
        grep -qx "$name" "$work/made" ||
            { echo "$(basename "$document"): the table $name is missing, with its markers"; status=1; }
    done
    tables=$((tables + $(wc -l <"$work/made")))
done
# The learner's quick commands, as CI runs them.
if [[ -f $docs/learning.md ]]; then
    quick=$("$root/scripts/release" shell-block "$docs/learning.md" "## Try it")
    [[ -n $quick ]] || { echo "learning.md: no shell block under \"## Try it\""; status=1; }
    while IFS= read -r command; do
        [[ -z $command ]] || grep -qxF -- "$command" "$root/.ci/run" ||
            { echo "learning.md: \"$command\" is no line that .ci/run runs"; status=1; }
    done <<<"$quick"
fi
for k in "${!documents[@]}"; do
    document=${documents[$k]}
    [[ -f $document ]] || continue
    if [[ $write == yes ]]; then
        (( status == 0 )) || exit "$status"
        cp "$work/fresh-$k" "$document"
    elif ! cmp -s "$document" "$work/fresh-$k"; then
        echo "$(basename "$document"): a table differs from its CSV in docs/ (scripts/check-docs.sh --write makes it anew):"
        diff -u "$document" "$work/fresh-$k" | sed -n '3,$p' | grep '^[-+]' | head -n 10 || true  # shown only: cmp judged
        status=1
    fi
done
if [[ $write == yes ]]; then
    echo "wrote the $tables marked tables"
elif (( status == 0 )); then
    echo "the $tables marked tables agree with their CSV files"
fi
# The data as its tools published it: a result changed by hand afterwards is a
# figure that no run measured, whatever the tables made of it say.
ledger=0
"$root/scripts/release" ledger check "$docs/data" || ledger=$?
(( ledger != 2 )) || { echo "$(basename "$0"): cannot check the ledger of $docs/data" >&2; exit 2; }
(( ledger == 0 )) || status=1
# The figures of the prose, checked and never written: a figure there is a
# sentence of its own.
program_help "$work/help.txt"
prose=0
"$root/scripts/release" prose-figures "$docs/data" "$FACTS_FILE" "$root" "$work/help.txt" || prose=$?
(( prose != 2 )) || { echo "$(basename "$0"): cannot check the prose against the data in $docs/data" >&2; exit 2; }
(( prose == 0 )) || status=1
exit "$status"
