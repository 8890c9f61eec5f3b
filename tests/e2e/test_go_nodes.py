""""go nodes N" on the real binary: the search ends after the expansion during which its probes'
nodes reached N, read between expansions and never from a clock, so the same go grows the same
tree twice at each thread count (at 2 and 4 threads the same tree when the credit does not scale
with the threads); with a movetime as well, whichever limit comes first ends it."""
import json
import os
import tempfile

from test_go import BUSY, check_legal, finish, start
from uci_engine import main, run_session

POSITION = "fen " + BUSY  # a search that goes on for long: the node limit ends it
NODES = 1000000
# Small probes, so that the node limit ends the search after some dozens of expansions.
SETUP = ("setoption name credit_nps value 30000",)


def search_and_dump(binary, threads, go, want_json=False, scale=True):
    """The answer to the go and the tree dump after it (the text, or the JSON tree), from one
    session: the dump command waits for the search."""
    lines = SETUP + ("setoption name Threads value %d" % threads,
                     "setoption name Scale Credit With Threads value %s" % ("true" if scale else "false"),
                     "position " + POSITION, go,
                     "debug dumptree json" if want_json else "debug dumptree")
    with tempfile.TemporaryDirectory() as cwd:
        status, out = run_session(binary, "\n".join(lines) + "\n", timeout=300, cwd=cwd)
        assert status == 0, status
        with open(os.path.join(cwd, "tree.json" if want_json else "tree.txt")) as f:
            tree = json.load(f) if want_json else f.read()
    best = [l for l in out if l.startswith("bestmove ")]
    assert len(best) == 1, out[-3:]
    check_legal(POSITION, best[0].split()[1])
    return best[0], tree


def probe_nodes(node):
    return node["probeNodes"] + sum(probe_nodes(c) for c in node.get("children", []))


def test_same_tree_twice(binary):
    first = search_and_dump(binary, 1, "go nodes %d" % NODES)
    assert first[1].count("\n") > 40, first[1]  # a tree of some size, not the root's children only
    assert search_and_dump(binary, 1, "go nodes %d" % NODES) == first
    # A movetime that the node limit comes well before (the same probe budget as no clock).
    assert search_and_dump(binary, 1, "go nodes %d movetime 60000" % NODES) == first


def test_threads(binary):
    # Worker threads reach the limit too. Their credit grows with their count, and each count
    # grows its own tree, the same every time; without the scaling every count grows one tree.
    go = "go nodes %d" % NODES
    best, tree = search_and_dump(binary, 4, go, want_json=True)
    assert probe_nodes(tree["root"]) >= NODES
    assert search_and_dump(binary, 4, go, want_json=True) == (best, tree)
    shared = search_and_dump(binary, 4, go, want_json=True, scale=False)
    assert shared[1] != tree
    assert probe_nodes(shared[1]["root"]) >= NODES
    assert search_and_dump(binary, 2, go, want_json=True, scale=False) == shared


def test_movetime_first(binary):
    e = start(binary)
    e.send("position " + POSITION)
    e.send("go nodes 2000000000 movetime 200")
    check_legal(POSITION, e.read_until(lambda l: l.startswith("bestmove "), timeout=60)[-1].split()[1])
    finish(e)


if __name__ == "__main__":
    main([test_same_tree_twice, test_threads, test_movetime_first])
