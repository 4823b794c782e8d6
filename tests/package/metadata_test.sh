#!/usr/bin/env bash
# The files that describe the game to the desktop: the AppStream file and the
# desktop entry pass their validators, and the manual page formats without a
# warning and documents every option the program's --help lists.
# Usage: metadata_test.sh SOURCE-DIR BUILD-DIR path/to/vantrok
set -euo pipefail

src=$(readlink -f "$1")
build=$(readlink -f "$2")
program=$(readlink -f "$3")
fail() { echo "FAIL: $*"; exit 1; }
for tool in appstreamcli desktop-file-validate man; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

for metainfo in "$src"/resources/*.metainfo.xml; do
  appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refuses $(basename "$metainfo")"
done
out=$(desktop-file-validate "$src/resources/vantrok.desktop" 2>&1) || true
[ -z "$out" ] || { echo "$out"; fail "desktop-file-validate complains about vantrok.desktop"; }

page="$build/man/vantrok.6"
[ -f "$page" ] || fail "no $page (the build makes it)"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; fail "the manual page has formatting warnings"; }
# Options as roff writes them: \-\-lang.
missing=""
for option in $("$program" --help | grep -oE -- '(^|[ [|])--?[a-z][a-z-]*' | grep -oE -- '-.*' | sort -u); do
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$page" || missing="$missing $option"
done
[ -z "$missing" ] || fail "the manual page does not document:$missing"
echo "PASS"
