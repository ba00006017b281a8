#!/usr/bin/env bash
# trace.sh: where each thread's time goes in a run. Builds prvocisla with Clang
# and libomp (the search limit lowered, or the whole range with --full) and the
# OMPT trace tool, runs the unchanged program with the tool loaded in a fresh
# temporary folder, and writes a Chrome trace, a per-thread summary and two charts.
set -euo pipefail

usage="usage: scripts/trace.sh [--limit N | --full] [--threads T] [--out DIR]
  --limit N    search below N (default 100000000, about 25 s on 2 cores)
  --full       search the whole range below 1000000000 (about 12 minutes on 2 cores)
  --threads T  OMP_NUM_THREADS for the run (default: the runtime's default team)
  --out DIR    where trace.json, trace-summary.csv, trace-states.png and
               trace-timeline.png go (default docs/)"

limit=100000000
threads=""
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --limit) limit=${2:?"$usage"}; shift 2 ;;
        --full) limit=1000000000; shift ;;
        --threads) threads=${2:?"$usage"}; shift 2 ;;
        --out) out=${2:?"$usage"}; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[[ $limit =~ ^[0-9]+$ && ( -z $threads || $threads =~ ^[1-9][0-9]*$ ) ]] || { echo "$usage" >&2; exit 2; }

missing=()
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v clang++ >/dev/null || missing+=(clang)
dpkg -s libomp-dev >/dev/null 2>&1 || missing+=(libomp-dev)
if (( ${#missing[@]} > 0 )); then
    echo "installing ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build="$root/build-trace-$limit"
echo "building prvocisla with Clang and libomp, search limit $limit, and the trace tool in $build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-DPRVOCISLA_SEARCH_LIMIT=${limit}LL" >/dev/null
cmake --build "$build" -j "$(nproc)" --target prvocisla prvocisla_trace prvocisla-trace-report >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
echo "running in $work${threads:+ with $threads threads}"
(
    cd "$work"
    [[ -z $threads ]] || export OMP_NUM_THREADS=$threads
    OMP_TOOL_LIBRARIES="$build/trace/libprvocisla_trace.so" PRVOCISLA_TRACE_OUT="$work/events.txt" \
        "$build/prvocisla" | while IFS= read -r line; do
            case "$line" in Najdenych*|Hotovo*) echo "  $line" ;; esac
        done
)
"$build/trace/prvocisla-trace-report" "$work/events.txt" "$out"

# One stacked bar per thread: its states over the whole run.
gnuplot <<PLOT
set terminal pngcairo size 860,520 noenhanced
set output "$out/trace-states.png"
set title "prvocisla below $limit: where each thread's time goes"
set style data histograms
set style histogram rowstacked
set style fill solid 0.9 border -1
set boxwidth 0.6
set ylabel "seconds"
set xlabel "thread"
set key outside right top
set grid ytics
array colors[9] = ["#17becf", "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#7f7f7f", "#bcbd22", "#000000"]
plot for [state = 2:10] "$out/trace-states.dat" using state:xtic(1) lc rgb colors[state - 1] title columnhead(state)
PLOT

# A Gantt chart of the blocks around the first batch write, one lane per thread.
gnuplot <<PLOT
set terminal pngcairo size 1000,420 noenhanced
set output "$out/trace-timeline.png"
set title "prvocisla below $limit: the blocks around the first batch write"
set xlabel "milliseconds"
set ylabel "thread"
set ytics 1
set yrange [-0.6:$(awk 'NR > 1 && $1 > m { m = $1 } END { print m + 0.6 }' "$out/trace-timeline.dat")]
set key outside right top
set grid xtics
array names[8] = ["start wait", "search", "lock wait", "lock hold", "batch write", "after merge", "block end wait", "greeting"]
array colors[8] = ["#17becf", "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#7f7f7f", "#bcbd22"]
plot for [k = 0:7] "$out/trace-timeline.dat" \
    using ((\$3 + \$4) / 2):(\$2 == k ? \$1 : 1/0):((\$4 - \$3) / 2):(0.35) \
    with boxxyerror fill solid 0.9 lc rgb colors[k + 1] title names[k + 1]
PLOT
rm -f "$out/trace-states.dat" "$out/trace-timeline.dat"
echo "wrote $out/trace.json, $out/trace-summary.csv, $out/trace-states.png and $out/trace-timeline.png"
