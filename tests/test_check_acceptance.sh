#!/usr/bin/env bash
# test_check_acceptance.sh: check-acceptance.sh's judgements, each seen to fail
# on a stand-in for accept-full-run.sh broken in that one way, and to pass on
# the sound stand-in. The stand-in runs nothing but a copy of sleep named as
# the project's programs, so that the table takes seconds, not builds.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The facts of a build, made up here, so that nothing is built.
export PRVOCISLA_FACTS="$work/facts.json"
printf '{"COMPLETE_SEARCH_LIMIT": 1000000000, "SMALL_SEARCH_LIMIT": 3000017, "console": {},
  "status": {"WELL": 0, "WRONG": 1, "USAGE": 2}}\n' \
    >"$PRVOCISLA_FACTS"
cp "$(command -v sleep)" "$work/prvocisla_run"

# The stand-in: its verdicts are a sound accept-full-run.sh's unless the
# fault named in STAND_IN_FAULT changes one of them.
cat >"$work/stand-in.sh" <<SCRIPT
#!/usr/bin/env bash
set -euo pipefail
root='$root'
source "\$root/scripts/common.sh"
usage="stand-in"
fault=\${STAND_IN_FAULT:-none}
limit="" out=""
while [[ \$# -gt 0 ]]; do
    case \$1 in
        --limit) limit=\$2; shift 2 ;;
        --out) out=\$2; shift 2 ;;
        *) shift ;;
    esac
done
# The interrupted run: stops at once with 130, unless it calls that a success.
if [[ \$limit -eq 100000000 ]]; then
    make_work_folder
    [[ \$fault != interrupt-is-success ]] || trap 'exit 0' INT
    waited '$work/prvocisla_run' 30
    exit 0
fi
case \${PRVOCISLA_RUN_WRAPPER:-} in
    *wrong-total*|*failed-exit*|*wrong-greeting*|*wrong-prime*)
        case \$fault in
            accepts-wrong-prime) [[ \$PRVOCISLA_RUN_WRAPPER != *wrong-prime* ]] || { echo ACCEPTED; exit 0; } ;;
            wrong-prime-not-verified) [[ \$PRVOCISLA_RUN_WRAPPER != *wrong-prime* ]] ||
                { echo "MISMATCH: the run's figures cannot be read"; echo "REJECTED: 1 mismatch(es)"; exit 1; } ;;
            accepts-broken) echo ACCEPTED; exit 0 ;;
            rejects-with-0) echo "REJECTED: 1 mismatch(es)"; exit 0 ;;
            rejected-writes-row) mkdir -p "\$out"; echo row >"\$out/measured-runs.csv" ;;
        esac
        [[ \$PRVOCISLA_RUN_WRAPPER != *wrong-prime* ]] || echo "MISMATCH: prvocisla-verify rejected the file"
        echo "REJECTED: 1 mismatch(es)"
        exit 1 ;;
esac
# A sound run whose team changes, taken for a broken one.
[[ \$fault != rejects-a-changing-team || \${PRVOCISLA_RUN_WRAPPER:-} != *OMP_DYNAMIC=true* ]] ||
    { echo "REJECTED: 1 mismatch(es)"; exit 1; }
[[ \$fault != publishes-in-root ]] || out="\$root/results/stand-in-\$\$"
settings=""
for setting in OMP_NUM_THREADS OMP_THREAD_LIMIT OMP_DYNAMIC; do
    [[ -z \${!setting:-} || \$fault == drops-settings ]] || settings+="\$setting=\${!setting} "
done
mkdir -p "\$out"
[[ \$fault == two-rows && -f \$out/measured-runs.csv ]] || echo "date,limit,threads,wall_seconds,cpu_share,command" >"\$out/measured-runs.csv"
echo "2026-12-16,\$limit,1,0.30,0.95,\\"\${settings}scripts/accept-full-run.sh --limit \$limit\\"" >>"\$out/measured-runs.csv"
[[ \$fault != publishes-in-root ]] || rm -rf "\$out"
echo ACCEPTED
SCRIPT
chmod +x "$work/stand-in.sh"

# fault | status | what check-acceptance.sh must say
while IFS='|' read -r fault status says; do
    got=0
    STAND_IN_FAULT=$fault "$root/scripts/check-acceptance.sh" --subject "$work/stand-in.sh" \
        >"$work/$fault.log" 2>&1 </dev/null || got=$?
    check "$fault: status $status (got $got: $(tail -n 3 "$work/$fault.log" | tr '\n' ' '))" test "$got" -eq "$status"
    check "$fault: says \"$says\"" grep -qF -- "$says" "$work/$fault.log"
done <<ROWS
none|0|judged all eight right
accepts-broken|1|MISMATCH: a run with a wrong-total was not REJECTED
accepts-wrong-prime|1|MISMATCH: a run with a wrong-prime was not REJECTED
wrong-prime-not-verified|1|MISMATCH: a run with a wrong-prime was not rejected by prvocisla-verify
rejects-with-0|1|MISMATCH: a run with a wrong-total: status 0, expected 1
rejected-writes-row|1|MISMATCH: a rejected run wrote a row
drops-settings|1|MISMATCH: OMP_NUM_THREADS=4,2 OMP_THREAD_LIMIT=1: status 0, row '1,scripts/accept-full-run.sh --limit
two-rows|1|MISMATCH: OMP_THREAD_LIMIT=1 accepted twice: 2 rows
publishes-in-root|1|MISMATCH: the accepted row is not in rows/measured-runs.csv
rejects-a-changing-team|1|MISMATCH: a run whose team changes: status 1, expected 0
interrupt-is-success|1|MISMATCH: Ctrl-C did not stop stand-in.sh cleanly
ROWS
checks_summary
