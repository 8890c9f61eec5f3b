#!/usr/bin/env bash
# B* throughput: searches the first 20 positions of tests/data/wac.epd with "go movetime 2000"
# in one engine process and prints the expansions per CPU second (from the last info line of
# each search: nodes = expansions x time, time in CPU ms) and the peak resident memory of the
# process as /usr/bin/time -v reports it (Debian package "time").
#
#   bench/bstar_bench.sh [PATH_TO_QUORVANE] [POSITIONS] [MOVETIME_MS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
engine="${1:-$here/../build/release/quorvane}"
count="${2:-20}"
movetime="${3:-2000}"
epd="$here/../tests/data/wac.epd"

[[ -x "$engine" ]] || { echo "no engine at $engine" >&2; exit 2; }
engine="$(realpath "$engine")"
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"  # the engine may write its log here

coproc ENGINE { /usr/bin/time -v -o "$work/time.txt" "$engine"; }
exec {to}>&"${ENGINE[1]}" {from}<&"${ENGINE[0]}"

total_expansions=0
total_ms=0
n=0
printf '%-9s %-8s %10s %8s %12s\n' position move expansions cpu_ms expansions/s
while read -r p1 p2 p3 p4 rest && (( n < count )); do
  n=$((n + 1))
  id="$(sed -n 's/.*id "\([^"]*\)".*/\1/p' <<<"$rest")"
  echo "position fen $p1 $p2 $p3 $p4" >&"$to"
  echo "go movetime $movetime" >&"$to"
  last=""
  while IFS= read -r line <&"$from"; do
    case "$line" in
      info\ depth*) last="$line" ;;
      bestmove*) break ;;
    esac
  done
  nodes="$(awk '{for (i = 1; i < NF; i++) if ($i == "nodes") print $(i + 1)}' <<<"$last")"
  ms="$(awk '{for (i = 1; i < NF; i++) if ($i == "time") print $(i + 1)}' <<<"$last")"
  if [[ -z "$ms" || "$ms" -le 0 ]]; then
    echo "no info line for position $n" >&2
    exit 1
  fi
  expansions=$((nodes / ms))
  total_expansions=$((total_expansions + expansions))
  total_ms=$((total_ms + ms))
  printf '%-9s %-8s %10d %8d %12d\n' "${id:-$n}" "${line#bestmove }" "$expansions" "$ms" $((expansions * 1000 / ms))
done <"$epd"

echo quit >&"$to"
exec {to}>&-
wait "$ENGINE_PID" 2>/dev/null || true

echo "positions: $n, expansions: $total_expansions, search CPU time: $total_ms ms"
echo "B* expansions per CPU second: $((total_expansions * 1000 / total_ms))"
grep -E "Maximum resident set size|User time|System time" "$work/time.txt"
