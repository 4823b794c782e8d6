#!/usr/bin/env bash
# The lobby under hostile traffic from one address (the flooder F on the
# "internet"): garbage, room creations and guessed codes, each bounded in
# count and time, while a real pair behind two NAT routers gets its room,
# punches through and exchanges pings. Afterwards the lobby's own figures:
# bytes in and out (no answer larger than its request), rooms, memory.
# Usage: lobby_flood.sh LOBBY PROBE LINKEMU
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
build_topology
start_lobby main --bind 203.0.113.1 --port 7780
L=203.0.113.1:7780

echo "flood from 203.0.113.34 while a pair connects:"
probe garbage f --lobby $L --flood 200000 --flood-seconds 8 --flood-kind garbage
probe creates f --lobby $L --flood 5000 --flood-seconds 8 --flood-kind create
probe guesses f --lobby $L --flood 5000 --flood-seconds 8 --flood-kind guess
sleep 1
probe host a1 --lobby $L --create "$OUT/pair.code" --lan 192.0.2.10 --pings 150
probe join b1 --lobby $L --join "$OUT/pair.code" --lan 198.51.100.10 --pings 150
expect host "connected directly"
expect join "connected directly"
expect garbage "flood: garbage"
expect creates "flood: create"
expect guesses "flood: guess"

stop_lobby main >"$OUT/figures"
figures=$(cat "$OUT/figures")
echo "  $figures"
in=$(sed -E 's/.* in [0-9]+ datagrams ([0-9]+) bytes.*/\1/' <<<"$figures")
out=$(sed -E 's/.*out [0-9]+ datagrams ([0-9]+) bytes.*/\1/' <<<"$figures")
rss=$(sed -E 's/.*max rss ([0-9]+) KiB.*/\1/' <<<"$figures")
ratio=$(sed -E 's/.*worst answer\/request ([0-9.]+),.*/\1/' <<<"$figures")
rooms=$(sed -E 's/.*rooms [0-9]+ \(peak ([0-9]+),.*/\1/' <<<"$figures")
echo "  lobby: $in bytes in, $out bytes out, worst answer/request $ratio, peak rooms $rooms, max rss $rss KiB"
[ "$out" -le "$in" ] || { echo "FAIL: the lobby sent more than it got"; FAILED=1; }
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }' || { echo "FAIL: an answer larger than its request"; FAILED=1; }
# Three creations at once and one every 20 s from the flooder, and the pair's.
[ "$rooms" -le 6 ] || { echo "FAIL: the flooder got $rooms rooms"; FAILED=1; }
[ "$rss" -le 65536 ] || { echo "FAIL: the lobby grew to $rss KiB"; FAILED=1; }
exit $FAILED
