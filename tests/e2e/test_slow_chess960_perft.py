"""Chess960 perft of the real binary against stockfish's on all 960 start positions at depth 4
and 50 of them at depth 5 (a few seconds on the release build, minutes on the sanitizer ones)."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from test_chess960 import check_against_stockfish, start_positions  # noqa: E402
from uci_engine import main  # noqa: E402


def test_every_start_position(binary):
    fens = ["fen " + f for f in start_positions()]
    check_against_stockfish(binary, fens, 4)
    check_against_stockfish(binary, fens[::19][:50], 5)


if __name__ == "__main__":
    main([test_every_start_position])
