#!/usr/bin/env bash
# Two players behind their own NAT routers find each other through the lobby:
# hole punched and connected directly; both behind one router: on the LAN;
# one router with a symmetric NAT: through the relay; and a spectator joins
# a room and is fed through the relay. Prints each topology's time to connect.
# Usage: lobby_nat.sh LOBBY PROBE LINKEMU
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
build_topology
start_lobby main --port 7780
L=203.0.113.1:7780

echo "two routers, each a NAT (port-preserving):"
probe cone_host a1 --lobby $L --create "$OUT/cone.code" --lan 192.0.2.10 --pings 100
probe cone_join b1 --lobby $L --join "$OUT/cone.code" --lan 198.51.100.10 --pings 100
expect cone_host "connected directly"
expect cone_join "connected directly"

echo "both players behind router A:"
probe lan_host a1 --lobby $L --create "$OUT/lan.code" --lan 192.0.2.10 --pings 100
probe lan_join a2 --lobby $L --join "$OUT/lan.code" --lan 192.0.2.11 --pings 100
expect lan_host "connected on the LAN"
expect lan_join "connected on the LAN"

echo "router A with a symmetric NAT (--random-fully), and a spectator:"
router_nat ra --random-fully
probe sym_host a1 --lobby $L --create "$OUT/sym.code" --lan 192.0.2.10 --pings 150 --rate 30
probe sym_join b1 --lobby $L --join "$OUT/sym.code" --lan 198.51.100.10 --pings 150 --rate 30
sleep 1
probe sym_watch f --lobby $L --spectate "$OUT/sym.code" --pings 20
expect sym_host "connected through the relay"
expect sym_join "connected through the relay"
expect sym_watch "connected through the relay"

echo "lobby:"
stop_lobby main >"$OUT/figures"
sed 's/^/  /' "$OUT/figures"
grep -E "room [A-Z0-9]{6}: " "$OUT/main.log" | sed 's/^/  /'
exit $FAILED
