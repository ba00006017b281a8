#!/usr/bin/env bash
# check-acceptance.sh: the judgements of scripts/accept-full-run.sh. A run whose
# console is wrong (its total changed by a wrapper) must be rejected, and no
# row written; a true run whose team changes between its regions (libgomp's
# dynamic team, steered by a preloaded load average) must be accepted. Ctrl-C must stop the run it started, remove the run's folder
# and write no row: the script is started in a process group of its own, and
# SIGINT goes to that whole group a few seconds into the run, as a terminal's
# Ctrl-C does.
set -euo pipefail

usage="usage: scripts/check-acceptance.sh [--limit N]
  --limit N   the lowered limit of the interrupted run (default 100000000,
              about 40 s of work on 2 cores, far longer than the wait)
Needs what accept-full-run.sh needs, a C compiler (cc), and pgrep."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

limit=100000000
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) echo "$usage"; exit 0 ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ $limit =~ ^[1-9][0-9]*$ && $limit -ge 4 ]] || usage_error "--limit needs a whole number of at least 4"
require_commands pgrep:procps cc:gcc

program="$root/build-release-$limit/prvocisla"
make_work_folder
log="$work/log"
out="$work/out"
mkdir "$out"

# Short runs, each broken by a wrapper: the closing line's total turned into 1,
# or a right console with a failed exit. Each is REJECTED, status 1, no row.
small=$(small_search_limit)
printf '#!/bin/sh\n"$@" | sed -E "\\$ s/[0-9]+$/1/"\n' >"$work/wrong-total.sh"
printf '#!/bin/sh\n"$@"\nexit 3\n' >"$work/failed-exit.sh"
chmod +x "$work/wrong-total.sh" "$work/failed-exit.sh"
for wrapper in wrong-total failed-exit; do
    status=0
    PRVOCISLA_RUN_WRAPPER="$work/$wrapper.sh" "$root/scripts/accept-full-run.sh" --limit "$small" --out "$out" \
        >"$log" 2>&1 </dev/null || status=$?
    [[ $status -eq 1 ]] || mismatch "a run with a $wrapper: status $status, expected 1"
    grep -q '^REJECTED' "$log" || mismatch "a run with a $wrapper was not REJECTED"
    [[ ! -e $out/measured-runs.csv ]] || mismatch "a rejected run wrote a row"
    echo "a run with a $wrapper: status $status, $(grep -E '^(REJECTED|ACCEPTED)' "$log")"
done

# A nested team cannot go into the CSV row: refused before anything is built.
status=0
OMP_NUM_THREADS=4,2 "$root/scripts/accept-full-run.sh" --limit "$small" --out "$out" >"$log" 2>&1 </dev/null ||
    status=$?
[[ $status -eq 2 ]] || mismatch "OMP_NUM_THREADS=4,2: status $status, expected 2"
echo "OMP_NUM_THREADS=4,2: status $status, $(head -n 1 "$log")"

# A true run whose team changes: the greetings' team of 1, the blocks' of 2
# (libgomp sizes a dynamic team as the cores less the load average): ACCEPTED.
cc -shared -fPIC -o "$work/swing_load.so" "$root/tests/swing_load.c"
status=0
PRVOCISLA_RUN_WRAPPER="env OMP_DYNAMIC=true OMP_NUM_THREADS=4 LD_PRELOAD=$work/swing_load.so" \
    "$root/scripts/accept-full-run.sh" --limit "$small" --out "$out" >"$log" 2>&1 </dev/null || status=$?
[[ $status -eq 0 ]] || { cat "$log"; mismatch "a run whose team changes: status $status, expected 0"; }
grep -q '^ACCEPTED' "$log" || mismatch "a run whose team changes was not ACCEPTED"
echo "a run whose team changes: status $status, $(grep -E '^(REJECTED|ACCEPTED)' "$log" | cut -c 1-8)"
rm -f "$out/measured-runs.csv"

# Job control gives the script a process group of its own, as a terminal
# does, and leaves SIGINT to it: without it a background job ignores SIGINT.
set -m
"$root/scripts/accept-full-run.sh" --limit "$limit" --out "$out" >"$log" 2>&1 </dev/null &
group=$!
set +m
for ((wait = 0; wait < 1200; wait++)); do
    pgrep -x -f "$program" >/dev/null && break
    kill -0 "$group" 2>/dev/null || { cat "$log"; echo "FAILED: the script ended before its run started"; exit 1; }
    sleep 0.1
done
pgrep -x -f "$program" >/dev/null || { kill -TERM -- "-$group"; echo "FAILED: the run never started"; exit 1; }
sleep 3
work=$(sed -n 's/^running prvocisla in //p' "$log")
echo "interrupting accept-full-run.sh (process group $group) 3 s into its run in $work"
kill -INT -- "-$group"
status=0
wait "$group" || status=$?
sleep 0.5

[[ $status -ne 0 ]] || mismatch "the interrupted script exited 0"
! pgrep -x -f "$program" >/dev/null || { mismatch "prvocisla still runs"; pkill -x -f "$program" || true; }
[[ -n $work && ! -e $work ]] || mismatch "the run's folder ${work:-(not named)} is still there"
[[ ! -e $out/measured-runs.csv && ! -e $out/measured-runs.csv.tmp ]] || mismatch "a row was written"
if (( failures > 0 )); then
    cat "$log"
    echo "FAILED: $failures mismatch(es)"
    exit 1
fi
echo "the interrupted run stopped (status $status), its folder is gone and no row was written"
echo "accept-full-run.sh judged all five right"
