#!/usr/bin/env bash
# test_script_options.sh: every script's own command line, run for real: an
# unknown option, an option without its value, a value out of range, --help,
# and --help into a full standard output. A usage error is status 2 with the
# script's name, the reason and the usage on standard error, before anything
# is built, run or installed; --help is 0 with the usage on standard output,
# and 1 when that cannot be written.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The facts of a build, made up here, so that no script builds them.
export PRVOCISLA_FACTS="$work/facts.json"
printf '{"COMPLETE_SEARCH_LIMIT": 1000000000, "console": {"GREETING_FORMAT": "Ahoj z vlakna %%d\\n"},
  "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}\n' >"$PRVOCISLA_FACTS"
# A made-up file that the script's option reads, absent on purpose.
missing="$work/no-such-folder"
# The scripts in a folder of their own, so that nothing is written in the
# clone: a refused command line must leave no build folder behind.
before=$(find "$root" -maxdepth 1 -name 'build-*' | sort)

# script | arguments | status | what standard error must hold (the usage too,
# for status 2, but for an input that cannot be read: that names the file and
# the system's reason alone)
while IFS='|' read -r script arguments status holds; do
    [[ -n $script && $script != \#* ]] || continue
    read -ra words <<<"$arguments"
    output="$work/out"
    if (( ${#words[@]} > 0 )) && [[ ${words[-1]} == ">/dev/full" ]]; then
        unset 'words[-1]'
        output=/dev/full
    fi
    got=0
    (cd "$work" && timeout 60 "$root/$script" "${words[@]}") >"$output" 2>"$work/err" </dev/null || got=$?
    what="$script $arguments"
    check "$what: status $status (got $got: $(head -c 200 "$work/err" | tr '\n' ' '))" test "$got" -eq "$status"
    [[ -z $holds ]] || check "$what: says \"$holds\"" grep -qF -- "$holds" "$work/err"
    if [[ $status -eq 2 && $holds != *"cannot read"* ]]; then
        check "$what: names itself" grep -qF "$(basename "$script"):" "$work/err"
        check "$what: gives the usage" grep -q "^usage: " "$work/err"
    elif [[ $arguments == --help ]]; then
        check "$what: the usage on standard output" grep -q "^usage: " "$work/out"
    fi
done <<ROWS
scripts/accept-full-run.sh|--bogus|2|unknown option --bogus
scripts/accept-full-run.sh|--limit|2|--limit needs a value
scripts/accept-full-run.sh|--limit 3|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--limit 1000000001|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--limit 99999999999999999999|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--limit 9223372036854775808|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--limit 18446744073709551621|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--limit 0x10|2|--limit needs a whole number from 4
scripts/accept-full-run.sh|--out|2|--out needs a value
scripts/accept-full-run.sh|--limit 3000017 --out $missing/file/x --out /proc/no-such|2|cannot write into /proc/no-such
scripts/accept-full-run.sh|--help|0|
scripts/accept-full-run.sh|--help >/dev/full|1|
scripts/check-acceptance.sh|--bogus|2|unknown option --bogus
scripts/check-acceptance.sh|--limit|2|--limit needs a value
scripts/check-acceptance.sh|--limit 3|2|--limit needs a whole number from 4
scripts/check-acceptance.sh|--help|0|
scripts/check-acceptance.sh|--help >/dev/full|1|
scripts/check-docs.sh|--bogus|2|unknown option --bogus
scripts/check-docs.sh|--write extra|2|unknown option extra
scripts/check-docs.sh|--help|0|
scripts/check-docs.sh|--help >/dev/full|1|
scripts/check-install.sh|--bogus|2|unknown option --bogus
scripts/check-install.sh|--build|2|--build needs a value
scripts/check-install.sh|--build $missing|2|$missing is not a configured build
scripts/check-install.sh|--help|0|
scripts/check-install.sh|--help >/dev/full|1|
scripts/check-readme-try.sh|--bogus|2|unknown option --bogus
scripts/check-readme-try.sh|--teams|2|--teams needs a value
scripts/check-readme-try.sh|--teams 0|2|--teams needs whole numbers from 1 to 64
scripts/check-readme-try.sh|--teams 65|2|--teams needs whole numbers from 1 to 64
scripts/check-readme-try.sh|--teams 100|2|--teams needs whole numbers from 1 to 64
scripts/check-readme-try.sh|--help|0|
scripts/check-readme-try.sh|--help >/dev/full|1|
scripts/check-stops.sh|--bogus|2|unknown option --bogus
scripts/check-stops.sh|--signal|2|--signal needs a value
scripts/check-stops.sh|--signal KILL -- true|2|--signal takes TERM, INT or HUP
scripts/check-stops.sh||2|give the script to stop after --
scripts/check-stops.sh|--within 0 -- true|2|--within needs a whole number of milliseconds from 1 to 600000
scripts/check-stops.sh|--within 600001 -- true|2|--within needs a whole number of milliseconds from 1 to 600000
scripts/check-stops.sh|--within 99999999999999999999 -- true|2|--within needs a whole number of milliseconds from 1 to 600000
scripts/check-stops.sh|--help|0|
scripts/check-stops.sh|--help >/dev/full|1|
scripts/windows-check.sh|--bogus|2|unknown option --bogus
scripts/windows-check.sh|--help|0|
scripts/windows-check.sh|--help >/dev/full|1|
study/run||2|give a tool
study/run|nosuch|2|unknown tool nosuch
study/run|--help|0|
study/run|--help >/dev/full|1|
ROWS

# A facts file that lacks a fact, or cannot be read, is refused with 2
# naming the file, before anything is built.
printf '{"console": {}, "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}\n' >"$work/facts-without-limit.json"
while IFS='|' read -r facts holds; do
    got=0
    (cd "$work" && PRVOCISLA_FACTS=$facts "$root/scripts/accept-full-run.sh" --limit 3000017 --out "$work/rows") \
        >/dev/null 2>"$work/err" </dev/null || got=$?
    check "accept-full-run.sh with the facts $facts: status 2 (got $got)" test "$got" -eq 2
    check "accept-full-run.sh with the facts $facts: says \"$holds\"" grep -qF -- "$holds" "$work/err"
done <<ROWS
$work/facts-without-limit.json|$work/facts-without-limit.json: no COMPLETE_SEARCH_LIMIT
$missing/facts.json|$missing/facts.json: No such file or directory
ROWS

# Without root the package cannot be installed: a usage matter, said before
# any need is looked for and anything is installed.
mkdir "$work/user" "$work/configured"
printf '#!/bin/sh\necho 1000\n' >"$work/user/id"
chmod +x "$work/user/id"
touch "$work/configured/CMakeCache.txt"
got=0
(cd "$work" && PATH="$work/user:$PATH" "$root/scripts/check-install.sh" --build "$work/configured") \
    >/dev/null 2>"$work/err" </dev/null || got=$?
check "check-install.sh without root: status 2 (got $got)" test "$got" -eq 2
check "check-install.sh without root: says so" grep -qxF "check-install.sh: installing the package needs root; give --no-deb" "$work/err"

# Before they spend: each script says what its runs will cost, and the model
# check names a starved trace, before anything is built. Here neither cmake
# nor apt-get can be found, so each then stops at its needs with 2.
mkdir "$work/bin"
for tool in /usr/bin/* /bin/*; do
    case ${tool##*/} in cmake|apt-get|clang++|g++|c++) ;; *) ln -sf "$tool" "$work/bin/" ;; esac
done
mkdir "$work/starved-trace"
printf 'limit 3000017\nteam 2\ncpu_share 0.60\nstarved yes\ndate 2026-12-16\n' >"$work/starved-trace/trace-run.txt"
touch "$work/starved-trace/trace-blocks.csv" "$work/starved-trace/trace-summary.csv"
while IFS='|' read -r script arguments says; do
    read -ra words <<<"$arguments"
    got=0
    (cd "$work" && PATH="$work/bin" "$root/$script" "${words[@]}") >"$work/out" 2>"$work/err" </dev/null || got=$?
    check "$script $arguments: stops at its needs (got $got)" test "$got" -eq 2
    check "$script $arguments: said \"$says\" first" grep -qF -- "$says" "$work/out" "$work/err"
done <<ROWS
study/run|scaling --limit 100000000 --runs 3 --out $work/r|run(s) of each team of 1 to
study/run|trace --limit 100000000 --out $work/r|for the traced run below 100000000
study/run|trace --overhead 2 --out $work/r|for 4 runs below 100000000
scripts/accept-full-run.sh|--out $work/r|for the run below 1000000000
study/run|projection --validate 3 --out $work/r|for --validate's 3 runs each with 1 and 2 threads
study/run|projection --check-trace $work/starved-trace --out $work/r|got too little CPU (starved yes in trace-run.txt
ROWS

check "no refused command line left a build folder in the clone" \
    test "$(find "$root" -maxdepth 1 -name 'build-*' | sort)" = "$before"
checks_summary
