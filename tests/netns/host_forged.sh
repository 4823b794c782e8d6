#!/usr/bin/env bash
# A host waiting for its opponent (port 7770) under a stream of forged ENet
# connection requests from many addresses: a real joiner still gets in
# within 1 s. The attacker X sends through a raw socket with sources from
# 198.51.100.8-254 and 203.0.113.1-254; the host's answers to them go back
# to X, which drops them.
#
#   joiner J 192.0.2.2 ── 192.0.2.1 host H 198.51.100.1 ── 198.51.100.2 attacker X
#
# Usage: host_forged.sh ENET_PROBE [RATE...]   (default rates: 20 50 1000 a second)
set -u
PROBE=$(readlink -f "$1")
shift
RATES=("$@")
[ ${#RATES[@]} -gt 0 ] || RATES=(20 50 1000)
P=vth$$
. "$(dirname "$0")/netns-guard.sh" vth
NSES=()
OUT=${OUT:-$PWD/netns-logs/host_forged}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the host's namespace test needs root (ip netns)"
command -v ip >/dev/null || skip "no ip command (Debian package iproute2)"
ip netns add "${P}-chk" 2>/dev/null || skip "ip netns add does not work here"
ip netns del "${P}-chk"

cleanup() {
  for ns in "${NSES[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
}
trap cleanup EXIT
in_ns() { local n=$1; shift; ip netns exec "${P}-$n" "$@"; }
for n in h j x; do
  ip netns add "${P}-$n"
  NSES+=("${P}-$n")
  in_ns "$n" ip link set lo up
done
ip link add hj netns "${P}-h" type veth peer name eth0 netns "${P}-j"
ip link add hx netns "${P}-h" type veth peer name eth0 netns "${P}-x"
in_ns h ip addr add 192.0.2.1/24 dev hj
in_ns h ip addr add 198.51.100.1/30 dev hx
in_ns h ip link set hj up
in_ns h ip link set hx up
in_ns h ip route add 198.51.100.0/24 via 198.51.100.2
in_ns h ip route add 203.0.113.0/24 via 198.51.100.2
in_ns j ip addr add 192.0.2.2/24 dev eth0
in_ns j ip link set eth0 up
in_ns x ip addr add 198.51.100.2/30 dev eth0
in_ns x ip link set eth0 up
in_ns x ip route add default via 198.51.100.1
rm -rf "$OUT"
mkdir -p "$OUT"

FAILED=0
for rate in "${RATES[@]}"; do
  in_ns h timeout 30 "$PROBE" host 7770 12 >"$OUT/host-$rate.out" 2>&1 &
  hostpid=$!
  in_ns x timeout 30 "$PROBE" forge 192.0.2.1 7770 "$rate" 8 >"$OUT/forge-$rate.out" 2>&1 &
  forgepid=$!
  sleep 3  # the forged requests fill whatever they can first
  in_ns j timeout 30 "$PROBE" join 192.0.2.1 7770 5000 >"$OUT/join-$rate.out" 2>&1
  wait "$forgepid"
  kill "$hostpid" 2>/dev/null
  wait "$hostpid" 2>/dev/null
  result=$(cat "$OUT/join-$rate.out")
  echo "  $rate forged connects a second ($(cat "$OUT/forge-$rate.out")): $result"
  ms=$(sed -nE 's/^joined in ([0-9]+) ms$/\1/p' "$OUT/join-$rate.out")
  if [ -z "$ms" ] || [ "$ms" -ge 1000 ]; then
    echo "FAIL: at $rate forged connects a second the joiner did not get in within 1 s"
    FAILED=1
  fi
done
exit $FAILED
