#!/usr/bin/env bash
# test_unit_costs.sh: the busy-machine verdict of unit_costs.py on made-up
# benchmark output whose right answer is known here, for every benchmark that
# feeds a prediction.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# unit_costs.py on made-up benchmark output of a 2-core machine: every
# benchmark that feeds a prediction, each once just above and once just below
# the least share of CPU per thread.
benchmark_json() { # CPU times (ms) of: division, all-cores division, merge, batch write; iterations
    local division=$1 busy=$2 merge=$3 batch=$4 iterations=${5:-3000} row
    {
        echo '{"context": {"num_cpus": 2}, "benchmarks": ['
        for row in "BM_TrialDivision/3 $division" "BM_TrialDivisionAllCoresBusy/3 $busy"; do
            set -- $row
            for kind in iteration median; do
                echo "{\"name\": \"$1\", \"run_name\": \"$1\", \"run_type\": \"$kind\", \"aggregate_name\": \"$kind\","
                echo " \"real_time\": 1.0, \"cpu_time\": $2, \"time_unit\": \"ms\", \"iterations\": $iterations,"
                echo " \"divisions\": 1000, \"per_division\": 1e-9},"
            done
        done
        for kind in iteration median; do
            echo "{\"name\": \"BM_MergeLocalResults\", \"run_name\": \"BM_MergeLocalResults\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": $merge, \"time_unit\": \"ms\","
            echo " \"iterations\": $iterations, \"per_entry\": 1e-9},"
            echo "{\"name\": \"BM_EmptyBlockRegion/2\", \"run_name\": \"BM_EmptyBlockRegion/2\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": 0.1, \"time_unit\": \"us\"},"
        done
        echo "{\"name\": \"BM_BatchWrite\", \"run_name\": \"BM_BatchWrite\", \"run_type\": \"iteration\","
        echo " \"aggregate_name\": \"iteration\", \"real_time\": 1.0, \"cpu_time\": $batch, \"time_unit\": \"ms\","
        echo " \"iterations\": $iterations}]}"
    } >"$work/bench.json"
}
unit_costs() {
    python3 "$root/study/scripts/unit_costs.py" --least-cpu-share "$LEAST_CPU_SHARE" \
        --least-judged-seconds "$LEAST_JUDGED_SECONDS" "$work/bench.json" \
        >"$work/costs.txt" 2>"$work/warning.txt"
}
if command -v python3 >/dev/null; then
    benchmark_json 0.86 1.71 0.86 0.86
    unit_costs
    check "no benchmark starved: status 0 (the empty regions are not judged)" test $? -eq 0
    check "no benchmark starved: no warning line among the costs" fails grep -q '^# WARNING' "$work/costs.txt"
    check "the costs are printed" grep -q '^division_busy_ns 1' "$work/costs.txt"
    for starved in "0.84 1.71 0.86 0.86 BM_TrialDivision/3" "0.86 1.69 0.86 0.86 BM_TrialDivisionAllCoresBusy/3" \
                   "0.86 1.71 0.84 0.86 BM_MergeLocalResults" "0.86 1.71 0.86 0.84 BM_BatchWrite"; do
        set -- $starved
        benchmark_json "$1" "$2" "$3" "$4"
        unit_costs
        check "$5 starved: status 0, the costs printed" test $? -eq 0
        check "$5 starved: the costs begin with the warning line" \
            test "$(head -n 1 "$work/costs.txt")" = "# WARNING: measured on a busy machine; these costs are not the program's"
        check "$5 starved: named in the warning" grep -q "$5" "$work/warning.txt"
    done
    # 1000 iterations of 1 ms: 1 s a repetition, too short to be judged.
    benchmark_json 0.1 0.1 0.1 0.1 1000
    unit_costs
    check "short repetitions are not judged, however little CPU they got" test $? -eq 0
    check "short repetitions are said to be unjudged" \
        grep -q "^note: 4 benchmark repetition(s) took less than $LEAST_JUDGED_SECONDS s" "$work/warning.txt"
    # The figures, from two blocks of three repetitions whose costs are known:
    # medians 2 and 5 ns over 1000 and 3000 divisions weigh to 4.25 ns, the
    # fastest (1, 4) to 3.25 and the slowest (3, 6) to 5.25; a batch write of
    # 7.5 ms, a region of 2 us at 2 threads, a merged entry of 3 ns.
    {
        echo '{"context": {"num_cpus": 2}, "benchmarks": ['
        for block in "3 1000 1 2 3" "5 3000 4 5 6"; do
            set -- $block
            for cost in "$3" "$4" "$5"; do
                echo "{\"name\": \"BM_TrialDivision/$1\", \"run_name\": \"BM_TrialDivision/$1\", \"run_type\": \"iteration\","
                echo " \"real_time\": 1.0, \"cpu_time\": 1.0, \"time_unit\": \"ms\", \"iterations\": 3000,"
                echo " \"divisions\": $2, \"per_division\": ${cost}e-9},"
            done
            echo "{\"name\": \"BM_TrialDivision/$1_median\", \"run_name\": \"BM_TrialDivision/$1\", \"run_type\": \"aggregate\","
            echo " \"aggregate_name\": \"median\", \"real_time\": 1.0, \"cpu_time\": 1.0, \"time_unit\": \"ms\","
            echo " \"divisions\": $2, \"per_division\": ${4}e-9},"
        done
        for kind in iteration median; do
            echo "{\"name\": \"BM_TrialDivisionAllCoresBusy/3\", \"run_name\": \"BM_TrialDivisionAllCoresBusy/3\","
            echo " \"run_type\": \"$kind\", \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": 2.0,"
            echo " \"time_unit\": \"ms\", \"iterations\": 3000, \"divisions\": 1000, \"per_division\": 8e-9},"
            echo "{\"name\": \"BM_BatchWrite\", \"run_name\": \"BM_BatchWrite\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 7.5, \"cpu_time\": 7.5, \"time_unit\": \"ms\", \"iterations\": 300},"
            echo "{\"name\": \"BM_EmptyBlockRegion/2\", \"run_name\": \"BM_EmptyBlockRegion/2\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 2.0, \"cpu_time\": 0.1, \"time_unit\": \"us\"},"
            echo "{\"name\": \"BM_MergeLocalResults\", \"run_name\": \"BM_MergeLocalResults\", \"run_type\": \"$kind\","
            echo " \"aggregate_name\": \"$kind\", \"real_time\": 1.0, \"cpu_time\": 1.0, \"time_unit\": \"ms\","
            echo " \"iterations\": 3000, \"per_entry\": 3e-9}$([[ $kind == median ]] || echo ,)"
        done
        echo ']}'
    } >"$work/bench.json"
    unit_costs
    check "known costs: status 0" test $? -eq 0
    for figure in "division_ns 4.25" "division_low_ns 3.25" "division_high_ns 5.25" "division_busy_ns 8" \
                  "batch_write_ns 7500000" "fork_join_ns_2 2000" "merge_entry_ns 3"; do
        set -- $figure
        check "known costs: $1 is $2" awk -v name="$1" -v want="$2" \
            '$1 == name { found = 1; ok = ($2 - want) ^ 2 < 1e-12 * want ^ 2 } END { exit !(found && ok) }' "$work/costs.txt"
    done
    python3 "$root/study/scripts/unit_costs.py" "$work/bench.json" >/dev/null 2>&1
    check "unit_costs.py without the threshold is a usage error" test $? -eq 2
else
    echo "SKIPPED: unit_costs.py needs python3"
fi

checks_summary
