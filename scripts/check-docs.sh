#!/usr/bin/env bash
# shellcheck disable=SC2317 # the table_NAME functions are called by their names
# check-docs.sh: the tables in README.md and docs/*.md that come from the CSV
# files in docs/ are made from them here, so that a figure cannot drift from
# its measurement. Each such table stands between two markers:
#   <!-- table NAME: made by scripts/check-docs.sh -->
#   ...
#   <!-- end of table NAME -->
# By default the script checks every marked table against its CSV and fails
# every document that differs; with --write it writes them anew. It also
# checks that the quick commands of docs/learning.md are lines that CI runs,
# so that what a learner is told to type cannot rot.
set -euo pipefail
# A failure inside $(...) must stop the script too: a table made from a
# missing CSV would otherwise come out empty.
shopt -s inherit_errexit

usage="usage: scripts/check-docs.sh [--write]
Checks that every table marked in README.md and docs/*.md is what the CSV
files in docs/ give; --write rewrites the marked tables from them instead.
The tables: complete-runs (docs/data/measured-runs.csv), scaling (docs/data/scaling.csv),
projection (docs/data/projection.csv), validation
(docs/data/projection.csv and docs/data/measured-runs.csv), trace-summary
(docs/data/trace-summary.csv), model-check (docs/data/model-check.csv).
Every line that looks like a marker must be one of a known table, with its
end, and each document must hold the tables it is known to hold; lines may end
in LF or CR LF, and the last may have none. Each command of the shell block
under \"## Try it\" in docs/learning.md must be a line of .ci/run.
Needs only bash (4.4 or newer) and awk."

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

table_complete_runs() {
    echo "| date | threads | wall time | CPU share | command |"
    echo "|---|---:|---:|---:|---|"
    csv_columns "$docs/data/measured-runs.csv" date limit threads wall_seconds cpu_share command |
        awk -F, -v full="$COMPLETE_SEARCH_LIMIT" 'NR > 1 && $2 == full {
                     printf "| %s | %d | %d min %02d s (%.1f s) | %.2f | `%s` |\n", $1, $3, $4 / 60, $4 % 60, $4, $5, $6 }'
}

table_scaling() {
    echo "| threads | median wall s | speedup | efficiency | CPU share |"
    echo "|---:|---:|---:|---:|---:|"
    csv_columns "$docs/data/scaling.csv" threads median_seconds speedup efficiency median_cpu_share |
        awk -F, 'NR > 1 { printf "| %d | %.2f | %.3f | %.1f%% | %.2f |\n", $1, $2, $3, 100 * $4, $5 }'
}

table_projection() {
    echo "| cores | predicted s (band) | speedup | efficiency | imbalance | serial writes s | fork and join s |"
    echo "|---:|---:|---:|---:|---:|---:|---:|"
    csv_columns "$docs/data/projection.csv" cores predicted_seconds predicted_low_seconds predicted_high_seconds speedup \
        efficiency imbalance serial_write_seconds fork_join_seconds |
        awk -F, 'NR > 1 { printf "| %d | %.1f (%.1f to %.1f) | %.2f | %.1f%% | %.4f | %.2f | %.2f |\n",
                                 $1, $2, $3, $4, $5, 100 * $6, $7, $8, $9 }'
}

table_validation() {
    echo "| complete run | predicted s (band) | measured s | difference |"
    echo "|---|---:|---:|---:|"
    {
        csv_columns "$docs/data/projection.csv" cores predicted_seconds predicted_low_seconds predicted_high_seconds |
            awk -F, 'NR > 1 { print "p," $0 }'
        csv_columns "$docs/data/measured-runs.csv" limit threads wall_seconds |
            awk -F, -v full="$COMPLETE_SEARCH_LIMIT" 'NR > 1 && $1 == full { print "m," $2 "," $3 }'
    } | awk -F, '$1 == "p" { p[$2] = $3; lo[$2] = $4; hi[$2] = $5 }
                 $1 == "m" { m[$2] = $3; order[++n] = $2 }
                 END { for (k = 1; k <= n; k++) { t = order[k]
                           printf "| %d thread%s | %.1f (%.1f to %.1f) | %.1f | %+.1f%% |\n", t, t == 1 ? "" : "s",
                                  p[t], lo[t], hi[t], m[t], 100 * (p[t] - m[t]) / m[t] } }'
}

table_trace_summary() {
    echo "| state | thread 0 s | thread 1 s |"
    echo "|---|---:|---:|"
    csv_columns "$docs/data/trace-summary.csv" thread state seconds count |
        awk -F, 'NR > 1 && ($1 == 0 || $1 == 1) {
                     if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 }
                     v[$1, $2] = $3 != "" ? sprintf("%.2f", $3) : $4 }
                 END { for (k = 1; k <= n; k++) printf "| %s | %s | %s |\n", order[k], v[0, order[k]], v[1, order[k]] }'
}

table_model_check() {
    echo "| term | predicted s | traced s | predicted / traced |"
    echo "|---|---:|---:|---:|"
    csv_columns "$docs/data/model-check.csv" term predicted_seconds traced_seconds ratio |
        awk -F, 'NR > 1 { printf "| %s | %.3f | %.3f | %.3f |\n", $1, $2, $3, $4 }'
}

# The tables each document must hold, so that a table deleted whole is missed.
expected_tables() {
    case "$1" in
        README.md) echo complete-runs ;;
        performance.md) echo trace-summary scaling validation model-check projection ;;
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
            declare -F "table_${name//-/_}" >/dev/null ||
                { echo "$document:$number: unknown table $name" >&2; exit 2; }
            printf '%s\n' "$line"
            "table_${name//-/_}" | sed "s/\$/$cr/" || { echo "$document:$number: cannot make table $name" >&2; exit 2; }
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
tables=0
status=0
documents=("$root/README.md" "$docs"/*.md)
# The documents that hold tables must be there: a deleted one holds none to miss.
for document in README.md docs/performance.md; do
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
    quick=$(awk '$0 == "## Try it" { on = 1; next } on && /^## / { exit }
                 on && /^```sh/ { block = 1; next } block && /^```/ { exit } block { sub(/\r$/, ""); print }' \
                "$docs/learning.md")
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
        diff -u "$document" "$work/fresh-$k" | sed -n '3,$p' | grep '^[-+]' | head -n 10 || true
        status=1
    fi
done
if [[ $write == yes ]]; then
    echo "wrote the $tables marked tables"
elif (( status == 0 )); then
    echo "the $tables marked tables agree with their CSV files"
fi
exit "$status"
