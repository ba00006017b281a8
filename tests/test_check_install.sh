#!/usr/bin/env bash
# test_check_install.sh: scripts/check-install.sh --no-deb on installs of the
# build under test. The install as made passes; broken in one way, it fails by
# that one mismatch; broken in every way the check judges, each is reported;
# without a page, it stops before the rest. The check's judgements are tested
# in tests/python; here, that the check makes each and counts it.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: test_check_install.sh BUILD (a configured and built tree)}
: "${PRVOCISLA_FACTS:?PRVOCISLA_FACTS must name the prvocisla-facts.json of that build}"
export PRVOCISLA_FACTS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/tests/script_checks.sh"

version=$("$root/scripts/release" facts "$PRVOCISLA_FACTS" VERSION) || exit 1

# Another install of the build, in $work/$1: a page names the folder it was
# installed in.
copy() {
    cmake --install "$build" --prefix "$work/$1" >/dev/null
}

# Edits the page $2 of the install $1 by the sed script $3.
edit_page() {
    local page="$work/$1/share/man/man1/$2.1.gz"
    gzip -dc "$page" | sed -e "$3" | gzip -n >"$page.new" && mv "$page.new" "$page"
}

# Puts a stand-in for the program $2 of the install $1: the shell code $3,
# run with the real program as $real.
stand_in() {
    local bin="$work/$1/bin"
    mv "$bin/$2" "$bin/.$2.real"
    printf '#!/bin/bash\nreal=%q\n%s\n' "$bin/.$2.real" "$3" >"$bin/$2"
    chmod +x "$bin/$2"
}

# Runs the check on the install $1; its output in $work/$1.txt, its status
# in $status.
check_install() {
    status=0
    "$root/scripts/check-install.sh" --no-deb --build "$build" --stage "$work/$1" >"$work/$1.txt" 2>&1 || status=$?
}

said() { grep -qF -- "$2" "$work/$1.txt"; }

copy good || { echo "FAILED: cannot install $build"; exit 1; }
check_install good
check "the install as made passes" test "$status" -eq 0
check "the install as made says it passed" said good "the install and the manual pages passed"
check "the install as made has no mismatch" fails said good "MISMATCH"

# One mismatch is enough to fail.
copy one
edit_page one prvocisla-verify "/^\.TH/ s/\"prvocisla $version\"/\"prvocisla 0.0.1\"/"
check_install one
check "one mismatch fails with 1" test "$status" -eq 1
check "one mismatch is the one reported" test "$(grep -c "^MISMATCH" "$work/one.txt")" -eq 1
check "one mismatch names the footer" said one "MISMATCH: prvocisla-verify.1 does not say prvocisla $version"
check "one mismatch is counted" said one "FAILED: 1 mismatch(es)"

# Every judgement of the check, each on a fault of its own in one install.
copy every
edit_page every prvocisla "/^\.TH/ s/\"prvocisla $version\"/\"prvocisla 0.0.1\"/"
edit_page every prvocisla_small '/^\.SH OPTIONS/,/^\.SH/ { /^\.B \\-\\-version$/,/ and exit without touching any file\.$/ d }'
edit_page every prvocisla_small '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/ { /^\.SH/!d }'
edit_page every prvocisla-verify '/^\.BI \\-\\-groups/ i .BR \\-\\-lim " is taken for"'
edit_page every prvocisla-verify '$ a .XYZZY'
edit_page every prvocisla 's/^\\fBChyba\\ pri\\ alokacii\\ pamate!\\fR$/\\fBChyba\\ pri\\fR\n.br\n\\fBalokacii\\ pamate!\\fR/'
edit_page every prvocisla '$ a anti\\(hy\n.br\nrace'
edit_page every prvocisla '/^\.SH FILES/ i .TP\n.B \\-v\nPrint the version.'
edit_page every prvocisla_small '/^\.SH EXAMPLES/ i .TP\n.B \\-q\nPrint nothing.'
edit_page every prvocisla '/^and README.md, installed in$/ { n; s|.*|.IR /no/such/folder .| }'
edit_page every prvocisla 's/^prvocisla-verify \\-\\-console console.txt$/prvocisla-verify \\-\\-console missing.txt/'
# shellcheck disable=SC2016 # README's backticks
sed -i '/Chyba pri zapise do suboru!/ d; s|manual pages in `share/man/man1/`|manual pages in `share/man/`|' \
    "$work/every/share/doc/prvocisla/README.md"
gzip -dc "$work/every/share/doc/prvocisla/changelog.Debian.gz" | sed 's/12:00:00/13:00:00/' | gzip -n >"$work/changelog"
mv "$work/changelog" "$work/every/share/doc/prvocisla/changelog.Debian.gz"
# shellcheck disable=SC2016 # the stand-ins' own variables
stand_in every prvocisla '"$real" "$@"; status=$?; (( status != 2 )) || status=1; exit "$status"'
# shellcheck disable=SC2016
stand_in every prvocisla-verify '[[ $1 != --version ]] || { echo "prvocisla-verify 0.0.1"; exit 0; }; [[ $1 != --help ]] || : >left.txt; exec "$real" "$@"'
# The small build's --version without its limit, as the program's.
stand_in every prvocisla_small "[[ \$1 != --version ]] || { echo \"prvocisla $version\"; exit 0; }; exec \"\$real\" \"\$@\""
check_install every
check "an install broken every way fails with 1" test "$status" -eq 1
while IFS='|' read -r judgement text; do
    check "the check reports $judgement" said every "MISMATCH: $text"
done <<EOF
the footer|prvocisla.1 does not say prvocisla $version
the options|prvocisla_small.1 has no entry under OPTIONS for --version
an option the program refuses|prvocisla.1 gives -v an entry under OPTIONS, and prvocisla -v ended with
an option the small build refuses|prvocisla_small.1 gives -q an entry under OPTIONS, and prvocisla_small -q ended with
the lint|mandoc finds faults in prvocisla-verify.1
a message broken in the page|prvocisla.1 at 80 columns (mandoc) breaks or lacks "Chyba pri alokacii pamate!"
a hyphenated word|prvocisla.1 at 60 columns (mandoc) hyphenates anti race
README's folder|prvocisla.1 names /no/such/folder for README
a message README lacks|README does not translate "Chyba pri zapise do suboru!"
a folder README names wrong|README says the install puts files in share/man/, which holds none
a failing example|prvocisla.1's EXAMPLES failed
a page without examples|prvocisla_small.1 has no commands under EXAMPLES
an option --help does not name|prvocisla-verify.1 names --lim under OPTIONS, which --help does not name
a version the page does not show|prvocisla-verify.1's --version entry does not show what prvocisla-verify --version prints: "prvocisla-verify 0.0.1"
a wrong status|the installed programs do not say what man/messages.json defines
a wrong version|prvocisla-verify --version says "prvocisla-verify 0.0.1"
the small build's version without its limit|prvocisla_small --version says "prvocisla $version"
a file left by an answer|prvocisla-verify --help or --version left a file
the changelog's date|the changelog is dated
EOF

# The small build's own example runs as it is written: a verifier line
# without its limit fails on the small build's file.
copy small
edit_page small prvocisla_small 's/^prvocisla\\-verify \\-\\-limit [0-9]* \\-\\-console console.txt$/prvocisla\\-verify \\-\\-console console.txt/'
check_install small
check "the small build's example without its limit fails" said small "MISMATCH: prvocisla_small.1's EXAMPLES failed"

# Without a page the rest reads, the check stops there.
copy lacking
rm "$work/lacking/share/man/man1/prvocisla.1.gz"
check_install lacking
check "an install without a page fails with 1" test "$status" -eq 1
check "an install without a page says so" said lacking "FAILED: the staged install lacks what the rest of the check reads"
check "an install without a page goes no further" fails said lacking "== the manual pages"

checks_summary
