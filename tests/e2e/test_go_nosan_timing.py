"""Response times of the go command on an optimised build: "stop" ends an infinite search at
once, a movetime search answers close to its time, and "isready" is answered at once while a
search runs. Left out of the sanitizer runs, which slow the probes down tenfold."""
import time

from test_go import BUSY, check_legal, finish, search, start
from uci_engine import main


def test_stop_is_prompt(binary):
    e = start(binary)
    e.send("position fen " + BUSY)
    e.send("go infinite")
    time.sleep(1.0)
    sent = time.time()
    e.send("stop")
    lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=10)
    # Stop cuts the probes of the expansion in progress: milliseconds, generously bounded.
    assert time.time() - sent < 1.0, time.time() - sent
    check_legal("fen " + BUSY, lines[-1].split()[1])
    finish(e)


def test_movetime_answers_in_time(binary):
    e = start(binary)
    _, best, seconds = search(e, "fen " + BUSY, "go movetime 1000")
    assert seconds < 2.5, seconds  # CPU time drives the limit; wall time follows on an idle core
    check_legal("fen " + BUSY, best)
    finish(e)


def test_isready_during_search(binary):
    e = start(binary)
    e.send("position fen " + BUSY)
    e.send("go movetime 3000")
    e.read_until(lambda l: l.startswith("info "), timeout=5)
    sent = time.time()
    e.send("isready")
    lines = e.read_until(lambda l: l == "readyok", timeout=5)
    assert time.time() - sent < 0.5
    assert not any(l.startswith("bestmove") for l in lines)
    e.read_until(lambda l: l.startswith("bestmove "), timeout=20)
    finish(e)


if __name__ == "__main__":
    main([test_stop_is_prompt, test_movetime_answers_in_time, test_isready_during_search])
