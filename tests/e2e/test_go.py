"""The go command over UCI on the real binary: the info line format, clock, movetime, depth and
infinite searches, stop, mates and roots without moves, one search at a time, and the reuse of
the previous tree. Bestmoves are checked against the legal moves that the reference engine
(/usr/games/stockfish, "go perft 1") lists for the position."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from uci_engine import Engine, main

REFERENCE = shutil.which("stockfish") or "/usr/games/stockfish"

INFO = re.compile(r"^info depth (\d+) seldepth (\d+) pv ((?:[a-h][1-8][a-h][1-8][qrbn]? )+) "
                  r"score (cp|mate) (-?\d+) nodes (\d+) nps (\d+) hashfull 0 time (\d+)$")

BUSY = "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - -"   # searches for long
QUICK = "5rk1/pp4p1/2n1p2p/2Npq3/2p5/6P1/P3P1BP/R4Q1K w - -"  # a depth-4 run ends in ms
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -"


def legal_moves(position):
    """The legal moves of a "position" command's argument text, from the reference engine."""
    p = subprocess.run([REFERENCE], input="position %s\ngo perft 1\nquit\n" % position,
                       capture_output=True, text=True, timeout=30)
    return {line.split(":")[0] for line in p.stdout.splitlines() if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?: 1$", line)}


def search(engine, position, go, timeout=90):
    """Sends the position and the go line; returns (info matches, bestmove, seconds taken)."""
    engine.send("position " + position)
    start = time.time()
    engine.send(go)
    lines = engine.read_until(lambda l: l.startswith("bestmove "), timeout=timeout)
    seconds = time.time() - start
    infos = [l for l in lines if l.startswith("info ")]
    for l in infos:
        assert INFO.match(l), "malformed info line: %r" % l
    return [INFO.match(l) for l in infos], lines[-1].split()[1], seconds


def start(binary):
    tmp = tempfile.TemporaryDirectory()
    engine = Engine(binary, cwd=tmp.name)
    engine.tmp = tmp
    return engine


def finish(engine):
    assert engine.close() == 0
    engine.tmp.cleanup()


def check_legal(position, move):
    assert move in legal_moves(position), "illegal bestmove %s in %s" % (move, position)


def test_clock_search(binary):
    e = start(binary)
    infos, best, _ = search(e, "startpos", "go wtime 60000 btime 60000")
    assert len(infos) >= 2
    assert all(m.group(1) == "4" for m in infos)
    for m in infos:
        assert int(m.group(2)) == len(m.group(3).split())
        assert int(m.group(6)) == 0 or int(m.group(6)) % int(m.group(8)) == 0  # nodes = expansions x time
    assert int(infos[-1].group(8)) < 1899 + 500  # the run stays within its budget
    assert infos[-1].group(3).split()[0] == best
    check_legal("startpos", best)
    # Black to move, after the engine's own move.
    infos, best2, _ = search(e, "startpos moves %s" % best, "go wtime 60000 btime 60000")
    check_legal("startpos moves %s" % best, best2)
    finish(e)


def test_movetime(binary):
    e = start(binary)
    position = "fen " + BUSY
    infos, best, seconds = search(e, position, "go movetime 1000")
    # A busy position uses its time, which runs on the wall clock as well as in process time.
    assert seconds >= 0.9, seconds
    # The last line's process time may pass the limit by the probes' grace after it (31 ms
    # here) and by the time of the process's other threads (a sanitizer's among them).
    assert int(infos[-1].group(8)) <= 1000 + 50, infos[-1].group(0)
    assert seconds < 10
    check_legal(position, best)
    finish(e)


def test_depth(binary):
    e = start(binary)
    position = "fen " + QUICK
    infos, best, seconds = search(e, position, "go depth 4")
    assert seconds < 20, seconds
    assert all(m.group(1) == "4" for m in infos)
    check_legal(position, best)
    # The setting stays for a later go without a depth, and a new depth replaces it.
    infos, best, seconds = search(e, position, "go depth 3")
    assert all(m.group(1) == "3" for m in infos)
    infos, _, _ = search(e, "fen " + MATE_IN_ONE, "go movetime 500")
    assert all(m.group(1) == "3" for m in infos)
    finish(e)


def test_infinite_and_stop(binary):
    e = start(binary)
    e.send("position fen " + BUSY)
    e.send("go infinite")
    time.sleep(1.5)
    e.send("isready")
    lines = e.read_until(lambda l: l == "readyok", timeout=5)
    assert not any(l.startswith("bestmove") for l in lines), "the search ended before stop"
    sent = time.time()
    e.send("stop")
    lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=10)
    # Stop cuts the probes at once; sanitizer builds are slow (test_go_nosan_timing.py holds
    # the release build to a tighter bound).
    assert time.time() - sent < 30, time.time() - sent
    assert INFO.match(lines[-2]), lines[-2]
    check_legal("fen " + BUSY, lines[-1].split()[1])
    # The engine takes the next search as usual.
    _, best, _ = search(e, "startpos", "go movetime 300")
    check_legal("startpos", best)
    finish(e)


def test_mate_in_one(binary):
    e = start(binary)
    infos, best, seconds = search(e, "fen " + MATE_IN_ONE, "go wtime 60000")
    assert best == "a1a8"
    assert len(infos) == 2
    assert infos[-1].group(4, 5) == ("mate", "1")
    assert seconds < 5
    # Black mates in one: the score counts for Black.
    infos, best, _ = search(e, "fen r5k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "go btime 60000")
    assert best == "a8a1"
    assert infos[-1].group(4, 5) == ("mate", "1")
    finish(e)


def test_roots_without_moves(binary):
    e = start(binary)
    for position, info in (("startpos moves f2f3 e7e5 g2g4 d8h4", "info depth 0 score mate 0"),
                           ("fen 7k/5Q2/6K1/8/8/8/8/8 b - -", "info depth 0 score cp 0")):
        e.send("position " + position)
        e.send("go wtime 1000 btime 1000")
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=10)
        assert lines == [info, "bestmove 0000"], lines
    finish(e)


def test_one_search_at_a_time(binary):
    e = start(binary)
    e.send("position fen " + BUSY)
    e.send("go movetime 700")
    first = e.read_until(lambda l: l.startswith("info "), timeout=5)
    e.send("go movetime 300")
    e.send("isready")
    first += e.read_until(lambda l: l == "readyok", timeout=5)
    assert not any(l.startswith("bestmove") for l in first)  # answered during the first search
    lines = first + e.read_until(lambda l: l.startswith("bestmove "), timeout=20)
    second = e.read_until(lambda l: l.startswith("bestmove "), timeout=20)
    assert INFO.match(second[0]), second  # the second search starts after the first bestmove
    check_legal("fen " + BUSY, lines[-1].split()[1])
    check_legal("fen " + BUSY, second[-1].split()[1])
    finish(e)


def test_tree_reuse(binary):
    e = start(binary)
    position = "fen " + QUICK
    infos, best, _ = search(e, position, "go movetime 1500")
    pv = infos[-1].group(3).split()
    assert len(pv) >= 4, pv
    # The engine's move and the reply it expected: the second run starts below them.
    after = "%s moves %s %s" % (position, pv[0], pv[1])
    infos2, best2, _ = search(e, after, "go movetime 500")
    # The kept subtree holds its values: the first line shows the rest of the old line.
    assert infos2[0].group(3).split() == pv[2:], (infos2[0].group(0), pv)
    check_legal(after, best2)
    finish(e)


if __name__ == "__main__":
    main([test_clock_search, test_movetime, test_depth, test_infinite_and_stop, test_mate_in_one,
          test_roots_without_moves, test_one_search_at_a_time, test_tree_reuse])
