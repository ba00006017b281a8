#!/usr/bin/env bash
# accept-full-run.sh: builds the shipped prvocisla, runs it over the whole range in
# a fresh temporary directory with the default team, and accepts the run only when
# its console output is exact and prvocisla-verify proves its file right.
set -euo pipefail

usage="usage: scripts/accept-full-run.sh
A complete run of the Release program with the default team in a fresh
temporary folder (about 11 minutes on 2 cores; the 950 MB file is removed at
the end), its console checked exactly and its file by prvocisla-verify.
Needs cmake, g++ and GNU time; installs what is missing with apt-get."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
case "${1:-}" in
    "") ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) usage_error "unknown option $1" ;;
esac

build="$root/build-release"
total=50847534

require_packages cmake g++ time

echo "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target prvocisla prvocisla-verify >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "running prvocisla in $work"
/usr/bin/time -v -o run-time.txt "$build/prvocisla" >console.txt &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
    sleep 5
    if (( SECONDS % 60 < 5 )) && [[ -f prvocisla.txt ]]; then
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
if ! diff <(head -n "$threads" console.txt | sort) \
          <(for ((t = 0; t < threads; t++)); do echo "Ahoj z vlakna $t"; done | sort) >/dev/null; then
    mismatch "the first $threads lines are not one greeting from each thread 0 to $((threads - 1))"
fi
{
    echo
    echo "Hladam prvocisla pomocou $threads jadier a zapisujem do suboru 'prvocisla.txt'..."
    echo
    for ((lines = 100001; lines <= total; lines += 100000)); do
        echo "Najdenych $lines prvocisiel..."
    done
    echo "Hotovo! Celkovo najdenych: $total"
} >expected-rest.txt
if ! cmp -s <(tail -n +"$((threads + 1))" console.txt) expected-rest.txt; then
    mismatch "the console output after the greetings differs:"
    diff <(tail -n +"$((threads + 1))" console.txt) expected-rest.txt | head -n 20 || true
fi

echo "verifying prvocisla.txt"
if ! /usr/bin/time -v -o verify-time.txt "$build/prvocisla-verify" prvocisla.txt --threads "$threads"; then
    mismatch "prvocisla-verify rejected the file"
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
