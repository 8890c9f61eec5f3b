#!/usr/bin/env bash
# B* expansions per wall-clock second with 1, 2, 4 and 8 threads, "go movetime 2000" on the
# first 20 positions of the WAC suite, with the machine's load average (1 minute) next to the
# figures: they mean something only together with the load they were taken at. The last info
# line of a search carries nodes = expansions x elapsed ms and the elapsed time, so expansions =
# nodes / time.
#
# One engine runs for each thread count, and the counts take turns position by position (the
# order rotating from one position to the next), so that a change of the machine's load during
# the run falls on every count alike; an engine waiting for its turn uses no processor time.
#
# Every count grows the one-thread tree's kind of leaves: "Scale Credit With Threads" is off,
# since with it on the probes at 2 threads and more get more credit each, and fewer, deeper
# expansions per second would say nothing of how the threads share the work.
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


class Engine:
    def __init__(self, threads):
        self.threads = threads
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("setoption name Threads value %d" % threads)
        self.send("setoption name Scale Credit With Threads value false")
        self.send("isready")
        while self.p.stdout.readline().strip() != "readyok":
            pass
        self.exp, self.wall, self.ms, self.mates = 0, 0.0, 0, 0

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def search(self, fen):
        self.send("position fen " + fen)
        t0 = time.monotonic()
        self.send("go movetime %d" % movetime)
        last = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise SystemExit("engine ended")
            if line.startswith("info ") and " nodes " in line:
                last = line.split()
            if line.startswith("bestmove"):
                break
        self.wall += time.monotonic() - t0
        if last:
            nodes = int(last[last.index("nodes") + 1])
            ms = int(last[last.index("time") + 1])
            self.exp += nodes // ms if ms else 0
            self.ms += ms
            self.mates += "mate" in last

    def close(self):
        self.p.stdin.close()
        self.p.wait()


engines = [Engine(t) for t in thread_counts]
loads = [os.getloadavg()[0]]
for i, fen in enumerate(fens):
    for k in range(len(engines)):
        engines[(i + k) % len(engines)].search(fen)
    loads.append(os.getloadavg()[0])
for e in engines:
    e.close()

# "search s" is the time the searches report (the wall clock of each search).
print("threads  expansions  wall s  search s  per wall s  per search s  speed-up (wall, search)")
base = None
for e in engines:
    rate = e.exp / e.wall if e.wall else 0.0
    srate = e.exp / (e.ms / 1000.0) if e.ms else 0.0
    base = base or (rate, srate)
    print("%7d  %10d  %6.1f  %8.1f  %10.1f  %12.1f  %6.2fx %6.2fx"
          % (e.threads, e.exp, e.wall, e.ms / 1000.0, rate, srate, rate / base[0], srate / base[1]))
print("(%d positions, go movetime %d, load %.1f-%.1f (1 minute, lowest-highest); searches that ended on a mate score: %s)"
      % (len(fens), movetime, min(loads), max(loads), ", ".join("%d at %d" % (e.mates, e.threads) for e in engines)))
EOF
