#!/usr/bin/env bash
# test_check_results.sh: check-results.sh's verdicts on made-up results whose
# right answer is known here: sound ones pass; a band whose bounds are
# swapped fails, naming the row.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_results() { "$root/study/scripts/check-results.sh" "$@" >"$work/said.txt" 2>&1; }
said() { grep -qF -- "$1" "$work/said.txt" || { cat "$work/said.txt"; return 1; }; }
mkdir "$work/good" "$work/bad"
cat >"$work/good/projection.csv" <<CSV
cores,predicted_seconds,predicted_low_seconds,predicted_high_seconds,speedup,efficiency
1,100.0,99.0,101.0,1.0000,1.0000
4,26.0,25.0,27.0,3.8462,0.9615
CSV
check_results --projection "$work/good"
check "sound results pass" test $? -eq 0

cp "$work/good/"* "$work/bad/"
sed -i '3s/,25.0,27.0,/,27.0,25.0,/' "$work/bad/projection.csv"
check_results --projection "$work/bad"
check "a band with its bounds swapped fails" test $? -eq 1
check "the swapped band is named at its row" said "the row 4,26.0,27.0,25.0"
checks_summary
