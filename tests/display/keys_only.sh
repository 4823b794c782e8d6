#!/usr/bin/env bash
# A player's session with the keyboard alone: the mode menu, both fighter
# picks and a fight, with a key the player bound to an attack in the settings
# file before starting; then the key settings dialog, worked with keys, binds
# another. Run from the build directory (it uses the generated images/).
# Usage: keys_only.sh path/to/vantrok. Screenshots stay in ./keys-only-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/keys-only-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }

[ -d images ] || fail "no images/ here: run from the build directory"
# Player 1's first attack on Space instead of J; the file's other lines stay.
mkdir -p "$XDG_CONFIG_HOME/vantrok"
printf '# kept\nsomething.else = 7\nkeys.p1.attack1 = Space\n' >"$XDG_CONFIG_HOME/vantrok/settings.ini"

start_window_manager
start_game "$program"
# The pointer rests away from the window for the whole session.
xdotool mousemove 0 0
locate

shot_n=0
shoot() {
  shot_n=$((shot_n + 1))
  f="$shots/$(printf '%02d' $shot_n)-$1.png"
  import -window root "$f" 2>/dev/null
}
count() {  # count FILE X Y W H COLOUR: pixels of COLOUR in a play-area rectangle
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}
wait_for() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    shoot "$2"
    if "$3" "$f"; then return 0; fi
    sleep 0.3
  done
  return 1
}
key() { xdotool key "$1"; sleep 0.3; }
green() { count "$1" "$2" "$3" "$4" "$5" '#00FF00'; }

step "mode menu"
wait_for 15 mode-menu menu_shown || fail "the mode menu never showed"
locate
shoot mode-menu
find_play_area "$f"
xdotool windowfocus --sync "$win" 2>/dev/null || true

step "arrows move the green highlight"
key Down
shoot first-entry
[ "$(green "$f" 300 100 200 50)" -gt 300 ] || fail "Down did not highlight the first entry"
key s
shoot second-entry
[ "$(green "$f" 300 180 200 50)" -gt 300 ] || fail "S did not move to the second entry"
[ "$(green "$f" 300 100 200 50)" -eq 0 ] || fail "the first entry stayed green"

step "Enter chooses two players; the picks take Right, A, Enter and Space"
key Return
shoot pick1
[ "$(count "$f" 250 50 300 60 '#0000FF')" -gt 300 ] || fail "no player 1 pick screen"
[ "$(green "$f" 200 256 100 28)" -gt 20 ] || fail "the first fighter is not highlighted"
key Right
shoot pick1-right
[ "$(green "$f" 455 256 90 28)" -gt 20 ] || fail "Right did not highlight the second fighter"
key a
key Return
shoot pick2
[ "$(count "$f" 250 50 300 60 '#FFFF00')" -gt 300 ] || fail "no player 2 pick screen"
key Right
key space
sleep 0.4
shoot fight-start
bar1=$(count "$f" 154 72 100 20 '#FF0000')
bar2=$(count "$f" 496 72 100 20 '#FF0000')
echo "health bars at the start: $bar1 $bar2"
[ "$bar1" -ge 1700 ] && [ "$bar2" -ge 1700 ] || fail "the fight did not start"

step "the rebound key attacks"
xdotool keydown d keydown Left
sleep 2.2
xdotool keyup d keyup Left
for _ in $(seq 10); do
  xdotool key space
  sleep 0.5
done
shoot after-space
hit2=$(count "$f" 496 72 100 20 '#FF0000')
echo "player 2's bar after Space attacks: $hit2"
[ "$hit2" -lt "$bar2" ] || fail "Space (bound to the first attack) landed no blow"

step "the key settings dialog, worked with keys"
xdotool key Escape   # ends the fight; its release leaves the game-over screen
sleep 0.4
# The Options menu's first item (the menu itself opened with the mouse), after
# the View menu.
xdotool mousemove $((wx + 275)) $((wy + 12)) click 1
sleep 0.5
xdotool mousemove $((wx + 293)) $((wy + 38))
sleep 0.3
xdotool click 1
dialog=""
for _ in $(seq 20); do
  dialog=$(xwininfo -root -tree | awk '/"按键设置"/ && !found {print $1; found = 1}')
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || fail "the key settings dialog did not open"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
shoot dialog
# The first entry (player 1's jump key) has the focus: Space starts waiting,
# Q binds it, Enter keeps the changes.
key space
shoot dialog-waiting
key q
shoot dialog-bound
key Return
shoot dialog-closed
xwininfo -root -tree | grep -qF '"按键设置"' && fail "Enter did not close the dialog"
grep -qx 'keys.p1.jump = Q' "$XDG_CONFIG_HOME/vantrok/settings.ini" || {
  cat "$XDG_CONFIG_HOME/vantrok/settings.ini"; fail "the new key was not saved"; }
grep -qx 'keys.p1.attack1 = Space' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "the earlier key was lost"
grep -qx 'something.else = 7' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "another line was lost"

kill -0 "$game_pid" 2>/dev/null || fail "the program ended by itself"
check_game_log
echo "all checks passed"
