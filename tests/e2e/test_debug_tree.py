"""The tree dump of the real binary: "debug bstar" (or a "go" search) followed by "debug
dumptree" appends the root, its diagram, the selected move and the node lines to "tree.txt"."""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

BSTAR_FEN = "r3kb1r/1pp3p1/p3bp1p/5q2/3QN3/1P6/PBP3P1/3RR1K1 w kq - bm Qd7+;"
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
NODE = re.compile(r"((?:     )*)((?: [a-h][1-8][a-h][1-8][nbrq]?)*) (-?\d+) Opt (-?\d+) Pess (-?\d+) Prb (\d\.\d{3}) ")
BORDER = "       +---+---+---+---+---+---+---+---+"


def dump(binary, commands, want_json=False):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, "\n".join(commands) + "\n", timeout=120, cwd=cwd)
        assert status == 0, status
        path = os.path.join(cwd, "tree.txt")
        tree = None
        if os.path.exists(path):
            with open(path) as f:
                tree = f.read().split("\n")
        if not want_json:
            return lines, tree
        path = os.path.join(cwd, "tree.json")
        data = None
        if os.path.exists(path):
            with open(path) as f:
                data = json.load(f)
        return lines, tree, data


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
    lines, tree, data = dump(binary, ["position startpos", "go depth 2", "debug dumptree", "debug dumptree"], True)
    assert data is None, "tree.json is written only on request"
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
    lines, tree, data = dump(binary, ["debug dumptree json"], want_json=True)
    assert lines == ["info string no search tree: tree.json not written"] and tree == [""] and data is None, lines


def test_two_engines_dumping_in_one_directory(binary):
    # Each dump is written beside its file and renamed into place: a reader, and each of two
    # engines dumping the same search, finds a whole tree.json and a tree.txt of whole dumps.
    script = "position startpos moves e2e4\ngo nodes 20000\n" + "debug dumptree json\n" * 40
    with tempfile.TemporaryDirectory() as cwd:
        engines = [subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=cwd)
                   for _ in range(2)]
        for e in engines:
            e.stdin.write(script.encode())
            e.stdin.close()
        reads = 0
        while any(e.poll() is None for e in engines):
            try:
                with open(os.path.join(cwd, "tree.json")) as f:
                    text = f.read()
            except FileNotFoundError:
                continue
            json.loads(text)  # never a half-written or mixed file
            reads += 1
        for e in engines:
            assert e.wait(timeout=120) == 0
        with open(os.path.join(cwd, "tree.json")) as f:
            json.load(f)
        with open(os.path.join(cwd, "tree.txt")) as f:
            text = f.read()
        dumps = text.count("Selected move")
        assert dumps >= 40 and text == text[:len(text) // dumps] * dumps, (dumps, text[-300:])
        assert sorted(os.listdir(cwd)) == ["tree.json", "tree.txt"], os.listdir(cwd)
        print("     %d whole reads of tree.json while the engines wrote it" % reads)


def find(node, path):
    for move in path:
        node = next((c for c in node["children"] if c["move"] == move), None)
        assert node is not None, "no node for %s" % path
    return node


def check_json_against_text(text_nodes, data):
    """Every line of tree.txt names a node of tree.json by its path; the values must agree.
    A line indented by k levels continues from the last printed node k - 1 moves deep (the
    root for k = 1); a line without indentation starts at a kept root with that root's move."""
    root = data["root"]
    printed = {}  # depth -> the path of the last printed node at that depth
    for line in text_nodes:
        m = NODE.fullmatch(line)
        level, moves = len(m.group(1)) // 5, m.group(2).split()
        if level == 0:
            assert moves[0] == root["move"], line
            path = moves[1:]
        else:
            path = (printed[level - 1] if level > 1 else []) + moves
        node = find(root, path)
        printed[len(path)] = path
        assert (node["real"], node["opt"], node["pess"]) == tuple(int(m.group(i)) for i in (3, 4, 5)), line
        assert "%4.3f" % node["prb"] == m.group(6), (line, node["prb"])


def check_json_tree(data):
    """Counts, sizes and sides of every node agree with the tree's own rules."""
    count = 0
    stack = [data["root"]]
    while stack:
        n = stack.pop()
        count += 1
        kids = n["children"]
        assert n["expanded"] == (n["size"] > 0), n["move"]
        if n["expanded"]:
            assert n["size"] == 1 + sum(c["size"] for c in kids), n["move"]
            assert len(kids) == max(n["legal"], 0), n["move"]
        else:
            assert kids == [], n["move"]
        for c in kids:
            assert c["side"] != n["side"] and c["fen"].split()[1] == c["side"], c["fen"]
            # Every probed node counts its probes; a repetition is never probed (and its probe
            # value is left as the pool had it).
            probed = c["legal"] != -1 and c["probe"] != 999999
            assert (c["probeNodes"] > 0) == probed, (c["move"], c["legal"], c["probe"], c["probeNodes"])
        stack.extend(kids)
    assert count == data["nodeCount"]


def test_json_dump_holds_the_text_dump(binary):
    # A fresh root, and a root kept from the previous search, which still holds its move.
    fresh = ["position startpos", "go depth 2", "debug dumptree json"]
    for commands in (fresh, fresh + ["position startpos moves d2d4", "go movetime 300", "debug dumptree json"]):
        lines, tree, data = dump(binary, commands, want_json=True)
        halves = [i for i, x in enumerate(tree) if x.startswith("Root ") and i + 1 < len(tree) and tree[i + 1] == ""]
        nodes = check_shape(tree[halves[-2]:], data["fen"], data["selected"])
        best = [x for x in lines if x.startswith("bestmove")][-1].split()[1]
        pv = [x for x in lines if x.startswith("info ")][-1].split(" pv ")[1].split("  score")[0].split()
        assert data["selected"] == best and data["pv"] == pv, (data["selected"], data["pv"], pv)
        assert data["root"]["fen"] == data["fen"]
        check_json_against_text(nodes, data)
        check_json_tree(data)
        assert data["nodeCount"] > 100
    assert data["root"]["move"] == "d2d4", data["root"]["move"]
    assert not any("token" in x for x in lines), "the word json was read as a command"


if __name__ == "__main__":
    main([test_dump_after_bstar, test_dump_after_go_shows_the_branching, test_no_tree_no_dump,
          test_two_engines_dumping_in_one_directory, test_json_dump_holds_the_text_dump])
