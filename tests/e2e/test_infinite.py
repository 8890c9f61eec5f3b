""""go infinite" over UCI on the real binary: the engine answers only when "stop" arrives, also
when the run has ended its work by its own rules long before (a mate in one, a root without
moves), keeps answering "isready" while it waits, and ends at "quit" or the end of its input
without a bestmove."""
import tempfile
import time

from test_go import BUSY, INFO, MATE_IN_ONE, check_legal, finish, start
from uci_engine import main, run_session, sanitized

# Positions whose run ends by its own rules at once, and the lines that must follow "stop".
ENDS_AT_ONCE = (
    ("fen " + MATE_IN_ONE, "a1a8", "mate 1"),
    ("fen r5k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "a8a1", "mate 1"),
    ("startpos moves f2f3 e7e5 g2g4 d8h4", "0000", "info depth 0 score mate 0"),
    ("fen 7k/5Q2/6K1/8/8/8/8/8 b - -", "0000", "info depth 0 score cp 0"),
)


def no_bestmove_until_ready(engine):
    """Sends isready; the lines up to readyok, which must hold no bestmove."""
    engine.send("isready")
    lines = engine.read_until(lambda l: l == "readyok", timeout=10)
    assert not any(l.startswith("bestmove") for l in lines), lines
    return lines


def test_waits_for_stop_after_the_runs_own_end(binary):
    e = start(binary)
    for position, move, last in ENDS_AT_ONCE:
        e.send("position " + position)
        e.send("go infinite")
        time.sleep(1.5)  # the run is over long before this
        before = no_bestmove_until_ready(e)
        time.sleep(0.5)
        before += no_bestmove_until_ready(e)
        e.send("stop")
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=10)
        assert lines[-1] == "bestmove " + move, (position, lines)
        # The last info line comes with the bestmove, after stop.
        final = lines[-2]
        if move == "0000":
            assert final == last and before == ["readyok", "readyok"], (position, before, lines)
        else:
            assert INFO.match(final) and " score %s " % last in final, (position, final)
        # Exactly one answer: nothing more follows.
        assert no_bestmove_until_ready(e) == ["readyok"]
    finish(e)


def test_illegal_position_answers_on_stop(binary):
    # The reason comes at once; the null move, as after every infinite search, only on stop.
    e = start(binary)
    e.send("position fen 8/8/8/8/8/8/8/K7 w - -")
    e.send("go infinite")
    lines = no_bestmove_until_ready(e)
    assert lines == ["info string illegal position: black has no king", "readyok"], lines
    time.sleep(0.3)
    assert no_bestmove_until_ready(e) == ["readyok"]
    e.send("stop")
    assert e.read_until(lambda l: l.startswith("bestmove "), timeout=10) == ["bestmove 0000"]
    # The engine searches again as usual.
    e.send("position startpos")
    e.send("go depth 1")
    check_legal("startpos", e.read_until(lambda l: l.startswith("bestmove "), timeout=30)[-1].split()[1])
    finish(e)


def test_stop_before_and_during_the_run(binary):
    e = start(binary)
    for wait in (0.0, 0.05, 0.7):
        e.send("position fen " + BUSY)
        e.send("go infinite")
        time.sleep(wait)
        e.send("stop")
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=10)
        assert INFO.match(lines[-2]), lines
        check_legal("fen " + BUSY, lines[-1].split()[1])
        assert no_bestmove_until_ready(e) == ["readyok"]
    # A later search that is not infinite answers by itself again.
    e.send("position fen " + MATE_IN_ONE)
    e.send("go movetime 200")
    assert e.read_until(lambda l: l.startswith("bestmove "), timeout=10)[-1] == "bestmove a1a8"
    finish(e)


def test_quit_and_end_of_input_while_waiting(binary):
    # "quit" ends the process without an answer; the end of the input ends the search as "stop"
    # does, with its answer.
    for ending in ("quit", None):
        e = start(binary)
        e.send("position fen " + MATE_IN_ONE)
        e.send("go infinite")
        time.sleep(1.0)
        no_bestmove_until_ready(e)
        if ending:
            e.send(ending)
        started = time.time()
        assert e.close(timeout=10) == 0
        assert time.time() - started < 10
        rest = []
        while True:
            line = e.read_line(timeout=5)
            if line is None:
                break
            rest.append(line)
        assert sum(l.startswith("bestmove") for l in rest) == (0 if ending else 1), rest
        e.tmp.cleanup()


def test_a_command_that_needs_the_search_over_ends_it_as_stop(binary):
    # A client that skips "stop": the command ends the infinite search (its bestmove first),
    # then runs, and the rest of the script follows; a quit ends the process, the end of the
    # input too once a search left running has answered.
    commands = [
        ("position startpos moves e2e4", []),
        ("ucinewgame", []),
        ("setoption name Threads value 2", []),
        ("go movetime 100", []),  # its own search may be cut by a quit
        ("debug display", ["       +---+"]),
        ("debug perft 2", ["Total Jugadas "]),
    ]
    if not sanitized(binary):
        commands.append(("bench", ["Nodes searched: "]))
    for position in ("startpos", "fen 4k3/8/8/8/8/8/8/8 w - -"):  # a search, and one not searched
        for command, answer in commands:
            for ending in ("", "quit\n"):
                if command == "bench" and (ending or position != "startpos"):
                    continue  # seconds of work: once is enough
                script = "position %s\ngo infinite\n%s\nisready\n%s" % (position, command, ending)
                with tempfile.TemporaryDirectory() as cwd:
                    status, lines = run_session(binary, script, timeout=120, cwd=cwd)
                assert status == 0, (script, status)
                lines = [l for l in lines if not l.startswith("info")]
                best = [l for l in lines if l.startswith("bestmove")]
                assert lines[0].startswith("bestmove") and (len(best) == 1 or command.startswith("go")), (script, lines)
                if command.startswith("go") and not ending:
                    assert len(best) == 2 and "readyok" in lines, (script, lines)
                else:
                    assert lines[-1] == "readyok", (script, lines)
                for a in answer:
                    assert any(l.startswith(a) for l in lines[1:-1]), (script, a, lines)


def test_info_lines_keep_coming_at_the_largest_credit(binary):
    # At the largest credit one expansion's probes run for many seconds (the root's alone took
    # 20 s before its first line): the analysis still prints a line every two seconds, the
    # tree's last whole state with the time then, the first one before any move is known.
    for threads in (1, 2):
        e = start(binary)
        e.send("setoption name Threads value %d" % threads)
        e.send("setoption name Probe Credit value 1000000000")
        e.send("position startpos")
        e.send("go infinite")
        time.sleep(7)
        e.send("stop")
        lines = e.read_until(lambda l: l.startswith("bestmove "), timeout=30)
        times = [int(l.split()[l.split().index("time") + 1]) for l in lines if l.startswith("info depth")]
        gaps = [b - a for a, b in zip([0] + times, times)]
        assert times and times[-1] >= 6000 and max(gaps) <= 4000, (threads, lines)  # 2 s, and room for a busy machine
        # (Two threads first name their scaled credit.)
        first = [l for l in lines if not l.startswith("info string probe credit")][0]
        assert first.startswith("info depth 4 seldepth 0 nodes 0 "), (threads, first)
        finish(e)


if __name__ == "__main__":
    main([test_waits_for_stop_after_the_runs_own_end, test_illegal_position_answers_on_stop,
          test_stop_before_and_during_the_run, test_quit_and_end_of_input_while_waiting,
          test_a_command_that_needs_the_search_over_ends_it_as_stop,
          test_info_lines_keep_coming_at_the_largest_credit])
