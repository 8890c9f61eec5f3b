"""Soak with worker threads: 400 searches of self-play games at Threads 4, the count changed
every 50 searches (4, 1, 8, 2, and again), through a growing "position ... moves" line so that
each search can reuse the tree of the one before. The searches mix move times, game clocks,
"go infinite" and long move times ended by "stop" at random moments, and floods of "isready"
arrive while they run.

Checks: every search answers with one bestmove, every move is legal (stockfish's move list;
skipped without stockfish), every isready gets its readyok, and the resident memory at each
thread count stays flat once that count has been used once (outside the node and sorter pools,
whose pages are touched as the largest tree so far grows)."""
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import STOCKFISH, Engine, Referee, main, rss_outside_pools_kb  # noqa: E402

SEARCHES = 400
BLOCK = 50
COUNTS = [4, 1, 8, 2]
MAX_PLIES = 120              # a game this long starts again
RSS_SLACK_KB = 8 * 1024      # growth allowed at one thread count between its visits, outside the pools
OPENINGS = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
]


def one_search(engine, rng, position, stats):
    """Sends one go of a random kind, with isready floods and perhaps a stop; returns the
    bestmove."""
    kind = rng.choice(["movetime", "clock", "infinite", "stopped"])
    go = {"movetime": "go movetime %d" % rng.randint(20, 150),
          "clock": "go wtime %d btime %d winc 50 binc 50" % (rng.randint(200, 5000), rng.randint(200, 5000)),
          "infinite": "go infinite",
          "stopped": "go movetime 5000"}[kind]
    engine.send("position " + position)
    engine.send(go)
    sent_ready = 0
    for _ in range(rng.randint(0, 3)):
        time.sleep(rng.uniform(0, 0.05))
        flood = rng.randint(1, 40)
        engine.send("\n".join(["isready"] * flood))
        sent_ready += flood
    if kind in ("infinite", "stopped"):
        time.sleep(rng.uniform(0, 0.3))
        engine.send("stop")
    lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout=60)
    # Every isready of the floods, and one more now, gets its readyok (before or after bestmove).
    engine.send("isready")
    ready = sum(1 for l in lines if l == "readyok")
    while ready < sent_ready + 1:
        line = engine.read_line(timeout=30)
        assert line is not None, "the engine ended"
        lines.append(line)
        ready += line == "readyok"
    bestmoves = [l for l in lines if l.startswith("bestmove")]
    assert len(bestmoves) == 1, "%s gave %d bestmoves" % (go, len(bestmoves))
    stats[kind] = stats.get(kind, 0) + 1
    return bestmoves[0].split()[1]


def test_threaded_soak(binary):
    rng = random.Random(20261220)
    referee = Referee()
    stats = {}
    rss = {}          # thread count -> resident memory at the end of its first block
    t0 = time.monotonic()
    with tempfile.TemporaryDirectory() as cwd:
        engine = Engine(binary, cwd=cwd)
        try:
            opening, moves = OPENINGS[0], []
            for n in range(SEARCHES):
                count = COUNTS[(n // BLOCK) % len(COUNTS)]
                if n % BLOCK == 0:
                    engine.send("setoption name Threads value %d" % count)
                position = opening + (" moves " + " ".join(moves) if moves else "")
                best = one_search(engine, rng, position, stats)
                legal = referee.legal_moves(position)
                if best == "0000":
                    assert legal is None or not legal, "bestmove 0000 with legal moves in " + position
                else:
                    assert legal is None or best in legal, "illegal bestmove %s in %s" % (best, position)
                    moves.append(best)
                if best == "0000" or len(moves) >= MAX_PLIES:
                    engine.send("ucinewgame")
                    opening, moves = OPENINGS[(n + 1) % len(OPENINGS)], []
                if n % BLOCK == BLOCK - 1:
                    now = rss_outside_pools_kb(engine.proc.pid)
                    if count not in rss:
                        rss[count] = now
                    else:
                        assert now <= rss[count] + RSS_SLACK_KB, \
                            "at Threads %d resident memory outside the pools grew from %d kB to %d kB" % (count, rss[count], now)
            engine.send("isready")
            engine.read_until(lambda l: l == "readyok")
        finally:
            assert engine.close(timeout=30) == 0, "engine exit status"
            referee.close()
    print("     %d searches in %.1f s (%s), RSS by thread count %s kB%s"
          % (SEARCHES, time.monotonic() - t0, ", ".join("%s %d" % kv for kv in sorted(stats.items())), rss,
             "" if STOCKFISH else " (no stockfish: legality not checked)"))


if __name__ == "__main__":
    main([test_threaded_soak])
