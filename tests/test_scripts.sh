#!/usr/bin/env bash
# test_scripts.sh: the judgements the scripts make, on made-up inputs whose
# right answer is known here: a starved timing on both sides of the threshold,
# the machine's cores whatever OMP_NUM_THREADS says, a missing tool named where
# nothing can install it, a missing CSV column, and the busy-machine verdict of
# unit_costs.py for every benchmark that feeds a prediction.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

broken=0
checked=0
check() { # DESCRIPTION, then a command that must succeed
    local what=$1
    shift
    checked=$((checked + 1))
    if ! "$@"; then
        echo "FAILED: $what"
        broken=$((broken + 1))
    fi
}
fails() { ! "$@"; }

# A 2-core machine, whatever this one has.
machine_cores() { echo 2; }
check "1.69 CPUs for 2 threads is starved (below 0.85 each)" cpu_starved 1.69 2
check "1.71 CPUs for 2 threads is not starved" fails cpu_starved 1.71 2
check "0.84 CPUs for 1 thread is starved" cpu_starved 0.84 1
check "0.86 CPUs for 1 thread is not starved" fails cpu_starved 0.86 1
check "0.84 CPUs for 3 threads on 2 cores is starved (below half the cores)" cpu_starved 0.84 3
check "0.86 CPUs for 3 threads on 2 cores is not starved" fails cpu_starved 0.86 3
unset -f machine_cores
source "$root/scripts/common.sh"
check "the machine's cores ignore OMP_NUM_THREADS" \
    test "$(OMP_NUM_THREADS=7 OMP_THREAD_LIMIT=5 machine_cores)" = "$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)"

# A system without apt-get: the missing tool is named with its package, status 2.
mkdir "$work/bin"
for tool in basename id env; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
(PATH="$work/bin" require_commands no-such-tool:no-such-package) 2>"$work/missing.txt"
check "a missing tool without apt-get exits with 2" test $? -eq 2
check "a missing tool is named with its package" \
    grep -q "missing no-such-tool (Debian packages: no-such-package)" "$work/missing.txt"
if command -v c++ >/dev/null; then
    check "a header the compiler finds is there" have stdio.h
    check "a header the compiler does not find is missing" fails have no_such_header_of_prvocisla.h
fi

# A run that fails is named with its status and the end of its output, and
# the timing fails, so that set -e stops the script that asked for it.
(timed_run sh -c 'echo the last words; exit 3' >"$work/timing.txt") 2>"$work/failed.txt"
check "a failed run fails its timing" test $? -ne 0
check "a failed run is named with its status" grep -q "failed with status 3" "$work/failed.txt"
check "a failed run shows the end of its output" grep -q "the last words" "$work/failed.txt"
check "a failed run gives no timing" test ! -s "$work/timing.txt"

printf 'a,b\n1,2\n' >"$work/table.csv"
check "a CSV column is found by name" test "$(csv_columns "$work/table.csv" b a | tail -n 1)" = "2,1"
check "a missing CSV column fails" fails csv_columns "$work/table.csv" c 2>/dev/null

# unit_costs.py on made-up benchmark output of a 2-core machine: every
# benchmark that feeds a prediction, each once just above and once just below
# the least share of CPU per thread.
benchmark_json() { # CPU times (ms) of: division, all-cores division, merge, batch write
    local division=$1 busy=$2 merge=$3 batch=$4 row
    {
        echo '{"context": {"num_cpus": 2}, "benchmarks": ['
        for row in "BM_TrialDivision/3 $division" "BM_TrialDivisionAllCoresBusy/3 $busy"; do
            set -- $row
            for kind in iteration median; do
                echo "{\"name\": \"$1\", \"run_name\": \"$1\", \"run_type\": \"$kind\", \"aggregate_name\": \"$kind\","
                echo " \"real_time\": 1.0, \"cpu_time\": $2, \"time_unit\": \"ms\", \"divisions\": 1000, \"per_division\": 1e-9},"
            done
        done
        for kind in iteration median; do
            echo "{\"name\": \"BM_MergeLocalResults\", \"run_name\": \"BM_MergeLocalResults\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": $merge, \"time_unit\": \"ms\", \"per_entry\": 1e-9},"
            echo "{\"name\": \"BM_EmptyBlockRegion/2\", \"run_name\": \"BM_EmptyBlockRegion/2\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": 0.1, \"time_unit\": \"us\"},"
        done
        echo "{\"name\": \"BM_BatchWrite\", \"run_name\": \"BM_BatchWrite\", \"run_type\": \"iteration\","
        echo " \"aggregate_name\": \"iteration\", \"real_time\": 1.0, \"cpu_time\": $batch, \"time_unit\": \"ms\"}]}"
    } >"$work/bench.json"
}
unit_costs() {
    python3 "$root/scripts/unit_costs.py" --least-cpu-share "$LEAST_CPU_SHARE" "$work/bench.json" \
        >"$work/costs.txt" 2>"$work/warning.txt"
}
if command -v python3 >/dev/null; then
    benchmark_json 0.86 1.71 0.86 0.86
    unit_costs
    check "no benchmark starved: status 0 (the empty regions are not judged)" test $? -eq 0
    check "the costs are printed" grep -q '^division_busy_ns 1' "$work/costs.txt"
    for starved in "0.84 1.71 0.86 0.86 BM_TrialDivision/3" "0.86 1.69 0.86 0.86 BM_TrialDivisionAllCoresBusy/3" \
                   "0.86 1.71 0.84 0.86 BM_MergeLocalResults" "0.86 1.71 0.86 0.84 BM_BatchWrite"; do
        set -- $starved
        benchmark_json "$1" "$2" "$3" "$4"
        unit_costs
        check "$5 starved: status 3" test $? -eq 3
        check "$5 starved: named in the warning" grep -q "$5" "$work/warning.txt"
    done
    python3 "$root/scripts/unit_costs.py" "$work/bench.json" >/dev/null 2>&1
    check "unit_costs.py without the threshold is a usage error" test $? -eq 2
else
    echo "SKIPPED: unit_costs.py needs python3"
fi

echo "$((checked - broken)) passed, $broken failed"
(( broken == 0 ))
