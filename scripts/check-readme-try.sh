#!/usr/bin/env bash
# check-readme-try.sh: README's quick try, taken from README as written, works
# with any team: it runs the lines of "Build and try" (all but the complete
# run) with OMP_NUM_THREADS 1, 3 and 4, from the project's root, as a user
# pastes them.
set -euo pipefail

usage="usage: scripts/check-readme-try.sh [--teams \"T T ...\"]
  --teams LIST   the values of OMP_NUM_THREADS to try (default \"1 3 4\")
Needs what README's build line needs (cmake, a C++ compiler with OpenMP)."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

teams="1 3 4"
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) echo "$usage"; exit 0 ;;
        --teams) need_value "$@"; teams=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
require_commands cmake

# The shell block after the heading, without the line of the complete run.
lines=$(awk '/^## Build and try/ { section = 1; next }
             section && /^```sh/ { block = 1; next }
             block && /^```/ { exit }
             block && !/# the complete run/ { print }' "$root/README.md")
[[ -n $lines ]] || { echo "check-readme-try.sh: README.md has no shell block under \"## Build and try\"" >&2; exit 1; }
echo "README's try:"
echo "$lines" | sed 's/^/    /'
for team in $teams; do
    log=$(mktemp)
    if ! (cd "$root" && OMP_NUM_THREADS=$team bash -euo pipefail -c "$lines") >"$log" 2>&1; then
        tail -n 5 "$log"
        rm -f "$log"
        echo "FAILED: README's try with OMP_NUM_THREADS=$team"
        exit 1
    fi
    echo "OMP_NUM_THREADS=$team: $(tail -n 1 "$log")"
    rm -f "$log"
done
echo "README's try works with teams of $teams"
