"""The ShowBounds option on the real binary: off by default, and when on, every info line of a
search is followed by the leading root moves with their values, the first one being the move
and the score that the info line reports."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main  # noqa: E402

BOUND = re.compile(r"^info string rank (\d) move ([a-h][1-8][a-h][1-8][qrbn]?) real (-?\d+) opt (-?\d+|none) pess (-?\d+|none)$")

BLACK_TO_MOVE = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"


def search(engine, position, go="go depth 2"):
    engine.send("position " + position)
    engine.send(go)
    return engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)


def test_bounds_follow_each_info_line(binary):
    engine = Engine(binary)
    try:
        # Off by default and after "value false": no info strings at all.
        # (No search below starts from a position of the previous tree: a reused tree of that
        # size makes a depth-2 run slow.)
        plain = search(engine, BLACK_TO_MOVE, "go movetime 300")
        engine.send("setoption name ShowBounds value false")
        plain += search(engine, "fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "go movetime 200")
        assert not any(l.startswith("info string") for l in plain), plain
        # On (the name and value in any case), for White and for Black at the root.
        engine.send("setoption name showbounds value TRUE")
        for position, go in (("startpos", "go depth 2"), (BLACK_TO_MOVE, "go movetime 300")):
            lines = search(engine, position, go)
            assert not any("token" in l for l in lines), lines
            blocks = []
            for l in lines[:-1]:
                if l.startswith("info depth"):
                    blocks.append((l, []))
                else:
                    m = BOUND.match(l)
                    assert m and blocks, l
                    blocks[-1][1].append(m)
            assert len(blocks) >= 2, lines
            for info, bounds in blocks:
                assert [int(m.group(1)) for m in bounds] == [1, 2, 3], (info, bounds)
                reals = [int(m.group(3)) for m in bounds]
                assert reals == sorted(reals, reverse=True), (info, reals)
                assert bounds[0].group(2) == info.split(" pv ")[1].split()[0], info
                if " score cp " in info:
                    assert reals[0] == int(info.split(" score cp ")[1].split()[0]), (info, reals)
    finally:
        engine.close()


if __name__ == "__main__":
    main([test_bounds_follow_each_info_line])
