#!/usr/bin/env bash
# test_scripts.sh: the judgements the scripts' shared helpers make, on made-up
# inputs whose right answer is known here: the machine's cores whatever
# OMP_NUM_THREADS says, a missing tool named where nothing can install it or
# an install brought nothing, publishing, stopping a script and all its runs,
# a missing CSV column.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/tests/script_checks.sh"

check "the machine's cores ignore OMP_NUM_THREADS" \
    test "$(OMP_NUM_THREADS=7 OMP_THREAD_LIMIT=5 machine_cores)" = "$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)"

# A system without apt-get: the missing tool is named with its package, status 2.
mkdir "$work/bin"
for tool in basename id env chmod; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
(PATH="$work/bin" require_commands no-such-tool:no-such-package) 2>"$work/missing.txt"
check "a missing tool without apt-get exits with 2" test $? -eq 2
check "a missing tool is named with its package" \
    grep -q "missing no-such-tool (Debian packages: no-such-package)" "$work/missing.txt"
if command -v c++ >/dev/null; then
    check "a header the compiler finds is there" have stdio.h
    check "a header the compiler does not find is missing" fails have no_such_header_of_prvocisla.h
fi

# Where apt-get exists and the user is root, the missing tool is installed and
# looked for again: an install that brings nothing is still refused.
# (the link to the real id goes first: writing through it would replace it)
rm "$work/bin/id"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/apt-get"
chmod +x "$work/bin/id" "$work/bin/apt-get"
(PATH="$work/bin" require_commands no-such-tool:no-such-package) >/dev/null 2>"$work/missing.txt"
check "an install that brings nothing exits with 2" test $? -eq 2
check "an install that brings nothing names the tool" grep -q "missing no-such-tool" "$work/missing.txt"
# shellcheck disable=SC2016 # the stub's own $1
printf '#!/bin/sh\n[ "$1" = update ] || printf "#!/bin/sh\\n" >"%s/bin/no-such-tool"; chmod +x "%s/bin/no-such-tool" 2>/dev/null; exit 0\n' \
    "$work" "$work" >"$work/bin/apt-get"
check "an install that brings the tool goes on" bash -c "root='$root'; source '$root/scripts/common.sh'; PATH='$work/bin'; require_commands no-such-tool:no-such-package >/dev/null"
rm -f "$work/bin/id" "$work/bin/apt-get" "$work/bin/no-such-tool"

# mismatch: the line is the script's report, on its standard output, and counted.
check "a mismatch is said on standard output and counted" bash -c "root='$root'; source '$root/scripts/common.sh'; \
    said=\$(mismatch 'x' 2>/dev/null; echo \"\$failures\"); [[ \$said == \$'MISMATCH: x\\n1' ]]"

# expect_status: a mismatch for any status but the one expected, a lower one too.
for case in "1 1 0" "0 1 1" "2 1 1" "130 0 1"; do
    read -r got expected mismatches <<<"$case"
    said=$(bash -c "root='$root'; source '$root/scripts/common.sh'; failures=0; expect_status 'a run' $got $expected; echo \$failures")
    check "status $got where $expected is expected: $mismatches mismatch(es)" test "${said##*$'\n'}" -eq "$mismatches"
done

# publish: the files arrive whole under their names, and a copy that fails
# leaves the earlier results and no partial file.
mkdir "$work/results" "$work/dest"
echo new >"$work/results/a.csv"
echo old >"$work/dest/a.csv"
check "publish puts a result in place" bash -c "root='$root'; source '$root/scripts/common.sh'; publish '$work/dest' '$work/results/a.csv' && grep -qx new '$work/dest/a.csv'"
check "publish gives the result its digest in the ledger" bash -c "cd '$work/dest' && sha256sum -c --status published.sha256 && grep -q ' a.csv$' published.sha256"
echo older >"$work/dest/a.csv"
bash -c "root='$root'; source '$root/scripts/common.sh'; publish '$work/dest' '$work/results/a.csv' '$work/results/missing.csv' 2>'$work/publish.err'"
check "a failed publish fails" test $? -eq 1
check "a failed publish says why, and only that" \
    test "$(cut -d: -f2- "$work/publish.err")" = " cannot publish missing.csv into $work/dest: No such file or directory"
check "a failed publish leaves the earlier result" grep -qx older "$work/dest/a.csv"
check "a failed publish leaves no partial file" test -z "$(find "$work/dest" -name '*.partial')"
mkdir -p "$work/unledgered/published.sha256"
bash -c "root='$root'; source '$root/scripts/common.sh'; publish '$work/unledgered' '$work/results/a.csv' 2>'$work/ledger.err'"
check "a publish whose ledger cannot be written fails" test $? -eq 1
check "a publish whose ledger cannot be written says why" grep -q "unledgered/published.sha256: Is a directory" "$work/ledger.err"

# output_folder: a relative --out is taken where the script was started, so
# that a script that changes directory still publishes there; a folder that
# cannot be made is refused with 2 and the system's reason.
mkdir "$work/started-here"
check "a relative output folder is taken where the script started" \
    test "$(cd "$work/started-here" && output_folder rows)" = "$work/started-here/rows"
check "the relative output folder is made" test -d "$work/started-here/rows"
check "an absolute output folder stays as given" test "$(output_folder "$work/abs")" = "$work/abs"
check "--out docs is the published results, docs/data/" test "$(cd "$work" && output_folder docs)" = "$root/docs/data"
check "the probe leaves nothing in the folder" test -z "$(ls -A "$work/started-here/rows")"
touch "$work/a-file"
(usage="u"; output_folder "$work/a-file/rows" >/dev/null) 2>"$work/refused.txt"
check "a folder that cannot be made exits with 2" test $? -eq 2
check "a folder that cannot be made is named with the reason" \
    grep -q "cannot write into $work/a-file/rows: Not a directory" "$work/refused.txt"

# make_work_folder: TERM to the script alone ends it with 130 at once, its
# runs and theirs (a grandchild) stopped, its folder gone.
cat >"$work/stopped.sh" <<SCRIPT
root='$root'
source '$root/scripts/common.sh'
make_work_folder
echo "\$work" >'$work/stopped-folder'
waited bash -c 'sleep 300 & echo \$! >"$work/grandchild"; wait'
SCRIPT
bash "$work/stopped.sh" &
script=$!
# Conditions polled with deadlines a loaded machine meets; check-stops.sh
# judges the second in CI.
for ((tick = 0; tick < 600; tick++)); do [[ ! -s $work/grandchild ]] || break; sleep 0.05; done
kill -TERM "$script"
for ((tick = 0; tick < 500; tick++)); do process_alive "$script" || break; sleep 0.01; done
check "TERM stops a script" fails process_alive "$script"
wait "$script"
check "a stopped script ends with 130" test $? -eq 130
grandchild=$(cat "$work/grandchild")
for ((tick = 0; tick < 500; tick++)); do process_alive "$grandchild" || break; sleep 0.01; done
check "a stopped script stops its runs' own children" fails process_alive "$grandchild"
check "a stopped script removes its work folder" test ! -e "$(cat "$work/stopped-folder")"

# stop_group: TERM reaches every process of the group before the KILL, so
# that a run's own children may clean up too.
cat >"$work/cleaning-child.sh" <<SCRIPT
trap 'echo cleaned >"$work/child-termed"; exit 0' TERM
echo ready >"$work/child-ready"
while :; do sleep 0.05; done
SCRIPT
cat >"$work/group.sh" <<SCRIPT
root='$root'
source '$root/scripts/common.sh'
start_run bash -c "bash '$work/cleaning-child.sh' & wait"
for ((tick = 0; tick < 600; tick++)); do [[ ! -s '$work/child-ready' ]] || break; sleep 0.05; done
stop_group "\$started"
SCRIPT
bash "$work/group.sh"
check "a stopped group's children get TERM, not only its leader" grep -qx cleaned "$work/child-termed"

# check-stops.sh's verdicts, on made-up scripts whose run is a copy of sleep
# named as the project's programs are: a script that stops as it should
# passes; one that runs in the foreground, leaves its folder, ends with 1 on
# TERM, publishes into --out when stopped, leaves its run going or leaves a
# process outside its tree fails. They get 5 s to stop, so that a loaded machine cannot fail the
# sound one; the one in the foreground holds on for 30.
cp "$(command -v sleep)" "$work/prvocisla_run"
kinds="sound foreground leaves-folder exits-1 exits-0 publishes escaped-child leaves-run"
# And one that takes 2 s to stop, judged by the default second: it must fail
# on any machine, loaded or not.
cat >"$work/fake-slow.sh" <<SCRIPT
root='$root'
source '$root/scripts/common.sh'
run='$work/prvocisla_run'
make_work_folder
trap 'sleep 2; exit 143' TERM
waited "\$run" 30
SCRIPT
{ "$root/scripts/check-stops.sh" -- bash "$work/fake-slow.sh" >"$work/stops-slow.txt" 2>&1
  echo $? >"$work/stops-slow.status"; } &
for kind in $kinds; do
    # shellcheck disable=SC2016 # the bodies expand in the made-up scripts
    case $kind in
        sound) body='waited "$run" 30' ;;
        foreground) body='"$run" 30' ;;
        leaves-folder) body='trap stop_runs EXIT; waited "$run" 30' ;;
        exits-1) body='trap "exit 1" TERM; waited "$run" 30' ;;
        exits-0) body='trap "exit 0" TERM; waited "$run" 30' ;;
        publishes) body='out=$2; trap "echo row >\"\$out/measured-runs.csv\"; exit 143" TERM; waited "$run" 30' ;;
        escaped-child) body='(setsid "$run" 30 &); waited "$run" 30' ;;
        leaves-run) body='trap "exit 143" TERM; "$run" 30 & wait $!' ;;
    esac
    cat >"$work/fake-$kind.sh" <<SCRIPT
root='$root'
source '$root/scripts/common.sh'
run='$work/prvocisla_run'
make_work_folder
$body
SCRIPT
    { "$root/scripts/check-stops.sh" --within 5000 -- bash "$work/fake-$kind.sh" >"$work/stops-$kind.txt" 2>&1
      echo $? >"$work/stops-$kind.status"; } &
done
for kind in $kinds slow; do
    wait -n
done
check "check-stops.sh fails a script that takes 2 s to stop, by the default second" \
    test "$(cat "$work/stops-slow.status")" -eq 1
check "check-stops.sh says the slow script was too slow" \
    grep -Eq "still runs 1000 ms after TERM|stopped in [0-9]+ ms, more than 1000" "$work/stops-slow.txt"
"$root/scripts/check-stops.sh" --within 5000 --signal INT --group -- bash "$work/fake-sound.sh" >"$work/stops-group.txt" 2>&1
check "check-stops.sh --group passes a script that Ctrl-C stops" test $? -eq 0
# Started with INT ignored, as a shell starts its background jobs, it still
# judges the script as a terminal would start it.
(trap '' INT; "$root/scripts/check-stops.sh" --within 5000 --signal INT --group -- bash "$work/fake-sound.sh") \
    >"$work/stops-ignored.txt" 2>&1
check "check-stops.sh judges alike when it was started with INT ignored" test $? -eq 0
verdict() { # KIND, then what its report must say
    local kind=$1
    grep -qF -- "$2" "$work/stops-$kind.txt" || { cat "$work/stops-$kind.txt"; return 1; }
}
check "check-stops.sh passes a script that stops" verdict sound "left no process and no temporary folder"
check "check-stops.sh fails a script whose run holds it up" verdict foreground "still runs 5000 ms after TERM"
check "check-stops.sh fails a script that leaves its folder" verdict leaves-folder "temporary file(s) or folder(s) behind"
check "check-stops.sh fails a script that ends with 1 on TERM" verdict exits-1 "ended with status 1, not 130 or 143"
check "check-stops.sh fails a script that reports success on TERM" verdict exits-0 "ended with status 0, not 130 or 143"
check "check-stops.sh fails a script that publishes when stopped" verdict publishes "published 1 file(s) into its --out folder"
check "check-stops.sh fails a script that leaves a process outside its tree" verdict escaped-child "outside its process tree"
check "check-stops.sh fails a script that leaves its run going" \
    grep -qE "left process [0-9]+ \(prvocisla_run\) behind$" "$work/stops-leaves-run.txt"
check "check-stops.sh's status for a script that stops is 0" test "$(cat "$work/stops-sound.status")" -eq 0
for kind in foreground leaves-folder exits-1 exits-0 publishes escaped-child leaves-run; do
    check "check-stops.sh's status for $kind is 1" test "$(cat "$work/stops-$kind.status")" -eq 1
done

# start_run and stop_group: a run in a group of its own is stopped with
# every process it started, one that ignores TERM too, and the script that
# started it goes on.
cat >"$work/group-run.sh" <<'RUN'
trap '' TERM
sleep 300 &
echo $! >"$1.child"
bash -c 'trap "" TERM; echo $$ >"$1.stubborn"; while :; do sleep 1; done' _ "$1" &
echo $$ >"$1.leader"
wait
RUN
start_run bash "$work/group-run.sh" "$work/group"
group=$started
for ((tick = 0; tick < 600; tick++)); do [[ ! -s $work/group.stubborn || ! -s $work/group.leader ]] || break; sleep 0.05; done
check "a run started by start_run leads a group of its own" \
    test "$(ps -o pgid= -p "$(cat "$work/group.child")" | tr -d ' ')" = "$group"
stop_group "$group"
wait "$group" 2>/dev/null
for pid in "$(cat "$work/group.leader")" "$(cat "$work/group.child")" "$(cat "$work/group.stubborn")"; do
    for ((tick = 0; tick < 500; tick++)); do process_alive "$pid" || break; sleep 0.01; done
    check "stop_group ends process $pid of the group, TERM ignored or not" fails process_alive "$pid"
done
check "stop_group leaves the script that called it" process_alive $$
check "a run started by waited reads the script's standard input" \
    test "$(waited cat <<<"pasted lines")" = "pasted lines"

printf 'a,b\n1,2\n' >"$work/table.csv"
check "a CSV column is found by name" test "$(csv_columns "$work/table.csv" b a | tail -n 1)" = "2,1"
check "a missing CSV column fails" fails csv_columns "$work/table.csv" c 2>/dev/null

# judged: each line a judgement prints is a mismatch; trouble (2) ends the
# script with 2, as the status rule says.
printf 'a,b\n' >"$work/no-column.csv"
bash -c "root='$root'; source '$root/scripts/common.sh'; judged columns '$work/no-column.csv' c; echo went on" \
    >/dev/null 2>&1
check "a judgement's trouble ends the script with 2" test $? -eq 2
check "a judgement that holds is no mismatch" bash -c "root='$root'; source '$root/scripts/common.sh'; judged columns '$work/table.csv' a >/dev/null; (( failures == 0 ))"

# stop_at_mismatches: one counted mismatch ends the script with 1, saying the
# count; none lets it go on.
for count in 0 1 2; do
    said=$(bash -c "root='$root'; source '$root/scripts/common.sh'; for ((i = 0; i < $count; i++)); do mismatch x >/dev/null; done
                    stop_at_mismatches REJECTED; echo went on")
    status=$?
    if (( count == 0 )); then
        check "no mismatch goes on" test "$status $said" = "0 went on"
    else
        check "$count mismatch(es) end the script with 1, counted" test "$status $said" = "1 REJECTED: $count mismatch(es)"
    fi
done
checks_summary
