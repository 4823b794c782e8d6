#!/usr/bin/env bash
# The real game through the lobby, in the namespaces of lib.sh: one creates a
# room (--create), the other joins it by its code as a player would type it
# (lower case, a dash), both pick with --fighter, and the host's player holds
# an attack until the knock-out. Each program runs in its own namespace and
# draws on one Xvfb of the test's (through its socket file).
#   two routers, each a NAT      -> connected directly, whole match, same replays
#   one router symmetric NAT     -> connected through the relay, whole match, same replays
#   both behind one router       -> connected on the LAN
#   two lobbies sharing redis    -> a room of lobby A joined through lobby B
#   bad links (linkemu, direct --host/--join): 50 +- 10 ms 5 % loss;
#     120 +- 40 ms, 15 % loss, 5 % duplicates, 5 % reordering -> the same end on both
# Prints each topology's time to connect, the relay's bytes per match and the
# rollback figures on the bad links.
# Usage: game_nat.sh LOBBY PROBE LINKEMU GAME   (run from the build directory)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
GAME_BIN=$(readlink -f "$4")
need_netns
for tool in Xvfb xdotool openbox; do
  command -v $tool >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
done
[ -d images ] || { echo "FAIL: no images/ here: run from the build directory"; exit 1; }
build_topology
BUILD=$PWD

# --- one X server for every program (namespaces share its socket file) ---
exec 5>"$OUT/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$OUT/display" ] && break; sleep 0.1; done
[ -s "$OUT/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$OUT/display")"
openbox --sm-disable >"$OUT/wm.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
export NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy

fail() { echo "FAIL: $*"; FAILED=1; }
# ONLY="direct relay ..." runs some of the topologies (while working on one).
want() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

# game NAME NS ARGS...: the game in namespace NS, its own settings and data,
# its stderr in $OUT/NAME.log; sets GAME_PID_NAME.
game() {
  local name=$1 where=$2
  shift 2
  mkdir -p "$OUT/$name-home/config" "$OUT/$name-home/data"
  # Not through a shell function: the PID must be the game's own.
  ip netns exec "$(ns "$where")" env XDG_CONFIG_HOME="$OUT/$name-home/config" \
    XDG_DATA_HOME="$OUT/$name-home/data" "$GAME_BIN" "$@" >"$OUT/$name.log" 2>&1 &
  PIDS+=($!)
  eval "GAME_PID_$name=$!"
}
stop_game() {
  local pid
  eval "pid=\$GAME_PID_$1"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
# wait_for SECONDS NAME PATTERN: a line in that program's log, or false.
wait_for() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    grep -q -- "$3" "$OUT/$2.log" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "--- $2.log:"
  tail -n 15 "$OUT/$2.log"
  return 1
}
# focus NAME: brings that program's main window to the front.
focus() {
  local pid w=""
  eval "pid=\$GAME_PID_$1"
  for _ in $(seq 50); do
    w=$(xdotool search --all --pid "$pid" --name '^Vantrok V1\.0$' 2>/dev/null | head -n1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || return 1
  xdotool windowactivate --sync "$w" 2>/dev/null
  sleep 0.3
}

# fight HOST JOIN SECONDS: the host's player presses attack 1 until both logs
# have the knock-out; the same end line on both, and the same replay.
fight() {
  local h=$1 j=$2 end
  wait_for 15 "$h" "you play player 1" && wait_for 15 "$j" "you play player 2" || { fail "$h/$j: no fight"; return 1; }
  focus "$h" || { fail "$h: no window"; return 1; }
  # Pressed and released over and over: each change is news the other side
  # guessed wrong until it arrives (rollbacks on a slow link).
  end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    grep -q 'game over' "$OUT/$h.log" && grep -q 'game over' "$OUT/$j.log" && break
    xdotool keydown j
    sleep 0.6
    xdotool keyup j
    sleep 0.15
  done
  local he je
  he=$(grep -o 'game over at .*' "$OUT/$h.log")
  je=$(grep -o 'game over at .*' "$OUT/$j.log")
  echo "    $h: $he"
  echo "    $j: $je"
  grep -h "rollbacks" "$OUT/$h.log" "$OUT/$j.log" | sed 's/^/    /'
  grep -h "input delay" "$OUT/$h.log" "$OUT/$j.log" | sed 's/^/    /'
  [ -n "$he" ] || { fail "$h/$j: the fight did not end within $3 s"; return 1; }
  [ "$he" = "$je" ] || { fail "$h/$j: different ends"; return 1; }
  # A key leaves the game-over screen: the match ends and both keep a replay.
  sleep 0.5
  xdotool key Return
  sleep 0.3
  xdotool key space
  wait_for 10 "$h" "recorded in" && wait_for 10 "$j" "recorded in" || { fail "$h/$j: no replay"; return 1; }
  local hf jf
  hf=$(sed -n 's/^vantrok: network match recorded in //p' "$OUT/$h.log")
  jf=$(sed -n 's/^vantrok: network match recorded in //p' "$OUT/$j.log")
  cmp -s "$hf" "$jf" || { fail "$h/$j: the two replays differ"; return 1; }
  if [ -n "${TIMED:-}" ]; then
    # A fight with a timer ends at the knock-out or when time runs out.
    grep -q '^end [0-9]* \(ko\|time\) ' "$hf" || { fail "$h/$j: the replay ends neither at a knock-out nor at time"; return 1; }
    echo "    identical replays, ending at $(sed -n 's/^end [0-9]* \([a-z]*\) .*/\1/p' "$hf")"
    return 0
  fi
  grep -q '^end [0-9]* ko ' "$hf" || { fail "$h/$j: the replay does not end at the knock-out"; return 1; }
  echo "    identical replays, ending at the knock-out"
}

# room NAME HOST_NS JOIN_NS HOST_LOBBY JOIN_LOBBY PATH FIGHT: a room created
# on one side, joined on the other, connected by PATH; FIGHT: whole match.
room() {
  local name=$1 hn=$2 jn=$3 hl=$4 jl=$5 path=$6 whole=$7 code typed
  echo "$name:"
  game "${name}_host" "$hn" --lobby "$hl" --create --fighter Velmora
  wait_for 10 "${name}_host" "^vantrok: room " || { fail "$name: no room code"; return 1; }
  code=$(sed -n 's/^vantrok: room //p' "$OUT/${name}_host.log" | head -n1)
  # As a player might type it.
  typed="$(echo "${code:0:3}" | tr 'A-Z' 'a-z')-${code:3}"
  echo "    room $code, joined as '$typed'"
  game "${name}_join" "$jn" --lobby "$jl" --room "$typed" --fighter Zantho
  if wait_for 20 "${name}_host" "network match: connected" && wait_for 20 "${name}_join" "network match: connected"; then
    for side in host join; do
      echo "    $side: $(grep -h 'network match: connected' "$OUT/${name}_$side.log") ($(grep -ho 'connected after [0-9]* ms' "$OUT/${name}_$side.log"))"
    done
    grep -q "network match: connected $path\$" "$OUT/${name}_host.log" &&
      grep -q "network match: connected $path\$" "$OUT/${name}_join.log" || fail "$name: not connected $path"
  else
    fail "$name: not connected"
  fi
  if [ "$whole" = yes ]; then
    # A third program asks to watch: it reaches the room's host through the relay.
    game "${name}_watch" f --lobby "$hl" --spectate "$code"
    wait_for 15 "${name}_watch" "network match: connected through the relay" || fail "$name: the spectator got nowhere"
    fight "${name}_host" "${name}_join" 120
    # The spectator ran the same fight to the same end, and kept the same replay.
    if wait_for 15 "${name}_watch" "network match: game over"; then
      local he we hf wf
      he=$(grep -o 'game over at .*' "$OUT/${name}_host.log" | head -n1)
      we=$(grep -o 'game over at .*' "$OUT/${name}_watch.log" | head -n1)
      [ "$he" = "$we" ] || fail "$name: the spectator saw another end: $we"
      hf=$(sed -n 's/^vantrok: network match recorded in //p' "$OUT/${name}_host.log" | head -n1)
      wf=$(sed -n 's/^vantrok: network match recorded in //p' "$OUT/${name}_watch.log" | head -n1)
      cmp -s "$hf" "$wf" || fail "$name: the spectator's replay differs from the players'"
      echo "    spectator (through the relay): the same end, an identical replay"
    else
      fail "$name: the spectator did not see the knock-out"
    fi
    stop_game "${name}_watch"
  else
    wait_for 15 "${name}_host" "you play player 1" && wait_for 15 "${name}_join" "you play player 2" ||
      fail "$name: the fight did not start"
  fi
  stop_game "${name}_host"
  stop_game "${name}_join"
  grep -h "relay carried" "$OUT/${name}_host.log" "$OUT/${name}_join.log" | sed 's/^/    /'
}

start_lobby main --port 7780
L=203.0.113.1:7780
STARTED=$SECONDS

want direct && room direct a1 b1 $L $L "directly" yes

if want relay; then
  router_nat ra --random-fully
  room relay a1 b1 $L $L "through the relay" yes
  router_nat ra
fi

want lan && room lan a1 a2 $L $L "on the LAN" no

if want failures; then
  echo "failures:"
  # A code that names no room, and a lobby that is not there.
  game nosuch b1 --lobby $L --room KX7M4Q
  game nolobby b1 --lobby 203.0.113.1:7799 --create
  wait_for 10 nosuch "vantrok: lobby: no such room" || fail "a wrong code was not refused as such"
  wait_for 10 nolobby "vantrok: lobby: the lobby does not answer" || fail "a missing lobby was not reported"
  grep -h "vantrok: lobby: " "$OUT/nosuch.log" "$OUT/nolobby.log" | sed 's/^/    /'
  stop_game nosuch
  stop_game nolobby
fi

echo "lobby:"
stop_lobby main | sed 's/^/  /'

if ! want redis; then
  :
elif command -v redis-server >/dev/null; then
  ip netns exec "$(ns i)" redis-server --port 6391 --bind 127.0.0.1 --save "" --appendonly no \
    --dir "$OUT" --daemonize no >"$OUT/redis.log" 2>&1 &
  PIDS+=($!)
  REDIS_PID=$!
  for _ in $(seq 50); do grep -q "Ready to accept" "$OUT/redis.log" && break; sleep 0.1; done
  start_lobby ra_lobby --bind 203.0.113.1 --port 7780 --public 203.0.113.1:7780 --redis redis://127.0.0.1:6391/0
  start_lobby rb_lobby --bind 203.0.113.17 --port 7781 --public 203.0.113.17:7781 --redis redis://127.0.0.1:6391/0
  room redis a1 b1 203.0.113.1:7780 203.0.113.17:7781 "directly" no
  grep -q "joined" "$OUT/ra_lobby.log" || fail "redis: the joiner never reached lobby A"
  stop_lobby ra_lobby >/dev/null
  stop_lobby rb_lobby >/dev/null
  kill "$REDIS_PID" 2>/dev/null
  wait "$REDIS_PID" 2>/dev/null
else
  echo "redis: skipped (no redis-server)"
fi

# link NAME DELAY JITTER LOSS DUP REORDER [RULES]: a direct match, the joiner
# behind router B reaching the host (on the internet, f) through the link
# emulator; RULES: the host's rule set (game.rules), which the match plays.
link_match() {
  local name=$1
  echo "$name: ${2} +- ${3} ms, loss $4, duplicates $5, reordering $6${7:+, $7 rules}"
  if [ -n "${7:-}" ]; then
    mkdir -p "$OUT/${name}_host-home/config/vantrok"
    echo "game.rules = $7" >"$OUT/${name}_host-home/config/vantrok/settings.ini"
  fi
  LINK_PORT=$((LINK_PORT + 1))
  # Not through a shell function: its PID must be the emulator's own.
  ip netns exec "$(ns i)" "$LINKEMU_BIN" --listen 203.0.113.1:$LINK_PORT --to 203.0.113.34:$LINK_PORT \
    --delay "$2" --jitter "$3" --loss "$4" --dup "$5" --reorder "$6" --seed 11 --seconds 170 >"$OUT/$name.emu" 2>&1 &
  PIDS+=($!)
  local emu=$!
  game "${name}_host" f --host $LINK_PORT --fighter Velmora
  sleep 1
  game "${name}_join" b1 --join 203.0.113.1:$LINK_PORT --fighter Zantho
  TIMED=${7:-} fight "${name}_host" "${name}_join" 150
  if [ -n "${7:-}" ]; then
    local hf
    hf=$(sed -n 's/^vantrok: network match recorded in //p' "$OUT/${name}_host.log")
    grep -q "^game $7\$" "$hf" 2>/dev/null || fail "$name: the match was not played under the $7 rules"
  fi
  stop_game "${name}_host"
  stop_game "${name}_join"
  kill "$emu" 2>/dev/null
  wait "$emu" 2>/dev/null
  sed 's/^/    /' "$OUT/$name.emu"
}
LINK_PORT=7790
want mild && link_match mild 50 10 0.05 0 0
want bad && link_match bad 120 40 0.15 0.05 0.05
want competitive && link_match competitive 50 10 0.05 0 0 competitive

echo "all topologies in $((SECONDS - STARTED)) s"
exit $FAILED
