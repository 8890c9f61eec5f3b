#!/usr/bin/env bash
# Compares Quorvane's perft rate with Debian's stockfish on the same positions, in one run.
# Usage: scripts/perft_compare.sh PATH    (PATH: the perft_bench program or the quorvane binary)
# Builds nothing. Stockfish counts its last ply in bulk, while Quorvane makes every move.
set -euo pipefail

target=${1:?"usage: $0 PATH_TO_perft_bench_OR_quorvane"}
stockfish=${STOCKFISH:-/usr/games/stockfish}
[ -x "$target" ] || { echo "not an executable: $target" >&2; exit 2; }
target=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
[ -x "$stockfish" ] || { echo "stockfish not found at $stockfish" >&2; exit 2; }

names=(startpos kiwipete)
fens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
depths=(6 5)
benches=(BM_PerftStartDepth6 BM_PerftKiwipeteDepth5)

now() { date +%s.%N; }

# The engine's perft writes its debug log into the working directory: keep it out of the way.
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# Leaves per second of Quorvane for position i.
quorvane_rate() {
  local i=$1
  if "$target" --help </dev/null 2>&1 | grep -q benchmark_filter; then
    "$target" --benchmark_filter="^${benches[$i]}(/|$)" --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR == 1 { for (c = 1; c <= NF; c++) if ($c ~ /leaves\/s/) col = c; next }
               col { printf "%.0f\n", $col; exit }'
  else
    printf 'position fen %s\ndebug perft %d\n' "${fens[$i]}" "${depths[$i]}" |
      (cd "$workdir" && "$target") |
      awk '/^Total Jugadas/ { printf "%.0f\n", $3 / $5 * 1000 }'
  fi
}

# Leaves per second of stockfish for position i (wall time of the whole run).
stockfish_rate() {
  local i=$1 t0 t1 nodes
  t0=$(now)
  nodes=$(printf 'position fen %s\ngo perft %d\nquit\n' "${fens[$i]}" "${depths[$i]}" |
          "$stockfish" | awk '/^Nodes searched/ { print $3 }')
  t1=$(now)
  awk -v n="$nodes" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f\n", n / (b - a) }'
}

printf '%-10s %5s %16s %16s %7s\n' position depth quorvane/s stockfish/s ratio
for i in "${!names[@]}"; do
  q=$(quorvane_rate "$i")
  s=$(stockfish_rate "$i")
  awk -v name="${names[$i]}" -v d="${depths[$i]}" -v q="$q" -v s="$s" \
    'BEGIN { printf "%-10s %5d %16.0f %16.0f %7.3f\n", name, d, q, s, q / s }'
done
