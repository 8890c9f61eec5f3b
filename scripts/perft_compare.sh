#!/usr/bin/env bash
# Compares Quorvane's perft rate with Debian's stockfish on the same positions, in one run, both
# timed the same way: the processor time (user + system) of the whole process, from
# /usr/bin/time (Debian package "time"), less that of the same process counting depth 1, so
# that start-up (stockfish builds its tables and network at start) counts for neither. Each
# count runs ROUNDS times (default 5), the two programs alternating, and the medians are
# compared. The whole-process rates (start-up included) are printed beside them. With REPEAT
# (default 1) each process counts the position that many times over (the depth-1 process too),
# for counts that take too little time for the timer's hundredths of a second.
# Usage: scripts/perft_compare.sh QUORVANE [ROUNDS [REPEAT]]    (QUORVANE: the quorvane binary)
# Builds nothing. Neither program makes the moves of the last ply: stockfish counts its list of
# legal moves, Quorvane the legal targets of each piece, a set at a time.
set -euo pipefail

target=${1:?"usage: $0 PATH_TO_quorvane [ROUNDS [REPEAT]]"}
rounds=${2:-5}
repeat=${3:-1}
stockfish=${STOCKFISH:-/usr/games/stockfish}
[ -x "$target" ] || { echo "not an executable: $target" >&2; exit 2; }
target=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
[ -x "$stockfish" ] || { echo "stockfish not found at $stockfish" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

names=(startpos kiwipete)
fens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
depths=(6 5)

# The engine's perft writes its debug log into the working directory: keep it out of the way.
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"

# The commands that make program $1 ("q" or "s") count position $2 to depth $3 and end.
commands() {
  for ((k = 0; k < repeat; k++)); do
    if [ "$1" = q ]; then printf 'position fen %s\ndebug perft %d\n' "${fens[$2]}" "$3"
    else printf 'position fen %s\ngo perft %d\n' "${fens[$2]}" "$3"; fi
  done
  [ "$1" = q ] || echo quit
}

# Runs program $1 on position $2 to depth $3; prints its leaf count (all counts of the process)
# and processor seconds.
run() {
  local bin=$target
  [ "$1" = s ] && bin=$stockfish
  commands "$@" | /usr/bin/time -f '%U %S' -o "$workdir/time" "$bin" >"$workdir/out"
  local leaves
  leaves=$(awk '/^Total Jugadas|^Nodes searched/ { n += $3 } END { print n }' "$workdir/out")
  awk -v n="$leaves" '{ printf "%s %.3f\n", n, $1 + $2 }' "$workdir/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %5s %14s %14s %7s   %14s %14s %7s\n' position depth quorvane/s stockfish/s ratio \
  'whole q/s' 'whole s/s' ratio
for i in "${!names[@]}"; do
  declare -A whole=() start=() leaves=()
  for ((r = 0; r < rounds; r++)); do
    for p in q s; do
      read -r n t < <(run "$p" "$i" "${depths[$i]}")
      read -r _ t1 < <(run "$p" "$i" 1)
      leaves[$p]=$n
      whole[$p]+="$t "
      start[$p]+="$t1 "
    done
  done
  row=()
  for p in q s; do
    w=$(tr ' ' '\n' <<<"${whole[$p]}" | grep . | median)
    s1=$(tr ' ' '\n' <<<"${start[$p]}" | grep . | median)
    row+=("$(awk -v n="${leaves[$p]}" -v w="$w" -v s="$s1" 'BEGIN { c = w - s; if (c <= 0) c = 0.001; printf "%.0f %.0f", n / c, n / w }')")
  done
  read -r qc qw <<<"${row[0]}"
  read -r sc sw <<<"${row[1]}"
  awk -v name="${names[$i]}" -v d="${depths[$i]}" -v qc="$qc" -v sc="$sc" -v qw="$qw" -v sw="$sw" \
    'BEGIN { printf "%-10s %5d %14.0f %14.0f %7.3f   %14.0f %14.0f %7.3f\n", name, d, qc, sc, qc / sc, qw, sw, qw / sw }'
  unset whole start leaves
done
