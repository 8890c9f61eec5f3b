#!/usr/bin/env bash
# Measures the strength levels: for each LEVEL:OPPONENT pair, a gauntlet of the engine at UCI_Elo
# LEVEL against an opponent, each run in its own folder under OUT with its PGN, record, report
# and the machine's load (load.log: `uptime` at the start and every minute). OPPONENT is a
# number, stockfish at that UCI_Elo (its UCI_LimitStrength on, folder level-LEVEL-vs-OPPONENT),
# or qN, the engine itself at UCI_Elo N (a rung of the ladder below stockfish's range, folder
# level-LEVEL-vs-qN). Each series holds the machine's match lock (/tmp/quorvane-match.lock), so
# that no other match runs beside it, and lets it go before the next.
#
#   bash scripts/calibrate_strength.sh [-q ENGINE] [-g GAMES] [-c CONCURRENCY] [-t TC] [-b BOOK] \
#       [-o OUT] 1350:1350 1500:1500 1150:q1350
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine="$here/../build/release/quorvane"
book="$here/openings_wide.epd"
games=100 concurrency=5 tc=10+0.1 out=calibration
while getopts "q:g:c:t:b:o:" flag; do
  case $flag in
    q) engine=$OPTARG ;;
    g) games=$OPTARG ;;
    c) concurrency=$OPTARG ;;
    t) tc=$OPTARG ;;
    b) book=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: calibrate_strength.sh [options] LEVEL:OPPONENT ..." >&2; exit 2; }
engine=$(realpath "$engine")
# Debian's stockfish 15.1 takes UCI_Elo 1350 to 2850 and plays another value at 1350.
for pair in "$@"; do
  [[ $pair =~ ^[0-9]+:q?[0-9]+$ ]] || { echo "$pair is not LEVEL:OPPONENT_ELO or LEVEL:qLEVEL" >&2; exit 2; }
  opp=${pair##*:}
  [[ $opp == q* ]] && continue
  if [ "$opp" -lt 1350 ] || [ "$opp" -gt 2850 ]; then echo "stockfish plays UCI_Elo 1350 to 2850, not $opp" >&2; exit 2; fi
done
mkdir -p "$out"
for pair in "$@"; do
  level=${pair%%:*} opp=${pair##*:}
  dir="$out/level-$level-vs-$opp"
  mkdir -p "$dir"
  if [[ $opp == q* ]]; then
    name="quorvane-${opp#q}"
    opponent=(--opponent "$name=$engine" --option "$name:UCI_LimitStrength=true" --option "$name:UCI_Elo=${opp#q}")
  else
    name="stockfish-$opp"
    opponent=(--opponent "$name=/usr/games/stockfish" --option "$name:Threads=1" --option "$name:Hash=16"
      --option "$name:UCI_LimitStrength=true" --option "$name:UCI_Elo=$opp")
  fi
  (
    flock 9
    echo "level $level against $name: $(uptime)"
    { uptime; while sleep 60; do uptime; done; } >"$dir/load.log" 9>&- &
    logger=$!
    status=0
    node "$here/gauntlet.mjs" --quorvane "$engine" "${opponent[@]}" \
      --option quorvane:UCI_LimitStrength=true --option "quorvane:UCI_Elo=$level" \
      --tc "$tc" --games "$games" --concurrency "$concurrency" --openings "$book" \
      --pgn "$dir/games.pgn" --json "$dir/record.json" --report "$dir/report.md" --plot "$dir/elo.png" ||
      status=$?
    kill "$logger"
    uptime >>"$dir/load.log"
    [ "$status" -eq 0 ] || echo "level $level: the gauntlet reported faults (exit $status)"
  ) 9>/tmp/quorvane-match.lock
done
