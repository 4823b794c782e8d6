#!/bin/bash
# Name lookups behind a name server that never answers: in a network and
# mount namespace of its own (unshare), the namespace's /etc/resolv.conf
# names 192.0.2.53 (on its loopback) as the only name server. The unit test
# NameLookup.TheSystemResolverBehindASilentNameServerHoldsNothingUp holds a
# socket there that reads nothing, checks that a plain lookup waits, then
# starts a join and a room through the system's resolver and leaves with
# Esc, within 2 s each. Usage: name_lookup.sh path/to/vantrok_tests
set -u
TESTS=$(readlink -f "$1")
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (unshare --net --mount)"
command -v unshare >/dev/null || skip "no unshare (Debian package util-linux)"
unshare --net --mount true 2>/dev/null || skip "unshare --net --mount does not work here"

SCRATCH=$(mktemp -d)
# One try of 3 s for each question: a lookup that waits, waits 3 s or more.
printf 'nameserver 192.0.2.53\noptions timeout:3 attempts:1\n' >"$SCRATCH/resolv.conf"
mkdir -p "$SCRATCH/config" "$SCRATCH/data"

unshare --net --mount bash -c '
  set -e
  ip link set lo up
  ip addr add 192.0.2.53/32 dev lo
  ip route add default dev lo
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" VANTROK_NO_PORTMAP=1 VANTROK_SILENT_DNS=1 \
    "$2" --gtest_filter=NameLookup.TheSystemResolverBehindASilentNameServerHoldsNothingUp
' name_lookup "$SCRATCH" "$TESTS"
status=$?
rm -rf "$SCRATCH"
exit $status
