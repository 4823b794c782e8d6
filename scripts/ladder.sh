#!/usr/bin/env bash
# The computer levels' ladder: every level against the one below it, classic
# against level 4, and every player bot against every level and classic, 200
# fights of each pairing of fighters per match-up (half with each side as
# player 1), with the goals the levels are tuned to. Exit status 1 when a goal
# is missed. Usage: scripts/ladder.sh [BUILD-DIR] [--fights N] [--seed S] [--rules R]
set -euo pipefail
build=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
program="$build/vantrok"
[ -x "$program" ] || { echo "ladder.sh: no $program (build it first: make build)" >&2; exit 2; }
exec "$program" --simulate --ladder "$@"
