#!/usr/bin/env bash
# check-results.sh: what the study's scripts wrote, checked by value, not by
# their exit status: trace.sh's run record (its starved judgement one of yes,
# no or unjudged, and yes only below the least share of CPU; the traced
# program built by g++, as the program that ships, and run by libomp, whose
# tools interface the trace needs).
set -euo pipefail

usage="usage: study/scripts/check-results.sh --trace DIR
  --trace DIR       the trace-run.txt and trace-summary.csv of study/scripts/trace.sh
Status 0 when every figure holds, 1 naming each that does not, 2 for a usage
error or a file that cannot be read. Needs only bash and awk."

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

trace=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --trace) need_value "$@"; trace=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ -n $trace ]] || usage_error "give --trace"
for file in "$trace/trace-run.txt" "$trace/trace-summary.csv"; do
    [[ -r $file && -f $file ]] || { echo "$(basename "$0"): cannot read $file" >&2; exit 2; }
done

if [[ -n $trace ]]; then
    run="$trace/trace-run.txt"
    team=$(sed -n 's/^team //p' "$run")
    share=$(sed -n 's/^cpu_share //p' "$run")
    starved=$(sed -n 's/^starved //p' "$run")
    [[ $team =~ ^[1-9][0-9]*$ && $share =~ ^[0-9.]+$ ]] || mismatch "$run: no team or no CPU share"
    # The team recorded is the team traced: one row of states a thread.
    traced=$(csv_columns "$trace/trace-summary.csv" thread | awk -F, 'NR > 1 && $1 ~ /^[0-9]+$/ { seen[$1] = 1 }
                                                                    END { print length(seen) }')
    [[ $traced == "$team" ]] || mismatch "$run: a team of $team recorded, $traced threads traced in trace-summary.csv"
    case $starved in
        yes) awk -v s="$share" -v t="$team" -v least="$LEAST_CPU_SHARE" 'BEGIN { exit !(s < least * t) }' ||
                 mismatch "$run: called starved with a CPU share of $share for $team threads" ;;
        no|unjudged) ;;
        *) mismatch "$run: starved is \"$starved\", not yes, no or unjudged" ;;
    esac
    compiler=$(sed -n 's/^compiler //p' "$run")
    [[ $compiler == GCC:* ]] || mismatch "$run: the traced program was built by \"${compiler:-nothing named}\", not g++"
    runtime=$(sed -n 's/^runtime //p' "$run")
    [[ $runtime == libomp* ]] || mismatch "$run: the traced program ran under \"${runtime:-nothing named}\", not libomp"
    echo "$run: starved $starved, CPU share $share for $team threads; built by $compiler, run by $runtime"
fi

if (( failures > 0 )); then
    echo "FAILED: $failures mismatch(es)"
    exit 1
fi
echo "the study's results hold"
