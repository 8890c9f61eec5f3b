#!/usr/bin/env bash
# B* expansions per wall-clock second with 1, 2, 4 and 8 threads, "go movetime 2000" on the
# first 20 positions of the WAC suite, with the machine's load average (1 minute) next to each
# count: the figures mean something only together with the load they were taken at. The last info line of a search carries
# nodes = expansions x elapsed ms and the elapsed time, so expansions = nodes / time.
#
# usage: bench/threads_bench.sh [PATH_TO_QUORVANE] [MOVETIME_MS] [POSITIONS] [THREAD COUNTS...]
# (defaults: build/release/quorvane, 2000, 20, 1 2 4 8)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="${1:-$here/../build/release/quorvane}"
movetime="${2:-2000}"
positions="${3:-20}"
shift $(( $# < 3 ? $# : 3 ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8)
[ -x "$binary" ] || { echo "no engine at $binary (build it first)" >&2; exit 1; }

python3 - "$binary" "$movetime" "$positions" "$here/../tests/data/wac.epd" "${counts[@]}" <<'EOF'
import os, subprocess, sys, time

binary, movetime, count, epd = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
thread_counts = [int(t) for t in sys.argv[5:]]
fens = [" ".join(l.split()[:4]) for l in open(epd) if l.strip()][:count]

def run(threads):
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    def send(t):
        p.stdin.write(t + "\n")
        p.stdin.flush()
    send("setoption name Threads value %d" % threads)
    total_exp, total_wall, total_ms, mates = 0, 0.0, 0, 0
    for fen in fens:
        send("position fen " + fen)
        t0 = time.monotonic()
        send("go movetime %d" % movetime)
        last = None
        while True:
            line = p.stdout.readline()
            if not line:
                raise SystemExit("engine ended")
            if line.startswith("info ") and " nodes " in line:
                last = line.split()
            if line.startswith("bestmove"):
                break
        wall = time.monotonic() - t0
        if last:
            nodes = int(last[last.index("nodes") + 1])
            ms = int(last[last.index("time") + 1])
            total_exp += nodes // ms if ms else 0
            total_ms += ms
            mates += "mate" in last
        total_wall += wall
    p.stdin.close()
    p.wait()
    return total_exp, total_wall, total_ms / 1000.0, mates

base = None
# "search s" is the time the searches report: process CPU time with one thread, the wall
# clock with more. On a busy machine one thread gets less CPU time than wall time, and the
# rate per reported second is the fairer comparison.
print("threads  expansions  wall s  search s  per wall s  per search s  speed-up (wall, search)  load")
for t in thread_counts:
    load = os.getloadavg()[0]
    exp, wall, search_s, mates = run(t)
    rate = exp / wall if wall else 0.0
    srate = exp / search_s if search_s else 0.0
    base = base or (rate, srate)
    print("%7d  %10d  %6.1f  %8.1f  %10.1f  %12.1f  %6.2fx %6.2fx        %4.1f-%.1f"
          % (t, exp, wall, search_s, rate, srate, rate / base[0], srate / base[1], load, os.getloadavg()[0]))
    sys.stdout.flush()
print("(%d positions, go movetime %d; %d searches ended on a mate score at the last count)"
      % (len(fens), movetime, mates))
EOF
