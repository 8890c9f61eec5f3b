#!/usr/bin/env bash
# Time safety under load: plays a 40-move game (80 searches) of the engine against itself at
# 5 s + 0.05 s per side while every core is kept busy, charging each side's clock the wall time
# from "go" to "bestmove", as a tournament manager does. Fails if a side runs out of time.
#   scripts/time_under_load.sh [ENGINE] [LOAD_PER_CORE]
# ENGINE defaults to build/release/quorvane; LOAD_PER_CORE (default 2) busy workers per core
# come from stress-ng when it is installed, else from shell busy loops.
set -euo pipefail
cd "$(dirname "$0")/.."
engine="${1:-build/release/quorvane}"
per_core="${2:-2}"
workers=$(( $(nproc) * per_core ))
[ -x "$engine" ] || { echo "no engine at $engine"; exit 2; }

pids=()
stop_load() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap stop_load EXIT
if command -v stress-ng >/dev/null 2>&1; then
  stress-ng --cpu "$workers" --timeout 600s --quiet &
  pids+=($!)
else
  for _ in $(seq "$workers"); do (while :; do :; done) & pids+=($!); done
fi
sleep 1
echo "load: $workers busy workers on $(nproc) cores"

python3 - "$engine" <<'PY'
import os, subprocess, sys, tempfile, time
START, INC, MOVES = 5000, 50, 40
cwd = tempfile.mkdtemp()
p = subprocess.Popen([os.path.abspath(sys.argv[1])], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     text=True, bufsize=1, cwd=cwd)
def send(s):
    p.stdin.write(s + "\n"); p.stdin.flush()
send("uci"); send("ucinewgame")
clock, moves, worst, lost = [START, START], [], (0.0, 0, 0), None
for n in range(2 * MOVES):
    side = n % 2
    send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
    budget = clock[side]
    send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], INC, INC))
    t0 = time.monotonic()
    for line in p.stdout:
        if line.startswith("bestmove"):
            break
    else:
        sys.exit("engine ended")
    spent = (time.monotonic() - t0) * 1000
    share = spent / budget
    if spent > budget / 4:
        print("slow search %d: %d ms of %d ms: position startpos moves %s" % (n, spent, budget, " ".join(moves)))
    if share > worst[0]:
        worst = (share, int(spent), budget)
    clock[side] -= int(spent)
    if clock[side] <= 0:
        lost = "side %d lost on time at search %d: %d ms with %d ms left" % (side, n, spent, budget)
        break
    clock[side] += INC
    best = line.split()[1]
    if best == "0000":
        break
    moves.append(best)
send("quit")
print("clocks at the end: %d ms and %d ms; largest share of the clock for one move: %.1f%% (%d of %d ms)"
      % (clock[0], clock[1], 100 * worst[0], worst[1], worst[2]))
if lost:
    sys.exit("FAIL: " + lost)
print("ok: no loss on time in %d searches" % len(moves))
PY
