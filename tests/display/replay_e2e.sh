#!/usr/bin/env bash
# Records a fight with the real program on its own X server, then plays the
# file it wrote back in a second run and checks that the playback reaches the
# recorded final state; bad files are refused before any window opens. Run
# from the build directory (it uses the generated images/).
# Usage: replay_e2e.sh path/to/vantrok. Screenshots stay in ./replay-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/replay-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }

[ -d images ] || fail "no images/ here: run from the build directory"
replays="$XDG_DATA_HOME/vantrok/replays"

step "bad files are refused without a display"
printf 'vantrok-replay 1\nseed 1\nmode 2\n' >"$work/cut.vtreplay"
printf 'vantrok-replay 9\nwhatever\n' >"$work/newer.vtreplay"
for bad in "$work/missing.vtreplay" "$work/cut.vtreplay" "$work/newer.vtreplay"; do
  set +e
  env -u DISPLAY "$program" --replay "$bad" >"$work/out.txt" 2>"$work/err.txt"
  rc=$?
  set -e
  echo "$(basename "$bad"): exit $rc, $(cat "$work/err.txt")"
  [ "$rc" -ne 0 ] || fail "--replay $bad exited 0"
  grep -q "cannot play" "$work/err.txt" || fail "no reason on stderr for $bad"
done
grep -q "newer version" "$work/err.txt" || fail "a newer file is not called newer"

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

start_window_manager
step "a two-player fight, recorded"
start_game "$program"
locate
for _ in $(seq 60); do
  shoot menu
  menu_shown "$f" && break
  sleep 0.3
done
menu_shown "$f" || fail "the mode menu never showed"
locate
find_play_area "$f"
choose_fight 205 239 480
sleep 0.5
xdotool keydown d; sleep 1.2; xdotool keyup d
xdotool key j; sleep 0.4; xdotool key k; sleep 0.4
xdotool keydown Left; sleep 1; xdotool keyup Left
xdotool key KP_1; sleep 0.3; xdotool key KP_3; sleep 0.3
xdotool key F2
sleep 0.3
shoot fight-hitboxes
blue=$(count "$f" 0 100 750 350 '#0000FF')
echo "hit-box outline pixels (blue): $blue"
[ "$blue" -gt 50 ] || fail "F2 showed no body boxes"
xdotool key j; sleep 0.6
xdotool key Escape
sleep 1
ls "$replays"
[ "$(ls "$replays"/*.vtreplay | wc -l)" -eq 1 ] || fail "not one replay file written"

step "Options → 观看录像 plays the newest replay"
# The Options menu stands after the View menu; its second item.
xdotool mousemove $((wx + 275)) $((wy + 12)) click 1
sleep 0.6
xdotool mousemove $((wx + 293)) $((wy + 62))
sleep 0.3
xdotool click 1
dialog=""
for _ in $(seq 30); do
  dialog=$(xwininfo -root -tree | awk '/"观看录像"/ && !found {print $1; found = 1}')
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || fail "the replay file dialog did not open"
sleep 0.8
shoot file-dialog
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Return
sleep 1
shoot menu-playback
status=$(count "$f" 0 0 400 60 '#FFFF00')
echo "playback status text pixels: $status"
[ "$status" -gt 20 ] || fail "the newest replay did not start playing"
xdotool key 4
for _ in $(seq 120); do
  grep -q "replay played" "$work/game.log" && break
  sleep 0.25
done
grep -q "played to its end at tick [0-9]*; the fight matches the recording" "$work/game.log" ||
  fail "the playback from the menu did not reach the recorded final state"
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
check_game_log
[ "$(ls "$replays"/*.vtreplay | wc -l)" -eq 1 ] || fail "not one replay file written"
file=$(ls "$replays"/*.vtreplay)
head -n 5 "$file"
grep -q '^fighters Velmora Zantho$' "$file" || fail "the replay has the wrong picks"
grep -q '^e [0-9]* down 1 3$' "$file" || fail "player 1's walk is not in the replay"
grep -q '^end [0-9]* esc ' "$file" || fail "the replay does not end with Esc"

step "the replay played back"
"$program" --replay "$file" >"$work/game.log" 2>&1 &
game_pid=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window for the playback"
sleep 1
locate
shoot playback
status=$(count "$f" 0 0 400 60 '#FFFF00')
echo "playback status text pixels: $status"
[ "$status" -gt 20 ] || fail "no playback status shown"
xdotool key 4
for _ in $(seq 120); do
  grep -q "replay" "$work/game.log" && break
  sleep 0.25
done
shoot playback-end
cat "$work/game.log"
grep -q "played to its end at tick [0-9]*; the fight matches the recording" "$work/game.log" ||
  fail "the playback did not reach the recorded final state"
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
check_game_log
echo "PASS"
