"""Analysis options over UCI on the real binary: "Hash" (a larger pool, reserved but untouched;
a size whose memory cannot be had; "Clear Hash") and "MultiPV" (one line per leading root move,
checked against the tree dump of the same search)."""
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, rss_kb, sanitized  # noqa: E402

ITALIAN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1"
# Black to move with five legal moves: Kg8 and the pawns' g6, g5, h6, h5.
FIVE_MOVES = "7k/6pp/8/8/8/8/8/K7 b - - 0 1"


def info_lines(lines):
    return [l for l in lines if l.startswith("info depth")]


def search(e, go="go movetime 300"):
    e.send(go)
    return e.read_until(lambda l: l.startswith("bestmove "), timeout=60)


def test_larger_pool_is_reserved_untouched_and_searches(binary):
    e = Engine(binary)
    e.send("setoption name Hash value 2000")
    e.send("position fen " + ITALIAN)
    lines = search(e)
    assert not any("not available" in l for l in lines), lines
    assert lines[-1] != "bestmove 0000" and info_lines(lines), lines
    # A 10000000-node pool of about 2 GB, of which a short search writes a few MB.
    assert rss_kb(e.proc.pid) < 400000 or sanitized(binary), rss_kb(e.proc.pid)
    e.send("quit")
    assert e.close() == 0


def limited(kb):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (kb * 1024, kb * 1024))
    return set_limit


def largest_hash(binary):
    """The largest Hash the build announces (65536 MB on x86-64, 2048 on i386)."""
    out = subprocess.run([binary], input="uci\nquit\n", capture_output=True, text=True, timeout=30).stdout
    return int(next(l for l in out.splitlines() if l.startswith("option name Hash ")).split()[-1])


def test_hash_that_cannot_be_had_keeps_the_pool(binary):
    if sanitized(binary):  # their shadow memory needs more address space than the limit gives
        print("     skipped: a sanitizer build")
        return
    largest = largest_hash(binary)
    text = ("position fen %s\ngo depth 1 movetime 300\n" % ITALIAN +
            "setoption name Hash value 4096\n"
            "setoption name Hash value 99999999\n"
            "setoption name Hash value 1\n"        # below the default: the default, nothing to do
            "isready\n")
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                         preexec_fn=limited(1000000))
    p.stdin.write(text)
    p.stdin.flush()
    time.sleep(1.5)
    p.stdin.write("position fen %s moves f3g5\ngo movetime 300\n" % ITALIAN)
    p.stdin.flush()
    time.sleep(1.5)
    out, _ = p.communicate("quit\n", timeout=30)
    lines = out.splitlines()
    # 4096 MB, and the largest in place of a larger number.
    refused = ["info string Hash %d MB not available, keeping 140 MB" % mb for mb in (min(4096, largest), largest)]
    assert [l for l in lines if l.startswith("info string")] == refused, lines
    assert lines.index("readyok") > lines.index(refused[1])
    bestmoves = [l for l in lines if l.startswith("bestmove ")]
    assert len(bestmoves) == 2 and "bestmove 0000" not in bestmoves, lines
    assert p.returncode == 0


def test_engine_without_memory_for_its_pool_says_so(binary):
    if sanitized(binary):  # their shadow memory needs more address space than the limit gives
        print("     skipped: a sanitizer build")
        return
    # Address space for the program and its sorters but not its pool, and for neither (the
    # sorters alone take more than the smaller figure on every build).
    for kb, message in ((120000, "cannot reserve the 140 MB node pool"), (30000, "MB of move sorters")):
        p = subprocess.run([binary], input="uci\nquit\n", capture_output=True, text=True, timeout=30,
                           preexec_fn=limited(kb))
        assert p.returncode == 1, (kb, p.returncode, p.stderr)
        assert p.stdout == "", p.stdout
        assert message in p.stderr and "not enough memory" in p.stderr, (kb, p.stderr)


def dump_json(binary, commands):
    with tempfile.TemporaryDirectory() as cwd:
        e = Engine(binary, cwd=cwd)
        out = []
        for c in commands:
            e.send(c)
            if c.startswith("go"):
                out += e.read_until(lambda l: l.startswith("bestmove "), timeout=60)
        e.send("isready")
        out += e.read_until(lambda l: l == "readyok")
        e.send("quit")
        assert e.close() == 0
        path = os.path.join(cwd, "tree.json")
        data = None
        if os.path.exists(path):
            with open(path) as f:
                data = json.load(f)
        return out, data


def test_clear_hash_drops_the_tree(binary):
    go = ["position fen " + ITALIAN, "go movetime 300"]
    _, kept = dump_json(binary, go + ["debug dumptree json"])
    assert kept and kept["nodeCount"] > 1
    for words in ("Clear Hash", "clear hash"):
        lines, dropped = dump_json(binary, go + ["setoption name %s" % words, "debug dumptree json"])
        assert dropped is None, words  # no tree to write, which the dump says
        said = [l for l in lines if l.startswith("info string")]
        assert said == ["info string no search tree: tree.json not written"], lines
    # The next search starts a new tree.
    lines, fresh = dump_json(binary, go + ["setoption name Clear Hash", "go movetime 300", "debug dumptree json"])
    assert fresh and fresh["fen"] == kept["fen"], lines


def ranked(node):
    """The node's children as the search ranks them: best Real for the side to move first,
    equals in list order."""
    sign = -1 if node["side"] == "w" else 1
    return sorted(node["children"], key=lambda c: sign * c["real"])


def line_of(node):
    moves = [node["move"]]
    while node["children"]:
        node = ranked(node)[0]
        moves.append(node["move"])
    return moves


def last_block(lines):
    """The info lines of the last report: the run of lines from the last "multipv 1"."""
    infos = info_lines(lines)
    start = max(i for i, l in enumerate(infos) if " multipv 1 " in l)
    return infos[start:]


def test_multipv_lines_match_the_tree(binary):
    for fen, k in ((ITALIAN, 4), ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 3)):
        lines, tree = dump_json(binary, ["setoption name MultiPV value %d" % k, "position fen " + fen,
                                         "go movetime 1000", "debug dumptree json"])
        block = last_block(lines)
        root = tree["root"]
        expected = ranked(root)[:k]
        assert len(block) == k, block
        negate = root["side"] == "b"
        for i, (line, child) in enumerate(zip(block, expected), 1):
            words = line.split()
            assert words[:6] == ["info", "depth", "4", "seldepth", words[4], "multipv"], line
            assert words[6] == str(i), line
            pv = line[line.index(" pv ") + 4:line.index("  score ")].split()
            assert pv == line_of(child), (line, line_of(child))
            assert words[5 + 2] == "pv" and int(words[4]) == len(pv), line
            score = -child["real"] if negate else child["real"]
            assert " score cp %d " % score in line or " score mate " in line, (line, score)
        # The bestmove is the search's own choice, the first of the ranking.
        assert lines[-2 if lines[-1] == "readyok" else -1] == "bestmove " + tree["selected"], lines[-3:]
        assert tree["selected"] == expected[0]["move"]


def test_multipv_above_the_number_of_moves(binary):
    lines, tree = dump_json(binary, ["setoption name MultiPV value 300", "position fen " + FIVE_MOVES,
                                     "go movetime 300", "debug dumptree json"])
    block = last_block(lines)
    assert [l.split()[5:7] for l in block] == [["multipv", str(i)] for i in range(1, 6)], block
    assert sorted(l.split()[8] for l in block) == sorted(c["move"] for c in tree["root"]["children"])
    # Every report is a whole block of five.
    infos = info_lines(lines)
    assert len(infos) % 5 == 0 and all(" multipv %d " % (i % 5 + 1) in l for i, l in enumerate(infos)), infos
    # MultiPV 1 (also below 1) gives the plain line.
    lines, _ = dump_json(binary, ["setoption name MultiPV value 0", "position fen " + FIVE_MOVES,
                                  "go movetime 300"])
    assert info_lines(lines) and not any("multipv" in l for l in lines), lines


if __name__ == "__main__":
    main([test_larger_pool_is_reserved_untouched_and_searches, test_hash_that_cannot_be_had_keeps_the_pool,
          test_engine_without_memory_for_its_pool_says_so, test_clear_hash_drops_the_tree,
          test_multipv_lines_match_the_tree, test_multipv_above_the_number_of_moves])
