#!/usr/bin/env bash
# check-install.sh: what a user installs works. Installs a build into a staging
# folder and runs the installed programs from there, lints the manual pages and
# checks that they name every option of --help, that every option the
# program's pages give is answered by it, that rendered at 60, 80 and
# 120 columns they hyphenate nothing and keep every console text whole, and
# that they name the folder where that install put README; then makes the
# Debian package, installs it with apt-get, runs it and checks its pages so,
# asks lintian, and removes it.
set -euo pipefail

usage="usage: scripts/check-install.sh [--build DIR] [--stage DIR] [--no-deb]
  --build DIR   the configured and built tree to install (default build/,
                the dev preset's)
  --stage DIR   check the install already in DIR (a cmake --install --prefix
                of that build) instead of installing it into a temporary one
  --no-deb      skip the Debian package (it needs root, apt-get, dpkg-shlibdeps
                and lintian)
Needs cmake, mandoc and strace (to stop runs mid-batch); the package also
needs man-db, lintian and dpkg-dev."

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

build="$root/build"
deb=yes
stage=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) answer_help ;;
        --build) need_value "$@"; build=$2; shift 2 ;;
        --stage) need_value "$@"; stage=$2; shift 2 ;;
        --no-deb) deb=no; shift ;;
        *) usage_error "unknown option $1" ;;
    esac
done
[[ -f $build/CMakeCache.txt ]] || usage_error "$build is not a configured build; run cmake --preset dev first"
[[ -z $stage || -d $stage ]] || usage_error "--stage $stage is not a folder"
if [[ $deb == yes ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "check-install.sh: installing the package needs root; give --no-deb" >&2; exit 2; }
    require_commands cmake mandoc:mandoc strace:strace man:man-db lintian:lintian dpkg-shlibdeps:dpkg-dev apt-get:apt
else
    require_commands cmake mandoc:mandoc strace:strace
fi

load_facts
make_work_folder
# A tool that fails on the way (mandoc's 5 for a page that is not there) is a
# failed check, status 1, whatever its own status. What takes seconds (the
# examples, provoke, cpack) runs through waited, so that TERM or Ctrl-C
# stops it within a second.
set -E
trap 'exit 1' ERR

if [[ -z $stage ]]; then
    echo "== cmake --install into a staging folder"
    stage="$work/stage"
    cmake --install "$build" --prefix "$stage" >/dev/null
else
    echo "== the install in $stage"
    stage=$(cd "$stage" && pwd)
fi
(cd "$stage" && find . -type f | sort)
# Every file a user needs; the study of the program is built here but never installed.
judged pages staged "$stage"
stop_at_mismatches "FAILED: the staged install lacks what the rest of the check reads"

# Runs an installed program's --help and --version in an empty folder, which
# must stay empty.
check_installed() {
    local bin=$1 name=$2 version folder
    folder=$(mktemp -d -p "$work")
    (cd "$folder" && "$bin/$name" --help >help.txt) || mismatch "$name --help failed"
    version=$(cd "$folder" && "$bin/$name" --version) || mismatch "$name --version failed"
    if [[ $name == prvocisla_small ]]; then
        # The small build says so, and names its limit.
        [[ $version == "prvocisla $(project_version), "*" $(small_search_limit)" ]] ||
            mismatch "$name --version says \"$version\""
    else
        [[ $version == "$name $(project_version)" ]] || mismatch "$name --version says \"$version\""
    fi
    [[ $(ls "$folder") == help.txt ]] || mismatch "$name --help or --version left a file"
    cp "$folder/help.txt" "$work/help-$name.txt"
    echo "$bin/$name: $version; --help in $(wc -l <"$folder/help.txt") lines"
}
for name in prvocisla prvocisla_small prvocisla-verify; do
    check_installed "$stage/bin" "$name"
done

echo "== the manual pages: mandoc -T lint, and every option of --help in them"
for name in prvocisla prvocisla_small prvocisla-verify; do
    page="$stage/share/man/man1/$name.1.gz"
    judged pages lint --name "$name" "$page"
    mandoc -T ascii "$page" >"$work/$name.txt"
    judged pages options --name "$name" "$work/$name.txt" "$work/help-$name.txt"
    # The program takes no arguments: every option its pages give is an answer.
    [[ $name == prvocisla-verify ]] ||
        judged pages answered --name "$name" --program "$stage/bin/$name" "$work/$name.txt"
    judged pages version --name "$name" --program "$stage/bin/$name" "$work/$name.txt"
    judged pages footer --name "$name" --facts "$FACTS_FILE" "$work/$name.txt"
done
# Every text of the program's console, as the build's facts give it (up to its
# first conversion), is explained in prvocisla(1) and in the installed README.
judged pages explained --facts "$FACTS_FILE" "$work/prvocisla.txt" "$stage/share/doc/prvocisla/README.md"
# README's Installing section says where the install puts its files.
judged pages install-folders "$stage/share/doc/prvocisla/README.md" "$stage"

# Each page of an install, as man (groff) and mandoc render it at 60, 80 and
# 120 columns: no word hyphenated at a line's end, every console text of the
# facts whole in prvocisla(1) (a number as N, up to a system's reason), so
# that a message copied from the page is the program's, and the folder it
# names for README holds README. $1: the install's man1 folder; $2: the
# folder that holds the programs' README, as that install put it.
check_pages() {
    local man1=$1 docdir=$2 name width renderer text
    for name in prvocisla prvocisla_small prvocisla-verify; do
        for width in 60 80 120; do
            for renderer in man mandoc; do
                text="$work/$name-$width-$renderer.txt"
                if [[ $renderer == man ]]; then
                    have man || continue
                    MANWIDTH=$width man -l "$man1/$name.1.gz" >"$text" 2>/dev/null
                else
                    mandoc -O width="$width" -T ascii "$man1/$name.1.gz" >"$text"
                fi
                judged pages hyphens --name "$name" --at "$width columns ($renderer)" "$text" "$man1/$name.1.gz"
                [[ $name == prvocisla ]] || continue
                judged pages whole --name "$name" --at "$width columns ($renderer)" --facts "$FACTS_FILE" "$text"
            done
        done
    done
    mandoc -O width=200 -T ascii "$man1/prvocisla.1.gz" >"$work/prvocisla-wide.txt"
    judged pages readme-folder --docdir "$docdir" "$work/prvocisla-wide.txt"
    echo "the pages in $man1: whole texts at 60, 80 and 120 columns; README in $docdir"
}
check_pages "$stage/share/man/man1" "$stage/share/doc/prvocisla"

echo "== each page's EXAMPLES, run"
# The commands of a page's EXAMPLES are its section's lines indented past the
# prose. They run in a fresh folder with the installed programs first on the
# PATH; for the pages of the complete run, prvocisla stands for
# prvocisla_small and a verifier line without a --limit is given the small
# one: a complete run takes minutes. The small build's own page must give its
# limit itself. The verifier's examples read the files of a two-thread small
# run made there first.
small=$(small_search_limit)
shim="$work/shim"
mkdir "$shim"
ln -s "$stage/bin/prvocisla_small" "$shim/prvocisla"
printf '#!/bin/sh
case " $* " in *" --limit"*) exec "%s" "$@" ;; esac
exec "%s" --limit %s "$@"
' \
    "$stage/bin/prvocisla-verify" "$stage/bin/prvocisla-verify" "$small" >"$shim/prvocisla-verify"
chmod +x "$shim/prvocisla-verify"
for name in prvocisla prvocisla_small prvocisla-verify; do
    status=0
    commands=$("$root/scripts/release" pages examples --name "$name" "$work/$name.txt") || status=$?
    (( status <= 1 )) || exit "$status"
    [[ $status -eq 0 ]] || { mismatch "$commands"; continue; }
    folder=$(mktemp -d -p "$work")
    [[ $name != prvocisla-verify ]] || (cd "$folder" && OMP_NUM_THREADS=2 "$stage/bin/prvocisla_small" >console.txt)
    path="$shim:$stage/bin:$PATH"
    [[ $name != prvocisla_small ]] || path="$stage/bin:$PATH"
    if waited env -C "$folder" PATH="$path" bash -euo pipefail -c "$commands" >"$work/example.txt" 2>&1
    then
        echo "$name.1: $(wc -l <<<"$commands") command(s) ran; the last said: $(tail -n 1 "$work/example.txt" | cut -c 1-100)"
    else
        mismatch "$name.1's EXAMPLES failed: $(tail -n 2 "$work/example.txt" | tr '\n' ' ')"
    fi
done

echo "== every message and status that man/messages.json defines, provoked with the installed programs"
# README's table of messages and the pages' EXIT STATUS and DIAGNOSTICS are
# made from that definition (the verifier's statuses too); here the installed
# programs are held to it.
shim="$build/tests/libfail_malloc.so"
[[ -f $shim ]] || shim=""
if ! waited "$root/scripts/release" provoke --bin "$stage/bin" --facts "$FACTS_FILE" --messages "$root/man/messages.json" \
        ${shim:+--malloc-shim "$shim"}; then
    mismatch "the installed programs do not say what man/messages.json defines"
fi
# The package's changelog is dated by the release date, as date(1) writes it.
judged pages changelog --facts "$FACTS_FILE" "$stage/share/doc/prvocisla/changelog.Debian.gz"

if [[ $deb == yes ]]; then
    echo "== the Debian package"
    waited env -C "$build" cpack -G DEB -B "$work/package" >/dev/null
    package=$(echo "$work"/package/prvocisla_*.deb)
    [[ -f $package ]] || mismatch "cpack made no .deb"
    dpkg-deb -c "$package" | awk '{ print $6 }'
    echo "Depends: $(dpkg-deb -f "$package" Depends)"
    judged pages package "$package"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null
    for name in prvocisla prvocisla_small prvocisla-verify; do
        check_installed /usr/bin "$name"
    done
    waited "$root/scripts/release" provoke --bin /usr/bin --facts "$FACTS_FILE" --messages "$root/man/messages.json" \
        ${shim:+--malloc-shim "$shim"} >"$work/provoke.txt" ||
        mismatch "the package's programs do not say what man/messages.json defines: $(grep MISMATCH "$work/provoke.txt")"
    echo "the package's programs: $(tail -n 1 "$work/provoke.txt")"
    man -w prvocisla >/dev/null || mismatch "man -w prvocisla finds no page"
    check_pages /usr/share/man/man1 /usr/share/doc/prvocisla
    echo "man -w prvocisla: $(man -w prvocisla)"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq prvocisla >/dev/null
    ! command -v prvocisla >/dev/null || mismatch "prvocisla is still installed after its removal"
fi

stop_at_mismatches FAILED
echo "the install and the manual pages passed$([[ $deb == no ]] || echo ", and the Debian package")"
