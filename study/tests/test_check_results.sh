#!/usr/bin/env bash
# test_check_results.sh: check-results.sh's verdicts on made-up results whose
# right answer is known here: sound ones pass; a speedup of 1 for every team,
# a team missing, a band whose bounds are swapped and a run called starved
# with a full share each fail, naming the row.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_results() { "$root/study/scripts/check-results.sh" "$@" >"$work/said.txt" 2>&1; }
said() { grep -qF -- "$1" "$work/said.txt" || { cat "$work/said.txt"; return 1; }; }
# A 2-core machine, as the scaling rows below are: nproc obeys OMP_NUM_THREADS.
cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)

mkdir "$work/good" "$work/bad"
{
    echo "threads,median_seconds,speedup,efficiency,median_cpu_share,starved_runs"
    for ((t = 1; t <= 2 * cores; t++)); do
        awk -v t="$t" -v c="$cores" 'BEGIN { s = 10 / (t < c ? t : c); printf "%d,%.3f,%.4f,%.4f,1.00,0\n", t, s, 10 / s, 10 / s / t }'
    done
} >"$work/good/scaling.csv"
# Three runs a team, the middle one the median: 0.1 s on either side.
{
    echo "threads,run,seconds,cpu_share"
    awk -F, 'NR > 1 { printf "%d,1,%.3f,1.00\n%d,2,%.3f,1.00\n%d,3,%.3f,1.00\n", $1, $2 + 0.1, $1, $2, $1, $2 - 0.1 }' \
        "$work/good/scaling.csv"
} >"$work/good/scaling-runs.csv"
cat >"$work/good/projection.csv" <<CSV
cores,predicted_seconds,predicted_low_seconds,predicted_high_seconds,speedup,efficiency
1,100.0,99.0,101.0,1.0000,1.0000
4,26.0,25.0,27.0,3.8462,0.9615
CSV
printf 'limit 300017\nteam 2\ncpu_share 1.95\nstarved no\ndate 2026-12-16\ncompiler GCC: (Debian 12.2.0-14+deb12u1) 12.2.0\nruntime libomp.so.5 (/usr/lib/llvm-14/lib/libomp.so.5) through its GOMP entry points\n' \
    >"$work/good/trace-run.txt"
printf 'thread,state,seconds,share_of_wall,count\n0,search,1.0,0.9,\n1,search,1.0,0.9,\ndriver,outside regions,0.1,0.1,\n' \
    >"$work/good/trace-summary.csv"
check_results --scaling "$work/good" --projection "$work/good" --trace "$work/good"
check "sound results pass" test $? -eq 0

cp "$work/good/"* "$work/bad/"
# A speedup of 1 for every team, its efficiency made from it: only the
# speedup's own check can find it.
awk -F, 'BEGIN { OFS = "," } NR > 2 { $3 = "1.0000"; $4 = sprintf("%.4f", 1 / $1) } { print }' \
    "$work/good/scaling.csv" >"$work/bad/scaling.csv"
check_results --scaling "$work/bad"
check "a speedup of 1 for every team fails" test $? -eq 1
check "a speedup of 1 is named at its row" said "the row 2,"
cp "$work/good/scaling.csv" "$work/bad/"
sed -i '3s/^1,2,[0-9.]*,/1,2,9.900,/' "$work/bad/scaling-runs.csv"
check_results --scaling "$work/bad"
check "a time that is not the median of its runs fails" test $? -eq 1
check "the team whose median is wrong is named" said "1 threads: 10.000 s, the median of its runs 9.900 s"
cp "$work/good/scaling-runs.csv" "$work/bad/"
sed -i '$d' "$work/bad/scaling.csv"
check_results --scaling "$work/bad"
check "a team missing fails" test $? -eq 1
check "a team missing is said" said "rows, not one a team of 1 to $((2 * cores)) threads"
sed -i '3s/,25.0,27.0,/,27.0,25.0,/' "$work/bad/projection.csv"
check_results --projection "$work/bad"
check "a band with its bounds swapped fails" test $? -eq 1
check "the swapped band is named at its row" said "the row 4,26.0,27.0,25.0"
sed -i 's/^starved no$/starved yes/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a run called starved with its full share fails" test $? -eq 1
sed -i 's/^starved yes$/starved maybe/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a starved judgement other than yes, no or unjudged fails" test $? -eq 1
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^compiler .*/compiler clang version 14.0.6/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a trace of a program Clang built fails" test $? -eq 1
check "the Clang build is named" said "built by \"clang version 14.0.6\", not g++"
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^team 2$/team 1/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a team recorded other than the one traced fails" test $? -eq 1
check "the two teams are named" said "a team of 1 recorded, 2 threads traced"
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^runtime .*/runtime libgomp.so.1/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a trace run by another runtime than libomp fails" test $? -eq 1
checks_summary
