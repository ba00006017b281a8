#!/usr/bin/env bash
# check-results.sh: what the study's scripts wrote, checked by value, not by
# their exit status: projection.sh's band (low, then
# the prediction, then high, in every row) and speedups.
set -euo pipefail

usage="usage: study/scripts/check-results.sh --projection DIR
  --projection DIR  the projection.csv that study/scripts/projection.sh wrote
Status 0 when every figure holds, 1 naming each that does not, 2 for a usage
error or a file that cannot be read. Needs only bash and awk."

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

projection=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --projection) need_value "$@"; projection=$2; shift 2 ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ -n $projection ]] || usage_error "give --projection"
[[ -r $projection/projection.csv && -f $projection/projection.csv ]] ||
    { echo "$(basename "$0"): cannot read $projection/projection.csv" >&2; exit 2; }

# Prints a line for each row of the CSV on standard input (header first) that
# the awk condition $1, over the named columns $2..., fails, with the row.
failing_rows() {
    local condition=$1
    shift
    awk -F, -v names="$*" "NR == 1 { n = split(names, name, \" \"); next }
        { for (k = 1; k <= n; k++) v[name[k]] = \$k }
        !($condition) { print }"
}

if [[ -n $projection ]]; then
    csv="$projection/projection.csv"
    table=$(csv_columns "$csv" cores predicted_seconds predicted_low_seconds predicted_high_seconds speedup efficiency)
    one=$(awk -F, 'NR == 2 { print $2 }' <<<"$table")
    bad=$(failing_rows "v[\"predicted_low_seconds\"] <= v[\"predicted_seconds\"] && v[\"predicted_seconds\"] <= v[\"predicted_high_seconds\"] && v[\"predicted_low_seconds\"] < v[\"predicted_high_seconds\"] && (v[\"speedup\"] - $one / v[\"predicted_seconds\"]) ^ 2 < 1e-6 * (1 + v[\"speedup\"]) ^ 2 && (v[\"efficiency\"] - v[\"speedup\"] / v[\"cores\"]) ^ 2 < 1e-6" \
          cores predicted_seconds predicted_low_seconds predicted_high_seconds speedup efficiency <<<"$table")
    while read -r row; do
        [[ -z $row ]] ||
            mismatch "$csv: the row $row: not low <= predicted <= high, or its speedup or efficiency not the one-core time's"
    done <<<"$bad"
    echo "$csv: $(($(wc -l <<<"$table") - 1)) rows checked"
fi

if (( failures > 0 )); then
    echo "FAILED: $failures mismatch(es)"
    exit 1
fi
echo "the study's results hold"
