#!/usr/bin/env bash
# test_charts.sh: trace.sh's charts, drawn from small made-up CSV files in
# their text form (gnuplot's SVG), hold the labels and legend entries a reader
# needs to read them unaided, and none for what is not drawn.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! command -v gnuplot >/dev/null; then
    echo "SKIPPED: the charts need gnuplot (Debian package gnuplot-nox)"
    exit 0
fi
export PRVOCISLA_CHART_FORMAT=svg

# The texts of an SVG chart, one a line.
texts() {
    grep -o '<text[^>]*>[^<]*</text>' "$1" | sed 's/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g; s/^ *//'
}
has() { texts "$1" | grep -qxF -- "$2"; }
holds() { texts "$1" | grep -qF -- "$2"; }

# trace.sh: one thread, one block; no greeting drawn, a run that was not starved.
mkdir "$work/trace"
printf 'limit 300017\nteam 1\ncpu_share 0.99\nstarved no\ndate 2026-12-16\n' >"$work/trace/trace-run.txt"
cat >"$work/trace/trace-summary.csv" <<CSV
thread,state,seconds,share_of_wall,count
0,start wait,0.001,0.01,
0,search,0.090,0.90,
0,lock hold,0.002,0.02,
0,batch write,0.000,0.00,
0,greeting,0.000,0.00,
driver,outside regions,0.007,0.07,
CSV
cat >"$work/trace/trace-timeline.csv" <<CSV
thread,state,begin_ms,end_ms,block
0,start wait,0.0,0.5,1
0,search,0.5,9.0,1
0,lock hold,9.0,9.5,1
CSV
printf 'block,begin_ms\n1,0.0\n' >"$work/trace/trace-timeline-blocks.csv"
"$root"/study/scripts/trace.sh --redraw --out "$work/trace" >/dev/null 2>&1
states="$work/trace/trace-states.svg"
timeline="$work/trace/trace-timeline.svg"
check "trace: both charts are drawn" test -s "$states" -a -s "$timeline"
check "trace: the title gives the traced run's limit, team and date" \
    holds "$states" "prvocisla below 300017: where each thread's time goes (1 threads, 2026-12-16)"
for state in "start wait" "search" "lock hold" "driver"; do
    check "trace: the drawn state \"$state\" is in the legend" has "$states" "$state"
done
for state in "greeting" "batch write" "lock wait"; do
    check "trace: the state \"$state\", never drawn, is in no legend" fails has "$states" "$state"
    check "trace: the state \"$state\", never drawn, is not in the timeline's legend" fails has "$timeline" "$state"
done
check "trace: a run that was not starved is not called so" fails holds "$states" "too little CPU"
sed -i 's/^starved no$/starved yes/' "$work/trace/trace-run.txt"
"$root"/study/scripts/trace.sh --redraw --out "$work/trace" >/dev/null 2>&1
check "trace: a starved run is said in the states chart" holds "$states" "the run got too little CPU"
check "trace: a starved run is said in the timeline" holds "$timeline" "the run got too little CPU"

checks_summary
