#!/usr/bin/env bash
# What a new player meets, in Chinese and in English, on its own X server: a
# quick tap of Esc (xdotool key, released within a tick) leaves the fight for
# the mode menu; the pause says how to go on; Options > 电脑难度 names its
# ends; the network dialog's and the replay chooser's buttons and the help
# box; a playback's key line;
# and the F3 link overlay with its warning inside the picture, over a slow
# link on 127.0.0.1 (the tests' own UDP relay, 200 ms each way).
# Run from the build directory (it uses the generated images/).
# Usage: new_player.sh path/to/vantrok path/to/vantrok_linkemu
# Screenshots stay in ./new-player-shots for a look.
set -euo pipefail

program=$(readlink -f "$1")
linkemu=$(readlink -f "$2")
shots=$(pwd)/new-player-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }
host_pid=""
join_pid=""
relay_pid=""
trap 'for p in $host_pid $join_pid $relay_pid; do kill "$p" 2>/dev/null || true; done; cleanup' EXIT

[ -d images ] || fail "no images/ here: run from the build directory"
start_window_manager
# Ports of this run's own, so that runs side by side do not meet.
port=$((20000 + $$ % 20000))

shot_n=0
shoot() {  # shoot NAME: the whole screen into $f
  shot_n=$((shot_n + 1))
  f="$shots/$(printf '%02d' $shot_n)-$lang-$1.png"
  import -window root "$f" 2>/dev/null
}
count() {  # count FILE X Y W H COLOUR: pixels of COLOUR (#RRGGBB) in a play-area rectangle
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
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
fighting() { [ "$(count "$1" 154 72 100 20 '#FF0000')" -ge 1500 ]; }
log_wait() {  # log_wait SECONDS FILE TEXT
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    grep -q -- "$3" "$2" && return 0
    sleep 0.2
  done
  tail -n 20 "$2"
  fail "no '$3' in $2 within $1 s"
}
window_of() {  # window_of PID: the main window of that program
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$1" --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no window of pid $1"
}
stop_game() {
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

for lang in zh en; do
  step "$lang: mode menu"
  start_game "$program" --lang "$lang"
  xdotool mousemove 0 0
  locate
  wait_for 15 mode-menu menu_shown || fail "the mode menu never showed"
  locate
  shoot mode-menu
  find_play_area "$f"
  xdotool windowfocus --sync "$win" 2>/dev/null || true

  step "$lang: a quick tap of Esc ends the fight and the mode menu comes back"
  choose_fight 205 239 480
  wait_for 5 fight fighting || fail "the fight did not start"
  sleep 1
  xdotool key Escape
  wait_for 3 after-esc-tap menu_shown || fail "a quick Esc tap left the game on the game-over screen"

  step "$lang: the pause says how to go on"
  choose_fight 205 239 480
  wait_for 5 fight-again fighting || fail "the second fight did not start"
  sleep 4  # long enough for a playback of it later
  xdotool key p
  sleep 0.6
  shoot paused
  hint=$(count "$f" 100 240 550 70 '#FFDC00')
  echo "   the pause's hint: $hint yellow pixels"
  [ "$hint" -gt 100 ] || fail "the pause does not say how to go on"
  xdotool key p
  sleep 0.3
  xdotool key Escape
  wait_for 3 after-second-fight menu_shown || fail "Esc did not end the second fight"

  step "$lang: Options > 电脑难度 names its ends"
  xdotool key alt+o
  sleep 0.5
  xdotool key Down Down Down Right
  sleep 0.6
  shoot computer-levels
  xdotool key Escape Escape
  sleep 0.4

  step "$lang: the network dialog's buttons"
  xdotool key alt+o
  sleep 0.5
  xdotool key Down Down Return
  sleep 1
  shoot net-dialog
  xdotool key Escape
  sleep 0.5

  step "$lang: the replay chooser's buttons"
  xdotool key alt+o
  sleep 0.5
  xdotool key Down Return
  sleep 1.5
  shoot replay-chooser
  xdotool key Escape
  sleep 0.5

  step "$lang: the help box, scrolled to the game's own keys"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key alt+h
  sleep 0.5
  xdotool key Return
  sleep 1
  xdotool key ctrl+End
  sleep 0.4
  shoot help
  xdotool key Escape
  sleep 0.4
  check_game_log
  stop_game

  step "$lang: a playback's key line"
  replay=$(ls -1 "$XDG_DATA_HOME/vantrok/replays/"*.vtreplay | sort | tail -n1)
  [ -n "$replay" ] || fail "no replay kept"
  start_game "$program" --lang "$lang" --replay "$replay"
  sleep 1.5
  locate
  # The canvas's first black row, left of the stage, is the play area's top.
  import -window root "$work/probe.png" 2>/dev/null
  find_play_area "$work/probe.png"
  shoot playback
  keys=$(count "$f" 10 21 700 20 '#FFFF00')
  echo "   the playback's key line: $keys yellow pixels"
  [ "$keys" -gt 100 ] || fail "no key line over the playback"
  stop_game

  step "$lang: F3 over a slow link shows the warning inside the picture"
  hostlog="$work/host-$lang.log"
  joinlog="$work/join-$lang.log"
  "$linkemu" --listen "127.0.0.1:$((port + 1))" --to "127.0.0.1:$port" --delay 200 --seconds 40 \
    >"$work/relay-$lang.log" 2>&1 &
  relay_pid=$!
  "$program" --lang "$lang" --host "$port" --fighter Velmora >"$hostlog" 2>&1 &
  host_pid=$!
  host_win=$(window_of "$host_pid")
  sleep 1
  "$program" --lang "$lang" --join "127.0.0.1:$((port + 1))" --fighter Zantho >"$joinlog" 2>&1 &
  join_pid=$!
  join_win=$(window_of "$join_pid")
  log_wait 20 "$hostlog" "you play player 1"
  win=$host_win
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.4
  locate
  # The canvas starts under the menu bar; in a fight the stage's top-left is
  # black too, so find the play area from the picture's first black row.
  import -window root "$work/probe.png" 2>/dev/null
  find_play_area "$work/probe.png"
  xdotool key F3
  sleep 2
  shoot link-overlay
  # The overlay's left part in the picture, the warning under the sign and
  # ending clear of the picture's right edge.
  back=$(count "$f" 440 100 45 110 '#101020')
  warning=$(count "$f" 560 146 175 24 '#FFC800')
  edge=$(count "$f" 734 146 16 24 '#FFC800')
  echo "   overlay: $back background pixels at its left; warning: $warning yellow pixels, $edge at the edge"
  [ "$back" -gt 3000 ] || fail "the link overlay is not inside the picture"
  [ "$warning" -gt 8 ] || fail "no warning over a slow link"
  [ "$edge" -eq 0 ] || fail "the warning runs to the picture's edge"
  for p in $join_pid $host_pid $relay_pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  host_pid=""
  join_pid=""
  relay_pid=""
  port=$((port + 2))
done
echo "PASS"
