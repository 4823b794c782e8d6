#!/usr/bin/env bash
# Training with the real program: the mode menu's fourth entry, both picks,
# then the dummy guarding, a blow of player 1, the panels drawn over the
# fight (the keys at the top, the input display, the frame data) and the hit
# boxes (F2) over it. Run from the build directory (it uses images/).
# Usage: training_e2e.sh path/to/vantrok. Screenshots stay in ./training-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/training-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }

[ -d images ] || fail "no images/ here: run from the build directory"

start_window_manager
start_game env LANG=C.UTF-8 "$program"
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

step "mode menu"
wait_for 15 mode-menu menu_shown || fail "the mode menu never showed"
locate
shoot mode-menu
find_play_area "$f"
[ "$(count "$f" 300 340 200 50 '#FF0000')" -gt 300 ] || fail "no fourth entry (training) on the mode menu"
xdotool windowfocus --sync "$win" 2>/dev/null || true

step "training: Velmora against a Zantho dummy"
choose_fight 365 239 480
sleep 1
xdotool mousemove 0 0
shoot fight
top=$(count "$f" 0 0 750 40 '#FFFFFF')
[ "$top" -gt 100 ] || fail "the training keys are not shown at the top ($top white pixels)"

step "the dummy guards (F5), player 1 attacks (J)"
key F5
for _ in 1 2 3; do key d; done
xdotool keydown d; sleep 1.5; xdotool keyup d
sleep 1  # the walk's last step ends: an attack is taken from a stand
key j
sleep 0.5
shoot attack
inputs=$(count "$f" 2 100 94 260 '#FFFFFF')
[ "$inputs" -gt 15 ] || fail "no input display ($inputs white pixels)"
# Before any attack the panel holds one line; after it, two more in white.
frames=$(count "$f" 150 390 450 50 '#FFFFFF')
[ "$frames" -gt 10 ] || fail "no frame data after the attack ($frames white pixels)"

step "hit boxes (F2) over the training fight"
key F2
sleep 0.5
shoot hit-boxes
blue=$(count "$f" 100 100 560 250 '#0000FF')
[ "$blue" -gt 100 ] || fail "no body boxes with F2 in training ($blue blue pixels)"

step "F4 puts both back"
key F4
sleep 0.5
shoot reset
check_game_log
echo "training_e2e: ok (top $top, inputs $inputs, frame data $frames, boxes $blue)"
