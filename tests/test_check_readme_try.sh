#!/usr/bin/env bash
# test_check_readme_try.sh: check-readme-try.sh's judgements, each seen to fail
# on a small README broken in that one way, and to pass on the sound one.
# Their lines stand in for the build: the try writes the greetings of the
# team it is given, the install puts programs that answer --version.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The facts of a build, made up here, so that nothing is built.
export PRVOCISLA_FACTS="$work/facts.json"
printf '{"COMPLETE_SEARCH_LIMIT": 1000000000, "console": {"GREETING_FORMAT": "Ahoj z vlakna %%d\\n"},
  "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}\n' >"$PRVOCISLA_FACTS"

# shellcheck disable=SC2016 # the lines expand when check-readme-try.sh pastes them
try='(mkdir -p try && cd try && for ((t = 0; t < ${OMP_NUM_THREADS:-1}; t++)); do echo "Ahoj z vlakna $t"; done > console.txt)'
# shellcheck disable=SC2016 # as above
install='mkdir -p ~/.local/bin && for p in prvocisla prvocisla_small prvocisla-verify; do printf "#!/bin/sh\necho 1.0.0\n" > ~/.local/bin/$p && chmod +x ~/.local/bin/$p; done # --prefix ~/.local'

# A README of the two blocks, the try's line and the install's given.
readme() {
    # shellcheck disable=SC2016 # Markdown's backquotes
    printf '# prvocisla\n\n## Build and try\n\n```sh\n%s\n```\n\n## Installing\n\n```sh\n%s\n```\n' "$1" "$2"
}

# fault | status | what check-readme-try.sh must say
while IFS='|' read -r fault status says; do
    case $fault in
        none) readme "$try" "$install" ;;
        try-fails) readme "$try && exit 3" "$install" ;;
        team-fixed) readme "${try/\$\{OMP_NUM_THREADS:-1\}/1}" "$install" ;;
        no-try) readme "" "$install" | sed '/^## Build and try$/,/^## Installing$/{/^## Installing$/!d}' ;;
        install-elsewhere) readme "$try" "${install//\~\/.local/\/tmp\/nowhere-$$}" ;;
        no-version) readme "$try" "${install/echo 1.0.0/exit 1}" ;;
        install-fails) readme "$try" "${install/mkdir -p/exit 4; mkdir -p}" ;;
    esac >"$work/README-$fault.md"
    got=0
    "$root/scripts/check-readme-try.sh" --readme "$work/README-$fault.md" --teams "1 2" \
        >"$work/$fault.log" 2>&1 </dev/null || got=$?
    check "$fault: status $status (got $got: $(tail -n 3 "$work/$fault.log" | tr '\n' ' '))" test "$got" -eq "$status"
    check "$fault: says \"$says\"" grep -qF -- "$says" "$work/$fault.log"
done <<'ROWS'
none|0|README's lines work in a fresh copy, the try with teams of 1 2
try-fails|1|FAILED: README's try, pasted once a team of 1 2
team-fixed|1|MISMATCH: OMP_NUM_THREADS=2: 1 threads greeted in try/console.txt
no-try|1|README.md has no shell block under "## Build and try"
install-elsewhere|1|installs into no --prefix ~/.local
no-version|1|MISMATCH: the installed prvocisla --version failed
install-fails|1|FAILED: README's install
ROWS
# A failed install ends the check there: nothing it would have installed is judged.
check "install-fails: the check stops at the install" test "$(tail -n 1 "$work/install-fails.log")" = "FAILED: README's install"
checks_summary
