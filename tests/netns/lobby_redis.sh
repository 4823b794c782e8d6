#!/usr/bin/env bash
# Two lobbies sharing one room directory in a real redis-server (started
# here, on the loopback of the "internet" namespace, no persistence): a room
# created on lobby A is joined through lobby B, which sends the joiner to A;
# the pair then punches through as usual. Then Redis goes away: the lobbies
# say so once and go on with their own rooms.
# Usage: lobby_redis.sh LOBBY PROBE LINKEMU
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
command -v redis-server >/dev/null || skip "no redis-server (Debian package redis-server)"
build_topology
ip netns exec "$(ns i)" redis-server --port 6390 --bind 127.0.0.1 --save "" --appendonly no \
  --dir "$OUT" --daemonize no >"$OUT/redis.log" 2>&1 &
PIDS+=($!)
REDIS_PID=$!
for _ in $(seq 50); do grep -q "Ready to accept" "$OUT/redis.log" && break; sleep 0.1; done
grep -q "Ready to accept" "$OUT/redis.log" || { echo "FAIL: redis-server did not start"; cat "$OUT/redis.log"; exit 1; }

start_lobby a --bind 203.0.113.1 --port 7780 --redis redis://127.0.0.1:6390/0
start_lobby b --bind 203.0.113.17 --port 7781 --redis redis://127.0.0.1:6390/0

echo "room on lobby A, joined through lobby B:"
probe host a1 --lobby 203.0.113.1:7780 --create "$OUT/room.code" --lan 192.0.2.10 --pings 50
probe join b1 --lobby 203.0.113.17:7781 --join "$OUT/room.code" --lan 198.51.100.10 --pings 50
expect host "connected directly"
expect join "connected directly"
grep -q "created" "$OUT/b.log" && { echo "FAIL: lobby B made a room"; FAILED=1; }
grep -q "joined" "$OUT/a.log" || { echo "FAIL: the joiner never reached lobby A"; FAILED=1; }

echo "without redis:"
kill "$REDIS_PID"
wait "$REDIS_PID" 2>/dev/null
probe host2 a1 --lobby 203.0.113.1:7780 --create "$OUT/room2.code" --lan 192.0.2.10 --pings 20
probe join2 a2 --lobby 203.0.113.1:7780 --join "$OUT/room2.code" --lan 192.0.2.11 --pings 20
expect host2 "connected on the LAN"
expect join2 "connected on the LAN"
grep -q "redis at 127.0.0.1:6390" "$OUT/a.log" || { echo "FAIL: lobby A did not say redis was gone"; FAILED=1; }
grep "redis at" "$OUT/a.log" | sed 's/^/  /'
stop_lobby a >/dev/null
stop_lobby b >/dev/null
grep -hE "room [A-Z0-9]{6}: " "$OUT/a.log" "$OUT/b.log" | sed 's/^/  /'
exit $FAILED
