""""go infinite" as analysis on the real binary: the search goes on past the expansion cap of
every other search until "stop", into a pool larger than the default, and its info lines keep
coming when the best move stays."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main  # noqa: E402

ITALIAN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1"


def expansions(line):
    """Expansions of an info line: nodes are expansions times milliseconds."""
    words = line.split()
    return int(words[words.index("nodes") + 1]) // int(words[words.index("time") + 1])


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle(pid, timeout=120):
    """Returns once the process has used under a tenth of a core for three seconds running: its
    search has ended. (A working search takes a whole core; the waits for "stop" that poll each
    millisecond take a few ticks a second, more on a busy machine.)"""
    deadline = time.time() + timeout
    last = cpu_ticks(pid)
    quiet = 0
    while time.time() < deadline:
        time.sleep(1)
        now = cpu_ticks(pid)
        quiet = quiet + 1 if now - last <= 10 else 0
        if quiet == 3:
            return
        last = now
    raise AssertionError("the search kept working for %d s" % timeout)


def test_infinite_goes_past_the_expansion_cap(binary):
    e = Engine(binary)
    # The smallest probes, so that the 8000 expansions of a timed search come in seconds; a pool
    # of 800000 nodes, where this search fills the default 700000 after 25692 expansions.
    e.send("setoption name credit_nps value 1")
    e.send("setoption name Hash value 160")
    e.send("position fen " + ITALIAN)
    e.send("go infinite")
    lines = e.read_until(lambda l: l.startswith("info depth") and expansions(l) > 8001, timeout=300)
    assert not any(l.startswith("bestmove") for l in lines), lines
    # Lines with the same best move as the one before: the search says it is alive.
    infos = [l for l in lines if l.startswith("info depth")]
    assert any(a.split()[5] == b.split()[5] for a, b in zip(infos, infos[1:])), infos
    # Once the larger pool is full the search waits for "stop", its last line kept for it.
    idle(e.proc.pid)
    e.send("stop")
    end = e.read_until(lambda l: l.startswith("bestmove "), timeout=30)
    assert expansions(end[-2]) > 25692, end[-2]
    assert end[-1] != "bestmove 0000", end
    # A timed search keeps its cap.
    e.send("position fen " + ITALIAN + " moves f3g5")
    e.send("go wtime 600000 btime 600000")
    timed = e.read_until(lambda l: l.startswith("bestmove "), timeout=300)
    assert expansions(timed[-2]) <= 8001, timed[-2]
    e.send("quit")
    assert e.close() == 0


if __name__ == "__main__":
    main([test_infinite_goes_past_the_expansion_cap])
