#!/usr/bin/env bash
# The link emulator itself, on loopback (no namespaces needed): numbered
# datagrams through it, and what came out has the delay, loss, duplicates and
# reordering asked for, and the same seed gives the same losses.
# Usage: lobby_link.sh LOBBY PROBE LINKEMU
set -u
PROBE_BIN=$(readlink -f "$2")
LINKEMU_BIN=$(readlink -f "$3")
OUT=$PWD/netns-logs/lobby_link
mkdir -p "$OUT"
FAILED=0
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done' EXIT
base=$((20000 + $$ % 20000))

# run NAME COUNT DELAY JITTER LOSS DUP REORDER: sends COUNT datagrams, 2 ms apart
run() {
  local name=$1 count=$2 in=$((base + 1)) out=$((base + 2))
  base=$((base + 2))
  "$LINKEMU_BIN" --listen 127.0.0.1:$in --to 127.0.0.1:$out --delay "$3" --jitter "$4" --loss "$5" --dup "$6" \
    --reorder "$7" --seed 7 --seconds 9 >"$OUT/$name.emu" 2>&1 &
  PIDS+=($!)
  local emu=$!
  "$PROBE_BIN" --recv $out --seconds 8 >"$OUT/$name.recv" &
  local rcv=$!
  sleep 0.3
  "$PROBE_BIN" --send 127.0.0.1:$in --count "$count" --interval-ms 2 >/dev/null
  wait $rcv
  kill $emu 2>/dev/null
  wait $emu 2>/dev/null
  echo "  $name: $(cat "$OUT/$name.recv")"
}

# check NAME WHAT LOW HIGH: a figure of the recv line within [LOW, HIGH]
check() {
  local v
  v=$(grep -oE "[0-9.]+ $2" "$OUT/$1.recv" | head -1 | cut -d' ' -f1)
  [ -z "${3:-}" ] && return
  awk -v v="$v" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v >= lo && v <= hi) }' ||
    { echo "FAIL: $1: $2 is $v, not within $3..$4"; FAILED=1; }
}
check_delay() {
  local mean
  mean=$(sed -E 's/.*delay mean ([0-9.]+).*/\1/' "$OUT/$1.recv")
  awk -v v="$mean" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }' ||
    { echo "FAIL: $1: mean delay $mean ms, not within $2..$3"; FAILED=1; }
}

echo "link emulator, 2000 datagrams each:"
run clean 2000 0 0 0 0 0
check clean distinct 2000 2000
check clean duplicates 0 0
run mild 2000 50 10 0.05 0 0
check mild distinct 1800 1960
check_delay mild 45 60
run bad 2000 120 40 0.15 0.05 0.05
check bad distinct 1600 1800
check bad duplicates 40 140
check bad "out of order" 50 2000
check_delay bad 110 140
# Same seed, same link: the same datagrams lost.
run bad_again 2000 120 40 0.15 0.05 0.05
a=$(grep -oE "[0-9]+ distinct" "$OUT/bad.recv")
b=$(grep -oE "[0-9]+ distinct" "$OUT/bad_again.recv")
[ "$a" = "$b" ] || { echo "FAIL: the same seed lost $a and then $b"; FAILED=1; }
exit $FAILED
