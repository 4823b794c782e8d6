#!/usr/bin/env bash
# The competitive rules in the real program, on its own X server: chosen in
# settings.ini (game.rules = competitive), a one-player single fight shows
# its timer at the top; the Options menu's 比赛规则 submenu has 竞技规则
# checked, and choosing it unchecks it and keeps the classic game.
# Run from the build directory. Usage: rules_e2e.sh path/to/vantrok.
# Screenshots stay in ./rules-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/rules-shots
rm -rf "$shots"
mkdir -p "$shots"
. "$(dirname "$0")/display-lib.sh"
[ -d images ] || fail "no images/ here: run from the build directory"
shoot() { f="$shots/$1.png"; import -window root "$f" 2>/dev/null; }
count() {  # count FILE X Y W H COLOUR: pixels of COLOUR in a play-area rectangle
  convert "$1" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}

start_window_manager
mkdir -p "$XDG_CONFIG_HOME/vantrok"
printf 'game.rules = competitive\n' >"$XDG_CONFIG_HOME/vantrok/settings.ini"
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
shoot fight
timer=$(count "$f" 330 50 90 45 '#FFFFFF')
echo "timer: $timer white pixels"
[ "$timer" -gt 80 ] || fail "no timer at the top of a competitive fight"

# Options (选项) is the menu bar's third menu; its 比赛规则 submenu.
xdotool key alt+o
sleep 0.8
xdotool key Down Down Down Down Right
sleep 0.8
shoot options
grep -q '^game.rules = competitive$' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "the rule set was lost"
# The submenu's last item, 竞技规则, is checked; choosing it unchecks it and
# keeps the classic game.
xdotool key Down Down Return
sleep 0.8
grep -q '^game.rules = classic$' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "the classic game was not kept"
check_game_log
echo "rules_e2e: ok"
