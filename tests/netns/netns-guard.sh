# Sourced by every test that makes network namespaces, with the prefix its
# names start with (the letters before the test's PID): namespaces a run of
# the same test left behind (killed before its clean-up could run) are
# deleted, and an interrupt or a kill ends the script through its EXIT trap,
# which deletes this run's own.
#   . netns-guard.sh vtl
netns_guard_prefix=$1
for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
  case "$ns" in
    "$netns_guard_prefix"[0-9]*-*) ;;
    *) continue ;;
  esac
  pid=${ns#"$netns_guard_prefix"}
  pid=${pid%%-*}
  [ "$pid" = "$$" ] && continue
  kill -0 "$pid" 2>/dev/null && continue
  for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
done
unset ns pid p
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
