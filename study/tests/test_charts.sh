#!/usr/bin/env bash
# test_charts.sh: the study's charts, drawn from small made-up CSV files in
# their text form (gnuplot's SVG), hold the labels and legend entries a reader
# needs to read them unaided, and none for what is not drawn: "dashed" only
# where a line is dashed, efficiency in percent on an axis of its own, every core count's label whole.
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

# projection.sh: three core counts, the last taking 18428 s; then costs
# measured on a busy machine.
mkdir "$work/projection"
cat >"$work/projection/projection.csv" <<CSV
cores,predicted_seconds,predicted_low_seconds,predicted_high_seconds,speedup,efficiency,imbalance,serial_write_seconds,fork_join_seconds
1,1380.0,1370.0,1390.0,1.0000,1.0000,1.0000,5.30,0.02
2,700.0,690.0,705.0,1.9714,0.9857,1.0010,5.30,0.04
128,18428.0,18000.0,18500.0,0.0749,0.0006,1.2500,5.30,2.60
CSV
printf '# unit costs measured 2026-12-16 on 2 cores (a test)\ndivision_ns 2\n' >"$work/projection/projection-costs.txt"
"$root"/study/scripts/projection.sh --chart-only --out "$work/projection" >/dev/null 2>&1
chart="$work/projection/projection.svg"
time_chart="$work/projection/projection-time.svg"
check "projection: both charts are drawn" test -s "$chart" -a -s "$time_chart"
check "projection: speedup is defined over its panel" has "$chart" "speedup = time on 1 core / time on N cores"
check "projection: efficiency is defined over its panel" has "$chart" "efficiency = speedup / N"
check "projection: efficiency reads in percent, on its own axis" has "$chart" "efficiency (%)"
check "projection: the range is named in plain words" has "$chart" "predicted range: best to worst case"
check "projection: no jargon of open assumptions" fails holds "$chart" "open assumptions"
check "projection: the ideal lines are named" has "$chart" "ideal: N times faster on N cores"
# The measured speedup of the complete runs in docs/data/measured-runs.csv, worked
# out here: the one-thread wall over the two-thread wall.
speedup=$(awk -F, 'NR > 1 && $2 == 1000000000 { wall[$3] = $4 } END { printf "%.2f", wall[1] / wall[2] }' \
          "$root/docs/data/measured-runs.csv")
check "projection: the measured speedup ($speedup) is in the key" holds "$chart" "(2 threads: $speedup)"
check "projection: nothing is said to be dashed when nothing is" fails holds "$chart" "dashed"
check "projection: the time chart names no dashed line" fails holds "$time_chart" "dashed"
for label in 1 2 128 "1380 s" "700 s" "18428 s"; do
    check "projection: the time chart's label \"$label\" is whole" has "$time_chart" "$label"
done
sed -i '1a # WARNING: measured on a busy machine; these costs are not the program'"'"'s' \
    "$work/projection/projection-costs.txt"
"$root"/study/scripts/projection.sh --chart-only --out "$work/projection" >/dev/null 2>&1
check "projection: busy costs are said, with the dashed lines" \
    holds "$chart" "THE UNIT COSTS GOT TOO LITTLE CPU (the predicted lines are dashed)"
check "projection: the busy time chart says so without a dashed line" holds "$time_chart" "THE UNIT COSTS GOT TOO LITTLE CPU:"
check "projection: the busy time chart names no dashed line" fails holds "$time_chart" "dashed"

checks_summary
