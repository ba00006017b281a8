#!/usr/bin/env bash
# accept-full-run.sh: builds the shipped prvocisla, runs it over the whole range in
# a fresh temporary directory with the default team, and accepts the run only when
# prvocisla-verify proves its file right and its console exact against the file.
# An accepted run's row, with the machine, its peak memory and the file's size,
# goes into measured-runs.csv.
set -euo pipefail

usage="usage: scripts/accept-full-run.sh [--limit N] [--out DIR]
A complete run of the Release program with the default team in a fresh
temporary folder (the 950 MB file is removed at the end), its file and its
console checked by prvocisla-verify --console. It says before the run how long
it will take; the complete program is built in build-release/ (the release
preset's), a lowered limit in build-scripts/release-N/.
  --limit N   the same program built with the search limit lowered to N
              (seconds, for a quick check of this script)
  --out DIR   where the accepted run's row goes, in measured-runs.csv
              (default results/accept/, which git ignores; --out docs
              puts it beside the figures that README publishes)
Ctrl-C (or TERM, HUP) stops the run and removes its folder; no row is written.
OMP_NUM_THREADS, OMP_THREAD_LIMIT and OMP_DYNAMIC, which shape the team, are
recorded in the row's command as they were given (a nested team such as 4,2
too).
PRVOCISLA_RUN_WRAPPER, when set, names a command the run is started through
(scripts/check-acceptance.sh breaks the console with it).
Needs cmake, a C++ compiler and GNU time; installs what is missing with apt-get
(as root), or names it with its packages and exits with 2."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

limit=""
out="$root/results/accept"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        --out) need_value "$@"; out=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ -z $limit ]] || check_limit --limit "$limit"
[[ -n ${COMPLETE_SEARCH_LIMIT:-} ]] || load_facts
limit=${limit:-$COMPLETE_SEARCH_LIMIT}
out=$(output_folder "$out")
"$root/scripts/release" cost --facts "$FACTS_FILE" --limit "$limit" --what "the run below $limit"

require_commands cmake g++ /usr/bin/time:time

build="$root/build-release"
[[ $limit -eq $COMPLETE_SEARCH_LIMIT ]] || build="$SCRIPT_BUILDS/release-$limit"
echo "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPRVOCISLA_WERROR=ON -DPRVOCISLA_SEARCH_LIMIT="$limit" >/dev/null
cmake --build "$build" -j "$(machine_cores)" --target prvocisla prvocisla-verify >/dev/null

make_work_folder
cd "$work"
echo "running prvocisla in $work"
# shellcheck disable=SC2086 # the wrapper is a command with its arguments
start_run /usr/bin/time -v -o run-time.txt ${PRVOCISLA_RUN_WRAPPER:-} "$build/prvocisla" >console.txt
run=$started
next_report=$((SECONDS + 60))
# Short sleeps: a signal's trap runs only once the sleep returns.
while kill -0 "$run" 2>/dev/null; do
    sleep 0.2
    if (( SECONDS >= next_report )) && [[ -f prvocisla.txt ]]; then
        echo "  ${SECONDS} s: $(( $(stat -c %s prvocisla.txt) / 1000000 )) MB written"
        next_report=$((next_report + 60))
    fi
done
status=0
wait "$run" || status=$?

[[ $status -eq 0 ]] || mismatch "exit status $status, expected 0: $(tail -n 3 console.txt | tr '\n' ' ')"

echo "verifying prvocisla.txt and the console (the team from its greetings)"
if ! waited /usr/bin/time -v -o verify-time.txt "$build/prvocisla-verify" prvocisla.txt --limit "$limit" \
        --console console.txt >report.txt; then
    mismatch "prvocisla-verify rejected the file or the console"
fi
cat report.txt
echo
# What the file holds goes into the row as well; a run that left no file is rejected above.
lines="" bytes="" last_line=""
if [[ -f prvocisla.txt ]]; then
    lines=$(wc -l <prvocisla.txt)
    bytes=$(stat -c %s prvocisla.txt)
    last_line=$(tail -n 1 prvocisla.txt)
    echo "file:              $lines lines, $bytes bytes, the last \"$last_line\""
fi
[[ ! -s verify-time.txt ]] || "$root/scripts/release" run-summary --run-time run-time.txt \
    --verify-time verify-time.txt --report report.txt || mismatch "the run's figures cannot be read"
stop_at_mismatches REJECTED

# The accepted run's row replaces an earlier one of the same limit and team.
command="scripts/accept-full-run.sh"
[[ $limit -eq $COMPLETE_SEARCH_LIMIT ]] || command+=" --limit $limit"
rows="$out/measured-runs.csv"
"$root/scripts/release" measured-row --rows "$rows" --into "$work/measured-runs.csv" --limit "$limit" \
    --command "$command" --run-time run-time.txt --report report.txt \
    --file-bytes "$bytes" --file-lines "$lines" --last-line "$last_line"
publish "$out" "$work/measured-runs.csv"
echo "ACCEPTED; its row is in $rows"
