""""debug perft" of the real binary: the result line, the debug log it writes, and counts
cross-checked against Debian's stockfish ("go perft") on the same positions."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

STOCKFISH = "/usr/games/stockfish"
RESULT = re.compile(r"^Total Jugadas (\d+) en (\d+) nps=(\d+)$")

# Positions with castling, en passant, promotions and checks; the depth keeps each quick.
POSITIONS = [
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3),
    ("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3),
    ("8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 5),
    ("n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4),
    # Castling rights that the pieces do not bear out, followed by moves that bring a rook to
    # the corner or the king home: the rights stay dropped.
    ("4k3/8/8/8/8/8/8/4K1R1 w K - 0 1 moves g1h1 e8e7", 4),
    ("4k3/8/8/8/8/8/8/1R2K1R1 w KQ - 0 1 moves b1a1 e8e7 g1h1 e7e8", 4),
    ("r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1 moves d1e1", 4),
    # The rook on a1 is taken there, the other rook takes back on a1: O-O-O stays illegal.
    ("4k3/8/8/8/8/R7/1b6/R3K2R b KQ - 0 1", 4),
    # The most legal moves a position can have: 218, nine queens among the movers.
    ("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 1),
    ("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 2),
]


def perft_line(binary, fen, depth, cwd):
    status, lines = run_session(binary, "position fen %s\ndebug perft %d\n" % (fen, depth), cwd=cwd)
    assert status == 0, status
    assert len(lines) == 1, lines
    m = RESULT.match(lines[0])
    assert m, lines[0]
    return [int(x) for x in m.groups()]


def stockfish_count(fen, depth):
    out = subprocess.run([STOCKFISH], input="position fen %s\ngo perft %d\nquit\n" % (fen, depth),
                         capture_output=True, text=True, timeout=120).stdout
    m = re.search(r"Nodes searched: (\d+)", out)
    assert m, out[-200:]
    return int(m.group(1))


def test_counts_match_stockfish(binary):
    with tempfile.TemporaryDirectory() as cwd:
        for fen, depth in POSITIONS:
            leaves, ms, rate = perft_line(binary, fen, depth, cwd)
            assert leaves == stockfish_count(fen, depth), (fen, depth, leaves)
            assert ms > 0 and rate == leaves // ms, (leaves, ms, rate)


def test_result_line_and_log(binary):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, "position startpos\ndebug perft 1\ndebug perft 0\n"
                                    "debug perft 3\nisready\ndebug perft\n", cwd=cwd)
        assert status == 0
        assert len(lines) == 5, lines
        # Under a millisecond counts as 1000 ms (a count this small almost never takes one).
        for line, count in zip(lines[:3], (20, 0, 8902)):
            m = RESULT.match(line)
            assert m, line
            leaves, ms, rate = (int(x) for x in m.groups())
            assert leaves == count and ms > 0 and rate == leaves // ms, line
        assert lines[1] in ("Total Jugadas 0 en 1000 nps=0", "Total Jugadas 0 en 1 nps=0"), lines[1]
        assert lines[3] == "readyok"
        assert lines[4] == "info string Sintax: debug perft depth", lines[4]
        # The log is on only while perft runs: it holds the result lines and no command line.
        with open(os.path.join(cwd, "log.txt")) as f:
            log = f.read().splitlines()
        assert log == lines[:3], log


if __name__ == "__main__":
    main([test_counts_match_stockfish, test_result_line_and_log])
