#!/usr/bin/env bash
# Installs the game into a scratch prefix and plays the installed copy from a
# folder without art: it must find its own pictures and icon.
# Usage: install_smoke.sh BUILD-DIR
set -euo pipefail

build=$(readlink -f "$1")
. "$(dirname "$0")/display-lib.sh"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed"
for f in games/vantrok share/applications/vantrok.desktop share/icons/hicolor/64x64/apps/vantrok.png \
         share/vantrok/images/Velmora/站立L.bmp share/vantrok/images/背景/bg.bmp \
         share/locale/en/LC_MESSAGES/vantrok.mo \
         share/vantrok/sounds/music_menu.ogg share/vantrok/sounds/hit_zantho_6.ogg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$prefix/games/vantrok" --version)" = "vantrok $version" ] || fail "--version"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
# A sound device that always opens: the installed sounds must be found.
SDL_AUDIODRIVER=dummy start_game "$prefix/games/vantrok"
# grep reads all of xprop's long output: with pipefail, an early exit (-q)
# would fail the pipe on SIGPIPE even after a match.
has_icon() { xprop -id "$win" _NET_WM_ICON 2>/dev/null | grep 'Icon (64 x 64)' >/dev/null; }
for _ in $(seq 30); do has_icon && break; sleep 0.1; done
has_icon || fail "no window icon"
locate

shot="$work/shot.png"
shown=""
for _ in $(seq 50); do
  import -window root "$shot" 2>/dev/null
  if menu_shown "$shot"; then shown=1; break; fi
  sleep 0.3
done
[ -n "$shown" ] || fail "the mode menu never showed"
find_play_area "$shot"

# The computer demo, Velmora against Zantho.
choose_fight 285 239 480
sleep 1
import -window root "$shot" 2>/dev/null
colours() {  # colours X Y W H: distinct colours in a play-area rectangle
  convert "$shot" -crop "$3x$4+$((px + $1))+$((py + $2))" +repage -format %k info:
}
# Drawn art has hundreds of colours; without it the stage and the portrait
# places hold a few flat ones at most.
stage=$(colours 100 100 550 250)
portrait=$(colours 100 45 50 50)
echo "installed copy from an empty folder: $stage colours on the stage, $portrait in a portrait"
[ "$stage" -gt 200 ] || fail "no stage drawn: the installed art was not found"
[ "$portrait" -gt 30 ] || fail "no portrait drawn"
kill -0 "$game_pid" || fail "the game is gone"
check_game_log
if grep -E 'missing or damaged|cannot play' "$work/game.log"; then fail "the installed sounds were not found"; fi
echo "PASS"
