"""Chess960 of the real binary (the UCI_Chess960 option): perft against stockfish's Chess960
"go perft" on start positions and on a table of castling cases, the castling field read and
written back in both forms, castling moves in both notations, and searches that castle."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, STOCKFISH, main, run_session, skip  # noqa: E402

ON = "setoption name UCI_Chess960 value true\n"


def start_positions():
    with open(os.path.join(DATA, "chess960.fen")) as f:
        return f.read().split("\n")[:-1]


def perft_counts(binary, positions, depth):
    """The engine's counts, one session for all positions ("fen ..." or "fen ... moves ...")."""
    with tempfile.TemporaryDirectory() as cwd:
        text = ON + "".join("position %s\ndebug perft %d\n" % (p, depth) for p in positions)
        status, lines = run_session(binary, text, timeout=600, cwd=cwd)
    assert status == 0, status
    counts = [int(l.split()[2]) for l in lines if l.startswith("Total Jugadas")]
    assert len(counts) == len(positions), lines[-5:]
    return counts


def stockfish_counts(positions, depth):
    if not STOCKFISH:
        skip("stockfish is not installed")
    text = ON + "".join("position %s\ngo perft %d\n" % (p, depth) for p in positions) + "quit\n"
    out = subprocess.run([STOCKFISH], input=text, capture_output=True, text=True, timeout=600).stdout
    counts = [int(m) for m in re.findall(r"^Nodes searched: (\d+)$", out, re.M)]
    assert len(counts) == len(positions), out[-300:]
    return counts


def check_against_stockfish(binary, positions, depth):
    ours, theirs = perft_counts(binary, positions, depth), stockfish_counts(positions, depth)
    wrong = [(p, a, b) for p, a, b in zip(positions, ours, theirs) if a != b]
    assert not wrong, (depth, len(wrong), wrong[:3])


def test_start_positions_fast_subset(binary):
    # Every start position at depth 3, every eighth at depth 4 (all of them at depths 4 and 5
    # in test_slow_chess960_perft.py).
    fens = ["fen " + f for f in start_positions()]
    assert len(fens) == 960 and len(set(fens)) == 960
    assert fens[518] == "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"
    check_against_stockfish(binary, fens, 3)
    check_against_stockfish(binary, fens[::8], 4)


# Castling cases, each counted to the depth given: Shredder-FEN and X-FEN fields, partial
# rights, pieces between king and rook, the king or the rook already on its destination, king
# and rook swapping squares, castling out of, through and into check (also the check the rook
# uncovers as it leaves the rank), a rook captured on its square and another rook arriving there
# later, two rooks on one side (X-FEN's inner rook), castling given as moves.
EDGE_CASES = [
    ("fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w Ge - 0 1", 4),
    ("fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1 moves g2g3 g7g6 f2f4 f7f5 b2b3 b7b6 d1f3 d8f6", 4),
    ("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4),
    ("fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1 moves e1h1 e8a8", 4),
    ("fen r2nk1r1/8/8/8/8/8/8/1R1NK1R1 w GBga - 0 1", 4),
    ("fen 1r3kr1/8/8/8/8/8/8/R5KR w HAgb - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1", 4),
    ("fen rk3r2/8/8/8/8/8/8/5KR1 w Gfa - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/8/RK5R w HA - 0 1", 4),
    ("fen 4k3/8/8/8/1b6/8/8/RK5R w HA - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/6q1/RK5R w HA - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/8/qRK5 w B - 0 1", 4),
    ("fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1e2 e8d8 e2e1", 3),
    ("fen 4k3/8/8/8/8/R7/1b6/R3K2R b KQ - 0 1", 5),
    ("fen 2r1k3/8/8/8/8/8/8/R1R1K2R w ACH - 0 1", 4),
    ("fen 2r1k3/8/8/8/8/8/8/R1R1K2R w KQC - 0 1", 4),
    ("fen rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", 5),
    ("fen rrkr4/8/8/8/8/8/8/RRKR4 w BDbd - 0 1", 4),
]


def test_castling_cases(binary):
    for position, depth in EDGE_CASES:
        check_against_stockfish(binary, [position], depth)


def fen_after(binary, commands):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, commands + "\ndebug score\n", cwd=cwd)
    assert status == 0, status
    return lines[-1].rsplit(";", 1)[0], lines[:-1]


def test_castling_fields_and_moves_in_both_forms(binary):
    bq = "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN"
    std = "r3k2r/8/8/8/8/8/8/R3K2R"
    cases = [
        # The form the position came in is the form written back.
        ("position fen %s w GEge - 0 1" % bq, "%s w GEge - " % bq),
        ("position fen %s w KQkq - 0 1" % bq, "%s w KQkq - " % bq),
        ("position fen %s w Kq - 0 1" % bq, "%s w Kq - " % bq),
        ("position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "),
        # X-FEN names an inner rook by its file; Shredder-FEN names every rook so.
        ("position fen 4k3/8/8/8/8/8/8/RR2K2R w KB - 0 1", "4k3/8/8/8/8/8/8/RR2K2R w KB - "),
        ("position fen 4k3/8/8/8/8/8/8/RR2K2R w HB - 0 1", "4k3/8/8/8/8/8/8/RR2K2R w HB - "),
        ("position fen 4k3/8/8/8/8/8/8/RR2K2R w KQ - 0 1", "4k3/8/8/8/8/8/8/RR2K2R w KQ - "),
        ("position fen 4k3/8/8/8/8/8/8/RR2K2R w HA - 0 1", "4k3/8/8/8/8/8/8/RR2K2R w HA - "),
        # A right without its rook on the named file, or its king off the back rank, is refused.
        ("position fen 4k3/8/8/8/8/8/8/R3K3 w HA - 0 1", "4k3/8/8/8/8/8/8/R3K3 w A - "),
        ("position fen 4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", "4k3/8/8/8/8/8/4K3/R6R w - - "),
        ("position fen 4k3/8/8/8/8/8/8/4K2R w E - 0 1", "4k3/8/8/8/8/8/8/4K2R w - - "),
        # Castling as the king taking its rook, or as O-O and O-O-O; e1g1 is a king's step only.
        ("position fen %s w KQkq - 0 1 moves e1h1" % std, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - "),
        ("position fen %s w KQkq - 0 1 moves O-O e8a8" % std, "2kr3r/8/8/8/8/8/8/R4RK1 w - - "),
        ("position fen %s w HAha - 0 1 moves O-O-O O-O" % std, "r4rk1/8/8/8/8/8/8/2KR3R w - - "),
        ("position fen %s w HAha - 0 1 moves e1g1" % std, "%s w HAha - " % std),
        # The king already on its square, the rook already on its square, the two swapping.
        ("position fen 1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb - 0 1 moves g1h1 f8g8",
         "1r3rk1/5pp1/8/8/8/8/5PP1/R4RK1 w - - "),
        ("position fen 1r3kr1/2pp1pp1/8/8/8/8/2PP1PP1/R5KR w HAgb - 0 1 moves g1a1 f8b8",
         "2kr2r1/2pp1pp1/8/8/8/8/2PP1PP1/2KR3R w - - "),
        # The rook uncovers the d-file as the king would cross d8: not legal.
        ("position fen 1r3kr1/2p2pp1/8/8/8/8/2P2PP1/R5KR w HAgb - 0 1 moves g1a1 f8b8",
         "1r3kr1/2p2pp1/8/8/8/8/2P2PP1/2KR3R b gb - "),
        ("position fen 4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1 moves e1f1", "4k3/8/8/8/8/8/8/3R1RK1 b - - "),
        ("position fen 4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1 moves e1d1", "4k3/8/8/8/8/8/8/2KR1R2 b - - "),
        # A rook move ends its own right only.
        ("position fen %s w HAha - 0 1 moves a1b1 h8g8" % std, "r3k1r1/8/8/8/8/8/8/1R2K2R w Ha - "),
    ]
    refused = "info string castling right %s refused: no king on the back rank or no rook on its file"
    said = {"position fen 4k3/8/8/8/8/8/8/R3K3 w HA - 0 1": [refused % "H"],
            "position fen 4k3/8/8/8/8/8/4K3/R6R w HA - 0 1": [refused % "H", refused % "A"],
            "position fen 4k3/8/8/8/8/8/8/4K2R w E - 0 1": [refused % "E"],
            "position fen %s w HAha - 0 1 moves e1g1" % std: ["info string illegal move e1g1"],
            "position fen 1r3kr1/2p2pp1/8/8/8/8/2P2PP1/R5KR w HAgb - 0 1 moves g1a1 f8b8":
                ["info string illegal move f8b8"]}
    for commands, fen in cases:
        got, lines = fen_after(binary, ON + commands)
        assert got == fen, (commands, got)
        assert lines == said.get(commands, []), (commands, lines)
    # With the option off again the same texts are standard FEN: the files grant nothing.
    got, _ = fen_after(binary, ON + "setoption name UCI_Chess960 value false\nposition fen %s w GEge - 0 1" % bq)
    assert got == "%s w - - " % bq, got
    got, lines = fen_after(binary, "position fen %s w KQkq - 0 1 moves e1h1" % std)
    assert got == "%s w KQkq - " % std and lines == ["info string illegal move e1h1"], (got, lines)


def test_searches_castle_as_king_takes_rook(binary):
    with tempfile.TemporaryDirectory() as cwd:
        text = (ON + "position fen 1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAgb - 0 1\n"
                "go movetime 300 searchmoves g1h1 g1a1\nisready\n"
                "position fen 1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAgb - 0 1 moves g1h1\n"
                "go movetime 300 searchmoves f8g8\nisready\n")
        status, lines = run_session(binary, text, cwd=cwd)
    assert status == 0, status
    best = [l.split()[1] for l in lines if l.startswith("bestmove")]
    assert best[0] in ("g1h1", "g1a1") and best[1] == "f8g8", best
    pvs = [l.split(" pv ")[1].split() for l in lines if " pv " in l]
    assert pvs and all(pv[0] in ("g1h1", "g1a1", "f8g8") for pv in pvs), pvs


def test_tree_dump_marks_chess960(binary):
    import json
    with tempfile.TemporaryDirectory() as cwd:
        for on in (True, False):
            text = ((ON if on else "") + "position fen 1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w %s - 0 1\n"
                    "go nodes 3000\nisready\ndebug dumptree json\n" % ("HAgb" if on else "-"))
            status, _ = run_session(binary, text, cwd=cwd)
            assert status == 0, status
            with open(os.path.join(cwd, "tree.json")) as f:
                data = json.load(f)
            moves = {c["move"] for c in data["root"]["children"]}
            if on:
                assert data["chess960"] is True and data["fen"].endswith(" w HAgb - "), data["fen"]
                assert {"g1h1", "g1a1"} <= moves, moves
            else:
                assert "chess960" not in data and not {"g1h1", "g1a1"} & moves, moves


def test_tools_read_chess960_files(binary):
    with tempfile.TemporaryDirectory() as cwd:
        with open(os.path.join(cwd, "c.epd"), "w") as f:
            f.write('1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb - bm O-O; id "short";\n'
                    'r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - bm O-O-O; id "long";\n'
                    'bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - bm O-O; id "start";\n')
        status, lines = run_session(binary, ON + "debug simetria c.epd\ndebug pgn2epd %s\n"
                                    % os.path.join(DATA, "chess960_games.pgn"), cwd=cwd)
        assert status == 0, status
        assert not [l for l in lines if "cannot play" in l or "illegal" in l], lines
        # The mirrored positions (castling fields of the other colour) score the same.
        with open(os.path.join(cwd, "testepd.txt")) as f:
            assert "Total 3 aciertos 0 fallos" in f.read()
        # Every game played to its end: one line a position from move 11 on, in Shredder-FEN.
        with open(os.path.join(cwd, "score.txt")) as f:
            epd = f.read().splitlines()
        assert len(epd) == 260 and epd[-1] == "quit", (len(epd), epd[-1])
        assert all(l.split()[2] == "-" or l.split()[2].strip("ABCDEFGHabcdefgh") == "" for l in epd[:-1])


if __name__ == "__main__":
    main([test_start_positions_fast_subset, test_castling_cases, test_castling_fields_and_moves_in_both_forms,
          test_searches_castle_as_king_takes_rook, test_tree_dump_marks_chess960, test_tools_read_chess960_files])
