"""What must outlast a command on the real binary: after a ponderhit the search is the timed
search of its limits, which a following "position" or "go" waits for instead of cutting it;
setting Hash to the size it has keeps the tree that the next search reuses."""
import json
import os
import tempfile

from test_go import check_legal, finish, start
from uci_engine import main, run_session

# A middle game whose tree goes on growing: only the limits end its search.
POSITION = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"


def probe_nodes(node):
    return node["probeNodes"] + sum(probe_nodes(c) for c in node.get("children", []))


def test_position_after_a_ponderhit_waits_for_the_search(binary):
    # The node limit ends the search after the ponderhit (the default budget's limit is a minute
    # away), so a search that a later command cut short holds fewer probe nodes than the limit.
    limit = 3000000
    e = start(binary)
    e.send("setoption name Ponder value true")
    for follow in ("position startpos", "go nodes 1000"):
        e.send("position fen " + POSITION)
        e.send("go ponder nodes %d" % limit)
        e.send("ponderhit")
        e.send(follow)
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=120)
        check_legal("fen " + POSITION, lines[-1].split()[1])
        if follow.startswith("go"):
            e.read_until(lambda l: l.startswith("bestmove "), timeout=60)
        else:
            e.send("debug dumptree json")
            e.send("isready")
            e.read_until(lambda l: l == "readyok", timeout=60)
            with open(os.path.join(e.tmp.name, "tree.json")) as f:
                assert probe_nodes(json.load(f)["root"]) >= limit, follow
    finish(e)


def dump_after(binary, *commands):
    lines = ("position fen " + POSITION, "go nodes 300000") + commands + ("debug dumptree",)
    with tempfile.TemporaryDirectory() as cwd:
        status, _ = run_session(binary, "\n".join(lines) + "\n", timeout=120, cwd=cwd)
        assert status == 0, status
        path = os.path.join(cwd, "tree.txt")
        return open(path).read() if os.path.exists(path) else ""


def test_hash_of_the_same_size_keeps_the_tree(binary):
    tree = dump_after(binary)
    assert tree.count("\n") > 20, tree
    assert dump_after(binary, "setoption name Hash value 140") == tree
    assert dump_after(binary, "setoption name Hash value 150") != tree


if __name__ == "__main__":
    main([test_position_after_a_ponderhit_waits_for_the_search, test_hash_of_the_same_size_keeps_the_tree])
