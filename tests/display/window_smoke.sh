#!/usr/bin/env bash
# Starts the real program on its own X server and checks, by screenshots, that
# its window opens centred at 770 x 510 and plays the intro splash's column
# wipe to the whole picture. Usage: window_smoke.sh path/to/vantrok
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/display-shots
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"

# A plain splash picture, so the wipe can be told from the black around it.
mkdir -p "$work/images/背景"
convert -size 150x90 'xc:#C04080' "BMP3:$work/images/背景/vesk.bmp"

cd "$work"
start_game "$program"

read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
echo "window at $x,$y size ${w}x$h"
[ "$w" = 770 ] && [ "$h" = 510 ] || fail "window is ${w}x$h, not 770x510"
[ "$x" = 255 ] && [ "$y" = 145 ] || fail "window at $x,$y, not centred at 255,145"

# Columns of a row across the play area (below the menu bar, whatever its
# height) that show the splash colour.
splash_columns() {
  import -window root "$1" 2>/dev/null
  convert "$1" -crop "${w}x1+$x+$((y + 200))" +repage -format %c histogram:info:- |
    awk '/#C04080/{n=$1+0} END{print n+0}'
}

partial=""
full=""
for i in $(seq 60); do
  n=$(splash_columns "$shots/splash-$i.png")
  if [ "$n" -gt 0 ] && [ "$n" -lt 750 ] && [ -z "$partial" ]; then partial="$n"; fi
  if [ "$n" -eq 750 ]; then full="$i"; break; fi
  sleep 0.15
done
echo "partial wipe: ${partial:-none} columns; whole picture at shot ${full:-never}"
[ -n "$partial" ] || fail "never saw the wipe part way"
[ -n "$full" ] || fail "the splash never showed the whole picture"

sleep 2
kill -0 "$game_pid" 2>/dev/null || fail "the program ended by itself"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
check_game_log
