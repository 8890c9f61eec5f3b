#!/usr/bin/env python3
"""How long "stop" takes to answer: the wall time from writing "stop" to reading "bestmove".

Each trial sends a position (WAC positions in turn, the start position among them), "go infinite",
waits a random time (uniform over 0 .. MAX_WAIT seconds, so the stop lands anywhere: in the root's
expansion, in later expansions, in the best-line phase's refill), sends "isready" (whose answer
time shows the delays of the machine and of this script), then "stop". Runs once per
thread count, prints the worst, the median and the 95th percentile, and the worst trials.

usage: bench/stop_latency.py [--engine PATH] [--trials N] [--max-wait S] [--threads 1,4] [--seed N]
(defaults: build/release/quorvane, 200 trials, 2.0 s, 1 and 4 threads, seed 1)
"""
import argparse
import os
import random
import statistics
import time

from timed_engine import HERE, Engine, positions


def run(binary, threads, trials, max_wait, rng):
    engine = Engine([binary], threads)
    fens = positions(15)
    results = []
    for i in range(trials):
        fen = fens[i % len(fens)]
        wait = rng.uniform(0.0, max_wait)
        engine.send("position fen " + fen)
        engine.send("go infinite")
        time.sleep(wait)
        # "isready" just before: answered by the engine's input thread at once, so its time shows
        # what the machine and this script add on their own.
        asked = time.monotonic()
        engine.send("isready")
        ready, _, _ = engine.until("readyok")
        sent = time.monotonic()
        engine.send("stop")
        at, line, _ = engine.until("bestmove ")
        results.append(((at - sent) * 1000.0, wait, fen, line, (ready - asked) * 1000.0))
    engine.close()
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", default=os.path.join(HERE, "..", "build", "release", "quorvane"))
    ap.add_argument("--trials", type=int, default=200)
    ap.add_argument("--max-wait", type=float, default=2.0)
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    for threads in [int(t) for t in args.threads.split(",")]:
        rng = random.Random(args.seed)
        res = run(args.engine, threads, args.trials, args.max_wait, rng)
        ms = sorted(r[0] for r in res)
        p95 = ms[int(0.95 * (len(ms) - 1))]
        ready = sorted(r[4] for r in res)
        print("Threads %d: %d stops, worst %.1f ms, median %.1f ms, 95th percentile %.1f ms"
              % (threads, len(ms), ms[-1], statistics.median(ms), p95))
        print("  isready just before: worst %.1f ms, median %.1f ms" % (ready[-1], statistics.median(ready)))
        for r in sorted(res, reverse=True)[:3]:
            print("  %.1f ms (isready %.1f ms) after waiting %.2f s: %s (%s)" % (r[0], r[4], r[1], r[2], r[3]))
    print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
