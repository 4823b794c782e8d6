#!/usr/bin/env bash
# The shared room directory in a real redis-server that wants a password
# (requirepass; started here on the loopback of the "internet" namespace,
# with a scratch directory, no persistence):
# - a lobby not given the password gets an error for every command: it makes
#   its rooms itself (players are never told "lobby full") and says so once;
# - lobbies given it (in the URL, or in VANTROK_LOBBY_REDIS_PASSWORD) share
#   their rooms: a room of lobby A is joined through lobby B, and one of
#   lobby D (an ACL user allowed only SET, GET and DEL on vantrok:*) too;
# - a value in Redis that is no public address (127.0.0.1:7, text) sends no
#   joiner anywhere: it is ignored and logged;
# - Redis out of memory (every write refused with -OOM): A makes its rooms
#   itself, says so once, and is back in the directory once Redis is, with
#   the room it made meanwhile.
# Usage: lobby_redis_errors.sh LOBBY PROBE LINKEMU FAKE_REDIS POLLER
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
command -v redis-server >/dev/null || skip "no redis-server (Debian package redis-server)"
command -v redis-cli >/dev/null || skip "no redis-cli (Debian package redis-tools)"
build_topology
PW="pw-$$-$RANDOM"
mkdir -p "$OUT/redis"
in_ns i redis-server --port 6391 --bind 127.0.0.1 --save "" --appendonly no --dir "$OUT/redis" \
  --requirepass "$PW" --maxmemory-policy noeviction --daemonize no >"$OUT/redis.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do grep -q "Ready to accept" "$OUT/redis.log" && break; sleep 0.1; done
grep -q "Ready to accept" "$OUT/redis.log" || { echo "FAIL: redis-server did not start"; cat "$OUT/redis.log"; exit 1; }
rcli() { in_ns i redis-cli -p 6391 --no-auth-warning -a "$PW" "$@"; }
# redis_lines NAME: the lobby's lines about redis
redis_lines() { grep -c "lobby: redis at 127.0.0.1:6391" "$OUT/$1.log"; }
# wait_for NAME TEXT SECONDS
wait_for() {
  for _ in $(seq $(($3 * 10))); do grep -q "$2" "$OUT/$1.log" && return 0; sleep 0.1; done
  echo "FAIL: lobby $1 never said \"$2\""; FAILED=1; return 1
}

echo "a lobby without the password (every answer -NOAUTH):"
start_lobby c --bind 203.0.113.1 --port 7782 --redis redis://127.0.0.1:6391/0
for n in 1 2; do
  probe host$n a1 --lobby 203.0.113.1:7782 --create "$OUT/c$n.code" --lan 192.0.2.10 --pings 20
  probe join$n a2 --lobby 203.0.113.1:7782 --join "$OUT/c$n.code" --lan 192.0.2.11 --pings 20
  expect host$n "connected on the LAN"
  expect join$n "connected on the LAN"
done
grep "redis at" "$OUT/c.log" | sed 's/^/  /'
[ "$(redis_lines c)" -eq 1 ] || { echo "FAIL: lobby C said $(redis_lines c) times that redis is wrong, not once"; FAILED=1; }
grep -q "answers with an error (NOAUTH" "$OUT/c.log" || { echo "FAIL: lobby C did not say why"; FAILED=1; }

echo "lobbies with the password, a room of A joined through B:"
start_lobby a --bind 203.0.113.1 --port 7780 --redis "redis://:$PW@127.0.0.1:6391/0"
VANTROK_LOBBY_REDIS_PASSWORD=$PW start_lobby b --bind 203.0.113.17 --port 7781 --redis redis://127.0.0.1:6391/0
probe host3 a1 --lobby 203.0.113.1:7780 --create "$OUT/a3.code" --lan 192.0.2.10 --pings 20
probe join3 b1 --lobby 203.0.113.17:7781 --join "$OUT/a3.code" --lan 198.51.100.10 --pings 20
expect host3 "connected directly"
expect join3 "connected directly"
grep -q "joined" "$OUT/a.log" || { echo "FAIL: the joiner never reached lobby A"; FAILED=1; }
grep -q "created" "$OUT/b.log" && { echo "FAIL: lobby B made a room"; FAILED=1; }
[ "$(redis_lines a)$(redis_lines b)" = 00 ] || { echo "FAIL: a lobby with the password had trouble"; cat "$OUT/a.log" "$OUT/b.log"; FAILED=1; }

echo "a lobby logged in as an ACL user with the least rights, a room joined through B:"
rcli ACL SETUSER vtlobby on '>pw-d' '~vantrok:*' resetchannels -@all +set +get +del >/dev/null
start_lobby d --bind 203.0.113.17 --port 7783 --redis "redis://vtlobby:pw-d@127.0.0.1:6391"
probe host6 b1 --lobby 203.0.113.17:7783 --create "$OUT/d6.code" --lan 198.51.100.10 --pings 20
probe join6 a1 --lobby 203.0.113.17:7781 --join "$OUT/d6.code" --lan 192.0.2.10 --pings 20
expect host6 "connected directly"
expect join6 "connected directly"
grep -q "joined" "$OUT/d.log" || { echo "FAIL: the joiner never reached lobby D"; FAILED=1; }
[ "$(redis_lines d)" = 0 ] || { echo "FAIL: lobby D had trouble with redis"; cat "$OUT/d.log"; FAILED=1; }

echo "values in redis that are no lobby's public address:"
rcli SET vantrok:room:AAAAAA 127.0.0.1:7 >/dev/null
rcli SET vantrok:room:AAAAAB "not an address" >/dev/null
for code in AAAAAA AAAAAB; do
  echo $code >"$OUT/$code.code"
  probe bad$code a2 --lobby 203.0.113.17:7781 --join "$OUT/$code.code" --pings 1 --timeout 5
  eval "wait \$PROBE_PID_bad$code"
  grep -q "failed: no such room" "$OUT/bad$code.out" ||
    { echo "FAIL: a joiner of $code was not told \"no such room\""; cat "$OUT/bad$code.out" "$OUT/bad$code.err"; FAILED=1; }
done
grep -q 'vantrok:room:AAAAAA holds "127.0.0.1:7", not a public address and port: ignored' "$OUT/b.log" ||
  { echo "FAIL: lobby B did not log the value it ignored"; FAILED=1; }
grep "not a public address" "$OUT/b.log" | sed 's/^/  /'

echo "redis out of memory, then fixed:"
rcli CONFIG SET maxmemory 1 >/dev/null
# Two players behind one router are no match: their room lasts while they
# are in it, so they stay (20 s) until it is listed.
probe host4 a1 --lobby 203.0.113.1:7780 --create "$OUT/a4.code" --lan 192.0.2.10 --pings 600
probe join4 a2 --lobby 203.0.113.1:7780 --join "$OUT/a4.code" --lan 192.0.2.11 --pings 600
wait_for a "answers with an error (OOM" 5
rcli CONFIG SET maxmemory 0 >/dev/null
wait_for a "6391 is back$" 40
grep "redis at" "$OUT/a.log" | sed 's/^/  /'
[ "$(redis_lines a)" -eq 2 ] || { echo "FAIL: lobby A said $(redis_lines a) lines about redis, not two (down, back)"; FAILED=1; }
# The room made while Redis refused writes is listed once it takes them.
code4=$(cat "$OUT/a4.code")
for _ in $(seq 150); do [ "$(rcli --raw GET "vantrok:room:$code4")" = 203.0.113.1:7780 ] && break; sleep 0.1; done
[ "$(rcli --raw GET "vantrok:room:$code4")" = 203.0.113.1:7780 ] ||
  { echo "FAIL: room $code4, made while redis was out of memory, was never listed"; FAILED=1; }
expect host4 "connected on the LAN"
expect join4 "connected on the LAN"
probe host5 a1 --lobby 203.0.113.1:7780 --create "$OUT/a5.code" --lan 192.0.2.10 --pings 20
probe join5 b1 --lobby 203.0.113.17:7781 --join "$OUT/a5.code" --lan 198.51.100.10 --pings 20
expect host5 "connected directly"
expect join5 "connected directly"
[ "$(rcli --raw GET "vantrok:room:$(cat "$OUT/a5.code")")" = 203.0.113.1:7780 ] ||
  { echo "FAIL: the room made after the fix is not in the directory"; FAILED=1; }
for l in a b c d; do stop_lobby $l >/dev/null; done
exit $FAILED
