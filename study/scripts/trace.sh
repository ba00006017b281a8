#!/usr/bin/env bash
# trace.sh: where each thread's time goes in a run. Builds prvocisla as it ships,
# with g++ (the search limit lowered, or the whole range with --full), and the
# OMPT trace tool with Clang; runs the unchanged program under LLVM's libomp,
# whose tools interface the tool needs, through the GOMP entry points libomp
# provides, with the tool loaded, in a fresh temporary folder; and writes a
# Chrome trace, a per-thread summary and two charts.
set -euo pipefail

usage="usage: study/scripts/trace.sh [--limit N | --full] [--threads T] [--out DIR] [--overhead R | --redraw]
  --limit N    search below N (default 100000000)
  --full       search the whole range, as the shipped program does (about 12 minutes on 2 cores)
  --threads T  OMP_NUM_THREADS for the run (default: the runtime's default team)
  --out DIR    where trace.json, trace-summary.csv, trace-blocks.csv,
               trace-run.txt, the timeline's two CSV files, trace-states.png
               and trace-timeline.png go
               (default results/trace/, which git ignores; --out docs
               replaces the committed ones)
  --overhead R instead of tracing, time R runs without and R runs with the
               tool, interleaved in alternating order, and print the medians
               and the difference
  --redraw     only draw trace-states.png and trace-timeline.png again from the
               CSV files and trace-run.txt in DIR
Every run's CPU share is judged: a run that got too little CPU is named in a
warning and marked \"starved yes\" in trace-run.txt.
It builds the program in build-scripts/trace-N/ and the tool in
build-scripts/trace-tool/ (git ignores both), and says before its runs how
long they will take. trace-run.txt names the compiler that built the traced
program and the runtime that ran it.
Needs cmake, g++, Clang, libomp, binutils, GNU time and gnuplot; installs what is missing
with apt-get (as root), or names it with its packages and exits with 2."

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
usage+="
With the defaults: about $(duration "$(expected_seconds 100000000 "${OMP_NUM_THREADS:-$(machine_cores)}")") for the run on this machine's $(machine_cores) cores."

limit=100000000
threads=""
overhead_runs=0
redraw=no
out="$root/results/trace"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        --full) limit=$COMPLETE_SEARCH_LIMIT; shift ;;
        --threads) need_value "$@"; threads=$2; shift 2 ;;
        --out) need_value "$@"; out=$2; shift 2 ;;
        --overhead) need_value "$@"; overhead_runs=$2; shift 2 ;;
        --redraw) redraw=yes; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done
check_limit --limit "$limit"
[[ -z $threads || $threads =~ ^[1-9][0-9]*$ ]] || usage_error "--threads needs a positive whole number"
[[ $overhead_runs =~ ^[0-9]+$ ]] || usage_error "--overhead needs a whole number of runs"
out=$(output_folder "$out")
# The team the run gets: OMP_NUM_THREADS, or the runtime's default, one thread a core.
team=${threads:-${OMP_NUM_THREADS:-$(machine_cores)}}
chart_tag="$team threads, $(date +%F)"
if [[ $redraw == no ]]; then
    if (( overhead_runs > 0 )); then
        say_cost "$((2 * overhead_runs * $(expected_seconds "$limit" "$team") + 0))" \
            "$((2 * overhead_runs)) runs below $limit with $team threads"
    else
        say_cost "$(expected_seconds "$limit" "$team")" "the traced run below $limit with $team threads"
    fi
fi

PROBE_CXX="clang++ -fopenmp" require_commands cmake g++ clang++:clang omp.h:libomp-dev readelf:binutils \
    /usr/bin/time:time gnuplot:gnuplot-nox


# One stacked bar per thread over the whole run, by state, from the summary;
# the right panel leaves the search out, to show the rest.
# The states and their colours, by name, for both charts.
state_names='"start wait" "search" "lock wait" "lock hold" "batch write" "after merge" "block end wait" "greeting" "driver"'
state_colors='"#17becf" "#1f77b4" "#ff7f0e" "#2ca02c" "#d62728" "#9467bd" "#7f7f7f" "#bcbd22" "#8c564b"'

# The states of $state_names that are among the lines on standard input, in
# their order, and their colours: two lines, for a chart's names and colors,
# so that its legend names only what it draws.
drawn_states() {
    awk -v names="$state_names" -v colors="$state_colors" '
        { present[$0] = 1 }
        END { m = split(names, name, "\" \""); split(colors, color, "\" \"")
              for (k = 1; k <= m; k++) { gsub(/"/, "", name[k]); gsub(/"/, "", color[k])
                  if (name[k] in present) { n = n sep "\"" name[k] "\""; c = c csep "\"" color[k] "\""; sep = " "; csep = ", " } }
              print n; print c }'
}

# The line under a chart's title when the run got too little CPU (from the
# trace-run.txt in $1), or nothing.
starved_note() {
    local run="$1/trace-run.txt"
    if [[ -f $run ]] && grep -q '^starved yes' "$run"; then
        echo "\\nthe run got too little CPU (share $(sed -n 's/^cpu_share //p' "$run")): these times are not the program's"
    fi
}

# One stacked bar per thread over the whole run, by state, from the summary in
# $1, drawn into $2; the right panel leaves the search out, to show the rest.
# Segments have no border, so that thin states do not pile up into a band of
# borders.
draw_states_chart() {
    local from=$1 into=$2
    local data="$work/trace-states.dat"
    csv_columns "$from/trace-summary.csv" thread state seconds share_of_wall |
        awk -F, -v names="$state_names" '
             BEGIN { m = split(names, list, "\" \""); for (k = 1; k <= m; k++) { gsub(/"/, "", list[k]); want[list[k]] = k } }
             NR > 1 && $1 ~ /^[0-9]+$/ && $4 != "" && ($2 in want) {
                 if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
                 v[$1, $2] = $3 }
             $1 == "driver" { v[0, "driver"] = $3 }
             END { printf "thread"; for (k = 1; k <= m; k++) printf " \"%s\"", list[k]; print ""
                   for (i = 1; i <= n; i++) { printf "%s", order[i]
                                              for (k = 1; k <= m; k++) printf " %s", v[order[i], list[k]] + 0
                                              print "" } }' >"$data"
    local drawn names colors
    drawn=$(csv_columns "$from/trace-summary.csv" thread state seconds |
            awk -F, 'NR > 1 && $3 > 0 { print ($1 == "driver" ? "driver" : $2) }' | sort -u | drawn_states)
    names=$(sed -n 1p <<<"$drawn")
    colors=$(sed -n 2p <<<"$drawn")
    gnuplot <<PLOT
$(chart_terminal 1000 520)
set output "$into/trace-states.$CHART_FORMAT"
set multiplot layout 1,2 title "prvocisla below $limit: where each thread's time goes ($chart_tag)$(starved_note "$from")"
set style data histograms
set style histogram rowstacked
set style fill solid 0.9 noborder
set boxwidth 0.6
set datafile columnheaders
set xlabel "thread"
set grid ytics
names = '$names'
array colors[words(names)] = [$colors]
set title "all states"
set ylabel "seconds"
set key off
plot for [k = 1:words(names)] "$data" using word(names, k):xtic(1) lc rgb colors[k] title word(names, k)
set title "all but the search"
set ylabel ""
set key outside right top
plot for [k = 1:words(names)] "$data" using (word(names, k) eq "search" ? 0 : column(word(names, k))):xtic(1) \
    lc rgb colors[k] title word(names, k)
unset multiplot
PLOT
}

# A Gantt chart of the blocks around the first batch write, one lane per
# thread, a dashed line where each block's region starts, from the timeline's
# CSV files in $1, drawn into $2.
draw_timeline_chart() {
    local from=$1 into=$2 top drawn names colors
    top=$(csv_columns "$from/trace-timeline.csv" thread | awk 'NR > 1 && $1 > m { m = $1 } END { print m + 0.6 }')
    drawn=$(csv_columns "$from/trace-timeline.csv" state | tail -n +2 | sort -u | drawn_states)
    names=$(sed -n 1p <<<"$drawn")
    colors=$(sed -n 2p <<<"$drawn")
    gnuplot <<PLOT
$(chart_terminal 1000 440)
set output "$into/trace-timeline.$CHART_FORMAT"
set title "prvocisla below $limit: the blocks around the first batch write ($chart_tag)$(starved_note "$from")"
set xlabel "milliseconds"
set ylabel "thread"
set ytics 0, 1, $top - 0.6
set yrange [-0.6:$top + 0.5]
set key outside right top
set grid xtics
set datafile separator ","
set datafile columnheaders
names = '$names'
array colors[words(names)] = [$colors]
plot for [k = 1:words(names)] "$from/trace-timeline.csv" \\
    using ((column("begin_ms") + column("end_ms")) / 2):(strcol("state") eq word(names, k) ? column("thread") : 1/0):\\
          ((column("end_ms") - column("begin_ms")) / 2):(0.35) \\
    with boxxyerror fill solid 0.9 lc rgb colors[k] title word(names, k), \\
    "$from/trace-timeline-blocks.csv" using "begin_ms":(-0.6):(0):($top + 0.6) with vectors nohead dt 2 lc rgb "black" \\
    title "block start", \\
    "$from/trace-timeline-blocks.csv" using "begin_ms":($top + 0.25):(sprintf(" block %d", column("block"))) \\
    with labels left notitle
PLOT
}

make_work_folder
if [[ $redraw == yes ]]; then
    for file in trace-run.txt trace-summary.csv trace-timeline.csv trace-timeline-blocks.csv; do
        [[ -f $out/$file ]] ||
            usage_error "$out/$file is missing: run study/scripts/trace.sh without --redraw first"
    done
    # The charts say what the traced run was, not what this command line asks.
    limit=$(sed -n 's/^limit //p' "$out/trace-run.txt")
    chart_tag="$(sed -n 's/^team //p' "$out/trace-run.txt") threads, $(sed -n 's/^date //p' "$out/trace-run.txt")"
    draw_states_chart "$out" "$work"
    draw_timeline_chart "$out" "$work"
    publish "$out" "$work/trace-states.$CHART_FORMAT" "$work/trace-timeline.$CHART_FORMAT"
    echo "drew $out/trace-states.$CHART_FORMAT and $out/trace-timeline.$CHART_FORMAT from the CSV files there"
    exit 0
fi

# The program that ships, built by g++, runs under LLVM's libomp through the
# GOMP entry points that libomp provides: a folder where libgomp.so.1 leads to
# libomp comes first on LD_LIBRARY_PATH. libomp's tools interface then reports
# its regions and its lock to the tool, which Clang builds against libomp.
build="$SCRIPT_BUILDS/trace-$limit"
tools="$SCRIPT_BUILDS/trace-tool"
echo "building prvocisla with g++, search limit $limit, in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON \
    -DPRVOCISLA_SEARCH_LIMIT="$limit" >/dev/null
cmake --build "$build" -j "$(machine_cores)" --target prvocisla >/dev/null
echo "building the trace tool and its report with Clang and libomp in $tools"
CC=clang CXX=clang++ cmake -S "$root" -B "$tools" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPRVOCISLA_WERROR=ON -DPRVOCISLA_STUDY=ON >/dev/null
cmake --build "$tools" -j "$(machine_cores)" --target prvocisla_trace prvocisla-trace-report >/dev/null
libomp=$(readlink -f "$(sed -n 's/^OpenMP_omp_LIBRARY:FILEPATH=//p' "$tools/CMakeCache.txt")")
[[ -f $libomp ]] || { echo "trace.sh: no libomp in $tools/CMakeCache.txt (OpenMP_omp_LIBRARY)" >&2; exit 1; }
mkdir "$work/libomp-as-libgomp"
ln -s "$libomp" "$work/libomp-as-libgomp/libgomp.so.1"
runtime=(LD_LIBRARY_PATH="$work/libomp-as-libgomp${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
# What built the traced program, from its .comment: Clang's objects say so
# beside the C library's GCC.
comment=$(readelf -p .comment "$build/prvocisla")
compiler=$(grep -o 'clang version [0-9.]*' <<<"$comment" | head -n 1 || true)
[[ -n $compiler ]] || compiler=$(grep -o 'GCC: .*' <<<"$comment" | head -n 1 || true)

[[ -z $threads ]] || export OMP_NUM_THREADS=$threads

# One run in $work, with the environment given as arguments, timed into
# $timed_seconds and $timed_share; a warning when it got too little CPU.
overhead_run() {
    timed_run env "${runtime[@]}" "$@" "$build/prvocisla"
    if cpu_starved "$timed_share" "$team" "$timed_seconds"; then
        warn_starved "a run" "$timed_share" "$team"
        echo "$timed_seconds" >>"$work/starved"
    fi
}

if (( overhead_runs > 0 )); then
    tool=(OMP_TOOL_LIBRARIES="$tools/study/trace/libprvocisla_trace.so" PRVOCISLA_TRACE_OUT="$work/events.txt")
    # The order alternates, so that neither side always runs first.
    for ((run = 1; run <= overhead_runs; run++)); do
        for side in $( (( run % 2 == 1 )) && echo plain traced || echo traced plain); do
            if [[ $side == plain ]]; then
                overhead_run
                plain=$timed_seconds plain_share=$timed_share
            else
                overhead_run "${tool[@]}"
                traced=$timed_seconds traced_share=$timed_share
            fi
        done
        echo "  run $run: without the tool $plain s (CPU share $plain_share), with it $traced s (CPU share $traced_share)"
        echo "$plain" >>"$work/plain"
        echo "$traced" >>"$work/traced"
    done
    plain=$(median <"$work/plain")
    traced=$(median <"$work/traced")
    awk -v p="$plain" -v t="$traced" -v r="$overhead_runs" \
        'BEGIN { printf "median of %d runs: without the tool %.3f s, with it %.3f s: %+.2f%%\n", r, p, t, 100 * (t - p) / p }'
    if [[ -s $work/starved ]]; then
        echo "WARNING: $(wc -l <"$work/starved") runs got too little CPU; the difference says little" >&2
    fi
    exit 0
fi

dest=$out
out="$work/out"
mkdir "$out"
echo "running in $work${threads:+ with $threads threads}"
# A failed run is named with its status and the end of its console.
timed_run env "${runtime[@]}" OMP_TOOL_LIBRARIES="$tools/study/trace/libprvocisla_trace.so" \
    PRVOCISLA_TRACE_OUT="$work/events.txt" "$build/prvocisla"
echo "  the traced run: $timed_seconds s, CPU share $timed_share"
# Only libomp has the tools interface: events show that it ran the program.
[[ -s $work/events.txt ]] ||
    { echo "trace.sh: the run wrote no events: $libomp did not run it, or the tool was not loaded" >&2; exit 1; }
waited "$tools/study/trace/prvocisla-trace-report" "$work/events.txt" "$out"
# The CPU the traced run got: on a busy machine its times are not the program's.
share=$timed_share
starved=$(starved_judgement "$share" "$team" "$timed_seconds" "the traced run")
# What study/scripts/projection.sh --check-trace predicts the run from.
printf 'limit %s\nteam %s\ncpu_share %s\nstarved %s\ndate %s\ncompiler %s\nruntime %s\n' "$limit" "$team" \
    "$share" "$starved" "$(date +%F)" "$compiler" "$(basename "$libomp") ($libomp) through its GOMP entry points" \
    >"$out/trace-run.txt"

draw_states_chart "$out" "$out"

draw_timeline_chart "$out" "$out"
publish "$dest" "$out/trace.json" "$out/trace-summary.csv" "$out/trace-blocks.csv" "$out/trace-run.txt" \
    "$out/trace-timeline.csv" "$out/trace-timeline-blocks.csv" \
    "$out/trace-states.$CHART_FORMAT" "$out/trace-timeline.$CHART_FORMAT"
echo "wrote $dest/trace.json, $dest/trace-summary.csv, $dest/trace-blocks.csv, $dest/trace-run.txt,"
echo "      the timeline's CSV files, trace-states.$CHART_FORMAT and trace-timeline.$CHART_FORMAT"
