#!/usr/bin/env bash
# accept-full-run.sh: builds the shipped prvocisla, runs it over the whole range in
# a fresh temporary directory with the default team, and accepts the run only when
# prvocisla-verify proves its file right and its console exact against the file.
set -euo pipefail

usage="usage: scripts/accept-full-run.sh [--limit N]
A complete run of the Release program with the default team in a fresh
temporary folder (about 12 minutes on 2 cores; the 950 MB file is removed at
the end), its file and its console checked by prvocisla-verify --console.
  --limit N   the same program built with the search limit lowered to N
              (seconds, for a quick check of this script)
Needs cmake, g++ and GNU time; installs what is missing with apt-get."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

limit=1000000000
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) echo "$usage"; exit 0 ;;
        --limit) need_value "$@"; limit=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ $limit =~ ^[1-9][0-9]*$ && $limit -ge 4 ]] || usage_error "--limit needs a whole number of at least 4"

require_packages cmake g++ time

build="$root/build-release"
[[ $limit -eq 1000000000 ]] || build="$root/build-release-$limit"
echo "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPRVOCISLA_SEARCH_LIMIT="$limit" >/dev/null
cmake --build "$build" -j "$(nproc)" --target prvocisla prvocisla-verify >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "running prvocisla in $work"
/usr/bin/time -v -o run-time.txt "$build/prvocisla" >console.txt &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    if (( SECONDS % 60 == 0 )) && [[ -f prvocisla.txt ]]; then
        echo "  ${SECONDS} s: $(( $(stat -c %s prvocisla.txt) / 1000000 )) MB written"
    fi
done
status=0
wait "$pid" || status=$?

failures=0
mismatch() {
    echo "MISMATCH: $*"
    failures=$((failures + 1))
}

[[ $status -eq 0 ]] || mismatch "exit status $status, expected 0"

threads=$(grep -c '^Ahoj z vlakna ' console.txt || true)
echo "verifying prvocisla.txt and the console"
if ! /usr/bin/time -v -o verify-time.txt "$build/prvocisla-verify" prvocisla.txt --limit "$limit" \
        --threads "$threads" --console console.txt; then
    mismatch "prvocisla-verify rejected the file or the console"
fi

figure() {
    sed -n "s/^\s*$2: //p" "$1"
}
echo
echo "team:              $threads threads, $(grep -c '^Najdenych' console.txt) progress lines"
echo "file:              $(wc -l <prvocisla.txt) lines, $(stat -c %s prvocisla.txt) bytes"
echo "prvocisla:         wall $(figure run-time.txt 'Elapsed (wall clock) time (h:mm:ss or m:ss)'), peak memory $(figure run-time.txt 'Maximum resident set size (kbytes)') KiB, CPU $(figure run-time.txt 'Percent of CPU this job got'), user $(figure run-time.txt 'User time (seconds)') s, system $(figure run-time.txt 'System time (seconds)') s"
share=$(awk -v p="$(figure run-time.txt 'Percent of CPU this job got')" 'BEGIN { sub(/%/, "", p); printf "%.2f", p / 100 }')
if cpu_starved "$share" "$threads"; then
    warn_starved "the run" "$share" "$threads"
fi
echo "prvocisla-verify:  wall $(figure verify-time.txt 'Elapsed (wall clock) time (h:mm:ss or m:ss)'), peak memory $(figure verify-time.txt 'Maximum resident set size (kbytes)') KiB"
if (( failures > 0 )); then
    echo "REJECTED: $failures mismatch(es)"
    exit 1
fi
echo "ACCEPTED"
