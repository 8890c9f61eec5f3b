#!/usr/bin/env python3
"""Writes the 960 start positions of Chess960 in the standard numbering (0 to 959, number 518
the standard position), one Shredder-FEN a line: tests/data/chess960.fen.

The number n gives the pieces from the left: n mod 4 the light-squared bishop (files b, d, f,
h), the next quotient mod 4 the dark-squared one (a, c, e, g), the next mod 6 the queen on that
empty square, the rest (0 to 9) the knights' two of the five squares left, and the three squares
still empty take rook, king, rook."""
import os
import sys

KNIGHTS = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]


def back_rank(n):
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    empty = [f for f in range(8) if rank[f] is None]
    rank[empty[queen]] = "Q"
    empty = [f for f in range(8) if rank[f] is None]
    for i in KNIGHTS[n]:
        rank[empty[i]] = "N"
    for f, piece in zip([f for f in range(8) if rank[f] is None], "RKR"):
        rank[f] = piece
    return "".join(rank)


def fen(n):
    rank = back_rank(n)
    rooks = [f for f in range(8) if rank[f] == "R"]
    castling = "".join("ABCDEFGH"[f] for f in reversed(rooks))
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s%s - 0 1" % (rank.lower(), rank, castling, castling.lower())


def main():
    assert back_rank(518) == "RNBQKBNR" and back_rank(0) == "BBQNNRKR"
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data",
                                                              "chess960.fen")
    with open(out, "w") as f:
        for n in range(960):
            f.write(fen(n) + "\n")


if __name__ == "__main__":
    main()
