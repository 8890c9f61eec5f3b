"""The tree dump of the real binary: "debug bstar" (or a "go" search) followed by "debug
dumptree" appends the root, its diagram, the selected move and the node lines to "tree.txt"."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

BSTAR_FEN = "r3kb1r/1pp3p1/p3bp1p/5q2/3QN3/1P6/PBP3P1/3RR1K1 w kq - bm Qd7+;"
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
NODE = re.compile(r"((?:     )*)((?: [a-h][1-8][a-h][1-8][nbrq]?)*) (-?\d+) Opt (-?\d+) Pess (-?\d+) Prb (\d\.\d{3}) ")
BORDER = "       +---+---+---+---+---+---+---+---+"


def dump(binary, commands):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, "\n".join(commands) + "\n", timeout=120, cwd=cwd)
        assert status == 0, status
        path = os.path.join(cwd, "tree.txt")
        if not os.path.exists(path):
            return lines, None
        with open(path) as f:
            return lines, f.read().split("\n")


def check_shape(tree, fen, best):
    """Header, diagram, header again, selected move; returns the node lines."""
    assert tree[0] == "Root " + fen, tree[:2]
    assert tree[1] == "" and tree[2] == BORDER and tree[19] == "         a   b   c   d   e   f   g   h", tree[:21]
    assert tree[20] == "" and tree[21] == "Root " + fen, tree[19:23]
    assert tree[22:25] == ["", "Selected move " + best, ""], tree[22:25]
    assert tree[25].startswith("Root Node Value:"), tree[25]
    nodes = [tree[25][len("Root Node Value:"):]] + tree[26:-1]
    assert tree[-1] == ""
    for line in nodes:
        assert NODE.fullmatch(line), line
    return nodes


def test_dump_after_bstar(binary):
    lines, tree = dump(binary, ["debug bstar", "debug dumptree"])
    best = lines[-1].split()[1]
    nodes = check_shape(tree, BSTAR_FEN, best)
    # The test position's best move is the first line's first move, below the fresh root.
    first = NODE.fullmatch(nodes[0])
    assert first.group(1) == "     " and first.group(2).split()[0] == best, nodes[0]


def test_dump_after_go_shows_the_branching(binary):
    lines, tree = dump(binary, ["position startpos", "go depth 2", "debug dumptree", "debug dumptree"])
    best = [x for x in lines if x.startswith("bestmove")][0].split()[1]
    half = len(tree) // 2
    assert tree[:half] + [""] == tree[half:], "a second dump appends the same text"
    nodes = check_shape(tree[:half] + [""], START_FEN, best)
    parsed = [NODE.fullmatch(x) for x in nodes]
    # A fresh root with several expanded children prints its own line first, with no move.
    assert parsed[0].group(1) == "     " and parsed[0].group(2) == "", nodes[0]
    assert len(nodes) > 2
    # Siblings: lines indented by the same amount right under one parent come by falling Real.
    children = [int(m.group(3)) for m in parsed[1:] if m.group(1) == "     "]
    assert len(children) >= 2, nodes
    assert children == sorted(children, reverse=True), children
    assert any(len(m.group(1)) == 10 for m in parsed), "no second level of branching"


def test_no_tree_no_dump(binary):
    lines, tree = dump(binary, ["debug dumptree"])
    assert lines == [] and tree == [""], tree


if __name__ == "__main__":
    main([test_dump_after_bstar, test_dump_after_go_shows_the_branching, test_no_tree_no_dump])
