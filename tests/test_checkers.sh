#!/usr/bin/env bash
# test_checkers.sh: every check script is seen to fail. Each is run against a
# subject broken on purpose, which it must reject with status 1 and name:
# check-install.sh against a build tree whose pages, changelog and README were
# doctored,
# check-readme-try.sh against a README whose try line fails and one whose try
# fixes its team, and
# windows-check.sh against runs whose files lose their "\r" and a prime and
# that end with 3. (check-stops.sh, check-docs.sh and check-acceptance.sh
# are seen to fail in tests/test_scripts.sh, tests/test_check_docs.sh and
# tests/test_check_acceptance.sh.) It builds and runs for a few minutes, so CI runs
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

# A README whose try line checks the wrong limit.
sed 's/--limit 3000017 --console console.txt)$/--limit 3000018 --console console.txt)/' "$root/README.md" \
    >"$work/README.md"
check "the broken README differs in its try line" fails cmp -s "$root/README.md" "$work/README.md"
run_checker readme-try "$root/scripts/check-readme-try.sh" --readme "$work/README.md" --teams 1
check "check-readme-try.sh rejects a README whose try line fails" test "$checked_status" -eq 1
check "check-readme-try.sh says the try failed" says readme-try "FAILED: README's try"
# A README whose try fixes the team, whatever OMP_NUM_THREADS the user set.
sed 's|(mkdir -p try \&\& cd try \&\& ../build/prvocisla_small|(mkdir -p try \&\& cd try \&\& OMP_NUM_THREADS=1 ../build/prvocisla_small|' \
    "$root/README.md" >"$work/README-one.md"
check "the second broken README differs in its try line" fails cmp -s "$root/README.md" "$work/README-one.md"
run_checker readme-team "$root/scripts/check-readme-try.sh" --readme "$work/README-one.md" --teams 2
check "check-readme-try.sh rejects a try that ignores the team" test "$checked_status" -eq 1
check "check-readme-try.sh names the team that did not greet" says readme-team "OMP_NUM_THREADS=2: 1 threads greeted"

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
