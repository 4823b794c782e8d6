#!/usr/bin/env bash
# The window as a player resizes it, and the game in English and Chinese, on
# a screen that holds the window at twice the picture's size: the View
# menu's x2 and a fight filling it, full screen on and off with Esc kept by a
# fight, pause, the sizes kept between runs, and the language of the mode
# menu and the menus from the locale variables (only C.UTF-8 needs to exist).
# Run from the build directory. Usage: view_e2e.sh path/to/vantrok
# Screenshots are kept in ./view-shots.
set -euo pipefail

program=$(readlink -f "$1")
shots=$(pwd)/view-shots
rm -rf "$shots"
mkdir -p "$shots"
xvfb_screen=1920x1080x24
. "$(dirname "$0")/display-lib.sh"
step() { echo "-- $*"; }
[ -d images ] || fail "no images/ here: run from the build directory"
start_window_manager

shoot() {  # shoot NAME: screenshot of the whole screen into $f
  f="$shots/$1.png"
  import -window root "$f" 2>/dev/null
}
# count FILE X Y W H COLOUR: pixels of COLOUR in a rectangle of the play area
# (picture coordinates, scaled by zoom onto the screen)
count() {
  local sx sy sw sh
  read -r sx sy sw sh < <(awk -v z="$zoom" -v x="$2" -v y="$3" -v w="$4" -v h="$5" \
    'BEGIN { printf "%d %d %d %d\n", x * z, y * z, w * z, h * z }')
  convert "$1" -crop "${sw}x$sh+$((px + sx))+$((py + sy))" +repage -format %c histogram:info:- |
    awk -v c="$6" 'index($0, c) {n += $1 + 0} END {print n + 0}'
}
# at X Y: the screen point of play-area point X, Y
at() { awk -v z="$zoom" -v x="$1" -v y="$2" -v px="$px" -v py="$py" 'BEGIN { printf "%d %d\n", px + x * z + z / 2, py + y * z + z / 2 }'; }
click_at() { xdotool mousemove $(at "$1" "$2") click 1; sleep 0.4; }
size() { xwininfo -id "$win" | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w "x" h}'; }
# demo_entry_width FILE: the width of the ink of the mode menu's third entry:
# "电脑演示" takes about 170 pixels, "Demo" about 120.
demo_entry_width() {
  local file=$1
  convert "$file" -crop "$((230 * ${zoom%.*}))x$((50 * ${zoom%.*}))+$((px + 290 * ${zoom%.*}))+$((py + 260 * ${zoom%.*}))" +repage \
    -fill black +opaque '#FF0000' -trim -format '%w' info: 2>/dev/null || echo 0
}
# menu_bar_width FILE: how far the menu titles reach along the menu bar
menu_bar_width() {
  convert "$1" -crop "600x14+$wx+$((wy + 6))" +repage -threshold 50% -negate -trim -format '%[fx:page.x + w]' info:
}
# red_pixels FILE: the red of the mode menu's entries, anywhere on the screen
red_pixels() { convert "$1" -format %c histogram:info:- | awk '/#FF0000/ {n += $1} END {print n + 0}'; }
wait_menu() {
  for _ in $(seq 60); do
    shoot "$1"
    menu_shown "$f" && return 0
    sleep 0.3
  done
  fail "the mode menu never showed"
}
# run_language NAME ENV...: starts the game with the environment given (the
# desktop's own variables cleared), and reports the menu bar's and the demo
# entry's widths.
run_language() {
  local name=$1
  shift
  start_game env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" "$program" ${game_args:-}
  locate
  zoom=1
  wait_menu "lang-$name"
  locate
  shoot "lang-$name"
  find_play_area "$f"
  bar=$(menu_bar_width "$f")
  demo=$(demo_entry_width "$f")
  echo "$name: menu bar titles reach $bar px, demo entry $demo px wide"
  kill "$game_pid"
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
  [ -n "${keep_settings:-}" ] || rm -rf "$XDG_CONFIG_HOME"
}

step "Chinese by default, for zh_CN and for C.UTF-8; English for en_US.UTF-8"
run_language default
zh_bars="$bar"
[ "$demo" -ge 160 ] || fail "the default mode menu is not the Chinese one"
run_language zh LANG=zh_CN.UTF-8
zh_bars="$zh_bars $bar"
[ "$demo" -ge 160 ] || fail "LANG=zh_CN.UTF-8 does not show the Chinese mode menu"
run_language c LANG=C.UTF-8
zh_bars="$zh_bars $bar"
[ "$demo" -ge 160 ] || fail "LANG=C.UTF-8 does not show the Chinese mode menu"
run_language en LANG=en_US.UTF-8
[ "$demo" -lt 140 ] && [ "$demo" -gt 60 ] || fail "LANG=en_US.UTF-8 does not show the English mode menu"
# "Game Scene Help View" is shorter than "游戏(G) 场景(S) 帮助(H) 视图(V)".
for zh_bar in $zh_bars; do
  [ "$bar" -lt $((zh_bar - 20)) ] || fail "menu bars of $bar and $zh_bar px: not English and Chinese"
done

step "--lang en wins over a Chinese locale, and is kept for the next run"
"$program" --lang fr >/dev/null 2>&1 && fail "--lang fr was taken"
keep_settings=1 game_args="--lang en" run_language lang-en LANG=zh_CN.UTF-8
[ "$demo" -lt 140 ] || fail "--lang en did not show English"
keep_settings=1 run_language kept-en LANG=zh_CN.UTF-8
[ "$demo" -lt 140 ] || fail "the English chosen by --lang was not kept"
rm -rf "$XDG_CONFIG_HOME"

step "English game at x2: the mode menu and both picks by mouse, the fight fills the window"
start_game env LANG=en_US.UTF-8 "$program"
locate
zoom=1
wait_menu en-menu
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key ctrl+2
sleep 1
locate
shoot x2-menu
find_play_area "$f"
echo "x2: window $(size), play area at $px,$py, zoom $zoom"
[ "$zoom" = 2 ] || fail "Ctrl+2 did not make the play area twice the picture ($(size))"
click_at 400 285     # the computer demo
click_at 239 200     # Velmora
click_at 480 200     # Zantho
sleep 0.6
shoot x2-fight
bars=$(( $(count "$f" 154 72 100 20 '#FF0000') + $(count "$f" 496 72 100 20 '#FF0000') ))
echo "x2 health bars: $bars red pixels"
[ "$bars" -ge $((2 * 1700 * 4)) ] || fail "no fight at x2"
# The picture fills the window: no bars, and the stage (picture x 100 to
# 650) where twice its place puts it.
[ "$px" = "$wx" ] || fail "bars beside the picture at x2"
colours_at() { convert "$f" -crop "8x200+$((px + 2 * $1))+$((py + 400))" +repage -format %k info:; }
[ "$(colours_at 102)" -gt 3 ] && [ "$(colours_at 644)" -gt 3 ] || fail "the fight does not fill the window"
[ "$(colours_at 90)" = 1 ] && [ "$(colours_at 660)" = 1 ] || fail "the stage is not where x2 puts it"

step "pause holds the fight still; resume moves it"
xdotool key p
sleep 0.3
shoot paused-1
sleep 1
shoot paused-2
crop() { convert "$1" -crop "1500x900+$px+$py" +repage "$2"; }
crop "$shots/paused-1.png" "$work/a.png"
crop "$shots/paused-2.png" "$work/b.png"
diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
echo "pixels changed in a paused second: $diff"
[ "$diff" = 0 ] || fail "the paused fight moved"
xdotool key p
sleep 0.5
shoot resumed-1
sleep 1
shoot resumed-2
crop "$shots/resumed-1.png" "$work/a.png"
crop "$shots/resumed-2.png" "$work/b.png"
diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
echo "pixels changed in a resumed second: $diff"
[ "$diff" != 0 ] || fail "the fight did not go on after the pause"

step "full screen: F11 on, Esc ends the fight but keeps full screen, then leaves it"
xdotool key F11
sleep 1
[ "$(size)" = "1920x1080" ] || fail "F11 did not go full screen ($(size))"
shoot fullscreen
# 1080 / 450 = 2.4: bars of 60 pixels left and right, the stage between.
[ "$(convert "$f" -crop 50x1000+5+40 +repage -format %k info:)" = 1 ] || fail "no black bar at the left"
[ "$(convert "$f" -crop 400x300+760+600 +repage -format %k info:)" -gt 50 ] || fail "no fight in full screen"
# Pressed, Esc ends the fight; released, it leaves the game-over screen.
xdotool keydown Escape
sleep 0.6
[ "$(size)" = "1920x1080" ] || fail "Esc in a fight left full screen"
xdotool keyup Escape
sleep 0.6
shoot fullscreen-menu
red=$(red_pixels "$f")
[ "$red" -gt 3000 ] || fail "the release of Esc did not return to the mode menu ($red red pixels)"
[ "$(size)" = "1920x1080" ] || fail "the release of Esc left full screen"
xdotool key Escape
sleep 1
[ "$(size)" != "1920x1080" ] || fail "Esc on the mode menu did not leave full screen"
echo "after Esc: $(size)"
xdotool key alt+Return
sleep 1
[ "$(size)" = "1920x1080" ] || fail "Alt+Enter did not go full screen"
xdotool key alt+Return
sleep 1
[ "$(size)" != "1920x1080" ] || fail "Alt+Enter did not leave full screen"
shoot windowed-again

step "the window size is kept for the next run"
windowed=$(size)
xdotool key alt+F4
for _ in $(seq 30); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "the window did not close"
game_pid=""
grep -q '^window.zoom = 2$' "$XDG_CONFIG_HOME/vantrok/settings.ini" || fail "x2 not kept: $(cat "$XDG_CONFIG_HOME/vantrok/settings.ini")"
start_game "$program"
for _ in $(seq 60); do
  shoot next-run
  [ "$(red_pixels "$f")" -gt 3000 ] && break
  sleep 0.3
done
locate
shoot next-run
find_play_area "$f"
echo "next run: window $(size) (was $windowed), zoom $zoom"
[ "$zoom" = 2 ] && [ "$px" = "$wx" ] || fail "the next run did not open at x2"

kill -0 "$game_pid" 2>/dev/null || fail "the program ended by itself"
check_game_log
echo "all checks passed"
