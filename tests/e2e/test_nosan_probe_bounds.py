"""Searches whose probes would run far past their budget: positions full of queens, huge depths,
a huge credit. Each answers close to its time limit, and "stop" ends each of them at once, with
one and with four threads. The bounds are generous (a busy machine gives the engine less than a
core, and these searches measure the wall clock); the time of the last info line is held closer
than the wall's. Left out of the sanitizer runs, which slow the probes down tenfold."""
import time

from test_go import INFO, check_legal, finish, start
from uci_engine import main

QUEENS_4 = "fen rnbqkbnr/8/8/qqqq4/QQQQ4/8/8/RNBQKBNR w - - 0 1"
QUEENS_9 = "fen rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1"
HUGE_CREDIT = "setoption name credit_nps value 2147483647"

# (options, position, go, budget in ms)
TIMED = (
    ((), QUEENS_4, "go movetime 300", 300),
    ((), QUEENS_9, "go movetime 500", 500),
    ((), "startpos", "go depth 1000000 movetime 100", 100),
    ((), "startpos", "go depth 2147483647 movetime 100", 100),
    ((HUGE_CREDIT,), "startpos", "go wtime 60000 btime 60000", 1899),
)

# (options, position, go) of searches that only "stop" ends early
STOPPED = (
    ((), QUEENS_4, "go infinite"),
    ((), QUEENS_9, "go infinite"),
    ((), "startpos", "go depth 2147483647"),
    ((HUGE_CREDIT,), "startpos", "go infinite"),
)


def begin(engine, options, position, go, threads):
    engine.send("setoption name Threads value %d" % threads)
    for o in options:
        engine.send(o)
    engine.send("position " + position)
    engine.send(go)


def test_overrunning_probes_keep_the_time_limit(binary):
    for options, position, go, budget in TIMED:
        e = start(binary)
        begin(e, options, position, go, 1)
        started = time.time()
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=60)
        seconds = time.time() - started
        assert seconds < 3 * budget / 1000.0 + 1.0, (go, position, seconds)
        m = INFO.match(lines[-2])
        assert m, lines[-2]
        # Twice the budget and a quarter second: a parallel test run on the debug build has been
        # seen to hold the search thread back 252 ms past a 500 ms budget; probes that ignored the
        # deadline would run for seconds.
        assert int(m.group(8)) <= 2 * budget + 250, (go, position, lines[-2])
        check_legal(position.replace(" 0 1", ""), lines[-1].split()[1])
        finish(e)


def test_stop_ends_overrunning_probes(binary):
    for threads in (1, 4):
        for options, position, go in STOPPED:
            e = start(binary)
            begin(e, options, position, go, threads)
            time.sleep(0.4)  # into the root's expansion, or past it
            sent = time.time()
            e.send("stop")
            lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=60)
            assert time.time() - sent < 1.0, (threads, go, position, time.time() - sent)
            assert INFO.match(lines[-2]), lines[-2]
            check_legal(position.replace(" 0 1", ""), lines[-1].split()[1])
            finish(e)


if __name__ == "__main__":
    main([test_overrunning_probes_keep_the_time_limit, test_stop_ends_overrunning_probes])
