"""Pondering over UCI on the real binary: with the Ponder option on, "go ponder" searches until
"ponderhit" (then it is the timed search of its clocks, the same search going on) or "stop"
(then it answers at once), never answering by itself, also when its work ends at once; the
bestmove names the expected reply. With the option off, "go ponder" is the timed search it
always was."""
import time

from test_go import BUSY, INFO, MATE_IN_ONE, check_legal, finish, legal_moves, start
from test_infinite import no_bestmove_until_ready
from uci_engine import main

# A short clock: a timed search of it answers within a few dozen milliseconds.
SHORT_CLOCK = "wtime 1000 btime 1000 winc 0 binc 0"


def ponder_engine(binary):
    e = start(binary)
    e.send("setoption name Ponder value true")
    return e


def answer(engine, timeout=30):
    return engine.read_until(lambda l: l.startswith("bestmove "), timeout=timeout)


def check_reply(position, lines):
    """The answer of a search: a legal bestmove that names the second move of the last info
    line's pv, legal after the first, as its ponder move (none for a one-move pv)."""
    words = lines[-1].split()
    pv = INFO.match(lines[-2]).group(3).split()
    assert pv[0] == words[1], lines[-2:]
    check_legal(position, words[1])
    if len(pv) == 1:
        assert len(words) == 2, lines[-2:]
        return
    assert words[2:] == ["ponder", pv[1]], lines[-2:]
    assert pv[1] in legal_moves(position + (" " if " moves " in position else " moves ") + pv[0]), lines[-2:]


def test_ponderhit_after_a_wait(binary):
    e = ponder_engine(binary)
    position = "fen " + BUSY
    for wait in (0.0, 0.05, 0.5):
        e.send("position " + position)
        e.send("go ponder " + SHORT_CLOCK)
        time.sleep(wait)
        before = no_bestmove_until_ready(e)  # far past the clock's budget: still pondering
        e.send("ponderhit")
        lines = before + answer(e)
        infos = [INFO.match(l) for l in lines if l.startswith("info ")]
        assert infos and all(infos), lines
        # One search from the go on: its time does not start again at the ponderhit.
        times = [int(m.group(8)) for m in infos]
        assert times == sorted(times), times
        check_reply(position, lines)
        assert no_bestmove_until_ready(e) == ["readyok"]
    finish(e)


def test_stop_and_quit_while_pondering(binary):
    e = ponder_engine(binary)
    position = "fen " + BUSY
    for wait in (0.0, 0.3):
        e.send("position " + position)
        e.send("go ponder " + SHORT_CLOCK)
        time.sleep(wait)
        e.send("stop")
        lines = answer(e, timeout=10)
        assert INFO.match(lines[-2]), lines
        check_legal(position, lines[-1].split()[1])
        assert no_bestmove_until_ready(e) == ["readyok"]
    # The next go, on another position, is an ordinary timed search.
    e.send("position startpos moves e2e4")
    e.send("go " + SHORT_CLOCK)
    check_reply("startpos moves e2e4", answer(e))
    finish(e)

    e = ponder_engine(binary)
    e.send("position fen " + BUSY)
    e.send("go ponder " + SHORT_CLOCK)
    time.sleep(0.3)
    e.send("quit")
    assert e.close(timeout=10) == 0
    rest = []
    while (line := e.read_line(timeout=5)) is not None:
        rest.append(line)
    assert not any(l.startswith("bestmove") for l in rest), rest
    e.tmp.cleanup()


def test_work_that_ends_at_once_waits_for_the_ponderhit(binary):
    cases = (
        ("fen " + MATE_IN_ONE, "bestmove a1a8", "ponderhit"),
        ("fen " + MATE_IN_ONE, "bestmove a1a8", "stop"),
        ("startpos moves f2f3 e7e5 g2g4 d8h4", "bestmove 0000", "ponderhit"),
        ("fen 7k/5Q2/6K1/8/8/8/8/8 b - -", "bestmove 0000", "stop"),
        ("fen 8/8/8/8/8/8/8/K7 w - -", "bestmove 0000", "ponderhit"),  # illegal: not searched
    )
    e = ponder_engine(binary)
    for position, best, command in cases:
        e.send("position " + position)
        e.send("go ponder " + SHORT_CLOCK)
        time.sleep(0.5)
        no_bestmove_until_ready(e)
        e.send(command)
        lines = answer(e, timeout=10)
        assert lines[-1] == best, (position, command, lines)
        assert no_bestmove_until_ready(e) == ["readyok"]
    finish(e)


def test_option_off_keeps_the_timed_search(binary):
    e = start(binary)
    e.send("position fen " + BUSY)
    e.send("go ponder " + SHORT_CLOCK)
    words = answer(e)[-1].split()  # no ponderhit needed
    assert len(words) == 2, words
    e.send("ponderhit")  # nothing to take it
    assert no_bestmove_until_ready(e) == ["readyok"]
    finish(e)


def test_the_reply_is_named_with_the_option_only(binary):
    # A fixed amount of work grows the same tree with the option on and off (its line is several
    # moves deep): the same lines up to the clock's fields, and the bestmove names the reply only
    # with the option on.
    answers = []
    for setup in ("setoption name Ponder value true", "setoption name Ponder value false"):
        e = start(binary)
        for line in (setup, "setoption name credit_nps value 30000", "position fen " + BUSY, "go nodes 1000000"):
            e.send(line)
        answers.append(answer(e, timeout=120))
        finish(e)
    on, off = answers
    untimed = lambda lines: [l.split(" nodes ")[0] for l in lines[:-1]]  # nodes, nps and time use the clock
    assert untimed(on) == untimed(off), (on, off)
    check_reply("fen " + BUSY, on)
    assert len(on[-1].split()) == 4 and off[-1] == " ".join(on[-1].split()[:2]), (on[-1], off[-1])


if __name__ == "__main__":
    main([test_ponderhit_after_a_wait, test_stop_and_quit_while_pondering,
          test_work_that_ends_at_once_waits_for_the_ponderhit, test_option_off_keeps_the_timed_search,
          test_the_reply_is_named_with_the_option_only])
