#!/usr/bin/env bash
# check-readme-try.sh: README's lines work as a new user pastes them, in order,
# in a fresh copy of the project: the shell block of "Build and try" (the build
# and the quick try), pasted again in the same shell with each team of --teams,
# then the block of
# "Installing" into a staging prefix, whose programs must answer --version.
# Each line's time is printed, so that README's figures can be checked.
set -euo pipefail

usage="usage: scripts/check-readme-try.sh [--teams \"T T ...\"] [--readme FILE]
  --teams LIST   the values of OMP_NUM_THREADS to try, each 1 to 64 (default \"1 3 4\")
  --readme FILE  the README whose lines are pasted (default the project's;
                 another is given by this script's own test, which must fail)
The copy holds the files git tracks or would track (committed or not), none
of the build folders. Needs git and what README's build line needs (cmake, a
C++ compiler with OpenMP)."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

teams="1 3 4"
readme="$root/README.md"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --teams) need_value "$@"; teams=$2; shift 2 ;;
        --readme) need_value "$@"; readme=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
# A team past 64 threads is a typo here, not a try a user makes.
[[ $teams =~ ^[1-9][0-9]?( [1-9][0-9]?)*$ && ! $teams =~ (^| )(6[5-9]|[7-9][0-9]) ]] ||
    usage_error "--teams needs whole numbers from 1 to 64, such as \"1 3 4\""
[[ -r $readme && -f $readme ]] || usage_error "--readme: cannot read $readme"
require_commands cmake git
load_facts
make_work_folder

# The shell block under README's heading $1.
readme_block() {
    "$root/scripts/release" shell-block "$readme" "## $1"
}
try=$(readme_block "Build and try")
install=$(readme_block "Installing")
[[ -n $try ]] || { echo "check-readme-try.sh: README.md has no shell block under \"## Build and try\"" >&2; exit 1; }
[[ $install == *"--prefix ~/.local"* ]] ||
    { echo "check-readme-try.sh: README.md's \"## Installing\" block installs into no --prefix ~/.local" >&2; exit 1; }

clone="$work/prvocisla"
mkdir "$clone"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ ! -e $file ]] || cp --parents -t "$clone" "$file"; done)

# Runs README's lines one by one in one shell in the copy, as pasted, and
# prints each with its time; fails at the first that fails.
paste_lines() {
    local lines=$1 log=$2
    # In a group of its own, which the script's EXIT trap stops (start_run).
    # shellcheck disable=SC2016 # the inner shell expands them
    waited env -C "$clone" bash -euo pipefail -c '
        while IFS= read -r line; do
            [[ -n $line ]] || continue
            TIMEFORMAT="    %1R s  ${line//%/%%}"
            { time eval "$line" >>"$0" 2>&1; } 2>&1
        done' "$log" <<<"$lines"
}

# Pasted again and again in one shell, once a team: each paste must start
# where the last one left the user, and keep its console for the checks below.
pastes=""
for team in $teams; do
    pastes+="export OMP_NUM_THREADS=$team"$'\n'"$try"$'\n'"cp try/console.txt '$work/console-$team.txt'"$'\n'
done
if ! paste_lines "$pastes" "$work/try.log"; then
    tail -n 5 "$work/try.log"
    echo "FAILED: README's try, pasted once a team of $teams"
    exit 1
fi
for team in $teams; do
    # The try ran where README says, with the team it was given.
    greeting=$(console_text GREETING_FORMAT)
    greetings=$(grep -c "^${greeting%%%d*}[0-9]" "$work/console-$team.txt" || true)  # none greeted: judged below
    [[ $greetings -eq $team ]] || mismatch "OMP_NUM_THREADS=$team: $greetings threads greeted in try/console.txt"
done
echo "the verifier's last word: $(tail -n 1 "$work/try.log")"

stage="$work/stage"
if ! paste_lines "${install//\~\/.local/$stage}" "$work/install.log"; then
    tail -n 5 "$work/install.log"
    echo "FAILED: README's install"
    exit 1
fi
for program in prvocisla prvocisla_small prvocisla-verify; do
    version=$("$stage/bin/$program" --version) || mismatch "the installed $program --version failed"
    echo "installed $program: $version"
done

stop_at_mismatches FAILED
echo "README's lines work in a fresh copy, the try with teams of $teams"
