#!/usr/bin/env bash
# The real lobby against an attacker on the internet, with real sockets:
#  - a lobby reached at two of its addresses relays each side's datagrams
#    from the address that side talks to;
#  - a spectator forging the host's address (a raw socket) as the source of
#    Polls with its own token does not log the host out of a relayed match;
#  - 508 source addresses (all of 192.0.2.0/24 and 198.51.100.0/24 on one
#    attacker's interface) neither fill the lobby with rooms nor get more
#    wrong codes answered than their two /24s may, while a real pair (in
#    203.0.113.0/24) gets its room.
# Each traffic loop is bounded in count and time. Figures at the end.
# Usage: lobby_attack.sh LOBBY PROBE LINKEMU
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
build_topology
# The attacker X with every host address of two documentation /24s.
add_ns x
link i tox x eth0
in_ns i ip addr add 203.0.113.49/28 dev tox
in_ns i ip link set tox up
in_ns x ip addr add 203.0.113.50/28 dev eth0
in_ns x ip link set eth0 up
in_ns x ip route add default via 203.0.113.49
for net in 192.0.2 198.51.100; do
  in_ns i ip route add $net.0/24 via 203.0.113.50
  for h in $(seq 1 254); do echo "addr add $net.$h/32 dev eth0"; done
done | in_ns x ip -batch -
# Forged sources from F reach the lobby (no reverse-path filter in I).
for k in all default tof; do in_ns i sysctl -qw net.ipv4.conf.$k.rp_filter=0; done

router_nat rb --random-fully  # B: a symmetric NAT, so that the pairs below go through the relay

echo "a lobby at two addresses: the host talks to 203.0.113.1, the joiner to 203.0.113.17:"
start_lobby two --port 7780
probe two_host a1 --lobby 203.0.113.1:7780 --create "$OUT/two.code" --lan 192.0.2.10 --pings 100
probe two_join b1 --lobby 203.0.113.17:7780 --join "$OUT/two.code" --lan 198.51.100.10 --pings 100
expect two_host "connected through the relay"
expect two_join "connected through the relay"
stop_lobby two >/dev/null

echo "a spectator forges the host's address on Polls with its own token, mid-match:"
start_lobby forge --bind 203.0.113.1 --port 7780
L=203.0.113.1:7780
probe forge_host a1 --lobby $L --create "$OUT/forge.code" --lan 192.0.2.10 --pings 240 --rate 30
probe forge_join b1 --lobby $L --join "$OUT/forge.code" --lan 198.51.100.10 --pings 240 --rate 30
sleep 4.5
probe forge_watch f --lobby $L --spectate "$OUT/forge.code" --pings 1000 --timeout 8 --forge-as-host 500
expect forge_host "connected through the relay"
expect forge_join "connected through the relay"
wait "$PROBE_PID_forge_watch"
grep "forged" "$OUT/forge_watch.err" | sed 's/^/  /'
grep -q "forged 5 polls" "$OUT/forge_watch.err" || { echo "FAIL: the spectator could not forge"; FAILED=1; }
if grep -E "host .* (left \(address reused\)|moved)" "$OUT/forge.log"; then
  echo "FAIL: a forged Poll moved the host"; FAILED=1
fi
stop_lobby forge | sed 's/^/  /'

echo "508 addresses in two /24s create rooms, then guess codes, while a pair connects:"
start_lobby many --bind 203.0.113.1 --port 7780 --max-rooms 600
SOURCES=192.0.2.0/24,198.51.100.0/24
probe many_create x --lobby $L --flood 3000 --flood-seconds 10 --flood-kind create --flood-from $SOURCES
expect many_create "flood: create"
probe many_guess x --lobby $L --flood 4000 --flood-seconds 10 --flood-kind guess --flood-from $SOURCES
probe many_host a1 --lobby $L --create "$OUT/many.code" --lan 192.0.2.10 --pings 100
probe many_join b1 --lobby $L --join "$OUT/many.code" --lan 198.51.100.10 --pings 100
expect many_host "connected through the relay"
expect many_join "connected through the relay"
expect many_guess "flood: guess"
stop_lobby many >"$OUT/figures"
sed 's/^/  /' "$OUT/figures"
rooms=$(sed -E 's/.* rooms ([0-9]+),.*/\1/' "$OUT/many_create.out")
wrong=$(sed -E 's/.* no such room ([0-9]+),.*/\1/' "$OUT/many_guess.out")
peak=$(sed -E 's/.*rooms [0-9]+ \(peak ([0-9]+),.*/\1/' "$OUT/figures")
echo "  attacker: $rooms rooms from 508 addresses, $wrong wrong codes answered in at most 10 s; lobby peak $peak rooms"
# Two /24s hold at most 2 x 128 rooms; their wrong codes 2 x (20 + 10 s / 3 s).
[ "$rooms" -le 256 ] || { echo "FAIL: 508 addresses got $rooms rooms"; FAILED=1; }
[ "$wrong" -le 50 ] || { echo "FAIL: $wrong wrong codes answered"; FAILED=1; }
exit $FAILED
