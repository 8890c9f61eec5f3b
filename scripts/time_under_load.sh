#!/usr/bin/env bash
# Time safety under load: the engine plays itself at 10 s + 0.1 s a side while busy loops take
# processor time from it, charging each side's clock the wall time from "go" to "bestmove", as a
# tournament manager does, for 150 moves a side (a game that ends starts again from the start
# position with the clocks as they stand, so that the clocks run as low as in a long game). Fails
# if a side runs out of time; prints the lowest clock of each side, the largest share of its
# clock one search took, and the most time a search took beyond what it measured itself (the
# "time" of its last info line: reading the command, the pipe, the scheduler).
#   scripts/time_under_load.sh [ENGINE] [LOAD_PER_CORE] [THREADS]
# ENGINE defaults to build/release/quorvane; LOAD_PER_CORE (default 2) busy loops per processor
# run beside it; THREADS (default 1) is the engine's Threads option. With CPUS set (a taskset
# list, e.g. CPUS=6,7, or "last" for the last processor this shell may use) the engine and the
# busy loops are pinned to those processors and the rest of the machine is left alone; otherwise
# the loops cover every processor (stress-ng when it is installed). MOVES and TC (e.g.
# TC=10+0.1) change the length and the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
engine="${1:-build/release/quorvane}"
per_core="${2:-2}"
threads="${3:-1}"
[ -x "$engine" ] || { echo "no engine at $engine"; exit 2; }

pin=()
if [ "${CPUS:-}" = last ]; then
  CPUS=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
fi
if [ -n "${CPUS:-}" ]; then
  pin=(taskset -c "$CPUS")
  cores=$(taskset -c "$CPUS" nproc)
else
  cores=$(nproc)
fi
workers=$(( cores * per_core ))

pids=()
stop_load() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap stop_load EXIT
if [ -z "${CPUS:-}" ] && command -v stress-ng >/dev/null 2>&1; then
  stress-ng --cpu "$workers" --timeout 900s --quiet &
  pids+=($!)
else
  for _ in $(seq "$workers"); do "${pin[@]}" sh -c 'while :; do :; done' & pids+=($!); done
fi
sleep 1
unit=processors; [ "$cores" = 1 ] && unit=processor
echo "load: $workers busy loops on $cores $unit${CPUS:+ ($CPUS)}, Threads $threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$threads" "${MOVES:-150}" "${TC:-10+0.1}" "${pin[@]}" "$engine" <<'PY'
import os, subprocess, sys, tempfile, time
threads, moves_per_side, tc = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
START, INC = int(float(tc.split("+")[0]) * 1000), int(float(tc.split("+")[1]) * 1000)
command = sys.argv[4:-1] + [os.path.abspath(sys.argv[-1])]
cwd = tempfile.mkdtemp()
p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1, cwd=cwd)
def send(s):
    p.stdin.write(s + "\n"); p.stdin.flush()
send("uci"); send("setoption name Threads value %d" % threads); send("ucinewgame")
clock, lowest, moves, lost, games = [START, START], [START, START], [], None, 1
share, outside = (0.0, 0, 0), 0.0
for n in range(2 * moves_per_side):
    side = n % 2
    send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
    send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], INC, INC))
    t0, info = time.monotonic(), None
    for line in p.stdout:
        if line.startswith("info depth"):
            info = line
        if line.startswith("bestmove"):
            break
    else:
        sys.exit("engine ended")
    spent = (time.monotonic() - t0) * 1000
    if spent / clock[side] > share[0]:
        share = (spent / clock[side], int(spent), clock[side])
    if info and " time " in info:
        outside = max(outside, spent - int(info.split()[-1]))
    clock[side] -= int(spent)
    if clock[side] <= 0:
        lost = "side %d lost on time at search %d: %d ms with %d ms left" % (side, n, spent, clock[side] + int(spent))
        break
    lowest[side] = min(lowest[side], clock[side])
    clock[side] += INC
    best = line.split()[1]
    if best == "0000" or len(moves) >= 300:
        moves, games = [], games + 1  # the game is over: the next one starts with the clocks as they are
        send("ucinewgame")
    else:
        moves.append(best)
send("quit")
print("%d searches in %d games; clocks at the end: %d ms and %d ms; lowest: %d ms and %d ms" % (
    n + 1, games, clock[0], clock[1], lowest[0], lowest[1]))
print("largest share of the clock for one search: %.1f%% (%d of %d ms); most time outside the search's own: %.0f ms"
      % (100 * share[0], share[1], share[2], outside))
if lost:
    sys.exit("FAIL: " + lost)
print("ok: no loss on time")
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
