# script_checks.sh: the checks of the shell tests, sourced by each: check
# counts a judgement and names it when it fails; the caller ends with
# checks_summary, whose status is the verdict.
# shellcheck shell=bash

broken=0
checked=0
check() { # DESCRIPTION, then a command that must succeed
    local what=$1
    shift
    checked=$((checked + 1))
    if ! "$@"; then
        echo "FAILED: $what"
        broken=$((broken + 1))
    fi
}
fails() { ! "$@"; }

checks_summary() {
    echo "$((checked - broken)) passed, $broken failed"
    (( broken == 0 ))
}
