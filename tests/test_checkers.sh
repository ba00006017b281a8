#!/usr/bin/env bash
# test_checkers.sh: every check script is seen to fail. Each is run against a
# subject broken on purpose, which it must reject with status 1 and name:
# check-install.sh against a build tree whose pages, changelog and README were
# doctored, and
# windows-check.sh against runs whose files lose their "\r" and a prime and
# that end with 3. (check-stops.sh, check-docs.sh, check-acceptance.sh and
# check-readme-try.sh are seen to fail in tests/test_scripts.sh and the
# tests/test_check_*.sh of each.) It builds and runs for a few minutes, so CI runs
# it on a line of its own, not in the default test command.
set -uo pipefail

usage="usage: tests/test_checkers.sh [--no-windows]
  --no-windows  leave out windows-check.sh (it needs MinGW-w64 and Wine)
Needs what each checker needs."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/tests/script_checks.sh"

windows=yes
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --no-windows) windows=no; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done
load_facts
make_work_folder

# Runs a checker into $work/NAME.log; its status into $checked_status.
run_checker() {
    local name=$1
    shift
    checked_status=0
    waited "$@" >"$work/$name.log" 2>&1 </dev/null || checked_status=$?
    echo "$name: status $checked_status, its last line: $(tail -n 1 "$work/$name.log")"
}
says() { grep -qF -- "$2" "$work/$1.log" || { tail -n 20 "$work/$1.log"; return 1; }; }

# A build tree of the product, from a copy of the sources whose README lacks
# a message's row, whose installed pages give status 3 for a usage error,
# lack the verifier's --console entry and give another version in a footer,
# and whose changelog has another date.
mkdir "$work/sources"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ ! -e $file ]] || cp --parents -t "$work/sources" "$file"; done)
sed -i "/^| \`Do suboru 'prvocisla.txt' pocas behu zapisoval iny program!\`/d" "$work/sources/README.md"
# Without its override lintian warns of the package (as root, where the
# package can be made and installed).
deb=--no-deb
if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null && command -v lintian >/dev/null; then
    echo "# no overrides" >"$work/sources/packaging/lintian-overrides"
    deb=""
fi
echo "building the product in $work/build"
cmake -S "$work/sources" -B "$work/build" -DBUILD_TESTING=OFF -DPRVOCISLA_WERROR=ON >/dev/null &&
    cmake --build "$work/build" -j "$(machine_cores)" >/dev/null
pages="$work/build/man/for-install"
sed -i '/^\.SH EXIT STATUS/,/^\.SH/ s/^\.B 2$/.B 3/' "$pages/prvocisla.1.in"
awk '/^\.BI \\-\\-console / { skip = 1; next } skip && /^\.TP$/ { skip = 0 } !skip' \
    "$pages/prvocisla-verify.1.in" >"$work/page" && mv "$work/page" "$pages/prvocisla-verify.1.in"
sed -i '/^\.TH/ s/"prvocisla [0-9.]*"/"prvocisla 0.9"/' "$pages/prvocisla_small.1.in"
sed -i '/^\.nh$/d' "$pages/prvocisla-verify.1.in"
sed -i 's|@PRVOCISLA_INSTALLED_DOCDIR@|/nowhere/doc/prvocisla|' "$pages/prvocisla.1.in"
sed -i "s/^prvocisla\\\\-verify \\\\-\\\\-limit $(small_search_limit)/prvocisla\\\\-verify \\\\-\\\\-limit 2999999/" "$pages/prvocisla_small.1.in"
gzip -dc "$work/build/changelog.Debian.gz" | sed 's/^\( -- .*>  \).*/\1Mon, 01 Jan 2024 12:00:00 +0000/' |
    gzip -9n >"$work/changelog" && mv "$work/changelog" "$work/build/changelog.Debian.gz"
run_checker install "$root/scripts/check-install.sh" --build "$work/build" $deb
check "check-install.sh rejects the doctored tree" test "$checked_status" -eq 1
check "check-install.sh names the usage error's status" \
    says install "an unknown option: prvocisla.1's EXIT STATUS has no entry 2"
check "check-install.sh names the missing --console entry" \
    says install "prvocisla-verify.1 has no entry under OPTIONS for --console"
check "check-install.sh names the footer's version" says install "prvocisla_small.1 does not say prvocisla"
check "check-install.sh names the changelog's date" says install "the changelog is dated \"Mon, 01 Jan 2024"
check "check-install.sh names the failing example" says install "prvocisla_small.1's EXAMPLES failed"
check "check-install.sh names a hyphenated word" says install "prvocisla-verify.1 at 60 columns (man) hyphenates"
check "check-install.sh names the wrong folder for README" \
    says install "prvocisla.1 names /nowhere/doc/prvocisla for README, where the install put it in"
if [[ -z $deb ]]; then
    check "check-install.sh names lintian's warning" says install "MISMATCH: lintian reports errors or warnings"
else
    echo "SKIPPED: lintian's verdict needs root, apt-get and lintian to make and install the package"
fi
check "check-install.sh names the message README does not translate" \
    says install "README does not translate \"Do suboru 'prvocisla.txt' pocas behu zapisoval iny program!\""

if [[ $windows == yes ]]; then
    # Runs whose files lose their "\r" and a prime, and that end with 3.
    printf '#!/bin/sh\n"$@"\nsed -i "s/\\r$//; 5s/:.*/:9/" prvocisla.txt\nexit 3\n' >"$work/broken-run.sh"
    chmod +x "$work/broken-run.sh"
    PRVOCISLA_RUN_WRAPPER="$work/broken-run.sh" run_checker windows "$root/scripts/windows-check.sh"
    check "windows-check.sh rejects broken runs" test "$checked_status" -eq 1
    check "windows-check.sh names the line ends" says windows "not every line of the file ends in \\r\\n"
    check "windows-check.sh names the status" says windows "exit status 3, expected 0"
    check "windows-check.sh names the verifier's rejection" says windows "prvocisla-verify rejected the file or the console"
fi
checks_summary
