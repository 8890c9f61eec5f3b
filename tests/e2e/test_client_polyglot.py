"""The engine behind Debian's polyglot, driven the way an xboard GUI drives it: a game move on a
clock, and analysis mode, where polyglot sends "go infinite" and, when the user leaves the
analysis or makes a move, "stop". Polyglot's own log of the UCI traffic shows that every
infinite search was answered by one bestmove, after its stop and never before, also when the
search had ended its work long before the stop."""
import os
import re
import tempfile
import time

from test_go import MATE_IN_ONE, check_legal, legal_moves
from uci_engine import Engine, main

POLYGLOT = "/usr/games/polyglot"


def start(binary):
    """Polyglot running the engine, past the xboard handshake, in a scratch directory that is
    also its home (it may keep settings there)."""
    tmp = tempfile.TemporaryDirectory()
    log = os.path.join(tmp.name, "polyglot.log")
    argv = [POLYGLOT, "-noini", "-ec", binary, "-ed", tmp.name, "-log", "true", "-lf", log]
    client = Engine(binary, cwd=tmp.name, argv=argv, env=dict(os.environ, HOME=tmp.name))
    client.tmp, client.log = tmp, log
    client.send("xboard")
    client.send("protover 2")
    client.read_until(lambda l: l == "feature done=1", timeout=30)
    client.send("accepted usermove")
    client.send("new")
    client.send("post")
    return client


def traffic(client):
    """The UCI traffic so far from polyglot's log, as (direction, line) pairs: ">" to the
    engine, "<" from it."""
    pairs = []
    with open(client.log) as f:
        for line in f:
            m = re.match(r"^\S+ (Adapter->Engine|Engine->Adapter): (.*)$", line.rstrip("\n"))
            if m:
                pairs.append((">" if m.group(1) == "Adapter->Engine" else "<", m.group(2)))
    return pairs


def wait_for_answers(client, searches, timeout=30.0):
    """Waits until the engine has sent a bestmove for each of the searches."""
    deadline = time.time() + timeout
    while sum(d == "<" and l.startswith("bestmove") for d, l in traffic(client)) < searches:
        if time.time() > deadline:
            raise AssertionError("no bestmove for every search: %r" % traffic(client))
        time.sleep(0.05)


def finish(client):
    """Quits polyglot; returns the UCI traffic of the session."""
    client.send("quit")
    assert client.close() == 0
    pairs = traffic(client)
    client.tmp.cleanup()
    return pairs


def synchronise(client, n):
    client.send("ping %d" % n)
    client.read_until(lambda l: l == "pong %d" % n, timeout=30)


def check_infinite_answers(pairs, searches):
    """Every search of the session got one bestmove, in the order of the searches (polyglot
    may send the next "go" before the last bestmove came), and the bestmove of a "go
    infinite" came after that search's "stop"."""
    sent, answered = [], 0
    for direction, line in pairs:
        if direction == ">" and line.startswith("go "):
            sent.append({"infinite": line == "go infinite", "stopped": False})
        elif direction == ">" and line == "stop" and sent:
            sent[-1]["stopped"] = True
        elif direction == "<" and line.startswith("bestmove"):
            assert answered < len(sent), "bestmove without a search: %r" % pairs
            search = sent[answered]
            assert search["stopped"] or not search["infinite"], "%r before stop: %r" % (line, pairs)
            answered += 1
    assert answered == len(sent), "searches without a bestmove: %r" % pairs
    assert sum(s["infinite"] for s in sent) == searches, pairs


def thinking(line):
    return re.match(r"^\d+ [-+]?\d+ \d+ \d+ ", line) is not None


def test_game_move_on_a_clock(binary):
    client = start(binary)
    client.send("level 40 5 0")
    client.send("time 30000")
    client.send("otim 30000")
    client.send("usermove e2e4")
    lines = client.read_until(lambda l: l.startswith("move "), timeout=60)
    assert any(thinking(l) for l in lines), lines
    check_legal("startpos moves e2e4", lines[-1].split()[1])
    pairs = finish(client)
    assert any(d == ">" and l.startswith("go wtime 300000 btime 300000") for d, l in pairs), pairs
    check_infinite_answers(pairs, 0)


def test_analysis_with_a_move_and_an_exit(binary):
    # The user analyses the start position, plays e2e4 (polyglot stops the search and starts
    # one on the new position), then leaves the analysis.
    client = start(binary)
    client.send("analyze")
    client.read_until(thinking, timeout=30)
    time.sleep(0.5)
    client.send("usermove e2e4")
    client.read_until(thinking, timeout=30)
    time.sleep(0.5)
    client.send("exit")
    wait_for_answers(client, 2)
    check_infinite_answers(finish(client), 2)


def test_analysis_of_a_mate_in_one_after_its_end(binary):
    # The search of a mate in one ends its work once it shows the mate; the analysis is left
    # only after that, and the bestmove comes with the stop.
    client = start(binary)
    client.send("force")
    client.send("setboard %s 0 1" % MATE_IN_ONE)
    client.send("analyze")
    lines = client.read_until(thinking, timeout=30)
    assert lines[-1].split()[4] == "Ra8#", lines  # the mate at the root ends the search's work
    synchronise(client, 1)
    client.send("exit")
    wait_for_answers(client, 1)
    pairs = finish(client)
    check_infinite_answers(pairs, 1)
    assert [l for d, l in pairs if l.startswith("bestmove")] == ["bestmove a1a8"], pairs


def check_ponder_answers(pairs):
    """Every search got one bestmove in order, and a pondering one ("go ... ponder") only after
    its ponderhit or stop. The last search may be a pondering one that "quit" cut off."""
    sent, answered = [], 0
    for direction, line in pairs:
        if direction == ">" and line.startswith("go "):
            sent.append({"ponder": "ponder" in line.split(), "released": False})
        elif direction == ">" and line in ("stop", "ponderhit") and sent:
            sent[-1]["released"] = True
        elif direction == "<" and line.startswith("bestmove"):
            assert answered < len(sent), "bestmove without a search: %r" % pairs
            search = sent[answered]
            assert search["released"] or not search["ponder"], "%r while pondering: %r" % (line, pairs)
            answered += 1
    cut = len(sent) - answered == 1 and sent[-1]["ponder"]
    assert answered == len(sent) or cut, "searches without a bestmove: %r" % pairs


def ponder_move(client):
    """The reply that the last bestmove names; waits until polyglot ponders on it."""
    deadline = time.time() + 30
    while True:
        pairs = traffic(client)
        last = max(i for i, (d, l) in enumerate(pairs) if l.startswith("bestmove"))
        best = pairs[last][1].split()
        if len(best) < 4:
            return None
        if any(d == ">" and l.startswith("go ") and "ponder" in l.split() for d, l in pairs[last:]):
            return best[3]
        assert time.time() < deadline, pairs[-3:]
        time.sleep(0.05)


def test_game_with_pondering(binary):
    # xboard's "hard" turns pondering on: polyglot sets the Ponder option, and after each engine
    # move that names a reply it sends "go ... ponder" on the position after that reply. The
    # user plays the expected reply once (ponderhit), then another move (stop, then a new go).
    client = start(binary)
    fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
    for command in ("hard", "force", "setboard " + fen, "level 40 1 0", "time 3000", "otim 3000", "go"):
        client.send(command)
    played = [client.read_until(lambda l: l.startswith("move "), timeout=60)[-1].split()[1]]
    expected = ponder_move(client)
    assert expected, traffic(client)[-3:]
    client.send("usermove " + expected)
    played += [expected, client.read_until(lambda l: l.startswith("move "), timeout=60)[-1].split()[1]]
    expected = ponder_move(client)
    position = "fen %s moves %s" % (fen, " ".join(played))
    other = sorted(m for m in legal_moves(position) if m != expected)[0]
    client.send("usermove " + other)
    check_legal(position + " " + other, client.read_until(lambda l: l.startswith("move "), timeout=60)[-1].split()[1])
    pairs = finish(client)
    assert ("<", "option name Ponder type check default false") in pairs, pairs
    assert (">", "setoption name Ponder value true") in pairs, pairs
    assert (">", "ponderhit") in pairs, pairs
    if expected:
        assert (">", "stop") in pairs, pairs
    check_ponder_answers(pairs)


if __name__ == "__main__":
    main([test_game_move_on_a_clock, test_analysis_with_a_move_and_an_exit,
          test_analysis_of_a_mate_in_one_after_its_end, test_game_with_pondering])
