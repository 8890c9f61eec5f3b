""""go infinite" as analysis on the real binary: the search goes on past the expansion cap of
every other search until "stop", and its info lines keep coming when the best move stays."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main  # noqa: E402

ITALIAN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1"


def expansions(line):
    """Expansions of an info line: nodes are expansions times milliseconds."""
    words = line.split()
    return int(words[words.index("nodes") + 1]) // int(words[words.index("time") + 1])


def test_infinite_goes_past_the_expansion_cap(binary):
    e = Engine(binary)
    # The smallest probes, so that the 8000 expansions of a timed search come in seconds.
    e.send("setoption name credit_nps value 1")
    e.send("position fen " + ITALIAN)
    e.send("go infinite")
    lines = e.read_until(lambda l: l.startswith("info depth") and expansions(l) > 8001, timeout=300)
    assert not any(l.startswith("bestmove") for l in lines), lines
    # Lines with the same best move as the one before: the search says it is alive.
    infos = [l for l in lines if l.startswith("info depth")]
    assert any(a.split()[5] == b.split()[5] for a, b in zip(infos, infos[1:])), infos
    e.send("stop")
    end = e.read_until(lambda l: l.startswith("bestmove "), timeout=30)
    assert expansions(end[-2]) >= expansions(lines[-1]), end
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
