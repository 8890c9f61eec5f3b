#!/usr/bin/env bash
# B* throughput of two engines side by side: both processes run at once and search the first
# 20 positions of tests/data/wac.epd with "go movetime 2000" in turn (A, B, A, B, ...), so each
# pair of searches sees the same machine state. For each search it prints the expansions (from
# the last info line: nodes = expansions x time) and the processor time the engine process used
# from "go" to "bestmove" (its user and system time in /proc, in clock ticks), so that an engine
# whose info time is on the wall clock and one whose info time is processor time are measured
# alike; a search shorter than 100 ms of processor time counts the info line's time instead, as
# the ticks are too coarse for it. Then the expansions per CPU second, for each pair the ratio
# B/A, and at the end each engine's overall rate, the overall ratio and the engines' peak resident
# memory as /usr/bin/time -v reports it (Debian package "time").
#
#   bench/bstar_bench.sh ENGINE_A ENGINE_B [POSITIONS] [MOVETIME_MS]
#
# OPTIONS="Threads=2;Hash=256" sets those options of both engines before the first search.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if (( $# < 2 )); then
  echo "usage: $0 ENGINE_A ENGINE_B [POSITIONS] [MOVETIME_MS]" >&2
  exit 2
fi
count="${3:-20}"
movetime="${4:-2000}"
epd="$here/../tests/data/wac.epd"
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
engines=()
for e in "$1" "$2"; do
  [[ -x "$e" ]] || { echo "no engine at $e" >&2; exit 2; }
  engines+=("$(realpath "$e")")
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"  # the engines may write their logs here

# Engine i reads work/i.in and writes work/i.out; to[i] and from[i] are the script's ends.
to=() from=()
for i in 0 1; do
  mkdir "$work/$i"
  mkfifo "$work/$i.in" "$work/$i.out"
  (cd "$work/$i" && exec /usr/bin/time -v -o "$work/$i.time" "${engines[$i]}" <"$work/$i.in" >"$work/$i.out") &
  pids+=($!)
  exec {fd}>"$work/$i.in"
  to[i]=$fd
  exec {fd}<"$work/$i.out"
  from[i]=$fd
done
# The engines themselves, children of /usr/bin/time.
tick="$(getconf CLK_TCK)"
engine_pid=()
for i in 0 1; do
  for _ in $(seq 100); do
    engine_pid[i]="$(pgrep -P "${pids[i]}" | head -n 1 || true)"
    [[ -n "${engine_pid[i]}" ]] && break
    sleep 0.05
  done
  [[ -n "${engine_pid[i]}" ]] || { echo "engine ${engines[i]} did not start" >&2; exit 1; }
done

# User plus system clock ticks of engine $1 so far.
CpuTicks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/${engine_pid[$1]}/stat"
}

# One search: sets expansions, ms and move from engine $1's last info line and bestmove.
search() {
  local i="$1" fen="$2" line last="" before
  echo "position fen $fen" >&"${to[i]}"
  before="$(CpuTicks "$i")"
  echo "go movetime $movetime" >&"${to[i]}"
  while IFS= read -r line <&"${from[i]}"; do
    case "$line" in
      info\ depth*) last="$line" ;;
      bestmove*) break ;;
    esac
  done
  local cpu=$((($(CpuTicks "$i") - before) * 1000 / tick))
  move="${line#bestmove }"
  move="${move%% *}"
  local nodes
  nodes="$(awk '{for (i = 1; i < NF; i++) if ($i == "nodes") print $(i + 1)}' <<<"$last")"
  ms="$(awk '{for (i = 1; i < NF; i++) if ($i == "time") print $(i + 1)}' <<<"$last")"
  if [[ -z "$ms" || "$ms" -le 0 ]]; then
    echo "engine ${engines[i]} gave no info line for: $fen" >&2
    exit 1
  fi
  expansions=$((nodes / ms))
  if ((cpu >= 100)); then ms=$cpu; fi
}

# B's rate over A's from A's expansions and ms, then B's.
Ratio() {
  awk -v ea="$1" -v ma="$2" -v eb="$3" -v mb="$4" 'BEGIN { if (ea > 0) printf "%5.2f", (eb / mb) / (ea / ma); else printf "    -" }'
}

if [[ -n "${OPTIONS:-}" ]]; then
  IFS=';' read -ra settings <<<"$OPTIONS"
  for i in 0 1; do
    for o in "${settings[@]}"; do echo "setoption name ${o%%=*} value ${o#*=}" >&"${to[i]}"; done
  done
  echo "options: $OPTIONS"
fi
echo "A: ${engines[0]}"
echo "B: ${engines[1]}"
printf '%-9s | %-6s %6s %6s %6s | %-6s %6s %6s %6s | %5s\n' position A:move exp ms exp/s B:move exp ms exp/s B/A
total_exp=(0 0) total_ms=(0 0)
n=0
while read -r p1 p2 p3 p4 rest && (( n < count )); do
  n=$((n + 1))
  id="$(sed -n 's/.*id "\([^"]*\)".*/\1/p' <<<"$rest")"
  row="$(printf '%-9s' "${id:-$n}")"
  pair=()
  for i in 0 1; do
    search "$i" "$p1 $p2 $p3 $p4"
    total_exp[i]=$((total_exp[i] + expansions))
    total_ms[i]=$((total_ms[i] + ms))
    pair+=("$expansions" "$ms")
    row+="$(printf ' | %-6s %6d %6d %6d' "$move" "$expansions" "$ms" $((expansions * 1000 / ms)))"
  done
  echo "$row | $(Ratio "${pair[@]}")"
done <"$epd"

for i in 0 1; do
  echo quit >&"${to[i]}"
  fd=${to[i]}
  exec {fd}>&-
done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
pids=()

echo "positions: $n"
for i in 0 1; do
  name=$([[ $i == 0 ]] && echo A || echo B)
  peak="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$i.time")"
  echo "$name: expansions ${total_exp[i]}, search CPU time ${total_ms[i]} ms," \
    "B* expansions per CPU second $((total_exp[i] * 1000 / total_ms[i])), peak resident memory ${peak:-?} kB"
done
overall="$(Ratio "${total_exp[0]}" "${total_ms[0]}" "${total_exp[1]}" "${total_ms[1]}")"
echo "overall ratio B/A: ${overall// /}"
