#!/usr/bin/env bash
# Plays the real program as a player would, on its own X server: mouse and
# keys through xdotool, checks by screenshots. Run from the build directory
# (it uses the generated images/). Usage: player_e2e.sh path/to/vantrok
# Screenshots are kept in ./e2e-shots for a look after a failure.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/e2e-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }

[ -d images ] || fail "no images/ here: run from the build directory"
start_window_manager
start_game "$program"
locate

shot_n=0
shoot() {  # shoot NAME: screenshot of the whole screen into $f
  shot_n=$((shot_n + 1))
  f="$shots/$(printf '%02d' $shot_n)-$1.png"
  import -window root "$f" 2>/dev/null
}
# count FILE X Y W H COLOUR: pixels of COLOUR (#RRGGBB) in a play-area rectangle
count() {
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}
# mean FILE X Y W H: mean brightness 0..255 of a play-area rectangle
mean() {
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -colorspace gray -format '%[fx:round(255*mean)]' info:
}
wait_for() {  # wait_for SECONDS NAME CONDITION-FUNCTION: polls screenshots
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    shoot "$2"
    if "$3" "$f"; then return 0; fi
    sleep 0.3
  done
  return 1
}

# menu_item X N: opens the menu whose title is at X on the menu bar and
# chooses its item N (1..). The pointer rests on the item before the click,
# as a hand would.
menu_item() {
  xdotool mousemove $((wx + $1)) $((wy + 12)) click 1
  sleep 0.5
  xdotool mousemove $((wx + $1 + 18)) $((wy + 14 + 24 * $2))
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

# check_dialog TITLE KEY: the dialog titled TITLE is open, and KEY closes it.
check_dialog() {
  local id
  id=$(xwininfo -root -tree | awk -v t="\"$1\"" 'index($0, t) && !found {print $1; found = 1}')
  [ -n "$id" ] || fail "the dialog \"$1\" did not open"
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key "$2"
  sleep 0.5
  if xwininfo -root -tree | grep -qF "\"$1\""; then fail "$2 did not close \"$1\""; fi
}

# Until the mode menu shows we do not know where the play area starts below
# the menu bar: first the splash, seen as columns over a black screen.
step "splash"
px=$wx; py=$wy
sleep 1
shoot splash-partial
lit=$(convert "$f" -crop "740x1+$((wx + 5))+$((wy + 200))" +repage -format %c histogram:info:- | awk '!/#000000/ {n += $1} END {print n + 0}')
echo "columns lit part way through the wipe: $lit"
[ "$lit" -gt 0 ] && [ "$lit" -lt 740 ] || fail "no column wipe in progress"

step "mode menu"
wait_for 15 mode-menu menu_shown || fail "the mode menu never showed"
locate
shoot mode-menu
find_play_area "$f"
echo "play area at $px,$py"
read -r cw ch < <(xwininfo -id "$win" | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w, h}')
[ "$cw" -ge 750 ] && [ $((wy + ch - py)) -ge 450 ] || fail "the play area does not show whole (client ${cw}x$ch)"

xdotool windowfocus --sync "$win" 2>/dev/null || true
step "hover turns an entry green"
xdotool mousemove $((px + 400)) $((py + 200))
sleep 0.4
shoot hover
[ "$(count "$f" 300 180 200 50 '#00FF00')" -gt 300 ] || fail "hovered entry is not green"
[ "$(count "$f" 300 100 200 50 '#00FF00')" -eq 0 ] || fail "an entry not hovered is green"

step "two players, both fighters picked"
xdotool click 1
sleep 0.4
shoot pick1
[ "$(count "$f" 250 50 300 60 '#0000FF')" -gt 300 ] || fail "no blue player 1 title"
xdotool mousemove $((px + 239)) $((py + 200)) click 1
sleep 0.4
shoot pick2
[ "$(count "$f" 250 50 300 60 '#FFFF00')" -gt 300 ] || fail "no yellow player 2 title"
xdotool mousemove $((px + 480)) $((py + 200)) click 1
sleep 0.6
shoot fight-start
bar1=$(count "$f" 154 72 100 20 '#FF0000')
bar2=$(count "$f" 496 72 100 20 '#FF0000')
echo "health bars at the start: $bar1 $bar2"
[ "$bar1" -ge 1700 ] && [ "$bar2" -ge 1700 ] || fail "full health bars not shown"

step "scene menu changes the stage"
pick_scene() {  # pick_scene N: Scene menu, item N (1..3)
  menu_item 92 "$1"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  # Opening the menu paused the fight: P resumes it with the new scene.
  xdotool key p
  sleep 0.4
}
pick_scene 2
shoot scene-night
dark=$(mean "$f" 100 100 550 120)
pick_scene 1
shoot scene-day
light=$(mean "$f" 100 100 550 120)
echo "stage brightness: night $dark, day $light"
[ "$light" -gt $((dark + 20)) ] || fail "choosing a scene did not change the stage"

step "both players walk in and fight"
xdotool keydown d keydown Left
sleep 2.2
xdotool keyup d keyup Left
for _ in $(seq 12); do
  xdotool key j key KP_1 key k key KP_2
  sleep 0.5
done
shoot after-hits
hit1=$(count "$f" 154 72 100 20 '#FF0000')
hit2=$(count "$f" 496 72 100 20 '#FF0000')
echo "health bars after the fight: $hit1 $hit2"
[ "$hit1" -lt "$bar1" ] || [ "$hit2" -lt "$bar2" ] || fail "no health was lost"

step "a fight to the end: the box over the game-over screen"
# Player 1 holds an attack key on a player 2 who does nothing. The box takes
# the keyboard, and the key still held must not leave the game-over screen,
# neither by its repeats nor by its release.
xdotool keydown j
box=""
for _ in $(seq 150); do
  box=$(xwininfo -root -tree | awk '/"Vantrok": \(/ && !found {print $1; found = 1}')
  [ -n "$box" ] && break
  sleep 0.4
done
[ -n "$box" ] || { xdotool keyup j; fail "the fight never ended"; }
sleep 0.8
shoot game-over-box
banner=$(count "$f" 225 150 300 152 '#12060C')
echo "game-over banner pixels around the box: $banner"
[ "$banner" -gt 1000 ] || fail "no game-over banner behind the box"
menu_shown "$f" && fail "the mode menu showed behind the box"
xdotool keyup j
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
sleep 0.6
xwininfo -root -tree | grep -q '"Vantrok": (' && fail "Enter did not close the box"
shoot game-over-after-box
[ "$(count "$f" 225 150 300 152 '#12060C')" -gt 2000 ] || fail "the game-over screen did not outlast the box"
# Any key returns to the mode menu, also a letter of a non-Latin layout.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key Cyrillic_a
wait_for 5 back-to-menu menu_shown || fail "a key did not return to the mode menu"

step "help dialog"
menu_item 150 1
sleep 0.5
shoot help
check_dialog 游戏介绍 Escape

step "about box"
menu_item 150 2
sleep 0.5
shoot about
check_dialog "关于 Vantrok" Return

step "one player against the computer, then the Game menu's restart"
xdotool windowfocus --sync "$win" 2>/dev/null || true
choose_fight 125 480 239
sleep 0.6
shoot one-player-start
o1=$(count "$f" 154 72 100 20 '#FF0000')
o2=$(count "$f" 496 72 100 20 '#FF0000')
[ "$o1" -ge 1700 ] && [ "$o2" -ge 1700 ] || fail "the one-player fight did not start"
xdotool keydown d
sleep 1.5
xdotool keyup d
one_player_hits() {
  xdotool key j key k key u
  [ "$(count "$1" 154 72 100 20 '#FF0000')" -lt "$o1" ] || [ "$(count "$1" 496 72 100 20 '#FF0000')" -lt "$o2" ]
}
wait_for 20 one-player one_player_hits || fail "no blow landed in the one-player fight"
menu_item 30 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
wait_for 5 restart menu_shown || fail "the Game menu's restart did not return to the mode menu"

step "computer demo"
xdotool windowfocus --sync "$win" 2>/dev/null || true
choose_fight 280 239 480
sleep 1
shoot demo-start
d1=$(count "$f" 154 72 100 20 '#FF0000')
d2=$(count "$f" 496 72 100 20 '#FF0000')
[ "$d1" -ge 1700 ] && [ "$d2" -ge 1700 ] || fail "the demo fight did not start"
# Demo fights run for minutes, so this waits only for the computer to land
# blows on one side or the other.
demo_hits() {
  [ "$(count "$1" 154 72 100 20 '#FF0000')" -lt "$d1" ] || [ "$(count "$1" 496 72 100 20 '#FF0000')" -lt "$d2" ]
}
wait_for 40 demo demo_hits || fail "no health was lost in the demo"
echo "demo health bars: $d1 $d2 -> $(count "$f" 154 72 100 20 '#FF0000') $(count "$f" 496 72 100 20 '#FF0000')"

step "Esc ends the demo; held, it keeps the game-over screen; released, back to the menu"
# The press ends the fight. Held on past the repeat delay, the key must not
# leave the game-over screen; its release does.
xdotool keydown Escape
sleep 0.8
shoot game-over
banner=$(count "$f" 225 150 300 152 '#12060C')
echo "game-over banner pixels: $banner"
[ "$banner" -gt 2000 ] || fail "no game-over banner"
menu_shown "$f" && fail "the mode menu showed before the key was released"
xdotool keyup Escape
wait_for 5 back-to-menu menu_shown || fail "a key did not return to the mode menu"

# menu_open FILE: a menu pop-up (light) just under the menu bar, where the
# window is black on every screen but the splash.
menu_open() {
  local m
  m=$(convert "$1" -crop "420x20+$wx+$((wy + 28))" +repage -colorspace gray -format '%[fx:round(255*mean)]' info:)
  [ "$m" -gt 8 ]
}

step "Alt+H, then A: the About box from the keyboard"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key alt+h
sleep 0.6
shoot alt-h
menu_open "$f" || fail "Alt+H opened no menu"
xdotool key a
sleep 0.6
check_dialog "关于 Vantrok" Return

step "Alt+S on a pick screen opens the Scene menu; Escape closes it"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool mousemove $((px + 400)) $((py + 205)) click 1
sleep 0.4
xdotool key alt+s
sleep 0.6
shoot alt-s
menu_open "$f" || fail "Alt+S opened no menu"
xdotool key Escape
sleep 0.5
shoot alt-s-closed
menu_open "$f" && fail "Escape did not close the Scene menu"

step "Alt+G, Enter in a fight restarts; the game's keys still work after it"
xdotool mousemove $((px + 239)) $((py + 200)) click 1
sleep 0.4
xdotool mousemove $((px + 480)) $((py + 200)) click 1
sleep 0.6
shoot alt-g-fight
[ "$(count "$f" 154 72 100 20 '#FF0000')" -ge 1700 ] || fail "the fight after the Scene menu did not start"
xdotool key alt+g
sleep 0.6
shoot alt-g
menu_open "$f" || fail "Alt+G opened no menu"
xdotool key Return
wait_for 5 alt-g-restart menu_shown || fail "Alt+G, Enter did not restart"
choose_fight 205 239 480
sleep 0.6
xdotool keydown Escape
sleep 0.5
shoot alt-game-over
[ "$(count "$f" 225 150 300 152 '#12060C')" -gt 2000 ] || { xdotool keyup Escape; fail "Esc did not end the fight after the menus"; }
xdotool key alt
wait_for 5 alt-leaves-game-over menu_shown || { xdotool keyup Escape; fail "Alt did not leave the game-over screen"; }
xdotool keyup Escape

kill -0 "$game_pid" 2>/dev/null || fail "the program ended by itself"
check_game_log
echo "all checks passed"
