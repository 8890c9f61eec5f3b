#!/usr/bin/env bash
# Plays the engine at several probe credits against itself at the starting credit (2800000),
# one match per credit, with scripts/match.mjs and the gauntlet's openings. Each match's log
# and PGN go to OUT/credit-VALUE-TC[-tTHREADS][-rROUND].{log,pgn}; credit_table.mjs reads them.
#
#   bash scripts/credit_sweep.sh ENGINE OUT "4000000 11000000 28000000" [TC] [GAMES] [THREADS] [ROUND]
#
# TC defaults to 10+0.1, GAMES to 50 (every opening once from either side), THREADS to 1.
# CONCURRENCY (default 4) sets the number of games played at once. OPPONENT_THREADS (default
# THREADS) gives the engine at the starting credit its own thread count (tag -vtN), for a sweep
# of Threads N against Threads 1.
set -euo pipefail
engine=$1 out=$2 values=$3 tc=${4:-10+0.1} games=${5:-50} threads=${6:-1} round=${7:-}
opponent=${OPPONENT_THREADS:-$threads}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
for v in $values; do
  tag="credit-$v-$tc"
  [ "$threads" != 1 ] && tag="$tag-t$threads"
  [ "$opponent" != "$threads" ] && tag="$tag-vt$opponent"
  [ -n "$round" ] && tag="$tag-r$round"
  { echo "# $(date -u '+%F %T') load: $(cut -d' ' -f1-3 /proc/loadavg)"
    node "$here/match.mjs" --engine "credit$v=$engine" --engine "start=$engine" \
      --option "credit$v:credit_nps=$v" --option "credit$v:Threads=$threads" --option "start:Threads=$opponent" \
      --openings "$here/openings.epd" --tc "$tc" --games "$games" --concurrency "${CONCURRENCY:-4}" \
      --pgn "$out/$tag.pgn" || true
    echo "# $(date -u '+%F %T') load: $(cut -d' ' -f1-3 /proc/loadavg)"; } > "$out/$tag.log" 2>&1
done
