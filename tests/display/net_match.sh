#!/usr/bin/env bash
# Two copies of the real program in a network match on the loopback address
# (127.0.0.1 only), on their own X server: one, after local fights of every
# mode, hosts from its Options menu, a fresh one joins, each
# picks its own fighter on its own pick screen, keys sent to each window move
# that window's fighter on both screens, and the fight runs to its end with
# the same end on both. Then a second match, in which closing one program
# ends the match on the other at once. Run from the build directory.
# Usage: net_match.sh path/to/vantrok. Screenshots stay in ./net-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/net-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }
host_pid=""
join_pid=""
replay_pid=""
watch_pid=""
trap 'for p in $host_pid $join_pid $replay_pid $watch_pid; do kill "$p" 2>/dev/null || true; done; cleanup' EXIT

[ -d images ] || fail "no images/ here: run from the build directory"
start_window_manager
# A port of this run's own, so that runs side by side do not meet.
port=$((20000 + $$ % 20000))
export VANTROK_NET_TRACE=1

# window_of PID: the main window of that program.
window_of() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$1" --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no window of pid $1"
}
# start NAME ARGS...: starts a copy with its own log; sets pid and window.
start() {
  local name=$1
  shift
  "$program" "$@" >"$work/$name.log" 2>&1 &
  eval "${name}_pid=$!"
  eval "${name}_win=\$(window_of \$${name}_pid)"
}
# at NAME: brings that window to the front, and sets px, py to its play area.
at() {
  win=$(eval echo "\$${1}_win")
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.3
  locate
  import -window root "$work/probe.png" 2>/dev/null
  find_play_area "$work/probe.png"
}
shot_n=0
shoot() {  # shoot NAME: the whole screen
  shot_n=$((shot_n + 1))
  f="$shots/$(printf '%02d' $shot_n)-$1.png"
  import -window root "$f" 2>/dev/null
}
# count FILE X Y W H COLOUR: pixels of COLOUR in a play-area rectangle
count() {
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}
# log_wait SECONDS NAME PATTERN: waits for a line in that copy's log.
log_wait() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    grep -q -- "$3" "$work/$2.log" && return 0
    sleep 0.2
  done
  echo "--- $2.log"; tail -n 20 "$work/$2.log"
  fail "$2: no '$3' within $1 s"
}
# last_tick NAME: the last confirmed-tick line both logs have, as "tick x1 x2".
common_tick() {
  local t
  t=$(grep -h '^net: tick' "$work/host.log" | grep -Fx -f - "$work/join.log" | tail -n1)
  [ -n "$t" ] || fail "the two programs share no confirmed tick"
  echo "$t" | sed -E 's/net: tick ([0-9]+) x1=(-?[0-9]+) x2=(-?[0-9]+).*/\1 \2 \3/'
}

step "a program plays a local fight of each mode first: pauses, changes the scene, zooms, leaves with Esc"
mkdir -p "$XDG_CONFIG_HOME/vantrok"
printf 'net.host = true\nnet.port = %s\n' "$port" >"$XDG_CONFIG_HOME/vantrok/settings.ini"
start host
xdotool windowmove "$host_win" 0 0
sleep 6  # the splash
for entry_y in 125 205 285; do
  at host
  choose_fight "$entry_y" 239 480
  sleep 0.5
  xdotool keydown d
  sleep 2
  xdotool keyup d
  xdotool key p
  sleep 0.5
  xdotool key p
  xdotool key alt+s
  sleep 0.4
  xdotool key Down Down Return
  sleep 0.3
  xdotool key ctrl+2
  sleep 1
  xdotool keydown Left
  sleep 1
  xdotool keyup Left
  xdotool key ctrl+1
  sleep 0.8
  xdotool key Escape
  sleep 0.5
  xdotool key space
  sleep 0.5
done
shoot host-after-local-fights

step "it hosts on 127.0.0.1:$port through Options > the network match; a fresh program joins"
# window_named PID NAME: whether that program shows a window of that title
# (xdotool's own search does not match titles outside ASCII).
window_named() {
  local w
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && return 0
  done
  return 1
}
hosting=""
for downs in 2 3 1 4; do
  at host
  xdotool key alt+o
  sleep 0.4
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
  sleep 0.8
  if window_named "$host_pid" '网络对战'; then
    xdotool key Return
    hosting=yes
    break
  fi
  xdotool key Escape  # another item's dialog, or the menu itself
  sleep 0.4
done
[ -n "$hosting" ] || fail "no network match dialog from the Options menu"
sleep 1
start join --join "127.0.0.1:$port"
xdotool windowmove "$join_win" 500 280
sleep 1.5

step "each side picks on its own pick screen: the host player 1's, the joiner player 2's"
at host
shoot host-pick
[ "$(count "$f" 220 40 300 70 '#0000FF')" -gt 200 ] || fail "the host does not show player 1's pick screen"
xdotool mousemove $((px + 239)) $((py + 200)) click 1
at join
shoot join-pick
[ "$(count "$f" 220 40 300 70 '#FFFF00')" -gt 200 ] || fail "the joiner does not show player 2's pick screen"
xdotool mousemove $((px + 480)) $((py + 200)) click 1
log_wait 5 host "you play player 1; Velmora against Zantho"
log_wait 5 join "you play player 2; Velmora against Zantho"
# The input delay both chose from the round trip (the host's choice).
log_wait 5 host "input delay [0-4] ticks (round trip [0-9]* ms)"
log_wait 5 join "input delay [0-4] ticks (round trip"
grep -h "input delay" "$work/host.log" "$work/join.log"

step "player 2's keys in the host's window walk the host's fighter (player 1) on both screens"
at host
xdotool keydown Right
sleep 1.5
xdotool keyup Right
sleep 1.2
read -r tick x1 x2 < <(common_tick)
echo "   tick $tick: player 1 at $x1, player 2 at $x2"
[ "$x1" -gt 150 ] && [ "$x2" -eq 600 ] || fail "the host's keys did not move its own fighter alone"
shoot host-walked

step "player 1's keys in the joiner's window walk the joiner's fighter (player 2) on both screens"
at join
xdotool keydown a
sleep 1.5
xdotool keyup a
sleep 1.2
read -r tick2 y1 y2 < <(common_tick)
echo "   tick $tick2: player 1 at $y1, player 2 at $y2"
[ "$y1" -eq "$x1" ] && [ "$y2" -lt 600 ] || fail "the joiner's keys did not move its own fighter alone"
shoot join-walked

step "the host holds an attack: the fight runs to its end, the same end on both"
at host
xdotool keydown j
end_by=$((SECONDS + 90))
while [ $SECONDS -lt $end_by ]; do
  grep -q 'game over' "$work/host.log" && grep -q 'game over' "$work/join.log" && break
  sleep 0.5
done
xdotool keyup j
host_end=$(grep -o 'game over at .*' "$work/host.log" || true)
join_end=$(grep -o 'game over at .*' "$work/join.log" || true)
echo "   host:   $host_end"
echo "   joiner: $join_end"
[ -n "$host_end" ] || fail "the fight did not end"
[ "$host_end" = "$join_end" ] || fail "the two programs saw different ends"
sleep 0.5
shoot both-game-over
# Who won ("Velmora 胜", gold) shows above the line of the keys (Enter, Esc).
[ "$(count "$f" 100 290 550 90 '#FFDC00')" -gt 50 ] || fail "the host's game-over screen hides who won"
kill -0 "$host_pid" && kill -0 "$join_pid" || fail "a program died"

step "Esc leaves the host's game-over screen (other keys do not); the joiner stays on its own"
at host
xdotool key Return
sleep 0.3
xdotool key space
sleep 0.5
grep -q "network match ended" "$work/host.log" && fail "a key other than Esc left the game-over screen"
xdotool key Escape
log_wait 3 host "network match ended: quit"
log_wait 3 join "network match ended: other side left"
log_wait 3 host "rolled back [0-9]* ticks, lost [0-9.]*% of packets"
grep -h "rolled back" "$work/host.log" "$work/join.log"
shoot after-fight
kill -0 "$join_pid" || fail "the joiner died"
kill "$host_pid" "$join_pid"
wait "$host_pid" "$join_pid" 2>/dev/null || true
check_game_log_of() { if grep -E 'CRITICAL|Assert|assert' "$work/$1.log"; then fail "$1 complained"; fi; }
check_game_log_of host
check_game_log_of join
mv "$work/host.log" "$work/host-1.log"
mv "$work/join.log" "$work/join-1.log"

step "each program kept the match as a replay, the same fight on both"
host_file=$(sed -n 's/^vantrok: network match recorded in //p' "$work/host-1.log")
join_file=$(sed -n 's/^vantrok: network match recorded in //p' "$work/join-1.log")
[ -s "$host_file" ] && [ -s "$join_file" ] || fail "a program kept no replay of the match"
[ "$host_file" != "$join_file" ] || fail "both programs wrote one file"
cmp "$host_file" "$join_file" || fail "the two programs recorded different fights"
grep -q '^end [0-9]* ko ' "$host_file" || fail "the replay does not end at the knock-out"

step "the program plays the match's replay back to the same end"
start replay --replay "$host_file"
at replay
xdotool key 4
log_wait 40 replay "the fight matches the recording"
grep -h 'replay played' "$work/replay.log"
kill "$replay_pid" 2>/dev/null || true
wait "$replay_pid" 2>/dev/null || true

step "a second match: closing the joiner's window ends it on the host at once"
port=$((port + 1))
start host --host "$port"
xdotool windowmove "$host_win" 0 0
sleep 1
start join --join "127.0.0.1:$port"
xdotool windowmove "$join_win" 500 280
sleep 1.5
at host
xdotool mousemove $((px + 480)) $((py + 200)) click 1
at join
xdotool mousemove $((px + 239)) $((py + 200)) click 1
log_wait 5 host "Zantho against Velmora"
log_wait 5 join "Zantho against Velmora"

step "a third program watches with --spectate; F3 shows the host's link"
start watch --spectate "127.0.0.1:$port"
xdotool windowmove "$watch_win" 250 140
log_wait 8 watch "watching fight 1; Zantho against Velmora"
sleep 1
shoot spectator
at host
xdotool key F3
sleep 0.6
shoot host-overlay
[ "$(count "$f" 490 100 300 110 '#101020')" -gt 5000 ] || fail "F3 shows no link overlay"
sleep 1
at join
closed_at=$SECONDS
xdotool key alt+F4
log_wait 3 host "network match ended: other side left"
[ $((SECONDS - closed_at)) -le 2 ] || fail "the host took too long to notice"
log_wait 3 watch "network match ended: other side left"
sleep 0.5
shoot host-told
kill -0 "$host_pid" || fail "the host died"
check_game_log_of host
check_game_log_of watch
kill "$watch_pid" 2>/dev/null || true
echo "PASS"
