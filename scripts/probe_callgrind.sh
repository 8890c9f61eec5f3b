#!/usr/bin/env bash
# Instructions per probe node: runs the probe benchmark's fixed workload once under callgrind
# (30 WAC positions, depth 5 by default) and prints the instruction count per node and the top
# of the profile.
# Usage: scripts/probe_callgrind.sh [BUILD_DIR] [DEPTH]
# BUILD_DIR (default build/bench, the bench preset's) is configured with benchmarks on if new.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
depth=${2:-5}

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = build/bench ]; then
    cmake --preset bench >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
      -DQUORVANE_BENCH=ON >/dev/null
  fi
fi
cmake --build "$build" --target probe_bench >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  --toggle-collect='RunProbeWorkloadOnce*' \
  "$build/bench/probe_bench" --once "$depth" >"$out/run.txt" 2>"$out/valgrind.txt"

nodes=$(awk '$1 == "nodes" { print $2 }' "$out/run.txt")
instructions=$(awk '$1 == "summary:" || $1 == "totals:" { print $2; exit }' "$out/callgrind.out")
cat "$out/run.txt"
echo "instructions $instructions"
awk -v i="$instructions" -v n="$nodes" 'BEGIN { printf "instructions per node %.1f\n", i / n }'
echo
callgrind_annotate --inclusive=no "$out/callgrind.out" 2>/dev/null | sed -n '/^Ir/,$p' | head -25
