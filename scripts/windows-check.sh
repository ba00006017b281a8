#!/usr/bin/env bash
# windows-check.sh: the Windows build, checked under Wine. Cross-builds the
# lowered-limit program and the verifier with MinGW-w64's g++ and libgomp, runs
# the program under Wine in fresh folders with teams of 1, 2 and 3, and checks
# its status and, with the Linux verifier, its file (every line ended by
# "\r\n", the shares of the team) and its console against the file line by
# line (the Linux console with "\r\n" line ends); that the Windows verifier
# reads files by name and from standard input alike, the status and console
# when prvocisla.txt is a directory, that a run leaves alone a file another
# run or a viewer holds, that a running run keeps other writers out of its
# file, that a console redirected into prvocisla.txt by cmd is
# refused, and that the zip for Windows users holds the programs and passes
# README's quick try.
set -euo pipefail

usage="usage: scripts/windows-check.sh [--keep]
  --keep   keep the work folder with each run's console and file
Needs cmake, g++, MinGW-w64 (g++-mingw-w64-x86-64-posix) and Wine;
installs what is missing with apt-get
(as root), or names it with its packages and exits with 2."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

keep=no
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --keep) keep=yes; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done

require_commands cmake g++ x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine
load_facts

windows="$root/build-windows"
linux="$root/build-windows-check"
limit=$(small_search_limit)
echo "cross-building the Windows programs in $windows (the windows preset)"
(cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null)
echo "building the Linux verifier in $linux"
cmake -S "$root" -B "$linux" -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON >/dev/null
cmake --build "$linux" -j "$(machine_cores)" --target prvocisla-verify >/dev/null

# Wine in a prefix of its own, made once; its debug channels off, so that its
# standard error holds only the program's.
export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all
if [[ ! -d $WINEPREFIX ]]; then
    echo "making the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
fi

make_work_folder
# One wineserver for the whole check, kept while idle: one that exits after its
# idle seconds can do so just as the next program connects ("recvmsg:
# Connection reset by peer"). It ends with the script, as the runs do; one
# left by wineboot is ended first.
wineserver -k 2>/dev/null || true  # none may be running
wineserver -w
wineserver -p
if [[ $keep == yes ]]; then
    echo "keeping $work"
    trap 'wineserver -k 2>/dev/null; stop_runs' EXIT
else
    trap 'wineserver -k 2>/dev/null; stop_runs; rm -rf "$work"' EXIT
fi

# The banner's start, which a running run has printed, as the program prints it.
banner=$(console_text BANNER_FORMAT)
banner_start=${banner%%%d*}

# A complete run of a team in the folder FOLDER, judged there by its status,
# its standard error, its line ends and the Linux verifier: team_run FOLDER
# THREADS WHAT [OPTION...], each OPTION one of windows-run team's.
team_run() {
    local folder=$1 threads=$2 what=$3 status=0
    (cd "$folder" && OMP_NUM_THREADS=$threads wine "$windows/prvocisla_small.exe" >console.txt 2>stderr.txt) ||
        status=$?
    judged windows-run team --what "$what" --threads "$threads" --status "$status" \
        --verifier "$linux/prvocisla-verify" --limit "$limit" "${@:4}" "$folder"
    echo "$what: status $status, $(wc -l <"$folder/console.txt") console lines, $(stat -c %s "$folder/prvocisla.txt") bytes in the file"
}

for threads in 1 2 3; do
    mkdir "$work/run-$threads"
    team_run "$work/run-$threads" "$threads" "$threads threads"
done

# The Windows verifier reads a file by name and from standard input alike: the
# file as written there ("\r\n"), and one written on Linux ("\n").
tr -d '\r' <"$work/run-1/prvocisla.txt" >"$work/linux-file.txt"
for file in "$work/run-1/prvocisla.txt" "$work/linux-file.txt"; do
    reports="$work/verified-$(basename "$file" .txt)"
    mkdir "$reports"
    by_name=0
    wine "$windows/prvocisla-verify.exe" "$(winepath -w "$file")" --limit "$limit" --threads 1 \
        >"$reports/by-name.txt" || by_name=$?
    from_input=0
    wine "$windows/prvocisla-verify.exe" - --limit "$limit" --threads 1 <"$file" >"$reports/from-input.txt" ||
        from_input=$?
    judged windows-run verified --what "$(basename "$file")" --by-name-status "$by_name" \
        --from-input-status "$from_input" "$reports"
done
echo "the Windows verifier: both files accepted by name and from standard input"

run="$work/run-directory"
mkdir -p "$run/prvocisla.txt"
status=0
(cd "$run" && OMP_NUM_THREADS=2 wine "$windows/prvocisla_small.exe" >console.txt 2>/dev/null) || status=$?
judged windows-run refused --what "prvocisla.txt a directory" --threads 2 --status "$status" \
    --facts "$FACTS_FILE" --messages "$root/man/messages.json" "$run"
echo "prvocisla.txt a directory: status $status"

# Another program holds prvocisla.txt so that no writer may open it: another
# run (other writers denied), or a viewer that lets only readers in. A run
# leaves the file as it was and says so; once it is let go, a run succeeds.
for holder_way in run viewer; do
    run="$work/run-held-by-$holder_way"
    mkdir "$run"
    printf 'stary obsah\n' >"$run/prvocisla.txt"
    cp "$run/prvocisla.txt" "$run/before.txt"
    (cd "$run" && wine "$windows/hold_file_windows.exe" prvocisla.txt 10 "$holder_way" >held.txt) &
    holder=$!
    for ((wait = 0; wait < 100; wait++)); do
        grep -q held "$run/held.txt" 2>/dev/null && break
        sleep 0.2
    done
    status=0
    (cd "$run" && OMP_NUM_THREADS=2 wine "$windows/prvocisla_small.exe" >console.txt 2>stderr.txt) || status=$?
    judged windows-run refused --what "prvocisla.txt held by a $holder_way" --held --threads 2 --status "$status" \
        --facts "$FACTS_FILE" --messages "$root/man/messages.json" "$run"
    echo "prvocisla.txt held by a $holder_way: status $status"
    wait "$holder"
    # Let go, the file is the run's: judged as a team's run is, file and all.
    team_run "$run" 2 "prvocisla.txt let go by a $holder_way" --after-holder
done

# A running run keeps every other writer out of its file: the complete
# program, stopped once its banner is out.
run="$work/run-running"
mkdir "$run"
start_run env -C "$run" wine "$windows/prvocisla.exe" >"$run/console.txt" 2>/dev/null
runner=$started
for ((wait = 0; wait < 300; wait++)); do
    grep -qF "$banner_start" "$run/console.txt" 2>/dev/null && break
    sleep 0.2
done
grep -qF "$banner_start" "$run/console.txt" || mismatch "the complete run printed no banner within a minute"
status=0
(cd "$run" && wine "$windows/hold_file_windows.exe" prvocisla.txt 0 writer >/dev/null 2>&1) || status=$?
expect_status "a running run let another writer open prvocisla.txt" "$status" 1
echo "another writer during a run: status $status"
wineserver -k
wait "$runner" 2>/dev/null || true  # killed with the wineserver
wineserver -w
wineserver -p

# The console redirected into prvocisla.txt by cmd's own redirections: the
# run refuses before its greetings, says so on standard error unless that is
# the file, and leaves the file as it was (">" has emptied it before the run).
run="$work/run-into-file"
mkdir "$run"
cp "$work/run-1/prvocisla.txt" "$run/finished.txt"
program=$(winepath -w "$windows/prvocisla_small.exe")
while IFS='|' read -r redirections file_after errors_after; do
    cp "$run/finished.txt" "$run/prvocisla.txt"
    rm -f "$run/errors.txt"
    status=0
    (cd "$run" && OMP_NUM_THREADS=2 wine cmd /c "$program $redirections") >/dev/null 2>&1 || status=$?
    judged windows-run redirected --redirections "$redirections" --status "$status" --file-after "$file_after" \
        --errors-after "$errors_after" --facts "$FACTS_FILE" "$run"
    echo "cmd /c \"prvocisla_small.exe $redirections\": status $status"
done <<'CASES'
> prvocisla.txt 2> errors.txt|empty|refusal
>> prvocisla.txt 2> errors.txt|kept|refusal
2>> prvocisla.txt|kept|none
>> prvocisla.txt 2>&1|kept|none
CASES

# The zip for Windows users: its files, and README's quick try run from it.
echo "making the zip with cpack -G ZIP"
(cd "$windows" && cpack -G ZIP -B "$work/zip" >/dev/null)
zip=$(echo "$work"/zip/prvocisla-*-windows-x86_64.zip)
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
unzipped=$(echo "$work"/unzipped/prvocisla-*-windows-x86_64)
(cd "$work/unzipped" && find . -type f | sort)
(cd "$unzipped" && wine ./prvocisla.exe --help) >"$work/zip-help.txt" 2>/dev/null || mismatch "the zip's prvocisla.exe --help failed"
judged windows-run zip --help-text "$work/zip-help.txt" "$unzipped"
# As README-windows.txt has it: in a folder "try" beside the programs.
run="$unzipped/try"
mkdir "$run"
status=0
(cd "$run" && wine ../prvocisla_small.exe >console.txt &&
    wine ../prvocisla-verify.exe --limit "$limit" --console console.txt) >"$work/zip-try.txt" 2>&1 || status=$?
[[ $status -eq 0 ]] || mismatch "the quick try from the zip: status $status: $(tail -n 2 "$work/zip-try.txt")"
echo "the quick try from $(basename "$zip"): $(tail -n 1 "$work/zip-try.txt")"

stop_at_mismatches FAILED
echo "the Windows build passed"
