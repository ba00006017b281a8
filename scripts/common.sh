# common.sh: what the scripts share, sourced by each: usage errors, finding
# what a script needs (and installing it with apt-get where it can) before the
# long part starts, the facts, counting mismatches, starting and stopping runs
# and publishing their results.
# shellcheck shell=bash
# shellcheck disable=SC2154 # root and usage are set by the script that sources this file

# Prints the caller's $usage and a reason on standard error, and exits with 2.
usage_error() {
    echo "$(basename "$0"): $1" >&2
    echo "$usage" >&2
    exit 2
}

# Answers --help: the usage on standard output and status 0, or status 1 when
# standard output cannot take it (bash's printf says why).
answer_help() {
    printf '%s\n' "$usage" || { echo "$(basename "$0"): cannot write standard output" >&2; exit 1; }
    exit 0
}

# Exits through usage_error unless the value $2 of the option $1 is a search
# limit the program can take: a whole number from 4 (the file always holds
# 2, the first block 3) up to the complete limit, which is what the program
# is proven for. The form is judged before the facts are loaded (load_facts),
# the range after, before anything else is built. Compared by length first:
# bash's arithmetic would overflow.
check_limit() {
    local range="needs a whole number from 4 to the complete search limit"
    [[ $2 =~ ^[1-9][0-9]*$ ]] || usage_error "$1 $range, not \"$2\""
    [[ -n ${COMPLETE_SEARCH_LIMIT:-} ]] || load_facts
    range="needs a whole number from 4 to $COMPLETE_SEARCH_LIMIT"
    if (( ${#2} > ${#COMPLETE_SEARCH_LIMIT} )) || (( $2 < 4 || $2 > COMPLETE_SEARCH_LIMIT )); then
        usage_error "$1 $range, not \"$2\""
    fi
}

# Exits through usage_error unless the option in $1 has a value after it.
need_value() {
    [[ $# -ge 2 ]] || usage_error "$1 needs a value"
}

# Whether NAME is there: a header (NAME ends in .h) that the compiler in
# $PROBE_CXX (default c++) finds, or else a command.
have() {
    if [[ $1 == *.h ]]; then
        command -v "${PROBE_CXX%% *}" >/dev/null 2>&1 &&
            ${PROBE_CXX} -x c++ -fsyntax-only - <<<"#include <$1>" >/dev/null 2>&1
    else
        command -v "$1" >/dev/null 2>&1
    fi
}
PROBE_CXX=${PROBE_CXX:-c++}

# Makes sure each item, NAME or NAME:DEBIAN_PACKAGE, is there (see have).
# Installs the missing ones with apt-get only where apt-get exists and the user
# is root, and looks again; elsewhere, or when they are still missing, names
# them with their Debian packages and exits with 2, before the long part starts.
require_commands() {
    local missing=() packages=() item
    for item in "$@"; do
        if ! have "${item%%:*}"; then
            missing+=("${item%%:*}")
            packages+=("${item#*:}")
        fi
    done
    (( ${#missing[@]} == 0 )) && return 0
    if command -v apt-get >/dev/null 2>&1 && [[ $(id -u) -eq 0 ]]; then
        echo "installing ${packages[*]} with apt-get"
        if apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null; then
            missing=()
            for item in "$@"; do
                have "${item%%:*}" || missing+=("${item%%:*}")
            done
            (( ${#missing[@]} == 0 )) && return 0
        fi
    fi
    echo "$(basename "$0"): missing ${missing[*]} (Debian packages: ${packages[*]}); install them and run again" >&2
    exit 2
}

# Where the scripts build what they run, one folder a kind of build and
# limit, all in one place that git ignores; each script's --help names it.
SCRIPT_BUILDS="$root/build-scripts"

# The facts of the shared header (the search limit, the console's texts, the
# statuses), as the build writes them into prvocisla-facts.json; never read
# from the header's source text. PRVOCISLA_FACTS names another such file.
FACTS_FILE=${PRVOCISLA_FACTS:-$SCRIPT_BUILDS/facts/prvocisla-facts.json}

# Builds the target $1 where the scripts build the facts, a Release build
# configured once; stops the script with 1, naming $2, when it cannot.
build_beside_facts() {
    local folder="$SCRIPT_BUILDS/facts" said
    require_commands cmake c++:g++
    if ! said=$( { [[ -f $folder/CMakeCache.txt ]] ||
                   cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
                         -DPRVOCISLA_WERROR=ON; } 2>&1 &&
                 cmake --build "$folder" --target "$1" 2>&1); then
        printf '%s\n' "$said" | tail -n 5 >&2
        echo "$(basename "$0"): cannot build $2" >&2
        exit 1
    fi
}

# Builds the facts file where the scripts build (only its small program, in
# a few seconds) unless PRVOCISLA_FACTS names one, and sets
# COMPLETE_SEARCH_LIMIT from it. A script calls it after its options are
# read, so that --help and a usage error need no build; a file that cannot
# be read or lacks a fact stops the script with 2, naming the file.
load_facts() {
    [[ -n ${PRVOCISLA_FACTS:-} ]] || build_beside_facts prvocisla_facts_json "$FACTS_FILE"
    COMPLETE_SEARCH_LIMIT=$(fact COMPLETE_SEARCH_LIMIT) || exit "$?"
}

# Writes the program's --help into the file $1, from prvocisla built beside
# the facts, or copies the file PRVOCISLA_HELP names (the tests' made-up one).
program_help() {
    if [[ -n ${PRVOCISLA_HELP:-} ]]; then
        cp -- "$PRVOCISLA_HELP" "$1"
    else
        build_beside_facts prvocisla "$SCRIPT_BUILDS/facts/prvocisla"
        "$SCRIPT_BUILDS/facts/prvocisla" --help >"$1"
    fi
}

# Prints each named fact (see load_facts), one a line; fails with 2 naming the
# file when it lacks one.
fact() {
    "$root/scripts/release" facts "$FACTS_FILE" "$@"
}

# A text of the program's console by its constant's name, its final newlines
# left out, a format's conversions ("%d") kept.
console_text() {
    fact "$1"
}

# The lowered limit of prvocisla_small, the program of the quick try and the
# tests, from the facts (load_facts first).
small_search_limit() {
    fact SMALL_SEARCH_LIMIT
}

# The project's one version, from the facts (load_facts first).
project_version() {
    fact VERSION
}

# A check that goes on past a mismatch: each is said and counted, and the
# script ends by its count.
failures=0
mismatch() {
    echo "MISMATCH: $*"
    failures=$((failures + 1))
}

# Counts a mismatch when $2, the status of what $1 names, is not $3.
expect_status() {
    [[ $2 -eq $3 ]] || mismatch "$1: status $2, expected $3"
}

# Ends the script with 1 when a mismatch was counted, saying "$1: N
# mismatch(es)" ($1 FAILED, say); goes on when none was. Every script that
# counts mismatches ends its count with it.
stop_at_mismatches() {
    if (( failures > 0 )); then
        echo "$1: $failures mismatch(es)"
        exit 1
    fi
}

# Runs a judgement of scripts/release (its tool, then the tool's options): each
# line it prints is a mismatch; trouble (status 2, an unreadable file) ends
# the script with that status.
judged() {
    local said status=0 line
    said=$("$root/scripts/release" "$@") || status=$?
    (( status <= 1 )) || exit "$status"
    [[ $status -eq 0 ]] || while IFS= read -r line; do mismatch "$line"; done <<<"$said"
}

# Prints the named columns of a CSV file with a header row, in the order named,
# header first, as CSV (a field with a comma quoted); fails when a column is
# missing.
csv_columns() {
    "$root/scripts/release" columns "$@"
}

# The process groups of the runs the script started with start_run.
run_groups=()

# Starts a command in the background in a process group of its own (setsid),
# its process number in $started, which is also its group's: stop_group ends
# the run and every child it left in the group at once. A script's background
# job is no group leader, so setsid makes the group without a fork of its own;
# it keeps the caller's standard input, which bash gives a background job as
# /dev/null otherwise.
start_run() {
    setsid "$@" <&0 &
    started=$!
    run_groups+=("$started")
}

# Ends the process group $1: TERM, and KILL to what is left of it after half
# a second, so that the stop fits in a second. A zombie has ended: where
# nobody reaps the run's orphans (a container's first process), it stays.
stop_group() {
    local deadline=$(( ${EPOCHREALTIME/./} + 500000 ))
    kill -TERM -- "-$1" 2>/dev/null || return 0
    while (( ${EPOCHREALTIME/./} < deadline )); do
        group_alive "$1" || return 0
        sleep 0.01
    done
    kill -KILL -- "-$1" 2>/dev/null || true  # it may have ended
}

# Whether a process of the group $1 still runs, a zombie not counted.
group_alive() {
    pgrep -g "$1" -r D,I,R,S,T,t,W >/dev/null 2>&1
}

# Ends the groups of every run that start_run started.
stop_runs() {
    local group
    for group in "${run_groups[@]}"; do
        stop_group "$group"
    done
}

# Whether process $1 still runs: a zombie has ended, though kill -0 finds it
# until its new parent reaps it.
process_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# Makes $work, a temporary folder for the script's runs and for its results
# under construction, the one cleanup of every script. On INT, TERM or HUP the
# script stops with 130, and on any exit its runs are stopped and the folder
# removed: an interrupted script leaves the last good results where they were.
make_work_folder() {
    work=$(mktemp -d)
    trap 'stop_runs; rm -rf "$work"' EXIT
    trap 'echo "$(basename "$0"): interrupted: its runs are stopped, and no result is replaced" >&2; exit 130' \
        INT TERM HUP
}

# Runs a command in the background, in a process group of its own (start_run),
# and waits for it, with its status. Bash runs a trap only once a foreground
# command returns, which can be minutes, but a signal ends a wait at once: so
# INT, TERM or HUP sent to the script alone stops it, and through its EXIT
# trap the command's whole group, within a second. Every run and benchmark a
# script starts goes through it.
waited() {
    start_run "$@"
    wait "$started"
}

# The output folder $1 as an absolute path, taken where the script was started
# and before it changes directory ("docs" is docs/data/, the published results), created
# and tried with a file before any run spends time on it. Exits with 2 naming
# the folder and the reason when it cannot take one.
output_folder() {
    local folder=$1 made probe
    [[ $folder != docs ]] || folder="$root/docs/data"
    [[ $folder == /* ]] || folder="$PWD/$folder"
    if made=$(mkdir -p "$folder" 2>&1) && probe=$(mktemp -p "$folder" .probe.XXXXXX 2>&1); then
        rm -f "$probe"
        echo "$folder"
        return 0
    fi
    made=${made:-$probe}
    usage_error "cannot write into $folder: ${made##*: }"
}

# Moves finished results into the folder $1: each is copied beside its final
# name first and then renamed, so that no reader sees a half-written file; a
# copy that fails leaves no partial file behind and is said in one line with
# the system's reason. The folder's ledger then holds their digests.
publish() {
    local dest=$1 file said
    shift
    mkdir -p "$dest"
    for file in "$@"; do
        said=$(cp "$file" "$dest/.$(basename "$file").partial" 2>&1) || {
            rm -f "$dest"/.*.partial
            echo "$(basename "$0"): cannot publish $(basename "$file") into $dest: ${said##*: }" >&2
            return 1
        }
    done
    for file in "$@"; do
        mv "$dest/.$(basename "$file").partial" "$dest/$(basename "$file")"
    done
    "$root/scripts/release" ledger record "$dest" "$@" || return 1
}

# The cores the machine has: nproc alone obeys OMP_NUM_THREADS and OMP_THREAD_LIMIT.
machine_cores() {
    env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc
}
