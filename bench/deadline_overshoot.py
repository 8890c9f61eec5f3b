#!/usr/bin/env python3
"""How far past its time a timed search answers: the wall time from writing "go" to reading
"bestmove", less the time the search was given.

Each trial sends a position (WAC positions in turn, the start position among them) and either
"go movetime M" (the search's time is M) or a game clock "go wtime C btime C winc I binc I" (its
time is the budget the engine plans for that clock, which this script computes with the engine's
rule). The last info line's "time" shows how long the search itself measured; what lies
between that and the wall time is the way into and out of the search (reading the commands,
starting the search thread, the pipe, the scheduler).

To see a busy machine without loading every core, --cpus pins the engine to a few processors and
--load starts that many busy loops pinned to the same ones (a Threads 16 engine on two cores
beside four busy loops is ten runnable threads a core).

usage: bench/deadline_overshoot.py [--engine PATH] [--threads 1,4,16] [--trials N]
       [--movetime M | --clock C,I] [--cpus LIST] [--load N] [--seed N]
(defaults: build/release/quorvane, Threads 1, 4 and 16, 60 trials, movetime 100, no pinning)
"""
import argparse
import os
import random
import statistics
import subprocess
import time

from timed_engine import HERE, Engine, positions


def clock_budget(clock, increment, movestogo=30, reserve=300):
    """The engine's budget for a game clock (no Move Overhead; never the last 300 ms)."""
    w = max(clock * 0.95 - 1.0, 0.0)
    a = (increment * (movestogo - 1) + w) / movestogo
    return max(min(int(min(w, a)), clock - reserve), 1)


def info_time(line):
    words = (line or "").split()
    return int(words[words.index("time") + 1]) if "time" in words else -1


def run(command, threads, args, rng):
    engine = Engine(command, threads)
    fens = positions(7)
    results = []
    for i in range(args.trials):
        fen = fens[rng.randrange(len(fens))]
        engine.send("position fen " + fen)
        engine.send("isready")
        engine.until("readyok")
        if args.clock:
            c, inc = args.clock
            go, given = "go wtime %d btime %d winc %d binc %d" % (c, c, inc, inc), clock_budget(c, inc)
        else:
            go, given = "go movetime %d" % args.movetime, args.movetime
        sent = time.monotonic()
        engine.send(go)
        at, line, info = engine.until("bestmove ")
        spent = (at - sent) * 1000.0
        results.append((spent - given, spent, info_time(info), fen))
    engine.close()
    return results, given


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", default=os.path.join(HERE, "..", "build", "release", "quorvane"))
    ap.add_argument("--threads", default="1,4,16")
    ap.add_argument("--trials", type=int, default=60)
    ap.add_argument("--movetime", type=int, default=100)
    ap.add_argument("--clock", type=lambda s: tuple(int(x) for x in s.split(",")), default=None)
    ap.add_argument("--cpus", default=None, help="processors for the engine and the busy loops (taskset list)")
    ap.add_argument("--load", type=int, default=0, help="busy loops on those processors")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    pin = ["taskset", "-c", args.cpus] if args.cpus else []
    busy = [subprocess.Popen(pin + ["sh", "-c", "while :; do :; done"]) for _ in range(args.load)]
    try:
        print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
        if args.cpus:
            print("engine on processors %s beside %d busy loops" % (args.cpus, args.load))
        for threads in [int(t) for t in args.threads.split(",")]:
            res, given = run(pin + [args.engine], threads, args, random.Random(args.seed))
            over = sorted(r[0] for r in res)
            outside = sorted(r[1] - r[2] for r in res)
            p95 = over[int(0.95 * (len(over) - 1))]
            print("Threads %d, %d searches of %d ms: past the time worst %.1f ms, median %.1f ms, 95th percentile "
                  "%.1f ms; outside the search's own time: worst %.1f ms, median %.1f ms"
                  % (threads, len(res), given, over[-1], statistics.median(over), p95, outside[-1],
                     statistics.median(outside)))
            for r in sorted(res, reverse=True)[:3]:
                print("  %.1f ms past (%.1f ms on the wall, info time %d): %s" % (r[0], r[1], r[2], r[3]))
        print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    finally:
        for b in busy:
            b.kill()
            b.wait()


if __name__ == "__main__":
    main()
