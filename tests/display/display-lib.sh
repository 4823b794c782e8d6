# Shared by the display tests (sourced, not run): a scratch folder, a private
# X server, and clean-up of everything started.
#   work    scratch folder, removed at exit
#   DISPLAY the private server's display
#   game_pid set it to the program's pid so that it is stopped at exit

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The game's settings and data stay in the scratch folder, never the real home.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# A program that hosts asks no router to open its port: these tests run on
# the machine's own network (the port mapping test sets up a router of its
# own in network namespaces).
export VANTROK_NO_PORTMAP=1
# Nor announces its game on the machine's real LAN.
export VANTROK_NO_LAN_BEACON=1

fail() { echo "FAIL: $*"; exit 1; }

# Our own display: the first free number, reported by the server itself.
exec 5> "$work/display"
# A test may ask for another screen size by setting xvfb_screen first.
Xvfb -displayfd 5 -screen 0 "${xvfb_screen:-1280x800x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# A window manager, as on a player's desktop: decorations, and the keyboard
# moving to each new dialog and message box.
wm_pid=""
start_window_manager() {
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "the window manager did not start"
}

# start_game PROGRAM [ARGS...]: starts the game in the current directory and
# waits for its main window; sets game_pid and win.
start_game() {
  "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && return 0
    sleep 0.1
  done
  fail "no window titled 'Vantrok V1.0'"
}

# The game's own complaints (toolkit criticals, failed assertions) fail a test.
check_game_log() {
  if grep -E 'CRITICAL|Assert|assert' "$work/game.log"; then fail "the program complained"; fi
}

# locate: where the window's client area is on the screen (wx, wy). A window
# manager moves it when it adds its decorations, so read it again once the
# mode menu shows.
locate() {
  read -r wx wy < <(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
}

# menu_shown FILE: the screenshot has the red entry texts where the mode menu
# has them (below any menu bar).
menu_shown() {
  local n
  n=$(convert "$1" -crop "200x240+$((wx + 300))+$((wy + 120))" +repage -format %c histogram:info:- | awk '/#FF0000/ {n += $1} END {print n + 0}')
  [ "$n" -gt 1500 ]
}

# find_play_area FILE: on a screenshot of the mode menu, sets px, py to the
# play area's corner and zoom to its scale (screen pixels per picture pixel).
# The canvas starts at the first black row under the menu bar; the picture
# sits in it as the game places it: the largest 5:3 fit, centred, drawn at a
# whole number when within 6% of one.
find_play_area() {
  local row cw ch ox oy
  row=$(convert "$1" -crop "1x120+$((wx + 5))+$wy" +repage txt:- | awk -F'[,:]' '/#000000/ && !found {print $2; found = 1}')
  [ -n "$row" ] || fail "cannot find the play area"
  read -r cw ch < <(xwininfo -id "$win" | awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w, h}')
  read -r ox oy zoom < <(awk -v w="$cw" -v h="$((ch - row))" 'BEGIN {
    fit = w / 750; if (h / 450 < fit) fit = h / 450
    n = int(fit)
    if (n >= 1 && fit <= n * 1.06) { pw = 750 * n; ph = 450 * n; s = n }
    else { pw = int(750 * fit + 0.5); ph = int(450 * fit + 0.5); s = pw / 750 }
    print int((w - pw) / 2), int((h - ph) / 2), s }')
  px=$((wx + ox))
  py=$((wy + row + oy))
}

# choose_fight ENTRY_Y FIRST_X SECOND_X: on the mode menu, clicks the mode
# entry at play-area height ENTRY_Y, then the fighter previews at play-area
# x FIRST_X and SECOND_X. px, py: the play area's corner on the screen.
choose_fight() {
  xdotool mousemove $((px + 400)) $((py + $1)) click 1
  sleep 0.4
  xdotool mousemove $((px + $2)) $((py + 200)) click 1
  sleep 0.4
  xdotool mousemove $((px + $3)) $((py + 200)) click 1
}
