#!/usr/bin/env bash
# Who won and the match around a fight, with the real program on its own X
# server: a recorded knock-out played back ends on the game-over screen that
# names the winner, in Chinese and in English; a one-player fight under the
# best of three shows its timer and round marks, and pauses when the player
# looks away (a menu of the menu bar opens, another window comes to the
# front) until P. Run from the build directory. Usage: match_e2e.sh
# path/to/vantrok. Screenshots stay in ./match-shots.
set -euo pipefail

program=$(readlink -f "$1")
data=$(cd "$(dirname "$0")/../data/replays" && pwd)
shots=$(pwd)/match-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }
[ -d images ] || fail "no images/ here: run from the build directory"

shoot() {  # shoot NAME: the whole screen into $f
  f="$shots/$1.png"
  import -window root "$f" 2>/dev/null
}
count() {  # count FILE X Y W H COLOUR: pixels of COLOUR in a play-area rectangle
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}
# ink_width FILE X Y W H COLOUR: how wide the pixels of COLOUR spread in a
# play-area rectangle
ink_width() {
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -fill black +opaque "$6" -trim \
    -format '%w' info: 2>/dev/null || echo 0
}
# same FILE1 FILE2 X Y W H: no pixel of a play-area rectangle differs
same() {
  convert "$1" -crop "$5x$6+$((px + $3))+$((py + $4))" +repage "$work/a.png"
  convert "$2" -crop "$5x$6+$((px + $3))+$((py + $4))" +repage "$work/b.png"
  local diff
  diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
  echo "   pixels changed: $diff"
  [ "$diff" = 0 ]
}
stop_game() {
  kill "$game_pid"
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
  check_game_log
}

start_window_manager
# The winner's line is yellow (255, 220, 0), as is "K.O." above the banner.
yellow='#FFDC00'

step "who won: a recorded knock-out played back to its game-over screen"
declare -A width
for lang in zh en; do
  start_game "$program" --lang "$lang" --replay "$data/v1-two-players-ko.vtreplay"
  sleep 1
  # 2098 ticks at four times the speed: about 37 seconds. 4 is pressed again
  # in the first seconds, while the window may still be taking the keyboard,
  # and never near the end: any key leaves the game-over screen.
  for i in $(seq 240); do
    grep -q "replay played" "$work/game.log" && break
    if [ "$i" -le 17 ] && [ $((i % 8)) = 1 ]; then
      xdotool windowactivate --sync "$win" 2>/dev/null || true
      xdotool key 4
    fi
    sleep 0.25
  done
  grep -q "the fight matches the recording" "$work/game.log" || fail "the playback did not reach its end"
  sleep 0.5
  locate
  shoot "winner-$lang"
  find_play_area "$f"
  ko=$(count "$f" 250 100 250 50 "$yellow")
  width[$lang]=$(ink_width "$f" 0 388 750 46 "$yellow")
  echo "$lang: K.O. $ko yellow pixels; the winner's line ${width[$lang]} pixels wide"
  [ "$ko" -gt 150 ] || fail "no K.O. above the game-over banner ($lang)"
  [ "${width[$lang]}" -gt 120 ] || fail "no winner named ($lang)"
  stop_game
done
# "Velmora wins" is wider than "Velmora 胜".
[ "${width[en]}" -gt $((width[zh] + 15)) ] || fail "the winner's line is not in each language"

step "the best of three: its timer and round marks over the fight"
mkdir -p "$XDG_CONFIG_HOME/vantrok"
printf 'match.rules = best-of-three\n' >"$XDG_CONFIG_HOME/vantrok/settings.ini"
start_game "$program" --lang zh
locate
for _ in $(seq 60); do
  shoot menu
  menu_shown "$f" && break
  sleep 0.3
done
menu_shown "$f" || fail "the mode menu never showed"
locate
find_play_area "$f"
choose_fight 125 239 480  # one player: Velmora against the computer's Zantho
sleep 1.5
shoot fight-1
timer=$(count "$f" 330 50 90 45 '#FFFFFF')
marks=$(count "$f" 220 98 300 14 '#3C3C3C')
echo "timer $timer white pixels, round marks $marks dark pixels"
[ "$timer" -gt 80 ] || fail "no round timer at the top"
[ "$marks" -gt 300 ] || fail "no round marks under the health bars"
sleep 1
shoot fight-2
same "$shots/fight-1.png" "$f" 0 0 750 450 && fail "the fight does not move"

step "a menu of the menu bar opens: the fight pauses, and stays paused once it closes"
xdotool mousemove $((wx + 20)) $((wy + 12)) click 1
sleep 0.8
shoot menu-open-1
sleep 1
shoot menu-open-2
# The right half of the play area: the menu drops over the left.
same "$shots/menu-open-1.png" "$f" 375 0 375 450 || fail "the fight went on under the open menu"
xdotool key Escape
sleep 0.6
shoot menu-closed-1
sleep 1
shoot menu-closed-2
same "$shots/menu-closed-1.png" "$f" 0 0 750 450 || fail "the fight went on once the menu closed"
paused=$(count "$f" 275 180 200 90 '#FFFFFF')
echo "   \"暂停\": $paused white pixels"
[ "$paused" -gt 300 ] || fail "the fight is not shown paused"
xdotool key p
sleep 0.5
shoot resumed-1
sleep 1
shoot resumed-2
same "$shots/resumed-1.png" "$f" 0 0 750 450 && fail "P did not resume the fight"

step "another window comes to the front: the fight pauses until P"
xmessage -center "elsewhere" &
other=$!
sleep 1
shoot away-1
sleep 1
shoot away-2
kill "$other"
wait "$other" 2>/dev/null || true
# The right edge of the play area, clear of the other window in the middle.
same "$shots/away-1.png" "$f" 600 0 150 450 || fail "the fight went on behind another window"
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep 0.5
shoot back-1
sleep 1
shoot back-2
same "$shots/back-1.png" "$f" 0 0 750 450 || fail "the fight resumed by itself"
xdotool key p
sleep 0.5
shoot back-resumed-1
sleep 1
shoot back-resumed-2
same "$shots/back-resumed-1.png" "$f" 0 0 750 450 && fail "P did not resume the fight"
grep -q '^match.rules = best-of-three$' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "the rules were not kept"
stop_game
echo "PASS"
