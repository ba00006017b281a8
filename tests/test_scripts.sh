#!/usr/bin/env bash
# test_scripts.sh: the judgements the scripts' shared helpers make, on made-up
# inputs whose right answer is known here: a starved timing on both sides of
# the threshold, the machine's cores whatever OMP_NUM_THREADS says, a missing
# tool named where nothing can install it, a failed timing, a missing CSV column.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/tests/script_checks.sh"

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

checks_summary
