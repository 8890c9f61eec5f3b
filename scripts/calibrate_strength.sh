#!/usr/bin/env bash
# Measures the strength levels: for each LEVEL:OPPONENT_ELO pair, a gauntlet of the engine at
# UCI_Elo LEVEL against stockfish at UCI_Elo OPPONENT_ELO (its UCI_LimitStrength on), each run
# in its own folder under OUT with its PGN, record and report. The whole series holds the
# machine's match lock (/tmp/quorvane-match.lock), so that no other match runs beside it.
#
#   bash scripts/calibrate_strength.sh [-q ENGINE] [-g GAMES] [-c CONCURRENCY] [-t TC] [-o OUT] \
#       1350:1350 1150:1350 1500:1500
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine="$here/../build/release/quorvane"
games=24 concurrency=4 tc=10+0.1 out=calibration
while getopts "q:g:c:t:o:" flag; do
  case $flag in
    q) engine=$OPTARG ;;
    g) games=$OPTARG ;;
    c) concurrency=$OPTARG ;;
    t) tc=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: calibrate_strength.sh [options] LEVEL:OPPONENT_ELO ..." >&2; exit 2; }
# Debian's stockfish 15.1 takes UCI_Elo 1350 to 2850 and plays another value at 1350.
for pair in "$@"; do
  [[ $pair =~ ^[0-9]+:[0-9]+$ ]] || { echo "$pair is not LEVEL:OPPONENT_ELO" >&2; exit 2; }
  elo=${pair##*:}
  if [ "$elo" -lt 1350 ] || [ "$elo" -gt 2850 ]; then echo "stockfish plays UCI_Elo 1350 to 2850, not $elo" >&2; exit 2; fi
done
mkdir -p "$out"
exec 9>/tmp/quorvane-match.lock
flock 9
for pair in "$@"; do
  level=${pair%%:*} elo=${pair##*:}
  dir="$out/level-$level-vs-$elo"
  mkdir -p "$dir"
  echo "level $level against stockfish $elo: $(uptime)"
  node "$here/gauntlet.mjs" --quorvane "$engine" \
    --opponent "stockfish-$elo=/usr/games/stockfish" \
    --option "stockfish-$elo:Threads=1" --option "stockfish-$elo:Hash=16" \
    --option "stockfish-$elo:UCI_LimitStrength=true" --option "stockfish-$elo:UCI_Elo=$elo" \
    --option quorvane:UCI_LimitStrength=true --option "quorvane:UCI_Elo=$level" \
    --tc "$tc" --games "$games" --concurrency "$concurrency" \
    --pgn "$dir/games.pgn" --json "$dir/record.json" --report "$dir/report.md" --plot "$dir/elo.png" ||
    echo "level $level: the gauntlet reported faults (exit $?)"
done
