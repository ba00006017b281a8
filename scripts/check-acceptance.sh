#!/usr/bin/env bash
# check-acceptance.sh: the judgements of scripts/accept-full-run.sh. A run whose
# console claims a wrong total, greets from a thread its team lacks, whose
# program fails after a right console, or whose file holds one wrong prime
# under a right console (which only the verifier sees), must be rejected and
# write no row; a
# nested team and a team held by OMP_THREAD_LIMIT are recorded as given; a
# true run whose team changes between its regions (libgomp's dynamic team,
# steered by a preloaded load average) must be accepted, and its row lands in the relative --out it was given from
# another folder. Ctrl-C (SIGINT to the script's process group) must stop the run
# within a second, leave no process and no folder, and write no row.
set -euo pipefail

usage="usage: scripts/check-acceptance.sh [--limit N] [--subject SCRIPT]
  --limit N   the lowered limit of the interrupted run (default 100000000,
              about 40 s of work on 2 cores, far longer than the wait)
  --subject SCRIPT  the script judged (default scripts/accept-full-run.sh;
              another is given by this script's own test, which must fail)
Needs what accept-full-run.sh needs, a C compiler (cc), and pgrep (procps)."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

limit=100000000
subject="$root/scripts/accept-full-run.sh"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        --subject) need_value "$@"; subject=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
check_limit --limit "$limit"
[[ -x $subject ]] || usage_error "--subject: $subject is no script that can be run"
[[ $subject == /* ]] || subject="$PWD/$subject"
require_commands cc:gcc

make_work_folder
log="$work/log"
out="$work/out"
mkdir "$out"

# Short runs, each broken by a wrapper: the closing line's total turned into 1,
# a right console with a failed exit, a greeting from a thread the team does
# not have, or a right console and exit with the file's second line turned
# into 4, no prime. Each is REJECTED, status 1, no row; the wrong prime by
# the verifier.
small=$(small_search_limit)
printf '#!/bin/sh\n"$@" | sed -E "\\$ s/[0-9]+$/1/"\n' >"$work/wrong-total.sh"
printf '#!/bin/sh\n"$@"\nexit 3\n' >"$work/failed-exit.sh"
printf '#!/bin/sh\n"$@" | sed -E "1 s/[0-9]+$/7/"\n' >"$work/wrong-greeting.sh"
cat >"$work/wrong-prime.sh" <<'WRAPPER'
#!/bin/sh
"$@"
status=$?
sed -i '2 s/:[0-9]*$/:4/' prvocisla.txt
exit $status
WRAPPER
chmod +x "$work/wrong-total.sh" "$work/failed-exit.sh" "$work/wrong-greeting.sh" "$work/wrong-prime.sh"
for wrapper in wrong-total failed-exit wrong-greeting wrong-prime; do
    status=0
    PRVOCISLA_RUN_WRAPPER="$work/$wrapper.sh" "$subject" --limit "$small" --out "$out" \
        >"$log" 2>&1 </dev/null || status=$?
    expect_status "a run with a $wrapper" "$status" 1
    grep -q '^REJECTED' "$log" || mismatch "a run with a $wrapper was not REJECTED"
    # The wrong prime is the verifier's to find: any other reason hides a verdict lost.
    [[ $wrapper != wrong-prime ]] || grep -q '^MISMATCH: prvocisla-verify rejected' "$log" ||
        mismatch "a run with a wrong-prime was not rejected by prvocisla-verify"
    [[ ! -e $out/measured-runs.csv ]] || mismatch "a rejected run wrote a row"
    echo "a run with a $wrapper: status $status, $(grep -E '^(REJECTED|ACCEPTED)' "$log")"
done

# The settings that shape a team are recorded as given, a nested team and a
# team held by OMP_THREAD_LIMIT too, so that the row's command gives the
# row's team again; accepted twice, it keeps one row.
status=0
for _ in 1 2; do
    OMP_NUM_THREADS=4,2 OMP_THREAD_LIMIT=1 "$subject" --limit "$small" --out "$work/limited" >"$log" 2>&1 </dev/null ||
        status=$?
done
rows=$(($(wc -l <"$work/limited/measured-runs.csv" 2>/dev/null || echo 1) - 1))
[[ $rows -eq 1 ]] || mismatch "OMP_THREAD_LIMIT=1 accepted twice: $rows rows of the same limit and team, expected 1"
row=$(csv_columns "$work/limited/measured-runs.csv" threads command 2>/dev/null | tail -n 1) || true  # no row: judged below
expected="1,\"OMP_NUM_THREADS=4,2 OMP_THREAD_LIMIT=1 scripts/accept-full-run.sh --limit $small\""
[[ $status -eq 0 && $row == "$expected" ]] ||
    mismatch "OMP_NUM_THREADS=4,2 OMP_THREAD_LIMIT=1: status $status, row '$row', expected 0 and '$expected'"
echo "OMP_NUM_THREADS=4,2 OMP_THREAD_LIMIT=1: status $status, row '$row'"

# A true run whose team changes: the greetings' team of 1, the blocks' of 2
# (libgomp sizes a dynamic team as the cores less the load average): ACCEPTED.
cc -shared -fPIC -o "$work/swing_load.so" "$root/tests/swing_load.c"
# Started from another folder with a relative --out, its row must land there
# (a script that changes directory before it publishes would lose it).
status=0
mkdir "$work/elsewhere"
(cd "$work/elsewhere" &&
    PRVOCISLA_RUN_WRAPPER="env OMP_DYNAMIC=true OMP_NUM_THREADS=4 LD_PRELOAD=$work/swing_load.so" \
        "$subject" --limit "$small" --out rows) >"$log" 2>&1 </dev/null || status=$?
[[ $status -eq 0 ]] || { cat "$log"; mismatch "a run whose team changes: status $status, expected 0"; }
grep -q '^ACCEPTED' "$log" || mismatch "a run whose team changes was not ACCEPTED"
where="its row in the relative --out"
[[ -s $work/elsewhere/rows/measured-runs.csv ]] || {
    where="no row in the relative --out"
    mismatch "the accepted row is not in rows/measured-runs.csv of the folder the script was started in"
}
echo "a run whose team changes: status $status, $(grep -E '^(REJECTED|ACCEPTED)' "$log" | cut -c 1-8), $where"

# Ctrl-C in a terminal: SIGINT to the script's whole process group, once its
# run has started. check-stops.sh judges the stop: within a second, no process
# and no temporary folder left, no row written.
if ! "$root/scripts/check-stops.sh" --signal INT --group -- \
        "$subject" --limit "$limit" >"$log" 2>&1; then
    cat "$log"
    mismatch "Ctrl-C did not stop $(basename "$subject") cleanly"
fi
echo "Ctrl-C: $(tail -n 1 "$log")"
stop_at_mismatches FAILED
echo "$(basename "$subject") judged all eight right"
