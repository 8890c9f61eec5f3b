"""The Gaviota tablebase options on the real binary with Debian's 3-piece tables: off by default
(no table answer, no info string), one info string for a path without tables, and with the
tables the root's table move at once with its mate score, played out to the mate against
itself, searchmoves respected, a capture into a won table position taken, and "debug tb". A
build without the probing library (the i386 preset) says so for a path and searches as
without one."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, skip  # noqa: E402

TABLES = "/usr/share/gaviotatb/gtb4"
KRK = "fen 8/8/8/8/8/2k5/8/KR6 w - -"
KQKR = "fen 8/8/8/3k4/8/8/1q6/1R2K3 w - -"  # Rxb2 leaves a won KRK
ABSENT = "info string this build of the engine reads no Gaviota tablebases (built without the library)"
MATE = re.compile(r" score mate (-?\d+) ")


def start(binary):
    engine = Engine(binary)
    engine.send("uci")
    options = [l for l in engine.read_until(lambda l: l == "uciok") if l.startswith("option")]
    return engine, options


def search(engine, position, go="go wtime 10000 btime 10000"):
    engine.send("position " + position)
    engine.send(go)
    return engine.read_until(lambda l: l.startswith("bestmove "), timeout=60)


def load(engine, path):
    """What setting the path printed. "debug tb" after it ends the answer ("isready" would not: a
    search still ending answers it before the setoption that waits for the search)."""
    engine.send("setoption name GaviotaTbPath value " + path)
    engine.send("debug tb")
    return engine.read_until(lambda l: l.startswith("info string tb: "))[:-1]


def built_in(engine):
    """Loads the tables; False for a build without the library (after checking its message)."""
    if not os.path.isdir(TABLES):
        skip("Debian's gaviotatb package is not installed")
    said = load(engine, TABLES)
    assert len(said) == 1, said
    if said[0] == ABSENT:
        return False
    assert said[0] == "info string Gaviota tablebases: up to 3 pieces, cache 32 MB", said
    return True


def test_options_and_default(binary):
    engine, options = start(binary)
    try:
        # After the options the engine had before them.
        tables = ["option name GaviotaTbPath type string default <empty>",
                  "option name GaviotaTbCache type spin default 32 min 1 max 1024"]
        at = options.index(tables[0])
        assert options[at:at + 2] == tables and at > options.index(
            "option name Probe Credit type spin default 2800000 min 0 max 1000000000"), options
        # By default the position is searched: no table answer, no info string.
        lines = search(engine, KRK, "go depth 2")
        assert not any(l.startswith("info string") for l in lines), lines
        assert not any(" nodes 0 " in l for l in lines), lines
        engine.send("debug tb")
        assert engine.read_line() == "info string tb: no tablebases loaded"
        # A path without tables says so once (a build without the library says that instead);
        # the empty path says nothing.
        said = load(engine, "/nonexistent;/tmp")
        assert said in (["info string no Gaviota tablebases found in /nonexistent;/tmp"], [ABSENT]), said
        assert load(engine, "<empty>") == []
        engine.send("setoption name GaviotaTbCache value 64")
        assert load(engine, "") == []
    finally:
        engine.close()


def test_root_move_played_out(binary):
    engine, _ = start(binary)
    try:
        # Without tables the capture into the won KRK is no mate yet; the tables loaded later
        # must not find that search's tree kept.
        before = search(engine, KQKR, "go movetime 1000")
        assert not any(MATE.search(l) for l in before), before
        if not built_in(engine):
            assert not any(" nodes 0 " in l for l in search(engine, KRK, "go depth 2"))
            return
        engine.send("position " + KRK)
        engine.send("debug tb")
        info = engine.read_line()
        m = re.match(r"info string tb: win, mate in (\d+) plies \(mate (\d+)\), move ([a-h1-8]{4})$", info)
        assert m, info
        plies, moves = int(m.group(1)), int(m.group(2))
        # Both sides answer from the tables, at once; the mate comes in exactly the plies the
        # table gave, each answer's mate distance one move nearer for the winner.
        played = []
        for ply in range(plies):
            lines = search(engine, KRK + (" moves " + " ".join(played) if played else ""))
            assert len(lines) == 2 and " nodes 0 " in lines[0], lines
            n = int(MATE.search(lines[0]).group(1))
            expected = moves - ply // 2 if ply % 2 == 0 else -(moves - (ply + 1) // 2)
            assert n == expected, (ply, lines)
            played.append(lines[1].split()[1])
        lines = search(engine, KRK + " moves " + " ".join(played))
        assert lines == ["info depth 0 score mate 0", "bestmove 0000"], lines
        # searchmoves: the table's choice among the moves named.
        lines = search(engine, KRK, "go wtime 10000 btime 10000 searchmoves a1a2")
        assert lines[-1] == "bestmove a1a2", lines
        # A capture into a won table position, from four pieces.
        lines = search(engine, KQKR, "go movetime 2000")
        assert lines[-1].split()[1] == "b1b2", lines
        assert MATE.search(lines[-2]), lines
        # "go infinite" keeps the answer until "stop".
        engine.send("position " + KRK)
        engine.send("go infinite")
        first = engine.read_line()
        assert MATE.search(first), first
        engine.send("stop")
        assert engine.read_line().startswith("bestmove "), first
    finally:
        engine.close()


if __name__ == "__main__":
    main([test_options_and_default, test_root_move_played_out])
