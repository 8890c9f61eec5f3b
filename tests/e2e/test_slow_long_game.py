"""A long self-play game at "go movetime 50": one "position startpos moves ..." line that grows
by the engine's move every search, past the 300 positions of the game history, so the history
keeps only the latest ones.

Checks: every move is legal (stockfish's move list; skipped without stockfish), and the time
from go to bestmove stays flat as the move list grows: the searches at the end of the long game
answer about as fast as those at its start, and none takes long. A game from the start position
that ends early (a mate or a stalemate) is followed by one from a knight ending, which no side
can win by force, until a move list has grown past the history."""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import STOCKFISH, Engine, Referee, main, sanitized  # noqa: E402

LIST = 310                   # moves in the list at the end: more positions than the history holds
MAX_SEARCHES = 900
OPENINGS = ["startpos", "fen 4k3/8/2n5/8/8/2N5/8/4K3 w - - 0 1"]
MOVETIME_MS = 50
SLOWEST_MS = 1000            # any one search on a release build, from go to bestmove
DRIFT_MS = 30                # allowed rise of the median response from the first 50 to the last 50 moves


def test_long_game_at_movetime_50(binary):
    referee = Referee()
    times, game_start, longest_list, restarts = [], 0, 0, 0
    with tempfile.TemporaryDirectory() as cwd:
        engine = Engine(binary, cwd=cwd)
        try:
            engine.send("uci")
            engine.read_until(lambda l: l == "uciok")
            opening, moves = 0, []
            while len(moves) < LIST:
                assert len(times) < MAX_SEARCHES, "no game of %d moves in %d searches" % (LIST, MAX_SEARCHES)
                position = OPENINGS[opening] + (" moves " + " ".join(moves) if moves else "")
                engine.send("position " + position)
                t0 = time.monotonic()
                engine.send("go movetime %d" % MOVETIME_MS)
                lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout=30)
                times.append((time.monotonic() - t0) * 1000)
                assert not any(l.startswith("info string") for l in lines), lines
                best = lines[-1].split()[1]
                legal = referee.legal_moves(position)
                if best == "0000":
                    assert legal is None or not legal, "bestmove 0000 with legal moves at ply %d" % len(moves)
                    engine.send("ucinewgame")
                    opening, moves, restarts = min(opening + 1, len(OPENINGS) - 1), [], restarts + 1
                    game_start = len(times)
                    continue
                assert legal is None or best in legal, "illegal bestmove %s at ply %d: %s" % (best, len(moves), position)
                moves.append(best)
                longest_list = max(longest_list, len(moves))
            engine.send("isready")
            engine.read_until(lambda l: l == "readyok")
        finally:
            assert engine.close() == 0, "engine exit status"
            referee.close()
    game = times[game_start:]
    first, last = statistics.median(game[:50]), statistics.median(game[-50:])
    print("     %d searches, longest move list %d, %d restarts; median %.0f ms over the first 50, %.0f ms over the "
          "last 50, slowest %.0f ms%s" % (len(times), longest_list, restarts, first, last, max(times),
                                          "" if STOCKFISH else " (no stockfish: legality not checked)"))
    if sanitized(binary):
        return
    assert max(times) <= SLOWEST_MS, "a search took %.0f ms" % max(times)
    assert last <= first + DRIFT_MS, "the median response rose from %.0f ms to %.0f ms" % (first, last)


if __name__ == "__main__":
    main([test_long_game_at_movetime_50])
