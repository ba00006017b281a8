#!/usr/bin/env bash
# scaling.sh: how the search scales with the team. Builds prvocisla with a lowered
# search limit (or the full range with --full), runs it with OMP_NUM_THREADS = 1 to
# twice the core count, several times each, and prints, saves as CSV and draws as a
# PNG the median wall time, speedup and parallel efficiency per team size.
set -euo pipefail

usage="usage: scripts/scaling.sh [--limit N | --full] [--runs R] [--out DIR]
  --limit N   search below N (default 100000000, tens of seconds with one thread)
  --full      search the whole range below 1000000000 (hours in all)
  --runs R    runs per team size, the median is kept (default 3)
  --out DIR   where scaling.csv and scaling.png go (default docs/)"

limit=100000000
runs=3
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --limit) limit=${2:?"$usage"}; shift 2 ;;
        --full) limit=1000000000; shift ;;
        --runs) runs=${2:?"$usage"}; shift 2 ;;
        --out) out=${2:?"$usage"}; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[[ $limit =~ ^[0-9]+$ && $runs =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }

if ! command -v gnuplot >/dev/null; then
    echo "installing gnuplot"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gnuplot-nox >/dev/null
fi

cores=$(nproc)
build="$root/build-scaling-$limit"
echo "building prvocisla with the search limit $limit in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-DPRVOCISLA_SEARCH_LIMIT=${limit}LL" >/dev/null
cmake --build "$build" -j "$cores" --target prvocisla >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
csv="$out/scaling.csv"
echo "threads,median_seconds,speedup,efficiency" >"$csv"

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%8s %15s %8s %11s\n' threads median_seconds speedup efficiency
base=""
for ((threads = 1; threads <= 2 * cores; threads++)); do
    : >"$work/times"
    for ((run = 1; run <= runs; run++)); do
        echo "  run $run of $runs with $threads threads..." >&2
        start=$(date +%s.%N)
        (cd "$work" && OMP_NUM_THREADS=$threads "$build/prvocisla" >console.txt)
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >>"$work/times"
    done
    seconds=$(median <"$work/times")
    base=${base:-$seconds}
    speedup=$(awk -v a="$base" -v b="$seconds" 'BEGIN { print a / b }')
    efficiency=$(awk -v s="$speedup" -v t="$threads" 'BEGIN { print s / t }')
    printf '%8d %15.2f %8.3f %10.1f%%\n' "$threads" "$seconds" "$speedup" "$(awk -v e="$efficiency" 'BEGIN { print 100 * e }')"
    printf '%d,%.3f,%.4f,%.4f\n' "$threads" "$seconds" "$speedup" "$efficiency" >>"$csv"
done

gnuplot <<PLOT
set terminal pngcairo size 800,520 noenhanced
set output "$out/scaling.png"
set datafile separator ","
set title "prvocisla below $limit: speedup against threads ($cores cores, $(date +%F))"
set xlabel "threads (OMP_NUM_THREADS)"
set ylabel "speedup over one thread"
set key top left
set grid
set xrange [0.5:$((2 * cores)) + 0.5]
set yrange [0:$((cores + 1))]
set xtics 1
plot "$csv" using 1:3 skip 1 with linespoints lw 2 pt 7 title "measured", \
     x < $cores ? x : $cores with lines dt 2 lw 2 title "ideal (one thread per core)"
PLOT
echo "wrote $csv and $out/scaling.png"
