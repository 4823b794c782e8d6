#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time each, from its seeds.
# Usage: fuzz/run.sh FUZZ_BUILD_DIR SECONDS_PER_TARGET
# New inputs the fuzzer finds stay in FUZZ_BUILD_DIR/corpus/<what>; a crash,
# leak, sanitizer report or an input slower than 10 s is written to
# FUZZ_BUILD_DIR/artifacts/ and fails the run.
set -euo pipefail
build=$(readlink -f "$1")
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$build"/fuzzers/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in $build/fuzzers"; exit 1; }
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  log="$build/fuzz_$name.log"
  echo "fuzz: $name for ${seconds}s"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$corpus" "$here/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name FAILED (log $log)"
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "fuzz: $name passed, ${runs:-?} executions, $(ls "$corpus" | wc -l) inputs in its corpus"
done
