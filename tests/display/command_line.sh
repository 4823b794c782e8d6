#!/usr/bin/env bash
# The command line, without a window: contradictions and bad values are
# refused at once with a reason, --option=value works like --option value,
# --lang takes any letter case, --simulate tries its --csv file before any
# fight, and --help tells about the keyboard and the pads.
# Usage: command_line.sh VANTROK-BINARY
set -uo pipefail
bin=$(readlink -f "$1")
work=$(mktemp -d /tmp/vantrok-cmdline-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
failed=0
fail() { echo "command_line: FAIL: $*"; failed=1; }

# expect CODE PATTERN ARGS...: exit status CODE and PATTERN in what it printed.
expect() {
  local code=$1 pattern=$2
  shift 2
  local out rc
  out=$(timeout 20 "$bin" "$@" 2>&1)
  rc=$?
  [ "$rc" -eq "$code" ] || fail "vantrok $*: exit $rc, not $code: $out"
  grep -q -- "$pattern" <<<"$out" || fail "vantrok $*: no '$pattern' in: $out"
}

expect 2 "contradict" --host --join 127.0.0.1
expect 2 "contradict" --join=127.0.0.1:7771 --host=7772
expect 2 "is no port" --host=
expect 2 "takes zh or en" --lang=fr --help
expect 2 "input-delay needs" --input-delay=9 --host
expect 2 "spectate needs HOST" --spectate
expect 2 "spectate needs HOST" --spectate=127.0.0.1:0
expect 2 "goes without --host or --join" --host --spectate 127.0.0.1
for lang in EN En zh ZH; do expect 0 "Usage:" --lang "$lang" --help; done
expect 0 "Usage:" --lang=eN --help
[ ! -e "$XDG_CONFIG_HOME/vantrok/settings.ini" ] || fail "--help wrote the settings"

help=$("$bin" --help)
for words in "keyboard" "game pad" "Pads:" "F11" "--option=value" "--spectate" "rematch" "F3"; do
  grep -q -- "$words" <<<"$help" || fail "--help says nothing of '$words'"
done

# The figures' file is tried before the fights: at once, not after them.
start=$(date +%s)
expect 1 "cannot write $work/no/such/folder/figures.csv" --simulate --csv "$work/no/such/folder/figures.csv"
mkdir "$work/folder.csv"
expect 1 "cannot write" --simulate --fights=1 --csv="$work/folder.csv"
[ $(( $(date +%s) - start )) -lt 10 ] || fail "--simulate ran before refusing its --csv file"
# A writable one is left alone by the check and written by the run.
expect 0 "Computer against computer" --simulate --fights=1 --pair=Velmora:Zantho --csv="$work/figures.csv"
[ -s "$work/figures.csv" ] || fail "--csv=FILE not written"
# Who plays each side: a bad value is refused with the choices; good ones run.
expect 2 "wants 1, 2, 3, 4, 5, classic, a pattern (pattern:NAME) or one of the bots" --simulate --p1 bot:nobody
expect 2 "'6'" --simulate --p2=6
expect 0 "Velmora (player 1, bot:mash) against Zantho (player 2, level 1)" \
  --simulate --fights=2 --pair=1:2 --p1=bot:mash --p2=1

# Options in any order; a known option is never called unknown.
expect 0 "Computer against computer, 1 fights" --lang=en --simulate --fights=1 --pair=Velmora:Zantho
expect 0 "Computer against computer, 1 fights" --fights 1 --pair=Velmora:Zantho --simulate
expect 2 "--fights goes with --simulate" --fights 1
expect 0 "vantrok " --lang=en --version

[ "$failed" -eq 0 ] && echo "command_line: passed"
exit "$failed"
