#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it into this
# machine with apt-get, runs the installed game (the version, the simulator,
# its manual page, its window and icon on a private X server), then purges
# it and checks that none of its files is left. The package never stays
# installed, whatever fails; a copy installed before the test is purged first.
# Needs root and dpkg (exit 77, a skip, without them).
# Usage: package_test.sh BUILD-DIR
set -euo pipefail

build=$(readlink -f "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg-deb >/dev/null || ! command -v apt-get >/dev/null; then
  echo "SKIP: the package test installs into the machine: it needs root, dpkg-deb and apt-get"
  exit 77
fi
for tool in lintian man xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

. "$(dirname "$0")/../display/display-lib.sh"

export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -q -y -o DPkg::Lock::Timeout=300 "$@"; }
installed() { dpkg-query -W -f='${Status}' vantrok 2>/dev/null | grep -q 'install ok installed'; }
purge() { apt_get remove --purge vantrok >"$work/purge.log" 2>&1; }
# Whatever happens, the package leaves the machine.
finish() {
  if installed; then purge || cat "$work/purge.log"; fi
  cleanup
}
trap finish EXIT
trap 'exit 1' INT TERM

if dpkg-query -W vantrok >/dev/null 2>&1; then
  echo "purging the copy installed before the test: $(dpkg-query -W vantrok)"
  purge || { cat "$work/purge.log"; fail "could not purge the installed copy"; }
fi

# The package, named with the version and the architecture.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/vantrok_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
cmake --build "$build" --target package >"$work/package.log" 2>&1 || { tail -n 30 "$work/package.log"; fail "make package failed"; }
[ -f "$deb" ] || fail "no $deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, $(dpkg-deb -c "$deb" | grep -vc '/$') files"

# Only the game's own files: nothing of the build tree or the tests. (A new
# program adds its places here: its binary, a systemd unit.)
if dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' |
   grep -vE '^/usr/(games/vantrok|bin/vantrok-lobby|lib/systemd/system/vantrok-lobby\.service|share/(vantrok|applications|icons/hicolor|locale|man|metainfo|doc/vantrok)/)'; then
  fail "files outside the game's places (above)"
fi

# lintian: warnings are shown, errors fail.
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
if grep -q '^E:' "$work/lintian.log"; then fail "lintian found errors"; fi

apt_get install "$deb" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; fail "apt-get install failed"; }
installed || fail "the package is not installed"

# The installed program, from a player's PATH, away from any build.
export PATH="/usr/local/bin:/usr/bin:/bin:/usr/games"
[ "$(command -v vantrok)" = /usr/games/vantrok ] || fail "vantrok on PATH is '$(command -v vantrok || true)'"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
[ "$(vantrok --version)" = "vantrok $version" ] || fail "--version says '$(vantrok --version)'"
vantrok --simulate --fights 2 >"$work/sim.log" 2>&1 || { cat "$work/sim.log"; fail "--simulate failed"; }
grep -q '2 fights per pairing' "$work/sim.log" || { cat "$work/sim.log"; fail "--simulate printed no figures"; }
[ "$(man -w vantrok)" = /usr/share/man/man6/vantrok.6.gz ] || fail "man -w vantrok: '$(man -w vantrok 2>&1)'"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the program wrote into the current folder: $(ls -A "$work/elsewhere")"

# The installed game's window, with its icon.
start_window_manager
SDL_AUDIODRIVER=dummy start_game vantrok
has_icon() { xprop -id "$win" _NET_WM_ICON 2>/dev/null | grep 'Icon (64 x 64)' >/dev/null; }
for _ in $(seq 30); do has_icon && break; sleep 0.1; done
has_icon || fail "the window has no icon"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
check_game_log
echo "installed game: window 'Vantrok V$version' with its icon"

# Purged, nothing of it stays.
dpkg-query -L vantrok >"$work/files"
while read -r f; do [ -d "$f" ] || echo "$f"; done <"$work/files" >"$work/own-files"
cd /
purge || { cat "$work/purge.log"; fail "apt-get remove --purge failed"; }
! dpkg-query -W vantrok >/dev/null 2>&1 || fail "dpkg still knows the package: $(dpkg-query -W vantrok)"
left=""
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then left="$left $f"; fi
done <"$work/own-files"
for d in /usr/share/vantrok /usr/share/doc/vantrok; do
  if [ -e "$d" ]; then left="$left $d"; fi
done
[ -z "$left" ] || fail "left after purging:$left"
echo "purged: none of its $(wc -l <"$work/own-files") files is left"
echo "PASS"
