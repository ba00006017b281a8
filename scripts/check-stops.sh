#!/usr/bin/env bash
# check-stops.sh: a script told to stop stops at once. Starts the script given
# after "--" with "--out" into an empty folder, waits until it has started a
# run (a process of one of the project's programs below it), sends TERM to the
# script alone (not to its process group, as kill PID does; with --group, INT
# to the group, as Ctrl-C does), and checks that
# it ends within a second (or --within) with status 130 or 143, that none of
# its processes is left, not even one that left its process tree (each
# carries the TMPDIR it was given, which is the script's own), that its
# temporary folders are gone, and that it published nothing.
set -euo pipefail

usage="usage: scripts/check-stops.sh [--signal NAME] [--group] [--within MS] -- SCRIPT [OPTION...]
  --signal NAME  the signal to send (default TERM; INT and HUP too)
  --within MS    the time the script has to end, 1 to 600000 milliseconds
                 (default 1000)
  --group        send the signal to the script's whole process group (each
                 script runs in a group of its own), as a terminal's Ctrl-C does
For instance: scripts/check-stops.sh -- study/run scaling --limit 3000017 --runs 100
Needs pgrep (procps)."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

signal=TERM
group=no
within=1000
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --signal) need_value "$@"; signal=$2; shift 2 ;;
        --group) group=yes; shift ;;
        --within) need_value "$@"; within=$2; shift 2 ;;
        --) shift; break ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ $# -gt 0 ]] || usage_error "give the script to stop after --"
[[ $signal =~ ^(TERM|INT|HUP)$ ]] || usage_error "--signal takes TERM, INT or HUP"
# The longest wait that is still a check of a stop: ten minutes.
if [[ ! $within =~ ^[1-9][0-9]{0,5}$ ]] || (( within > 600000 )); then
    usage_error "--within needs a whole number of milliseconds from 1 to 600000"
fi
require_commands pgrep:procps
make_work_folder

# Every process below $1, one a line.
descendants() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}

# Every live process that carries the script's TMPDIR, one a line: those that
# left its process tree (a setsid, a double fork) among them. Linux's /proc.
marked_processes() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if grep -qzx "TMPDIR=$work/tmp" "$environ" 2>/dev/null && process_alive "$pid"; then
            echo "$pid"
        fi
    done
}

mkdir "$work/out" "$work/tmp"
# The script runs in a process group of its own (start_run), which this
# script's EXIT trap stops, and gets the signals' default dispositions,
# whatever this one was started with: a shell starts its background jobs
# with INT ignored, and an ignored signal cannot be trapped, so the verdict
# would depend on the caller.
TMPDIR="$work/tmp" start_run env --default-signal=INT,TERM,HUP "$@" --out "$work/out" >"$work/log" 2>&1 </dev/null
script=$started
name=$(basename "$1")
run=""
for ((tick = 0; tick < 6000; tick++)); do
    [[ -z $run ]] || break
    process_alive "$script" || { tail -n 5 "$work/log"; echo "FAILED: $name ended before it started a run"; exit 1; }
    # A run: one of the project's programs, the study's benchmarks among them.
    for pid in $(descendants "$script"); do
        comm=$(ps -o comm= -p "$pid" 2>/dev/null || true)  # it may have ended
        if [[ $comm =~ ^prvocisla ]]; then run=$pid run_name=$comm; break; fi
    done
    [[ -n $run ]] || sleep 0.1
done
[[ -n $run ]] || { echo "FAILED: $name started no run in 10 minutes"; exit 1; }
sleep 0.5
mapfile -t below < <(descendants "$script")
start=$(date +%s%N)
if [[ $group == yes ]]; then
    echo "$name started $run_name; sending $signal to its process group $script"
    kill -"$signal" -- "-$script"
else
    echo "$name started $run_name; sending $signal to $name alone (process $script)"
    kill -"$signal" "$script"
fi
# The time is taken when the script is seen to have ended, and the verdict
# follows it: a script seen alive at the deadline did not stop in time.
took_ms=""
while (( $(date +%s%N) - start <= within * 1000000 )); do
    if ! process_alive "$script"; then
        took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
        break
    fi
    sleep 0.01
done
status=0
if [[ -z $took_ms ]]; then
    mismatch "$name still runs $within ms after $signal"
    kill -KILL "$script" "${below[@]}" 2>/dev/null || true  # some may have ended
    took_ms="more than $within"
elif (( took_ms > within )); then
    mismatch "$name stopped in $took_ms ms, more than $within"
fi
wait "$script" || status=$?
[[ $status -eq 130 || $status -eq 143 ]] || mismatch "$name ended with status $status, not 130 or 143"
sleep 0.2
for pid in "${below[@]}"; do
    if process_alive "$pid"; then
        mismatch "$name left process $pid ($(ps -o comm= -p "$pid")) behind"
        kill -KILL "$pid" 2>/dev/null || true  # it may have ended
    fi
done
for pid in $(marked_processes); do
    mismatch "$name left process $pid ($(ps -o comm= -p "$pid")) behind, outside its process tree"
    kill -KILL "$pid" 2>/dev/null || true  # it may have ended
done
left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | wc -l)
[[ $left -eq 0 ]] || mismatch "$name left $left temporary file(s) or folder(s) behind"
published=$(find "$work/out" -mindepth 1 | wc -l)
[[ $published -eq 0 ]] || mismatch "$name published $published file(s) into its --out folder"
(( failures == 0 )) || tail -n 5 "$work/log"
stop_at_mismatches FAILED
echo "$name stopped in $took_ms ms with status $status, left no process and no temporary folder, and published nothing"
