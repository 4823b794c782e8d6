#!/usr/bin/env bash
# Two players (lobby probes) behind every pair of router kinds, each pair in
# namespaces of its own with a lobby of its own, cells in parallel; printed
# as a table of the path each cell took and the joiner's time to connect.
# The goal: directly wherever a direct path exists in principle (everywhere
# but a symmetric NAT against anything that filters by port), else through
# the relay; on the LAN behind one router; never a failure.
#
# One cell, side a and side b alike (b's addresses in brackets):
#
#   a 192.0.2.10/26 ── router ── 203.0.113.2/28 ── ca ══ cb ── 203.0.113.18/28 ── router ── b 192.0.2.74/26
#   [port 40001]       (kind)     lobby 203.0.113.1 on ca  (two hops: a punch    (kind)    [port 40002]
#                                                          with TTL 4 dies there)
#
# Kinds (lib.sh router_kind): cone (full cone: masquerade and a DNAT of the
# game's port), drop (port-restricted, drops unsolicited packets), reject
# (rejects them with ICMP), open (no input rule: a plain Linux box), sym
# (--random-fully), double (a carrier NAT, port-restricted, in front of a
# port-restricted home router: 198.51.100.0/30 between them).
# Extra cells: hairpin (two home routers behind one carrier NAT with one
# public address that loops back: full cone there, DNAT of both players'
# ports and SNAT of what it loops back), and lan (both behind one router).
# Links are routed, never bridged between routers: a bridge with
# br_netfilter can loop a DNAT back without counting the TTL down.
# Usage: nat_matrix.sh LOBBY PROBE LINKEMU  (JOBS=N cells at once, default 8;
# ONLY="open:open sym:cone" runs those cells alone)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_netns
rm -rf "$OUT"
mkdir -p "$OUT"
BASE=$P
trap 'cleanup; delete_prefixed "${BASE}m"' EXIT
KINDS=(cone drop reject open sym double)
JOBS=${JOBS:-8}

# side SIDE KIND: the router(s) and the player of side a or b.
side() {
  local s=$1 kind=$2 wan gw core host port lan
  if [ "$s" = a ]; then
    wan=203.0.113.2/28 gw=203.0.113.1 core=ca host=192.0.2.10 lan=192.0.2.1/26 port=40001
  else
    wan=203.0.113.18/28 gw=203.0.113.17 core=cb host=192.0.2.74 lan=192.0.2.65/26 port=40002
  fi
  add_ns "r$s"
  add_ns "$s"
  in_ns "r$s" sysctl -qw net.ipv4.ip_forward=1
  local outer="r$s"
  if [ "$kind" = double ]; then
    local cgn_in=198.51.100.1/30 home_wan=198.51.100.2/30 home_gw=198.51.100.1
    [ "$s" = b ] && cgn_in=198.51.100.5/30 home_wan=198.51.100.6/30 home_gw=198.51.100.5
    outer="g$s"
    add_ns "g$s"
    in_ns "g$s" sysctl -qw net.ipv4.ip_forward=1
    link "$core" "to$s" "g$s" wan
    link "g$s" lan "r$s" wan
    in_ns "g$s" ip addr add "$wan" dev wan
    in_ns "g$s" ip addr add "$cgn_in" dev lan
    in_ns "g$s" ip link set wan up
    in_ns "g$s" ip link set lan up
    in_ns "g$s" ip route add default via "$gw"
    in_ns "r$s" ip addr add "$home_wan" dev wan
    in_ns "r$s" ip link set wan up
    in_ns "r$s" ip route add default via "$home_gw"
    router_kind "g$s" drop "${home_wan%/*}" "$port"
    router_kind "r$s" drop "$host" "$port"
  else
    link "$core" "to$s" "r$s" wan
    in_ns "r$s" ip addr add "$wan" dev wan
    in_ns "r$s" ip link set wan up
    in_ns "r$s" ip route add default via "$gw"
    router_kind "r$s" "$kind" "$host" "$port"
  fi
  link "r$s" lan "$s" eth0
  in_ns "r$s" ip addr add "$lan" dev lan
  in_ns "r$s" ip link set lan up
  in_ns "$s" ip addr add "$host/26" dev eth0
  in_ns "$s" ip link set eth0 up
  in_ns "$s" ip route add default via "${lan%/*}"
  in_ns "$core" ip addr add "$gw/28" dev "to$s"
  in_ns "$core" ip link set "to$s" up
}

# The internet: two routers in a row, the lobby on the first.
core() {
  add_ns ca
  add_ns cb
  for c in ca cb; do in_ns $c sysctl -qw net.ipv4.ip_forward=1; done
  link ca cb cb ca
  in_ns ca ip addr add 203.0.113.129/30 dev cb
  in_ns cb ip addr add 203.0.113.130/30 dev ca
  in_ns ca ip link set cb up
  in_ns cb ip link set ca up
  in_ns ca ip route add 203.0.113.16/28 via 203.0.113.130
  in_ns cb ip route add default via 203.0.113.129
}

# The hairpin cell: one carrier NAT (203.0.113.2) with two home routers
# behind it, each on a link of its own (198.51.100.0/30 and .4/30: routed,
# not bridged, so every hop counts down the TTL), each with its player; home
# routers of KIND.
hairpin() {
  local kind=$1
  add_ns isp
  in_ns isp sysctl -qw net.ipv4.ip_forward=1
  link ca toa isp wan
  in_ns ca ip addr add 203.0.113.1/28 dev toa
  in_ns ca ip link set toa up
  in_ns isp ip addr add 203.0.113.2/28 dev wan
  in_ns isp ip link set wan up
  in_ns isp ip route add default via 203.0.113.1
  local ipt=(in_ns isp iptables -w 10)
  "${ipt[@]}" -t nat -A POSTROUTING -o wan -j MASQUERADE
  "${ipt[@]}" -t nat -A PREROUTING -d 203.0.113.2 -p udp --dport 40001 -j DNAT --to-destination 198.51.100.2:40001
  "${ipt[@]}" -t nat -A PREROUTING -d 203.0.113.2 -p udp --dport 40002 -j DNAT --to-destination 198.51.100.6:40002
  "${ipt[@]}" -t nat -A POSTROUTING ! -o wan -m conntrack --ctstate DNAT -j SNAT --to-source 203.0.113.2
  "${ipt[@]}" -A INPUT -i wan -m conntrack --ctstate NEW -j DROP
  local s gw wan host lan port
  for s in a b; do
    if [ $s = a ]; then gw=198.51.100.1 wan=198.51.100.2 host=192.0.2.10 lan=192.0.2.1 port=40001
    else gw=198.51.100.5 wan=198.51.100.6 host=192.0.2.74 lan=192.0.2.65 port=40002; fi
    add_ns "r$s"
    add_ns "$s"
    in_ns "r$s" sysctl -qw net.ipv4.ip_forward=1
    link isp "to$s" "r$s" wan
    in_ns isp ip addr add "$gw/30" dev "to$s"
    in_ns isp ip link set "to$s" up
    in_ns "r$s" ip addr add "$wan/30" dev wan
    in_ns "r$s" ip link set wan up
    in_ns "r$s" ip route add default via "$gw"
    router_kind "r$s" "$kind" "$host" "$port"
    link "r$s" lan "$s" eth0
    in_ns "r$s" ip addr add "$lan/26" dev lan
    in_ns "r$s" ip link set lan up
    in_ns "$s" ip addr add "$host/26" dev eth0
    in_ns "$s" ip link set eth0 up
    in_ns "$s" ip route add default via "$lan"
  done
}

# Both players behind one port-restricted router.
one_router() {
  add_ns ra
  add_ns a
  add_ns b
  in_ns ra sysctl -qw net.ipv4.ip_forward=1
  link ca toa ra wan
  in_ns ca ip addr add 203.0.113.1/28 dev toa
  in_ns ca ip link set toa up
  in_ns ra ip addr add 203.0.113.2/28 dev wan
  in_ns ra ip link set wan up
  in_ns ra ip route add default via 203.0.113.1
  in_ns ra ip link add lan type bridge
  in_ns ra ip addr add 192.0.2.1/26 dev lan
  in_ns ra ip link set lan up
  router_kind ra drop 192.0.2.10 40001
  local s host
  for s in a b; do
    host=192.0.2.10
    [ $s = b ] && host=192.0.2.11
    link ra "p$s" "$s" eth0
    in_ns ra ip link set "p$s" master lan up
    in_ns "$s" ip addr add "$host/26" dev eth0
    in_ns "$s" ip link set eth0 up
    in_ns "$s" ip route add default via 192.0.2.1
  done
}

# cell NAME A-KIND B-KIND: builds it, runs the pair, writes NAME.result:
#   "<host path>|<joiner path>|<joiner ms>|<topology seconds>"
cell() {
  local name=$1 ka=$2 kb=$3
  P=${BASE}m$name
  NSES=()
  PIDS=()
  local t0=$SECONDS hostlan=192.0.2.10 joinlan=192.0.2.74
  core
  case $ka in
    hairpin) hairpin "$kb" ;;
    lan) one_router; joinlan=192.0.2.11 ;;
    *) side a "$ka"; side b "$kb" ;;
  esac
  local built=$((SECONDS - t0))
  ip netns exec "$(ns ca)" timeout 60 "$LOBBY_BIN" --port 7780 --bind 203.0.113.1 2>"$OUT/$name.lobby.log" &
  local lobby=$!
  for _ in $(seq 50); do
    grep -q "listening" "$OUT/$name.lobby.log" 2>/dev/null && break
    sleep 0.1
  done
  local L=203.0.113.1:7780 args=(--pings 40 --rate 50 --timeout 15)
  in_ns a timeout 30 "$PROBE_BIN" --lobby $L --create "$OUT/$name.code" --bind 0.0.0.0:40001 --lan $hostlan "${args[@]}" \
    >"$OUT/$name.host.out" 2>"$OUT/$name.host.err" &
  local h=$!
  in_ns b timeout 30 "$PROBE_BIN" --lobby $L --join "$OUT/$name.code" --bind 0.0.0.0:40002 --lan $joinlan "${args[@]}" \
    >"$OUT/$name.join.out" 2>"$OUT/$name.join.err" &
  local j=$!
  local hs js
  wait $h
  hs=$?
  wait $j
  js=$?
  kill $lobby 2>/dev/null
  wait $lobby 2>/dev/null
  local hp jp ms
  hp=$(sed -nE 's/^probe: connected (directly|on the LAN|through the relay) after.*/\1/p' "$OUT/$name.host.out")
  jp=$(sed -nE 's/^probe: connected (directly|on the LAN|through the relay) after.*/\1/p' "$OUT/$name.join.out")
  ms=$(sed -nE 's/^probe: connected .* after ([0-9]+) ms.*/\1/p' "$OUT/$name.join.out")
  # Connected, but the pings did not get through: a failure too.
  [ $hs -eq 0 ] || hp="failed ($hs)"
  [ $js -eq 0 ] || jp="failed ($js)"
  echo "${hp:-failed}|${jp:-failed}|${ms:--}|$built" >"$OUT/$name.result"
  cleanup
}

# What a cell should take.
expected() {
  local ka=$1 kb=$2
  case "$ka/$kb" in
    lan/*) echo "on the LAN" ;;
    hairpin/*) echo "directly" ;;
    sym/cone | cone/sym) echo "directly" ;;
    sym/* | */sym) echo "through the relay" ;;
    *) echo "directly" ;;
  esac
}

CELLS=()
for ka in "${KINDS[@]}"; do
  for kb in "${KINDS[@]}"; do CELLS+=("$ka:$kb"); done
done
CELLS+=("hairpin:drop" "hairpin:open" "lan:drop")

if [ -n "${ONLY:-}" ]; then  # ONLY="open:open sym:cone": those cells alone, as a list
  read -r -a CELLS <<<"$ONLY"
fi
start=$SECONDS
running=0
n=0
for c in "${CELLS[@]}"; do
  n=$((n + 1))
  (cell "$n" "${c%%:*}" "${c##*:}") >"$OUT/$n.log" 2>&1 &
  running=$((running + 1))
  if [ $running -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
elapsed=$((SECONDS - start))

short() {
  case $1 in
    directly) echo direct ;;
    "on the LAN") echo LAN ;;
    "through the relay") echo relay ;;
    *) echo "$1" ;;
  esac
}
# result CELL-NUMBER A B: "direct 812 ms" (or what went wrong), and FAILED=1 off goal
result() {
  local r hp jp ms want
  r=$(cat "$OUT/$1.result" 2>/dev/null || echo "failed|failed|-|-")
  IFS='|' read -r hp jp ms _ <<<"$r"
  want=$(expected "$2" "$3")
  if [ "$hp" != "$want" ] || [ "$jp" != "$want" ]; then
    FAILED=1
    MISSES+=("$2 x $3: wanted $want, host $hp, joiner $jp (logs $OUT/$1.*)")
    if [ "$hp" = "$jp" ]; then echo "$(short "$hp")! $ms ms"; else echo "$(short "$hp")/$(short "$jp")!"; fi
  else
    echo "$(short "$jp") $ms ms"
  fi
}

MISSES=()
if [ -n "${ONLY:-}" ]; then
  n=0
  for c in "${CELLS[@]}"; do
    n=$((n + 1))
    echo "  ${c%%:*} x ${c##*:}: $(result $n "${c%%:*}" "${c##*:}")"
  done
  for m in "${MISSES[@]}"; do echo "FAIL: $m"; done
  exit $FAILED
fi
echo "NAT matrix: the path each pair took and the joiner's time to connect (host's router in rows, joiner's in columns):"
printf '  %-8s' "host \\ join"
for kb in "${KINDS[@]}"; do printf '| %-14s' "$kb"; done
echo
n=0
for ka in "${KINDS[@]}"; do
  printf '  %-11s' "$ka"
  for kb in "${KINDS[@]}"; do
    n=$((n + 1))
    printf '| %-14s' "$(result $n "$ka" "$kb")"
  done
  echo
done
for c in "hairpin:drop" "hairpin:open" "lan:drop"; do
  n=$((n + 1))
  ka=${c%%:*} kb=${c##*:}
  case $ka in
    hairpin) label="both behind one public address (hairpin), home routers: $kb" ;;
    lan) label="both behind one router" ;;
  esac
  printf '  %-70s %s\n' "$label:" "$(result $n "$ka" "$kb")"
done
echo "  (${#CELLS[@]} cells, $JOBS at a time, in $elapsed s; '!' marks a cell off its goal)"
for m in "${MISSES[@]}"; do echo "FAIL: $m"; done
exit $FAILED
