#!/usr/bin/env bash
# The real program's sound, captured with SDL's disk audio driver: music from
# the start on, a louder burst when a blow lands, silence once muted from the
# menu. Then the same
# program where no sound device can be opened: it starts, says so in one line
# and plays. Run from the build directory.
# Usage: sound_e2e.sh path/to/vantrok path/to/vantrok_audio_probe
set -euo pipefail

program=$(readlink -f "$1")
probe=$(readlink -f "$2")
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }
now() { date +%s.%N; }

[ -d sounds ] || fail "no sounds/ here: run from the build directory"
start_window_manager

shoot() { f="$work/$1.png"; import -window root "$f" 2>/dev/null; }
# hp2 FILE: player 2's health, as the length of its red bar
hp2() {
  convert "$1" -crop "104x1+$((px + 494))+$((py + 82))" +repage -format %c histogram:info:- |
    awk 'index($0, "#FF0000") {n += $1} END {print n + 0}'
}
wait_menu() {
  for _ in $(seq 50); do
    shoot menu
    if menu_shown "$f"; then return 0; fi
    sleep 0.3
  done
  fail "the mode menu never showed"
}

step "with the disk audio driver"
audio="$work/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
start_game "$program"
for _ in $(seq 100); do [ -s "$audio" ] && break; sleep 0.05; done
[ -s "$audio" ] || fail "no audio written"
t0=$(now)
locate
wait_menu
locate
find_play_area "$f"
sleep 1.5  # menu music on its own
t_fight=$(now)
choose_fight 200 230 480  # two players, Velmora against Zantho
sleep 1.5
# Player 1 walks up to player 2 and strikes, closer again after a miss (a
# busy machine runs fewer ticks in the same time).
xdotool keydown d
sleep 2.5
xdotool keyup d
shoot start
[ "$(hp2 "$f")" -ge 95 ] || fail "player 2 was hurt before any blow"
landed=""
for _ in $(seq 8); do
  shoot before
  before=$(hp2 "$f")
  t_blow=$(now)
  xdotool key j
  sleep 2.5
  shoot after
  after=$(hp2 "$f")
  echo "player 2's health: $before before the blow, $after after"
  if [ "$after" -lt "$before" ]; then landed=1; break; fi
  xdotool keydown d
  sleep 0.4
  xdotool keyup d
done
[ -n "$landed" ] || fail "no blow landed"
sleep 1
# 选项 > 静音 silences everything, and the choice is kept.
# The pop-up is the fifth on the bar; its last three items are 静音 and the
# two volumes.
xdotool mousemove $((wx + 275)) $((wy + 12)) click 1
sleep 0.5
xdotool key Up Up Up
sleep 0.3
t_mute=$(now)
xdotool key Return
sleep 2.5  # the menu closes and the device drains what it had queued
grep -q '^audio.mute *= *1' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "mute was not kept"
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
check_game_log
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE

"$probe" "$audio" 50 >"$work/loudness.txt"
seconds=$(awk 'END {print $1}' "$work/loudness.txt")
echo "captured ${seconds}s of audio"
fight_at=$(awk -v a="$t_fight" -v b="$t0" 'BEGIN {printf "%.3f", a - b}')
blow_at=$(awk -v a="$t_blow" -v b="$t0" 'BEGIN {printf "%.3f", a - b}')
mute_at=$(awk -v a="$t_mute" -v b="$t0" 'BEGIN {printf "%.3f", a - b}')
# Music throughout: every half second has sound in it (the first is skipped:
# the music fades in).
awk -v end="$mute_at" '
  $1 >= 0.5 && $1 < end - 0.5 { slot = int($1 * 2); sum[slot] += 10 ^ ($2 / 10); n[slot]++ }
  END {
    for (s in sum) { db = 10 * log(sum[s] / n[s]) / log(10); if (db < -45) { printf "silent at %.1fs (%.1f dB)\n", s / 2, db; bad = 1 } }
    exit bad
  }' "$work/loudness.txt" || fail "the music stops"
# The music alone, on the menus, against the loudest moment around the blow.
music=$(awk -v to="$fight_at" '$1 >= 0.5 && $1 < to {print $2}' "$work/loudness.txt" | sort -n |
  awk '{v[NR] = $1} END {print v[int(NR / 2) + 1]}')
burst=$(awk -v from="$blow_at" '$1 >= from - 0.5 && $1 < from + 2.5 {print $2}' "$work/loudness.txt" |
  sort -n | tail -n1)
echo "music ${music} dB, loudest around the blow ${burst} dB"
awk -v m="$music" -v b="$burst" 'BEGIN {exit !(m > -40 && b > m + 6)}' ||
  fail "no burst above the music when the blow landed"
# The capture runs up to a little over half a second behind the clock (the
# device's start, the menu closing): silence is checked from 1.2 s on.
loudest=$(awk -v from="$mute_at" '$1 >= from + 1.2 {print $2}' "$work/loudness.txt" | sort -n | tail -n1)
echo "loudest after muting: ${loudest:-none} dB"
[ -n "$loudest" ] || fail "nothing captured after muting"
awk -v l="$loudest" 'BEGIN {exit !(l < -80)}' || fail "sound after muting"

step "with no sound device"
SDL_AUDIODRIVER=no-such-driver start_game "$program"
locate
wait_menu
locate
find_play_area "$f"
choose_fight 200 230 480
sleep 1
shoot silent-fight
[ "$(hp2 "$f")" -ge 95 ] || fail "no fight without a sound device"
lines=$(grep -c "sound" "$work/game.log" || true)
grep "sound" "$work/game.log" || true
[ "$lines" -eq 1 ] || fail "expected one line about the sound, got $lines"
check_game_log
echo "PASS"
