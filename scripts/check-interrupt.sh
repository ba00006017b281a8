#!/usr/bin/env bash
# check-interrupt.sh: Ctrl-C on scripts/accept-full-run.sh must stop the run it
# started, remove the run's folder and write no row. Starts the script in a
# process group of its own, sends SIGINT to its whole process group a few seconds
# into the run, as a terminal's Ctrl-C does, and checks what is left.
set -euo pipefail

usage="usage: scripts/check-interrupt.sh [--limit N]
  --limit N   the lowered limit of the interrupted run (default 100000000,
              about 40 s of work on 2 cores, far longer than the wait)
Needs what accept-full-run.sh needs, and pgrep."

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
command -v pgrep >/dev/null || { echo "check-interrupt.sh: needs pgrep (Debian package procps)" >&2; exit 2; }

program="$root/build-release-$limit/prvocisla"
log=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$log" "$out"' EXIT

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

failures=0
mismatch() {
    echo "MISMATCH: $*"
    failures=$((failures + 1))
}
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
