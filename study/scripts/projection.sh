#!/usr/bin/env bash
# projection.sh: how a complete run would scale to 128 cores. Measures the unit
# costs on this machine with the benchmarks, feeds them with the exact work of
# the search to prvocisla-model, and prints, saves as CSV and draws the predicted
# time, speedup and efficiency per core count, with the band its open
# assumptions span. With --validate it also times the search below 100000000
# with 1 and 2 threads and sets the prediction beside it; with --check-trace it
# sets the model's terms beside a traced run instead.
set -euo pipefail

usage="usage: study/scripts/projection.sh [--out DIR] [--validate [RUNS]] [--chart-only] [--bench-time S]
       study/scripts/projection.sh --check-trace DIR [--out DIR] [--bench-time S]
  --out DIR        where projection.csv, projection-costs.txt, projection.png and
                   projection-time.png (or model-check.csv and model-check-costs.txt) go (default
                   results/projection/, which git ignores; --out docs replaces
                   the committed ones)
  --validate RUNS  also time the search below 100000000 with 1 and 2 threads,
                   RUNS times each, interleaved (default 3)
  --chart-only     only draw projection.png and projection-time.png again from projection.csv
  --bench-time S   each benchmark repetition's minimum time in seconds
                   (default 2; a small one checks the script, not the costs)
  --check-trace DIR  measure the unit costs of the g++ build under the libomp
                   that ran the trace in DIR (study/scripts/trace.sh), predict
                   that run, and compare term by term (minutes: the unit
                   costs, and a build)
The chart marks the speedup of the complete runs in docs/data/measured-runs.csv.
Needs cmake, g++, Google Benchmark, python3 (study/scripts/unit_costs.py), column,
GNU time and gnuplot
(--check-trace: cmake, g++, Google Benchmark and python3, and the trace's libomp);
installs what is missing with apt-get
(as root), or names it with its packages and exits with 2."

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

# What --validate's runs cost: RUNS runs below 100000000 with 1 and 2 threads.
validation_cost() {
    echo $(($1 * ($(expected_seconds 100000000 1) + $(expected_seconds 100000000 2) + 0)))
}
usage+="
It builds in build-scripts/projection/ (for --check-trace too),
which git ignores, and says before it measures how long that will take;
--validate's default runs cost about $(duration "$(validation_cost 3)") here."

out="$root/results/projection"
measured_runs="$root/docs/data/measured-runs.csv"
validate_runs=0
chart_only=no
bench_time=2
trace_dir=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --out) need_value "$@"; out=$2; shift 2 ;;
        --validate)
            validate_runs=3; shift
            if [[ $# -gt 0 && $1 =~ ^[1-9][0-9]*$ ]]; then validate_runs=$1; shift; fi ;;
        --chart-only) chart_only=yes; shift ;;
        --bench-time) need_value "$@"; bench_time=$2; shift 2 ;;
        --check-trace) need_value "$@"; trace_dir=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done

[[ $bench_time =~ ^[0-9]*\.?[0-9]+$ ]] && awk -v t="$bench_time" 'BEGIN { exit !(t > 0) }' ||
    usage_error "--bench-time needs a number of seconds above 0"
if [[ -n $trace_dir ]]; then
    for file in trace-run.txt trace-blocks.csv trace-summary.csv; do
        [[ -f $trace_dir/$file ]] || usage_error "$trace_dir/$file is missing: give the folder study/scripts/trace.sh wrote"
    done
    trace_dir=$(cd "$trace_dir" && pwd)
    # The check compares the model with the trace's times: a starved trace's
    # are a busy machine's, and the check says so before it spends minutes.
    case $(sed -n 's/^starved //p' "$trace_dir/trace-run.txt") in
        yes) echo "WARNING: the trace in $trace_dir got too little CPU (starved yes in trace-run.txt," \
                  "CPU share $(sed -n 's/^cpu_share //p' "$trace_dir/trace-run.txt")): its times are a busy" \
                  "machine's, and the terms below compare the model with them" >&2 ;;
        unjudged) echo "note: the trace in $trace_dir was too short for its CPU share to be judged" >&2 ;;
    esac
    # The benchmarks run under the runtime that ran the traced program, so that
    # the region's start and join and the lock they time are that runtime's.
    trace_runtime=$(sed -n 's/^runtime .*(\(.*\)) through its GOMP entry points$/\1/p' "$trace_dir/trace-run.txt")
    [[ -n $trace_runtime && -f $trace_runtime ]] ||
        usage_error "$trace_dir/trace-run.txt names no runtime found here (${trace_runtime:-none}): trace again"
fi
(( validate_runs == 0 )) ||
    say_cost "$(validation_cost "$validate_runs")" "--validate's $validate_runs runs each with 1 and 2 threads"
dest=$(output_folder "$out")
make_work_folder
# Results are made in $out and published into $dest when complete.
out="$work/out"
mkdir "$out"

if [[ -n $trace_dir ]]; then
    require_commands cmake g++ benchmark/benchmark.h:libbenchmark-dev python3
else
    require_commands cmake g++ benchmark/benchmark.h:libbenchmark-dev python3 column:bsdextrautils \
        /usr/bin/time:time gnuplot:gnuplot-nox
fi

# The speedup of each complete run in the measurements over the one-thread run,
# as "threads,speedup" lines after that header.
measured_speedups() {
    echo "threads,speedup"
    csv_columns "$measured_runs" limit threads wall_seconds |
        awk -F, -v full="$COMPLETE_SEARCH_LIMIT" 'NR > 1 && $1 == full { wall[$2] = $3 }
                 END { if (1 in wall) for (t in wall) printf "%d,%.4f\n", t, wall[1] / wall[t] }' | sort -n
}

# The line under a chart's title when the unit costs in $1 were measured on a
# busy machine, or nothing; $2 says how the chart shows it.
busy_note() {
    if grep -q '^# WARNING' "$1"; then
        echo "\\nTHE UNIT COSTS GOT TOO LITTLE CPU${2:-}: this is not the program's projection"
    fi
}

# Two panels, each with its own axis: the speedup on logarithmic axes, where
# the ideal is the diagonal, and the efficiency in percent, as the tables give
# it. Drawn from the projection in $out; the predicted lines are dashed when
# the costs were starved.
draw_chart() {
    local measured_on dash=1 note="" measured
    measured_on=$(sed -n 's/^# unit costs measured //p' "$out/projection-costs.txt")
    if grep -q '^# WARNING' "$out/projection-costs.txt"; then
        dash=2 note=" (the predicted lines are dashed)"
    fi
    measured_speedups >"$out/projection-measured.dat"
    # Their speedups in the key too, so that a reader has the number.
    measured=$(awk -F, 'NR > 1 && $1 > 1 { printf "%s%d threads: %.2f", sep, $1, $2; sep = ", " }' \
               "$out/projection-measured.dat")
    # Those runs may come from another machine than the costs: the key says when they ran.
    run_dates=$(csv_columns "$measured_runs" date limit | awk -F, -v full="$COMPLETE_SEARCH_LIMIT" 'NR > 1 && $2 == full { print $1 }' |
                sort -u | paste -sd, - | sed 's/,/, /g')
    # The band in speedup: the central one-core time over each row's high and low.
    csv_columns "$out/projection.csv" cores predicted_seconds predicted_high_seconds predicted_low_seconds |
        awk -F, 'NR == 1 { print "cores,speedup_low,speedup_high" }
                 NR == 2 { one = $2 } NR > 1 { printf "%s,%.4f,%.4f\n", $1, one / $3, one / $4 }' \
        >"$out/projection-band.dat"
    gnuplot <<PLOT
$(chart_terminal 1100 600)
set output "$out/projection.$CHART_FORMAT"
set datafile separator ","
set datafile columnheaders
set multiplot layout 1,2 title "prvocisla, whole range: the model's prediction for 1 to 128 cores\nunit costs measured $measured_on$(busy_note "$out/projection-costs.txt" "$note")"
set logscale x 2
set xrange [0.8:160]
set xlabel "cores (one thread each)"
set grid
set key outside below left Left reverse maxrows 4 width -4
set title "speedup = time on 1 core / time on N cores"
set ylabel "speedup"
set logscale y 2
set yrange [0.8:160]
plot "$out/projection-band.dat" using "cores":"speedup_low":"speedup_high" with filledcurves fs transparent solid 0.25 lc rgb "#1f77b4" \\
        title "predicted range: best to worst case", \\
     x with lines dt 2 lw 2 lc rgb "#404040" title "ideal: N times faster on N cores", \\
     "$out/projection.csv" using "cores":"speedup" with linespoints lw 2 dt $dash pt 7 lc rgb "#1f77b4" \\
        title "predicted speedup", \\
     "$out/projection-measured.dat" using "threads":"speedup" with points pt 9 ps 2 lc rgb "black" \\
        title "measured, complete runs of $run_dates${measured:+ ($measured)}"
set title "efficiency = speedup / N"
set ylabel "efficiency (%)"
unset logscale y
set yrange [0:105]
plot 100 with lines dt 2 lw 2 lc rgb "#404040" title "ideal: 100%", \\
     "$out/projection.csv" using "cores":(100 * column("efficiency")) with linespoints lw 2 dt $dash pt 5 \\
        lc rgb "#d62728" title "predicted efficiency"
unset multiplot
PLOT
    rm -f "$out/projection-measured.dat" "$out/projection-band.dat"
}

# Where a complete run's time goes, by core count: one bar per row of
# projection.csv, its parts in percent of the predicted time, which stands
# under the core count. The search is split into the even share (the search
# over the imbalance) and what the busiest share adds; merges and the final
# drain are in the search's part, a few hundredths of a second.
draw_time_chart() {
    csv_columns "$out/projection.csv" cores predicted_seconds imbalance serial_write_seconds fork_join_seconds |
        awk -F, 'NR == 1 { print "cores,seconds,even_search,imbalance,serial_writes,fork_join"; next }
                 { search = $2 - $4 - $5; p = 100 / $2
                   printf "%s,%.0f,%.3f,%.3f,%.3f,%.3f\n", $1, $2, p * search / $3, p * (search - search / $3),
                          p * $4, p * $5 }' \
        >"$out/projection-time.dat"
    gnuplot <<PLOT
$(chart_terminal 1000 580)
set output "$out/projection-time.$CHART_FORMAT"
set datafile separator ","
set datafile columnheaders
set title "prvocisla, whole range: where the predicted time goes, by core count$(busy_note "$out/projection-costs.txt")"
set style data histograms
set style histogram rowstacked
set style fill solid 0.9 noborder
set boxwidth 0.7
set yrange [0:110]
set ytics 0, 20, 100
set ylabel "percent of the predicted complete run"
set xlabel "cores, one thread each (above each bar: the predicted complete run)"
set key outside below center horizontal
set grid ytics
plot "$out/projection-time.dat" using "even_search":xtic(1) lc rgb "#1f77b4" title "search, an even share", \\
     "" using "imbalance" lc rgb "#ff7f0e" title "imbalance (the busiest share)", \\
     "" using "serial_writes" lc rgb "#d62728" title "batch writes, one at a time", \\
     "" using "fork_join" lc rgb "#7f7f7f" title "region start and join", \\
     "" using 0:(104):(strcol("seconds")." s") with labels notitle
PLOT
    rm -f "$out/projection-time.dat"
}

if [[ $chart_only == yes ]]; then
    for file in projection.csv projection-costs.txt; do
        [[ -f $dest/$file ]] || usage_error "$dest/$file is missing: run study/scripts/projection.sh without --chart-only first"
        cp "$dest/$file" "$out/"
    done
    draw_chart
    draw_time_chart
    publish "$dest" "$out/projection.$CHART_FORMAT" "$out/projection-time.$CHART_FORMAT"
    echo "drew $dest/projection.$CHART_FORMAT and $dest/projection-time.$CHART_FORMAT from $dest/projection.csv"
    exit 0
fi

# Measures the unit costs with the benchmarks built in $1 and writes them to
# $2, with a first line that says where and when.
measure_costs() {
    local build=$1 costs=$2
    local filter='^BM_(TrialDivision|TrialDivisionAllCoresBusy|EmptyBlockRegion|MergeLocalResults|BatchWrite)(/|$)'
    local benchmarks
    benchmarks=$(env "${bench_env[@]}" "$build/study/bench/prvocisla_bench" --benchmark_filter="$filter" \
                 --benchmark_list_tests | wc -l)
    # Five repetitions of each, at least --bench-time seconds each, and about as
    # long again for the timing's own calibration.
    echo "measuring the unit costs: $benchmarks benchmarks, 5 repetitions of at least $bench_time s each" \
         "(about $(awk -v n="$benchmarks" -v t="$bench_time" 'BEGIN { printf "%.0f", 2 * n * 5 * t + 1 }') s)"
    waited env "${bench_env[@]}" "$build/study/bench/prvocisla_bench" --benchmark_filter="$filter" \
        --benchmark_min_time="$bench_time" --benchmark_repetitions=5 --benchmark_format=json >"$work/costs.json" 2>/dev/null
    # A busy machine's costs begin with unit_costs.py's warning line.
    "$root/study/scripts/unit_costs.py" --least-cpu-share "$LEAST_CPU_SHARE" \
        --least-judged-seconds "$LEAST_JUDGED_SECONDS" "$work/costs.json" >"$work/costs.txt"
    {
        echo "# unit costs measured $(date +%F) on $(machine_cores) cores" \
             "($(lscpu | sed -n 's/^Model name: *//p' | head -n 1)), g++ build, $bench_runtime"
        cat "$work/costs.txt"
    } >"$costs"
    sed 's/^/  /' "$work/costs.txt"
}

bench_env=()
bench_runtime="libgomp"
if [[ -n $trace_dir ]]; then
    # The benchmarks are the g++ build's, as the traced program is, and run
    # under the trace's libomp through its GOMP entry points, as it did.
    mkdir "$work/libomp-as-libgomp"
    ln -s "$trace_runtime" "$work/libomp-as-libgomp/libgomp.so.1"
    bench_env=(LD_LIBRARY_PATH="$work/libomp-as-libgomp${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
    bench_runtime="$(basename "$trace_runtime") through its GOMP entry points, as the trace"
    build="$SCRIPT_BUILDS/projection"
    echo "building the benchmarks and prvocisla-model-check with g++ (Release) in $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON \
        -DPRVOCISLA_STUDY=ON -DPRVOCISLA_REQUIRE_TEST_LIBRARIES=ON >/dev/null
    cmake --build "$build" -j "$(machine_cores)" --target prvocisla_bench prvocisla-model-check >/dev/null
    measure_costs "$build" "$out/model-check-costs.txt"
    # Named as the file that is published beside the check.
    cd "$out"
    waited "$build/study/model/prvocisla-model-check" --costs model-check-costs.txt --trace "$trace_dir" --out .
    cd "$root"
    publish "$dest" "$out/model-check.csv" "$out/model-check-costs.txt"
    echo "wrote $dest/model-check.csv and $dest/model-check-costs.txt"
    exit 0
fi

build="$SCRIPT_BUILDS/projection"
echo "building the benchmarks and prvocisla-model (Release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON \
    -DPRVOCISLA_STUDY=ON -DPRVOCISLA_REQUIRE_TEST_LIBRARIES=ON >/dev/null
cmake --build "$build" -j "$(machine_cores)" --target prvocisla_bench prvocisla-model >/dev/null
measure_costs "$build" "$out/projection-costs.txt"

echo "counting the work of the whole range and predicting"
waited "$build/study/model/prvocisla-model" --costs "$work/costs.txt" >"$work/table.csv"
csv_columns "$work/table.csv" cores predicted_seconds speedup efficiency imbalance serial_write_seconds \
    fork_join_seconds predicted_low_seconds predicted_high_seconds >"$out/projection.csv"
column -s, -t <"$work/table.csv"

if (( validate_runs > 0 )); then
    slice=100000000
    echo "validating below $slice: the prediction, then $validate_runs runs each with 1 and 2 threads"
    waited "$build/study/model/prvocisla-model" --costs "$work/costs.txt" --limit "$slice" --teams 1,2 >"$work/slice.csv"
    cmake -S "$root" -B "$build-slice" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON \
        -DPRVOCISLA_SEARCH_LIMIT="$slice" >/dev/null
    cmake --build "$build-slice" -j "$(machine_cores)" --target prvocisla >/dev/null
    starved=0
    for ((run = 1; run <= validate_runs; run++)); do
        for threads in 1 2; do
            timed_run env OMP_NUM_THREADS="$threads" "$build-slice/prvocisla"
            seconds=$timed_seconds share=$timed_share
            echo "  run $run, $threads threads: $seconds s, CPU share $share"
            if cpu_starved "$share" "$threads" "$seconds"; then
                warn_starved "run $run with $threads threads" "$share" "$threads"
                starved=$((starved + 1))
            fi
            echo "$threads $seconds" >>"$work/measured.txt"
        done
    done
    if (( starved > 0 )); then
        echo "WARNING: $starved of the runs got too little CPU; the comparison below says little" >&2
    fi
    echo "threads  predicted_s  measured_median_s  difference"
    for threads in 1 2; do
        measured=$(awk -v t="$threads" '$1 == t { print $2 }' "$work/measured.txt" | median)
        predicted=$(csv_columns "$work/slice.csv" cores predicted_seconds | awk -F, -v t="$threads" '$1 == t { print $2 }')
        awk -v t="$threads" -v p="$predicted" -v m="$measured" \
            'BEGIN { printf "%7d  %11.2f  %17.2f  %+9.1f%%\n", t, p, m, 100 * (p - m) / m }'
    done
fi

draw_chart
draw_time_chart
publish "$dest" "$out/projection.csv" "$out/projection-costs.txt" "$out/projection.$CHART_FORMAT" "$out/projection-time.$CHART_FORMAT"
echo "wrote $dest/projection.csv, $dest/projection-costs.txt, $dest/projection.$CHART_FORMAT and $dest/projection-time.$CHART_FORMAT"
