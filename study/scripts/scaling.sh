#!/usr/bin/env bash
# scaling.sh: how the search scales with the team. Builds prvocisla with a lowered
# search limit (or the full range with --full), runs it with OMP_NUM_THREADS = 1 to
# twice the core count, several times each, and prints, saves as CSV and draws as a
# PNG the median wall time, speedup and parallel efficiency per team size.
set -euo pipefail

usage="usage: study/scripts/scaling.sh [--limit N | --full] [--runs R] [--out DIR] [--chart-only]
  --limit N   search below N (default 100000000)
  --full      search the whole range, as the shipped program does (hours in all)
  --runs R    runs per team size, the median is kept (default 3)
  --out DIR   where scaling.csv, scaling-runs.csv (every run) and scaling.png go
              (default results/scaling/,
              which git ignores; --out docs replaces the committed ones)
  --chart-only  only draw scaling.png again from the scaling.csv in --out
                (its --limit as when it was measured)
It builds in build-scripts/scaling-N/ (git ignores it) and says before its runs
how long they will take.
Needs cmake, g++, GNU time and gnuplot; installs what is missing with apt-get
(as root), or names it with its packages and exits with 2."

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

# What the runs of a limit, each repeated $2 times, cost: each team's run
# from 1 to twice the cores.
runs_cost() {
    local total=0 threads
    for ((threads = 1; threads <= 2 * $(machine_cores); threads++)); do
        total=$((total + $(expected_seconds "$1" "$threads") + 0))
    done
    echo $((total * $2))
}
usage+="
With the defaults: about $(duration "$(runs_cost 100000000 3)") on this machine's $(machine_cores) cores."

limit=100000000
runs=3
chart_only=no
out="$root/results/scaling"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        --full) limit=$COMPLETE_SEARCH_LIMIT; shift ;;
        --runs) need_value "$@"; runs=$2; shift 2 ;;
        --out) need_value "$@"; out=$2; shift 2 ;;
        --chart-only) chart_only=yes; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done
check_limit --limit "$limit"
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage_error "--runs needs a positive whole number"
# Checked before the runs, which can take hours.
out=$(output_folder "$out")
[[ $chart_only == yes ]] ||
    say_cost "$(runs_cost "$limit" "$runs")" "$runs run(s) of each team of 1 to $((2 * $(machine_cores))) threads below $limit"

require_commands cmake g++ /usr/bin/time:time gnuplot:gnuplot-nox

# Draws the CSV $1 into the chart $2, from the CSV alone, so that a chart drawn
# again is the chart first drawn. Runs that got too little CPU are said under
# the title and drawn apart, as open red squares, with a legend entry only
# when there are such runs. Past the cores the threads take turns on them.
draw_chart() {
    local csv=$1 chart=$2 title starved top cores starved_plot=""
    top=$(csv_columns "$csv" threads | awk 'NR > 1 && $1 > top { top = $1 } END { print top }')
    cores=$((top / 2))
    title="prvocisla below $limit: speedup by threads on $cores cores\nspeedup = time with 1 thread / time with N threads"
    starved=$(csv_columns "$csv" starved_runs | awk 'NR > 1 { n += $1 } END { print n + 0 }')
    if (( starved > 0 )); then
        title="$title\n$starved runs got too little CPU (red squares): the machine was busy"
        starved_plot=", \"$csv\" using \"threads\":(column(\"starved_runs\") > 0 ? column(\"speedup\") : 1/0)"
        starved_plot+=" with points pt 4 ps 2.5 lw 2 lc rgb \"#d62728\" title \"a run got too little CPU\""
    fi
    gnuplot <<PLOT
$(chart_terminal 800 540)
set output "$chart"
set datafile separator ","
set datafile columnheaders
set title "$title"
set xlabel "threads (OMP_NUM_THREADS)"
set ylabel "speedup over one thread"
set key top left
set grid
set xrange [0.5:$top + 0.5]
set yrange [0:$((cores + 1))]
set xtics 1
set arrow from $cores + 0.5, graph 0 to $cores + 0.5, graph 1 nohead dt 3 lc rgb "#7f7f7f"
set label "more threads than cores:\nthey take turns" at $cores + 0.6, graph 0.12 left
plot "$csv" using "threads":"speedup" with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "measured (median of the runs)", \\
     x < $cores ? x : $cores with lines dt 2 lw 2 lc rgb "#404040" title "ideal: one thread a core"$starved_plot
PLOT
}

make_work_folder
mkdir "$work/out"
if [[ $chart_only == yes ]]; then
    [[ -r $out/scaling.csv ]] || usage_error "$out/scaling.csv cannot be read: run study/scripts/scaling.sh first"
    draw_chart "$out/scaling.csv" "$work/out/scaling.$CHART_FORMAT"
    publish "$out" "$work/out/scaling.$CHART_FORMAT"
    echo "drew $out/scaling.$CHART_FORMAT from $out/scaling.csv"
    exit 0
fi

cores=$(machine_cores)
build="$SCRIPT_BUILDS/scaling-$limit"
echo "building prvocisla with the search limit $limit in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON \
    -DPRVOCISLA_SEARCH_LIMIT="$limit" >/dev/null
cmake --build "$build" -j "$cores" --target prvocisla >/dev/null

csv="$work/out/scaling.csv"
echo "threads,median_seconds,speedup,efficiency,median_cpu_share,starved_runs" >"$csv"
echo "threads,run,seconds,cpu_share" >"$work/out/scaling-runs.csv"

printf '%8s %15s %8s %11s %10s\n' threads median_seconds speedup efficiency cpu_share
base=""
starved_total=0
for ((threads = 1; threads <= 2 * cores; threads++)); do
    : >"$work/times"
    : >"$work/shares"
    starved=0
    for ((run = 1; run <= runs; run++)); do
        timed_run env OMP_NUM_THREADS="$threads" "$build/prvocisla"
        seconds=$timed_seconds share=$timed_share
        echo "  run $run of $runs with $threads threads: $seconds s, CPU share $share" >&2
        if cpu_starved "$share" "$threads" "$seconds"; then
            warn_starved "run $run with $threads threads" "$share" "$threads"
            starved=$((starved + 1))
        fi
        echo "$seconds" >>"$work/times"
        echo "$threads,$run,$seconds,$share" >>"$work/out/scaling-runs.csv"
        echo "$share" >>"$work/shares"
    done
    starved_total=$((starved_total + starved))
    seconds=$(median <"$work/times")
    share=$(median <"$work/shares")
    base=${base:-$seconds}
    speedup=$(awk -v a="$base" -v b="$seconds" 'BEGIN { print a / b }')
    efficiency=$(awk -v s="$speedup" -v t="$threads" 'BEGIN { print s / t }')
    printf '%8d %15.2f %8.3f %10.1f%% %10.2f\n' "$threads" "$seconds" "$speedup" \
        "$(awk -v e="$efficiency" 'BEGIN { print 100 * e }')" "$share"
    printf '%d,%.3f,%.4f,%.4f,%.2f,%d\n' "$threads" "$seconds" "$speedup" "$efficiency" "$share" "$starved" >>"$csv"
done

draw_chart "$csv" "$work/out/scaling.$CHART_FORMAT"
publish "$out" "$csv" "$work/out/scaling-runs.csv" "$work/out/scaling.$CHART_FORMAT"
echo "wrote $out/scaling.csv, $out/scaling-runs.csv and $out/scaling.$CHART_FORMAT"
