# Shared by the lobby's namespace tests: the topology, the lobby, clean-up.
#
#   flooder F 203.0.113.34 ─┐
#                            │ 203.0.113.33/28
#   router A ── 203.0.113.2 ─┤ 203.0.113.1/28   "internet" I: routes between
#   (NAT)                    │                   the routers, runs the lobby
#   router B ── 203.0.113.18 ┘ 203.0.113.17/28   (203.0.113.1:7780)
#   A's LAN 192.0.2.0/26: a1 192.0.2.10, a2 192.0.2.11 (one bridge)
#   B's LAN 198.51.100.0/24: b1 198.51.100.10
#
# Routers masquerade what leaves their WAN (add --random-fully for a
# symmetric NAT) and, like any home router, drop unsolicited packets to
# themselves. Only documentation addresses, only inside these namespaces.
# Usage: source it with the lobby, probe and linkemu programs as $1 $2 $3.

set -u
LOBBY_BIN=$(readlink -f "$1")
PROBE_BIN=$(readlink -f "$2")
LINKEMU_BIN=$(readlink -f "$3")
P=vtl$$
. "$(dirname "${BASH_SOURCE[0]}")/netns-guard.sh" vtl
NSES=()
PIDS=()
OUT=${OUT:-$PWD/netns-logs/$(basename "$0" .sh)}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

need_netns() {
  [ "$(id -u)" -eq 0 ] || skip "the lobby's namespace tests need root (ip netns, iptables)"
  command -v ip >/dev/null || skip "no ip command (Debian package iproute2)"
  command -v iptables >/dev/null || skip "no iptables (Debian package iptables)"
  ip netns add "${P}-chk" 2>/dev/null || skip "ip netns add does not work here"
  ip netns del "${P}-chk"
}

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for ns in "${NSES[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
}
trap cleanup EXIT

ns() { echo "${P}-$1"; }
in_ns() {
  local n=$1
  shift
  ip netns exec "$(ns "$n")" "$@"
}

add_ns() {
  ip netns add "$(ns "$1")"
  NSES+=("$(ns "$1")")
  in_ns "$1" ip link set lo up
}

# link NS1 IF1 NS2 IF2
link() { ip link add "$2" netns "$(ns "$1")" type veth peer name "$4" netns "$(ns "$3")"; }

# nat_router NAME WAN_ADDR GATEWAY LAN_ADDR [--random-fully]
router_nat() {
  local r=$1 extra=${2:-}
  in_ns "$r" iptables -t nat -F
  in_ns "$r" iptables -F INPUT
  in_ns "$r" iptables -t nat -A POSTROUTING -o wan -j MASQUERADE $extra
  in_ns "$r" iptables -A INPUT -i wan -m conntrack --ctstate NEW -j DROP
}

build_topology() {
  rm -rf "$OUT"
  mkdir -p "$OUT"
  for n in i ra rb a1 a2 b1 f; do add_ns "$n"; done
  in_ns i sysctl -qw net.ipv4.ip_forward=1
  link i toa ra wan
  link i tob rb wan
  link i tof f eth0
  in_ns i ip addr add 203.0.113.1/28 dev toa
  in_ns i ip addr add 203.0.113.17/28 dev tob
  in_ns i ip addr add 203.0.113.33/28 dev tof
  for d in toa tob tof; do in_ns i ip link set "$d" up; done
  in_ns f ip addr add 203.0.113.34/28 dev eth0
  in_ns f ip link set eth0 up
  in_ns f ip route add default via 203.0.113.33

  for r in ra rb; do
    in_ns "$r" sysctl -qw net.ipv4.ip_forward=1
    in_ns "$r" ip link add lan type bridge
    in_ns "$r" ip link set lan up
    in_ns "$r" ip link set wan up
  done
  in_ns ra ip addr add 203.0.113.2/28 dev wan
  in_ns ra ip route add default via 203.0.113.1
  in_ns ra ip addr add 192.0.2.1/26 dev lan
  in_ns rb ip addr add 203.0.113.18/28 dev wan
  in_ns rb ip route add default via 203.0.113.17
  in_ns rb ip addr add 198.51.100.1/24 dev lan

  host() {  # host NAME ROUTER ADDR/LEN GATEWAY
    link "$2" "p$1" "$1" eth0
    in_ns "$2" ip link set "p$1" master lan up
    in_ns "$1" ip addr add "$3" dev eth0
    in_ns "$1" ip link set eth0 up
    in_ns "$1" ip route add default via "$4"
  }
  host a1 ra 192.0.2.10/26 192.0.2.1
  host a2 ra 192.0.2.11/26 192.0.2.1
  host b1 rb 198.51.100.10/24 198.51.100.1
  router_nat ra
  router_nat rb
}

# start_lobby NAME ARGS...: the lobby in the internet namespace, its log in $OUT
start_lobby() {
  local name=$1
  shift
  # Not through a shell function: its PID must be the lobby's own.
  ip netns exec "$(ns i)" "$LOBBY_BIN" "$@" 2>"$OUT/$name.log" &
  PIDS+=($!)
  eval "LOBBY_PID_$name=$!"
  for _ in $(seq 50); do
    grep -q "listening" "$OUT/$name.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: lobby $name did not start"; cat "$OUT/$name.log"; exit 1
}

# stop_lobby NAME: stops it and prints its figures line
stop_lobby() {
  local pid
  eval "pid=\$LOBBY_PID_$1"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep "lobby: stopping" "$OUT/$1.log"
}

# probe NAME NS ARGS...: a probe in the background, output in $OUT/NAME.out
probe() {
  local name=$1 where=$2
  shift 2
  in_ns "$where" timeout 60 "$PROBE_BIN" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" &
  PIDS+=($!)
  eval "PROBE_PID_$name=$!"
}

# expect NAME TEXT: waits for probe NAME and checks its result line
expect() {
  local pid status
  eval "pid=\$PROBE_PID_$1"
  wait "$pid"
  status=$?
  if [ $status -ne 0 ] || ! grep -q "$2" "$OUT/$1.out"; then
    echo "FAIL: $1: wanted \"$2\" (exit $status)"
    cat "$OUT/$1.out" "$OUT/$1.err"
    FAILED=1
    return 1
  fi
  echo "  $1: $(cat "$OUT/$1.out")"
}
FAILED=0

# router_kind NS KIND INSIDE_HOST PORT: the NAT of router NS towards its
# interface "wan", as one of the kinds of home (or carrier) router:
#   cone    full cone: masquerade (ports kept) and a DNAT of the mapped
#           port to INSIDE_HOST:PORT, so anyone outside reaches it
#   drop    port-restricted: masquerade, unsolicited packets dropped
#   reject  the same, but unsolicited UDP rejected with ICMP port unreachable
#   open    masquerade and no input rule at all (a plain Linux box)
#   sym     symmetric: masquerade --random-fully, unsolicited packets dropped
router_kind() {
  local r=$1 kind=$2 inside=$3 port=$4
  local ipt=(in_ns "$r" iptables -w 10)
  "${ipt[@]}" -t nat -F
  "${ipt[@]}" -F INPUT
  case $kind in
    sym) "${ipt[@]}" -t nat -A POSTROUTING -o wan -j MASQUERADE --random-fully ;;
    *) "${ipt[@]}" -t nat -A POSTROUTING -o wan -j MASQUERADE ;;
  esac
  case $kind in
    cone) "${ipt[@]}" -t nat -A PREROUTING -i wan -p udp --dport "$port" -j DNAT --to-destination "$inside:$port" ;;
    drop | sym) "${ipt[@]}" -A INPUT -i wan -m conntrack --ctstate NEW -j DROP ;;
    reject) "${ipt[@]}" -A INPUT -i wan -m conntrack --ctstate NEW -p udp -j REJECT --reject-with icmp-port-unreachable ;;
    open) ;;
    *) echo "router_kind: no kind $kind"; return 1 ;;
  esac
}

# delete_prefixed PREFIX: every namespace whose name starts with PREFIX- (the
# ones a test made under a prefix of its own, e.g. in a subshell).
delete_prefixed() {
  local ns
  for ns in $(ip netns list | awk '{print $1}' | grep -E "^$1[0-9]*-"); do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
}
