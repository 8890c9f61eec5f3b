"""Soak: one engine process plays two long games against itself through UCI, the way a
tournament manager drives it: a growing "position ... moves" line (so each search can reuse
the tree of the one before), a real clock with an increment that is charged the wall time of
every search, and "ucinewgame" between the games.

Checks: every search answers with a bestmove in time (no loss on time), every move is legal
(stockfish's "go perft 1" lists the legal moves; without stockfish the legality check is
skipped), a position without a legal move gives "bestmove 0000", and the resident memory of
the engine stays flat once the static tables have been touched. The node and sorter pools are
left out of that: their pages are touched as the largest tree so far grows, which a faster
search makes larger, and the pools' size is fixed by "Hash" (a leak through the heap, a thread's
stack or a library shows in the rest)."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import STOCKFISH, Engine, Referee, main, rss_kb, rss_outside_pools_kb  # noqa: E402

SEARCHES_PER_GAME = 200
START_MS, INC_MS = 8000, 80
WARM_UP = 20                 # searches before the memory baseline is taken
RSS_SLACK_KB = 8 * 1024      # growth allowed after the warm-up, outside the pools
OPENINGS = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
]


def play(engine, referee, opening, stats):
    """SEARCHES_PER_GAME searches from the opening; a finished game starts again from it."""
    moves = []
    clock = [START_MS, START_MS]
    side = 1 if " b " in opening else 0
    for n in range(SEARCHES_PER_GAME):
        position = opening + (" moves " + " ".join(moves) if moves else "")
        legal = referee.legal_moves(position)
        engine.send("position " + position)
        engine.send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], INC_MS, INC_MS))
        t0 = time.monotonic()
        lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout=max(clock[side], 1000) / 1000.0 + 5)
        spent = int((time.monotonic() - t0) * 1000)
        stats["searches"] += 1
        stats["longest_ms"] = max(stats["longest_ms"], spent)
        clock[side] -= spent
        assert clock[side] > 0, "lost on time after %d ms, search %d: %s" % (spent, n, position)
        clock[side] += INC_MS
        best = lines[-1].split()[1]
        if legal is not None and not legal:
            assert best == "0000", "no legal move in %s, yet bestmove %s" % (position, best)
        if best == "0000":
            assert legal is None or not legal, "bestmove 0000 with legal moves in " + position
            stats["finished"] += 1
            engine.send("ucinewgame")
            moves, clock, side = [], [START_MS, START_MS], 1 if " b " in opening else 0
            continue
        assert legal is None or best in legal, "illegal bestmove %s in %s" % (best, position)
        moves.append(best)
        side ^= 1
        rss = rss_outside_pools_kb(engine.proc.pid)
        stats["rss"].append(rss)
        stats["total_rss"] = rss_kb(engine.proc.pid)
        if stats["searches"] == WARM_UP:
            stats["baseline"] = rss
        elif stats["searches"] > WARM_UP:
            assert rss <= stats["baseline"] + RSS_SLACK_KB, \
                "resident memory outside the pools grew from %d kB to %d kB by search %d" % (stats["baseline"], rss, stats["searches"])


def test_two_games_with_tree_reuse(binary):
    referee = Referee()
    stats = {"searches": 0, "longest_ms": 0, "finished": 0, "rss": [], "baseline": 0, "total_rss": 0}
    t0 = time.monotonic()
    with tempfile.TemporaryDirectory() as cwd:
        engine = Engine(binary, cwd=cwd)
        try:
            engine.send("uci")
            engine.read_until(lambda l: l == "uciok")
            for opening in OPENINGS:
                engine.send("ucinewgame")
                engine.send("isready")
                engine.read_until(lambda l: l == "readyok")
                play(engine, referee, opening, stats)
            engine.send("isready")
            engine.read_until(lambda l: l == "readyok")
        finally:
            assert engine.close() == 0, "engine exit status"
            referee.close()
    print("     %d searches in %.1f s, longest %d ms, %d games finished, RSS outside the pools %d kB after warm-up, "
          "%d kB at the end (%d kB in all)%s"
          % (stats["searches"], time.monotonic() - t0, stats["longest_ms"], stats["finished"], stats["baseline"],
             stats["rss"][-1], stats["total_rss"], "" if STOCKFISH else " (no stockfish: legality not checked)"))


if __name__ == "__main__":
    main([test_two_games_with_tree_reuse])
