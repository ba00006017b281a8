#!/usr/bin/env bash
# test_check_results.sh: check-results.sh's verdicts on made-up results whose
# right answer is known here: sound ones pass; a run called starved with a
# full share fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_results() { "$root/study/scripts/check-results.sh" "$@" >"$work/said.txt" 2>&1; }
said() { grep -qF -- "$1" "$work/said.txt" || { cat "$work/said.txt"; return 1; }; }
mkdir "$work/good" "$work/bad"
printf 'limit 300017\nteam 2\ncpu_share 1.95\nstarved no\ndate 2026-12-16\ncompiler GCC: (Debian 12.2.0-14+deb12u1) 12.2.0\nruntime libomp.so.5 (/usr/lib/llvm-14/lib/libomp.so.5) through its GOMP entry points\n' \
    >"$work/good/trace-run.txt"
printf 'thread,state,seconds,share_of_wall,count\n0,search,1.0,0.9,\n1,search,1.0,0.9,\ndriver,outside regions,0.1,0.1,\n' \
    >"$work/good/trace-summary.csv"
check_results --trace "$work/good"
check "sound results pass" test $? -eq 0

cp "$work/good/"* "$work/bad/"
sed -i 's/^starved no$/starved yes/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a run called starved with its full share fails" test $? -eq 1
sed -i 's/^starved yes$/starved maybe/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a starved judgement other than yes, no or unjudged fails" test $? -eq 1
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^compiler .*/compiler clang version 14.0.6/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a trace of a program Clang built fails" test $? -eq 1
check "the Clang build is named" said "built by \"clang version 14.0.6\", not g++"
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^team 2$/team 1/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a team recorded other than the one traced fails" test $? -eq 1
check "the two teams are named" said "a team of 1 recorded, 2 threads traced"
cp "$work/good/trace-run.txt" "$work/bad/"
sed -i 's/^runtime .*/runtime libgomp.so.1/' "$work/bad/trace-run.txt"
check_results --trace "$work/bad"
check "a trace run by another runtime than libomp fails" test $? -eq 1
checks_summary
