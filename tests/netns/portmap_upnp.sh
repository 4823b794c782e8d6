#!/usr/bin/env bash
# Hosting directly behind a home router that runs a real miniupnpd: the
# game asks it to forward its port (NAT-PMP or UPnP-IGD), a player on the
# "internet" joins the router's public address, the match connects, and
# once the match ends the router's forwarding rules are gone again. Then
# what the host is told by a router that refuses, one without UPnP or
# NAT-PMP, and one that drops the questions, with the time each took.
#
#   guest G 203.0.113.1/28 ── wan 203.0.113.2/28  router R  lan 192.0.2.1/26 ── host H 192.0.2.10/26
#   (also the tests' STUN                          (nftables: forwards
#    server, so that miniupnpd                       only what miniupnpd
#    takes 203.0.113.2 as public)                    opens; miniupnpd)
#
# Both programs draw on one private X server. Only documentation addresses,
# only inside these namespaces; every wait is bounded.
# Usage: portmap_upnp.sh path/to/vantrok path/to/vantrok_stun_echo
# (run from the build directory: the game reads ./images).
set -u
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the port mapping test needs root (ip netns, nft)"
for tool in ip nft miniupnpd Xvfb xdotool convert; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
done
[ -d images ] || { echo "FAIL: no images/ here: run from the build directory"; exit 1; }
GAME=$(readlink -f "$1")
STUN=$(readlink -f "$2")
P=vtp$$
. "$(dirname "$0")/netns-guard.sh" vtp
ip netns add "$P-chk" 2>/dev/null || skip "ip netns add does not work here"
ip netns del "$P-chk"

. "$(dirname "$0")/../display/display-lib.sh"
unset VANTROK_NO_PORTMAP
OUT=${OUT:-$PWD/netns-logs/portmap_upnp}
rm -rf "$OUT"
mkdir -p "$OUT"
NSES=()
netns_cleanup() {
  for ns in "${NSES[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
}
trap 'netns_cleanup; cleanup' EXIT
in_ns() {
  local n=$1
  shift
  ip netns exec "$P-$n" "$@"
}
FAILED=0
bad() {
  echo "FAIL: $*"
  FAILED=1
}

# --- the topology ----------------------------------------------------------
for n in r h g; do
  ip netns add "$P-$n"
  NSES+=("$P-$n")
  in_ns "$n" ip link set lo up
done
ip link add wan netns "$P-r" type veth peer name eth0 netns "$P-g"
ip link add lan netns "$P-r" type veth peer name eth0 netns "$P-h"
in_ns r ip addr add 203.0.113.2/28 dev wan
in_ns r ip addr add 192.0.2.1/26 dev lan
in_ns r ip link set wan up
in_ns r ip link set lan up
in_ns r sysctl -qw net.ipv4.ip_forward=1
in_ns r ip route add default via 203.0.113.1
in_ns g ip addr add 203.0.113.1/28 dev eth0
in_ns g ip link set eth0 up
in_ns h ip addr add 192.0.2.10/26 dev eth0
in_ns h ip link set eth0 up
in_ns h ip route add default via 192.0.2.1
# A home router: the LAN goes out masqueraded, nothing comes in unless
# miniupnpd opened it (its chains, named in its configuration below).
in_ns r nft -f - <<'EOF'
table inet filter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan" accept
    jump forwardUPnP
  }
  chain forwardUPnP {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump UPnP
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump UPnP-Postrouting
    oifname "wan" masquerade
  }
  chain UPnP {
  }
  chain UPnP-Postrouting {
  }
}
EOF

# start_miniupnpd NAME [stun]: miniupnpd on the router, its log in $OUT.
# Without stun it sees the documentation address on its outside as a
# private one and refuses every mapping, as a router behind another NAT does.
start_miniupnpd() {
  local conf=$OUT/miniupnpd-$1.conf
  cat >"$conf" <<EOF
ext_ifname=wan
listening_ip=lan
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
lease_file=$OUT/miniupnpd-$1.leases
uuid=0f6c1d2e-7a55-4c3b-9d0e-5b1f2a3c4d5e
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=forwardUPnP
upnp_nat_chain=UPnP
upnp_nat_postrouting_chain=UPnP-Postrouting
allow 1024-65535 192.0.2.0/26 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  if [ "$1" = upnp-only ]; then
    sed -i 's/^enable_natpmp=yes/enable_natpmp=no/' "$conf"
  fi
  if [ "${2:-}" = stun ]; then
    printf 'ext_perform_stun=yes\next_stun_host=203.0.113.1\next_stun_port=3478\n' >>"$conf"
  fi
  ip netns exec "$P-r" miniupnpd -d -f "$conf" -P "$OUT/miniupnpd-$1.pid" >"$OUT/miniupnpd-$1.log" 2>&1 &
  MINIUPNPD_PID=$!
  local ready="Listening for NAT-PMP"
  [ "$1" = upnp-only ] && ready="HTTP listening on port"
  for _ in $(seq 100); do
    grep -q "$ready" "$OUT/miniupnpd-$1.log" && return 0
    sleep 0.1
  done
  echo "FAIL: miniupnpd did not start"
  cat "$OUT/miniupnpd-$1.log"
  exit 1
}
stop_miniupnpd() {
  kill "$MINIUPNPD_PID" 2>/dev/null
  wait "$MINIUPNPD_PID" 2>/dev/null
}
# The router's forwarding rules for a port: "dnat" lines in its UPnP chain.
forwarded() { in_ns r nft list chain inet filter UPnP | grep -c "dport $1 dnat" || true; }

# game NAME NS ARGS...: a program in a namespace with a window on our X
# server; sets NAME_pid and NAME_win.
game() {
  local name=$1 where=$2
  shift 2
  mkdir -p "$work/$name"
  # Not through a shell function: the PID must be the program's own.
  ip netns exec "$P-$where" env XDG_CONFIG_HOME="$work/$name/config" XDG_DATA_HOME="$work/$name/data" \
    "$GAME" "$@" >"$OUT/$name.log" 2>&1 &
  eval "${name}_pid=$!"
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$(eval echo "\$${name}_pid")" --name '^Vantrok V1\.0$' 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "FAIL: no window of $name"; cat "$OUT/$name.log"; exit 1; }
  eval "${name}_win=$w"
}
# log_wait SECONDS NAME PATTERN: waits for a line in that program's log.
log_wait() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    grep -q -- "$3" "$OUT/$2.log" && return 0
    sleep 0.1
  done
  bad "$2: no '$3' within $1 s"
  tail -n 15 "$OUT/$2.log"
  return 1
}
# at NAME: that window in front; px, py: its play area on the screen.
at() {
  win=$(eval echo "\$${1}_win")
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.3
  locate
  import -window root "$work/probe.png" 2>/dev/null
  find_play_area "$work/probe.png"
}
shoot() { import -window root "$OUT/$1.png" 2>/dev/null; }
stop_game() {
  local pid
  pid=$(eval echo "\$${1}_pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
start_window_manager

in_ns g "$STUN" 203.0.113.1 3478 170 2>"$OUT/stun.log" &

echo "-- a router whose miniupnpd grants mappings; the host hosts on 7770"
start_miniupnpd granting stun
grep -q "Port forwarding is now enabled" "$OUT/miniupnpd-granting.log" || bad "miniupnpd did not take 203.0.113.2 as public"
[ "$(forwarded 7770)" -eq 0 ] || bad "the router forwards 7770 before anyone asked"
game host h --host 7770
log_wait 10 host "vantrok: port 7770 mapped on the router through .*: give 203.0.113.2:7770" &&
  echo "   host: $(grep -o 'port 7770 mapped.*' "$OUT/host.log")"
[ "$(forwarded 7770)" -eq 1 ] || bad "the router does not forward 7770 to the host"
sleep 0.5
shoot host-waiting-mapped

echo "-- a player on the internet joins 203.0.113.2:7770 directly; each picks"
game guest g --join 203.0.113.2:7770
xdotool windowmove "$guest_win" 500 280
connected=""
for _ in $(seq 50); do
  # The host leaves its waiting screen once the guest is in.
  at host
  if convert "$work/probe.png" -crop "700x60+$((px + 25))+$((py + 40))" +repage -format %c histogram:info:- |
    awk '/#0000FF/ {n += $1} END {exit !(n > 200)}'; then
    connected=yes
    break
  fi
  sleep 0.2
done
[ -n "$connected" ] || bad "the host never showed its pick screen"
xdotool mousemove $((px + 239)) $((py + 200)) click 1
at guest
xdotool mousemove $((px + 480)) $((py + 200)) click 1
log_wait 10 host "you play player 1; Velmora against Zantho" && log_wait 10 guest "you play player 2; Velmora against Zantho" &&
  echo "   both: $(grep -o 'network match: you play.*' "$OUT/guest.log")"
shoot both-fighting

echo "-- the host leaves (Esc): the match ends on both, the router forwards nothing"
at host
xdotool key Escape
log_wait 5 host "network match ended: quit"
log_wait 5 guest "network match ended: other side left"
gone=""
for _ in $(seq 30); do
  [ "$(forwarded 7770)" -eq 0 ] && { gone=yes; break; }
  sleep 0.1
done
[ -n "$gone" ] || bad "the router still forwards 7770 after the match"
grep -q "removing the port mapping 203.0.113.2:7770" "$OUT/host.log" || bad "the host did not say it removed the mapping"
in_ns r nft list chain inet filter forwardUPnP | grep -q "dport 7770" && bad "the router still lets 7770 through"
[ -n "$gone" ] && echo "   the router's rules for 7770 are gone"
stop_game guest

stop_game host

# record_of NAME: the host's record of its mapping in its data folder.
record_of() { ls "$work/$1/data/vantrok/" 2>/dev/null | grep -c '^port-mapping-' || true; }
# gone_within SECONDS PID: waits for the program to end.
gone_within() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt "$end" ]; do
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
port=7772
for sig in TERM INT HUP; do
  echo "-- SIG$sig while the host waits on $port: it leaves as when its window closes, the mapping goes"
  game "host_$sig" h --host $port
  log_wait 10 "host_$sig" "port $port mapped on the router" || continue
  [ "$(forwarded $port)" -eq 1 ] || bad "the router does not forward $port"
  [ "$(record_of "host_$sig")" -eq 1 ] || bad "no record of the mapping in the data folder"
  pid=$(eval echo "\$host_${sig}_pid")
  kill -"$sig" "$pid"
  gone_within 8 "$pid" || bad "SIG$sig did not end the program"
  [ "$(forwarded $port)" -eq 0 ] && echo "   gone: the router's rules for $port" ||
    bad "the router still forwards $port after SIG$sig"
  [ "$(record_of "host_$sig")" -eq 0 ] || bad "the record of the mapping stayed after SIG$sig"
  port=$((port + 1))
done

echo "-- a host killed outright leaves its mapping; the next start removes it"
game host_killed h --host 7779
if log_wait 10 host_killed "port 7779 mapped on the router"; then
  kill -KILL "$host_killed_pid"
  wait "$host_killed_pid" 2>/dev/null
  [ "$(forwarded 7779)" -eq 1 ] || bad "the killed host's mapping is not there (nothing to test)"
  [ "$(record_of host_killed)" -eq 1 ] || bad "the killed host left no record"
  # The same player starts the game again, without hosting.
  cp -a "$work/host_killed" "$work/host_again"
  game host_again h
  log_wait 10 host_again "removed the port mapping 203.0.113.2:7779 that an earlier run left on the router"
  [ "$(forwarded 7779)" -eq 0 ] && echo "   the next start removed it" || bad "the router still forwards 7779"
  [ "$(record_of host_again)" -eq 0 ] || bad "the record stayed after the mapping was removed"
  stop_game host_again
fi
stop_miniupnpd

echo "-- a router with UPnP alone; hosting from Options > 网络对战, then closing the window"
start_miniupnpd upnp-only stun
mkdir -p "$work/host2/config/vantrok"
printf 'net.host = true\nnet.port = 7771\n' >"$work/host2/config/vantrok/settings.ini"
game host2 h
sleep 6  # the splash
# window_named PID NAME: whether that program shows a window of that title.
window_named() {
  local w
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && return 0
  done
  return 1
}
hosting=""
for downs in 2 3 1 4; do
  at host2
  xdotool key alt+o
  sleep 0.4
  for _ in $(seq "$downs"); do xdotool key Down; done
  xdotool key Return
  sleep 0.8
  if window_named "$host2_pid" '网络对战'; then
    xdotool key Return
    hosting=yes
    break
  fi
  xdotool key Escape
  sleep 0.4
done
[ -n "$hosting" ] || bad "no network match dialog from the Options menu"
log_wait 10 host2 "port 7771 mapped on the router through UPnP: give 203.0.113.2:7771" &&
  echo "   host: $(grep -o 'port 7771 mapped.*' "$OUT/host2.log")"
[ "$(forwarded 7771)" -eq 1 ] || bad "the router does not forward 7771"
sleep 0.3
shoot host-waiting-upnp
at host2
xdotool key alt+F4
for _ in $(seq 50); do kill -0 "$host2_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$host2_pid" 2>/dev/null && bad "the host did not quit when its window closed"
[ "$(forwarded 7771)" -eq 0 ] && echo "   the program quit; the router's rules for 7771 are gone" ||
  bad "the router still forwards 7771 after the program quit"
stop_miniupnpd

# host_told NAME PATTERN: a host's answer from the router as it now is.
host_told() {
  game "$1" h --host 7770 ${LANG_ARGS:-}
  log_wait 6 "$1" "$2" || return
  local line ms
  line=$(grep -o 'no port mapping for 7770.*' "$OUT/$1.log")
  ms=$(echo "$line" | sed -n 's/.*router answered in \([0-9]*\) ms.*/\1/p')
  echo "   $1 (${ms} ms): $line"
  [ -n "$ms" ] && [ "$ms" -le 3200 ] || bad "$1: the answer took ${ms:-?} ms"
  grep -q "give 192.0.2.10:7770 on the LAN" "$OUT/$1.log" || bad "$1: no LAN address given"
  sleep 0.3
  shoot "$1"
  stop_game "$1"
}

echo "-- a router that refuses (its outside address is not public to it)"
start_miniupnpd refusing
host_told host_refused "no port mapping for 7770, the router refused"
stop_miniupnpd

echo "-- a router without UPnP or NAT-PMP"
LANG_ARGS="--lang en" host_told host_nothing "no port mapping for 7770, the router has no UPnP or NAT-PMP"

echo "-- a router that drops the questions unanswered"
in_ns r nft add table inet quiet
in_ns r nft add chain inet quiet input '{ type filter hook input priority 0; policy accept; }'
in_ns r nft add rule inet quiet input iifname lan udp dport '{ 1900, 5351 }' drop
host_told host_silent "no port mapping for 7770"

grep -h "router answered in" "$OUT"/host*.log | sed -n 's/.*\(through [A-Za-z-]*\|refused\|no UPnP or NAT-PMP\|did not answer in time\).*router answered in \([0-9]*\) ms.*/   time to answer: \2 ms (\1)/p'
if [ $FAILED -ne 0 ]; then
  echo "logs and screenshots in $OUT"
  exit 1
fi
echo "PASS"
