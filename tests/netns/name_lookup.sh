#!/bin/bash
# Name lookups behind a name server that never answers: in a network and
# mount namespace of its own (unshare), the only name server is a socket of
# this script's on 192.0.2.53 that reads nothing, and the namespace's
# /etc/resolv.conf points at it. The unit test
# NameLookup.TheSystemResolverBehindASilentNameServerHoldsNothingUp then
# starts a join and a room through the system's resolver and leaves with Esc,
# within 2 s each. Usage: name_lookup.sh path/to/vantrok_tests
set -u
TESTS=$(readlink -f "$1")
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (unshare --net --mount)"
command -v unshare >/dev/null || skip "no unshare (Debian package util-linux)"
command -v python3 >/dev/null || skip "no python3 for the silent name server"
unshare --net --mount true 2>/dev/null || skip "unshare --net --mount does not work here"

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# One try of 3 s for each question: a lookup that waits, waits 6 s or more.
printf 'nameserver 192.0.2.53\noptions timeout:3 attempts:1\n' >"$SCRATCH/resolv.conf"
mkdir -p "$SCRATCH/config" "$SCRATCH/data"

exec unshare --net --mount bash -c '
  set -e
  ip link set lo up
  ip addr add 192.0.2.53/32 dev lo
  ip route add default dev lo
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  timeout 60 python3 -c "import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((\"192.0.2.53\", 53))
time.sleep(60)" </dev/null >/dev/null 2>&1 &
  server=$!
  trap "kill $server 2>/dev/null" EXIT
  sleep 0.3
  # The set-up reproduces the silence: a plain lookup waits.
  start=$(date +%s)
  getent hosts host.example.org >/dev/null && { echo "FAIL: host.example.org resolved"; exit 1; }
  waited=$(( $(date +%s) - start ))
  [ "$waited" -ge 2 ] || { echo "FAIL: the name server was not silent (answered in ${waited} s)"; exit 1; }
  echo "a plain lookup waited ${waited} s"
  XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" VANTROK_NO_PORTMAP=1 VANTROK_SILENT_DNS=1 \
    "$2" --gtest_filter=NameLookup.TheSystemResolverBehindASilentNameServerHoldsNothingUp
' name_lookup "$SCRATCH" "$TESTS"
