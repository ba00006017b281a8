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
               trace-timeline.png go (default docs/)
  --overhead R instead of tracing, time R runs without and R runs with the
               tool, interleaved, and print the medians and the difference
  --redraw     only draw trace-states.png again from DIR/trace-summary.csv
               (give the same --limit or --full for its title)"

limit=100000000
threads=""
overhead_runs=0
redraw=no
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --limit) limit=${2:?"$usage"}; shift 2 ;;
        --full) limit=1000000000; shift ;;
        --threads) threads=${2:?"$usage"}; shift 2 ;;
        --out) out=${2:?"$usage"}; shift 2 ;;
        --overhead) overhead_runs=${2:?"$usage"}; shift 2 ;;
        --redraw) redraw=yes; shift ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[[ $limit =~ ^[0-9]+$ && ( -z $threads || $threads =~ ^[1-9][0-9]*$ ) && $overhead_runs =~ ^[0-9]+$ ]] ||
    { echo "$usage" >&2; exit 2; }

missing=()
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v clang++ >/dev/null || missing+=(clang)
dpkg -s libomp-dev >/dev/null 2>&1 || missing+=(libomp-dev)
if (( ${#missing[@]} > 0 )); then
    echo "installing ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# One stacked bar per thread over the whole run, by state, from the summary;
# the right panel leaves the search out, to show the rest.
draw_states_chart() {
    local data="$out/trace-states.dat"
    awk -F, 'NR > 1 && $1 ~ /^[0-9]+$/ && $4 != "" && $2 != "lost at block ends" && $2 != "accounted in regions" {
                 if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
                 if (!($2 in known)) { known[$2] = 1; names[++m] = $2 }
                 v[$1, $2] = $3 }
             $1 == "driver" { driver = $3 }
             END { printf "thread"; for (k = 1; k <= m; k++) printf " \"%s\"", names[k]; print " driver"
                   for (i = 1; i <= n; i++) { printf "%s", order[i]; for (k = 1; k <= m; k++) printf " %s", v[order[i], names[k]]
                                              printf " %s\n", i == 1 ? driver : 0 } }' "$out/trace-summary.csv" >"$data"
    gnuplot <<PLOT
set terminal pngcairo size 1000,520 noenhanced
set output "$out/trace-states.png"
set multiplot layout 1,2 title "prvocisla below $limit: where each thread's time goes"
set style data histograms
set style histogram rowstacked
set style fill solid 0.9 border -1
set boxwidth 0.6
set xlabel "thread"
set grid ytics
array colors[9] = ["#17becf", "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#7f7f7f", "#bcbd22", "#000000"]
set title "all states"
set ylabel "seconds"
set key off
plot for [state = 2:10] "$data" using state:xtic(1) lc rgb colors[state - 1] title columnhead(state)
set title "all but the search"
set ylabel ""
set key outside right top
plot for [state = 2:10] "$data" using (state == 3 ? 0 : column(state)):xtic(1) lc rgb colors[state - 1] \
    title columnhead(state)
unset multiplot
PLOT
}

if [[ $redraw == yes ]]; then
    draw_states_chart
    rm -f "$out/trace-states.dat"
    exit 0
fi

build="$root/build-trace-$limit"
echo "building prvocisla with Clang and libomp, search limit $limit, and the trace tool in $build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-DPRVOCISLA_SEARCH_LIMIT=${limit}LL" >/dev/null
cmake --build "$build" -j "$(nproc)" --target prvocisla prvocisla_trace prvocisla-trace-report >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ -z $threads ]] || export OMP_NUM_THREADS=$threads

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Seconds of one run in $work, with the environment given as arguments.
timed_run() {
    local start end
    start=$(date +%s.%N)
    (cd "$work" && env "$@" "$build/prvocisla" >/dev/null)
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

if (( overhead_runs > 0 )); then
    for ((run = 1; run <= overhead_runs; run++)); do
        plain=$(timed_run)
        traced=$(timed_run OMP_TOOL_LIBRARIES="$build/trace/libprvocisla_trace.so" PRVOCISLA_TRACE_OUT="$work/events.txt")
        echo "  run $run: without the tool $plain s, with it $traced s"
        echo "$plain" >>"$work/plain"
        echo "$traced" >>"$work/traced"
    done
    plain=$(median <"$work/plain")
    traced=$(median <"$work/traced")
    awk -v p="$plain" -v t="$traced" -v r="$overhead_runs" \
        'BEGIN { printf "median of %d runs: without the tool %.3f s, with it %.3f s: %+.2f%%\n", r, p, t, 100 * (t - p) / p }'
    exit 0
fi

mkdir -p "$out"
echo "running in $work${threads:+ with $threads threads}"
(
    cd "$work"
    OMP_TOOL_LIBRARIES="$build/trace/libprvocisla_trace.so" PRVOCISLA_TRACE_OUT="$work/events.txt" \
        "$build/prvocisla" | while IFS= read -r line; do
            case "$line" in Najdenych*|Hotovo*) echo "  $line" ;; esac
        done
)
"$build/trace/prvocisla-trace-report" "$work/events.txt" "$out"

draw_states_chart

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
