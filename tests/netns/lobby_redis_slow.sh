#!/usr/bin/env bash
# A slow Redis behind the lobby (a fake of the tests' own on the loopback of
# the "internet" namespace that answers each command 270 ms after it came),
# while 12 addresses of the flooder F guess codes all at once (72 directory
# look-ups; from a /24 of their own, as wrong codes are limited per /24 and
# the pair's routers are in 203.0.113.0/24): the lobby goes on answering. A member polling its room every
# 50 ms gets every answer promptly and keeps its slot, a real pair behind two
# NAT routers meets and punches through, the guesses are answered, and a
# late answer leaves from the lobby's address its request came to.
# Usage: lobby_redis_slow.sh LOBBY PROBE LINKEMU FAKE_REDIS POLLER
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
FAKE_REDIS=$(readlink -f "$4")
POLLER=$(readlink -f "$5")
need_netns
build_topology
in_ns i "$FAKE_REDIS" --bind 127.0.0.1 --port 6392 --delay-ms 270 --seconds 60 2>"$OUT/redis.log" &
PIDS+=($!)
for _ in $(seq 50); do grep -q "ready" "$OUT/redis.log" && break; sleep 0.1; done
# On all its addresses: a late answer must leave from the address its
# request came to (B's players reach 203.0.113.1 through 203.0.113.17's link).
start_lobby main --port 7780 --public 203.0.113.1:7780 --redis redis://127.0.0.1:6392/0
L=203.0.113.1:7780

in_ns a2 "$POLLER" --lobby $L --every-ms 50 --seconds 10 >"$OUT/poller.out" 2>&1 &
POLLER_PID=$!
PIDS+=($POLLER_PID)
sleep 1
echo "12 addresses guessing codes, a pair meeting:"
in_ns i ip route add 192.0.2.192/27 via 203.0.113.34
for n in $(seq 200 211); do
  in_ns f ip addr add 192.0.2.$n/32 dev eth0
done
# Each address at once: as many guesses as its join limit lets through (6),
# each from a socket of its own, every confirm sent together.
GUESSERS=()
for n in $(seq 200 211); do
  in_ns f timeout 20 "$POLLER" --lobby $L --guess 6 --bind 192.0.2.$n >"$OUT/guess$n.out" 2>&1 &
  PIDS+=($!)
  GUESSERS+=($!)
done
probe host a1 --lobby $L --create "$OUT/pair.code" --lan 192.0.2.10 --pings 100
probe join b1 --lobby $L --join "$OUT/pair.code" --lan 198.51.100.10 --pings 100
expect host "connected directly"
expect join "connected directly"
echo "a code no lobby has, asked from behind router B (answered late):"
echo 23456A >"$OUT/none.code"
probe none b1 --lobby $L --join "$OUT/none.code" --pings 1 --timeout 5
wait "$PROBE_PID_none"
grep -q "failed: no such room" "$OUT/none.out" ||
  { echo "FAIL: the joiner of a code no lobby has was not told so"; cat "$OUT/none.out" "$OUT/none.err"; FAILED=1; }
echo "  none: $(cat "$OUT/none.out")"
wait "$POLLER_PID"
wait "${GUESSERS[@]}"
echo "  $(cat "$OUT/guess200.out")  (and 11 more addresses)"
answered=$(cat "$OUT"/guess*.out | sed -nE 's/.* ([0-9]+) answered/\1/p' | awk '{ s += $1 } END { print s + 0 }')
echo "  guesses answered: $answered of 72"
[ "$answered" -ge 60 ] || { echo "FAIL: the lobby answered $answered guesses of 72 within 3 s"; FAILED=1; }
echo "  $(cat "$OUT/poller.out")"
slowest=$(sed -nE 's/.*slowest ([0-9]+) ms.*/\1/p' "$OUT/poller.out")
grep -q "slot kept" "$OUT/poller.out" || { echo "FAIL: the polling member lost its slot"; FAILED=1; }
[ -n "$slowest" ] && [ "$slowest" -le 200 ] || { echo "FAIL: a poll waited ${slowest:-forever} ms for its answer"; FAILED=1; }
stop_lobby main >"$OUT/figures"
echo "  $(cat "$OUT/figures")"
grep "redis at" "$OUT/main.log" | sed 's/^/  /'
exit $FAILED
