#!/usr/bin/env bash
# Two machines on one LAN find each other without a lobby: a host's beacon
# (a UDP broadcast on port 7771) is heard by the other machine, through the
# library (the probe) and then through the real game: one hosts with
# --host, the other opens Options > 网络对战, whose list shows the host, and
# joins it from there (a click on the host's line, then Enter).
#
#   machine A 192.0.2.10/24 ── veth ── machine B 192.0.2.11/24
#
# Usage: lan_discovery.sh ENET_PROBE [VANTROK]  (the game part needs Xvfb,
# openbox, xdotool and ImageMagick's import; skipped without them)
set -u
PROBE=$(readlink -f "$1")
GAME=${2:+$(readlink -f "$2")}
P=vtd$$
. "$(dirname "$0")/netns-guard.sh" vtd
NSES=()
PIDS=()
OUT=${OUT:-$PWD/netns-logs/lan_discovery}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the LAN test needs root (ip netns)"
command -v ip >/dev/null || skip "no ip command (Debian package iproute2)"
ip netns add "${P}-chk" 2>/dev/null || skip "ip netns add does not work here"
ip netns del "${P}-chk"

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for ns in "${NSES[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
}
trap cleanup EXIT
in_ns() { local n=$1; shift; ip netns exec "${P}-$n" "$@"; }
for n in a b; do
  ip netns add "${P}-$n"
  NSES+=("${P}-$n")
  in_ns "$n" ip link set lo up
done
ip link add eth0 netns "${P}-a" type veth peer name eth0 netns "${P}-b"
in_ns a ip addr add 192.0.2.10/24 brd + dev eth0
in_ns b ip addr add 192.0.2.11/24 brd + dev eth0
in_ns a ip link set eth0 up
in_ns b ip link set eth0 up
rm -rf "$OUT"
mkdir -p "$OUT"
FAILED=0

echo "the library: A announces, B listens"
in_ns b timeout 20 "$PROBE" listen 4 >"$OUT/listen.out" 2>&1 &
listener=$!
sleep 0.3
in_ns a timeout 20 "$PROBE" announce 7770 machine-a 3 >"$OUT/announce.out" 2>&1
wait "$listener"
echo "  $(cat "$OUT/announce.out"); B: $(cat "$OUT/listen.out")"
grep -qx "heard machine-a at 192.0.2.10:7770" "$OUT/listen.out" || { echo "FAIL: B did not hear A"; FAILED=1; }

if [ -z "$GAME" ]; then exit $FAILED; fi
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "SKIPPED the game part: no $tool"; exit $FAILED; }
done
[ -d images ] || { echo "FAIL: no images/ here: run from the build directory"; exit 1; }

echo "the game: A hosts, B finds it in Options > 网络对战 and joins from the list"
# One X server for both machines, through its socket file (which, unlike
# its abstract socket, is seen from every network namespace).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$OUT/display")"
openbox >/dev/null 2>&1 &
PIDS+=($!)
sleep 0.5
export NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy VANTROK_NO_PORTMAP=1 VANTROK_NET_TRACE=1
unset VANTROK_NO_LAN_BEACON
mkdir -p "$OUT/home-a" "$OUT/home-b"
run_game() {  # run_game NS HOME ARGS...
  local n=$1 home=$2
  shift 2
  in_ns "$n" env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" DISPLAY="$DISPLAY" \
    timeout 120 "$GAME" --lang zh "$@"
}
run_game a "$OUT/home-a" --host 7770 --fighter Velmora >"$OUT/game-a.log" 2>&1 &
PIDS+=($!)
run_game b "$OUT/home-b" >"$OUT/game-b.log" 2>&1 &
gameb=$!
PIDS+=($gameb)
window_of() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$1" --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
}
# The game in namespace B runs as a child of `timeout`: find its own pid.
sleep 2
pid_b=$(ip netns pids "${P}-b" | while read -r p; do
  [ "$(readlink -f "/proc/$p/exe")" = "$GAME" ] && echo "$p"; done | head -n1)
win_b=$(window_of "$pid_b")
[ -n "$win_b" ] || { echo "FAIL: no window of the game in B"; exit 1; }
window_named() {
  local w
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && { echo "$w"; return 0; }
  done
  return 1
}
dialog=""
for downs in 2 3 1 4 5; do
  xdotool windowactivate --sync "$win_b" 2>/dev/null || true
  sleep 0.3
  xdotool key alt+o
  sleep 0.4
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
  sleep 0.8
  dialog=$(window_named "$pid_b" '网络对战') && break
  xdotool key Escape
  sleep 0.4
done
[ -n "$dialog" ] || { echo "FAIL: no network match dialog in B"; exit 1; }
for _ in $(seq 30); do
  grep -q "a game on the LAN" "$OUT/game-b.log" && break
  sleep 0.2
done
sleep 0.5
import -window root "$OUT/dialog.png" 2>/dev/null
grep -h "a game on the LAN" "$OUT/game-b.log" | sed 's/^/  /'
grep -q "a game on the LAN: .* at 192.0.2.10:7770" "$OUT/game-b.log" || { echo "FAIL: B's dialog did not list A"; exit 1; }
# A click on its first line chooses it (the address is filled in), Enter
# on the list joins.
read -r lx ly _ _ < <(sed -n 's/^vantrok: the LAN list at //p' "$OUT/game-b.log" | tail -n1)
xdotool mousemove $((lx + 30)) $((ly + 10)) click 1
sleep 0.5
import -window root "$OUT/chosen.png" 2>/dev/null
xdotool key Return
sleep 0.5
import -window root "$OUT/clicked.png" 2>/dev/null
joined=""
for _ in $(seq 20); do
  window_named "$pid_b" '网络对战' >/dev/null || { joined=yes; break; }
  sleep 0.2
done
[ -n "$joined" ] || { echo "FAIL: could not join from the list"; exit 1; }
# Its pick screen: Right lights a fighter, Enter takes it.
sleep 1.5
xdotool windowactivate --sync "$win_b" 2>/dev/null || true
sleep 0.3
xdotool key Right
sleep 0.3
xdotool key Return
for _ in $(seq 50); do
  grep -q "you play player 2" "$OUT/game-b.log" && break
  sleep 0.2
done
grep -h "you play player" "$OUT/game-a.log" "$OUT/game-b.log" | sed 's/^/  /'
import -window root "$OUT/picked.png" 2>/dev/null
grep -q "you play player 2" "$OUT/game-b.log" || { echo "FAIL: B did not join A's match"; tail "$OUT/game-b.log"; exit 1; }
import -window root "$OUT/joined.png" 2>/dev/null
exit $FAILED
