"""The UCI command loop of the real binary: replies, case, several commands on a line, runs of
whitespace, carriage returns, unknown words, end of input and over-long lines."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

UCI_BLOCK = [
    "id name Quorvane 1.01 ZX",
    "id author Ovelmar",
    "option name credit_nps type spin default 2800000 min 0 max 4000000",
    "option name ufo_eval type check default true",
    "option name cpus type spin default 1 min 0 max 256",
    "option name Threads type spin default 1 min 0 max 256",
    "option name ShowBounds type check default false",
    "option name Hash type spin default 140 min 140 max 65536",
    "option name Clear Hash type button",
    "option name MultiPV type spin default 1 min 1 max 256",
    "option name Ponder type check default false",
    "option name Move Overhead type spin default 0 min 0 max 5000",
    "option name Probe Credit type spin default 2800000 min 0 max 1000000000",
    "option name GaviotaTbPath type string default <empty>",
    "option name GaviotaTbCache type spin default 32 min 1 max 1024",
    "option name UCI_Chess960 type check default false",
    "option name Scale Credit With Threads type check default true",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1600 min 1000 max 1600",
    "uciok",
]


def uci_block(binary):
    """The reply to "uci"; a 32-bit build offers a smaller largest Hash."""
    with open(binary, "rb") as f:
        elf_class = f.read(5)[4]
    if elf_class == 1:
        return [l.replace("max 65536", "max 2048") for l in UCI_BLOCK]
    return UCI_BLOCK


def session(binary, text):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, text, cwd=cwd)
        assert not os.path.exists(os.path.join(cwd, "log.txt")), "the debug log is off"
    return status, lines


def test_uci_and_isready(binary):
    status, lines = session(binary, "uci\nisready\nquit\n")
    assert status == 0, status
    assert lines == uci_block(binary) + ["readyok"], lines


def test_lines_and_tokens(binary):
    block = uci_block(binary)
    cases = [
        ("UCI\n", block),
        ("IsReady\nisREADY\n", ["readyok", "readyok"]),
        ("uci isready\n", block + ["readyok"]),
        ("isready uci\n", ["readyok"] + block),
        ("isready  uci\n", ["readyok"] + block),  # a run of spaces is one separator
        (" isready\n", ["readyok"]),                  # leading ones are skipped
        ("   debug     on  \n", ["info string debug mode on"]),
        ("\t isready \t\tisready \r\n", ["readyok", "readyok"]),
        ("  \t\r\n", []),
        ("\n\nisready\n", ["readyok"]),
        ("isready\r\n", ["readyok"]),
        ("isready\tisready\r\n", ["readyok", "readyok"]),
        ("foo Bar\n", ["info string token <foo>", "info string token <Bar>"]),
        ("stop ponderhit ucinewgame isready\n", ["readyok"]),
        ("isready", ["readyok"]),               # the last line needs no line end
        ("quit\nisready\n", []),                # quit ends at once
        ("isready quit isready\n", ["readyok"]),
        ("setoption name Clear Hash value quit\nisready\n", ["readyok"]),  # a setoption line is one command
    ]
    for text, expected in cases:
        status, lines = session(binary, text)
        assert status == 0, (text, status)
        assert lines == expected, (text, lines)


def test_end_of_input_exits_cleanly(binary):
    status, lines = session(binary, "")
    assert (status, lines) == (0, []), (status, lines)
    status, lines = session(binary, "position startpos moves e2e4\n")
    assert (status, lines) == (0, []), (status, lines)
    # A search running when the input ends still answers: one with limits at its end, one that
    # only "stop" ends as "stop" ends it. "quit" ends the process at once, without an answer.
    cases = [
        ("go movetime 500\n", 1),
        ("go nodes 30000\n", 1),
        ("go depth 3\n", 1),
        ("go infinite\n", 1),
        ("setoption name Ponder value true\ngo ponder wtime 60000 btime 60000\n", 1),
        ("position fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo infinite\n", 1),  # no search, the answer still comes
        ("go movetime 2000\nquit\n", 0),
    ]
    for text, answers in cases:
        status, lines = session(binary, "position startpos\n" + text)
        assert status == 0, (text, status)
        assert sum(l.startswith("bestmove ") for l in lines) == answers, (text, lines[-3:])


def test_overlong_lines(binary):
    # A word longer than a token is cut; the line is read whole.
    status, lines = session(binary, "x" * 40000 + " isready\n")
    assert status == 0, status
    assert lines == ["info string token <%s>" % ("x" * 1023), "readyok"], [l[:60] for l in lines]
    # Many words, and a position command of 70000 characters: every move is played.
    moves = "g1f3 g8f6 f3g1 f6g8 " * 3500 + "e2e4 e7e5"
    status, lines = session(binary, "isready " * 5000 + "\n" + "position startpos moves " + moves +
                            "\ndebug display\nisready\n")
    assert status == 0, status
    assert lines.count("readyok") == 5001, len(lines)
    assert lines[-2] == "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 ", lines[-2:]
    # A line the engine does not hold (a megabyte) is refused as a whole, and said so.
    status, lines = session(binary, "isready " * 140000 + "\nisready\n")
    assert lines == ["info string line ignored: longer than 1048575 characters", "readyok"], lines[:3]


OPTION_WORDS = ("type", "default", "min", "max", "var")
TIMED_FIELDS = re.compile(r" (nodes|nps|time) \d+")  # an info line's nodes are expansions x time


def announced_defaults(binary):
    """The setoption line of every option the engine announces, at its announced default, in
    the order of the announcement (buttons have no value and are left out)."""
    status, lines = session(binary, "uci\n")
    assert status == 0, status
    commands = []
    for line in lines:
        if not line.startswith("option name "):
            continue
        words = line.split(" ")[2:]
        fields, key = {}, "name"
        for w in words:
            if w in OPTION_WORDS:
                key = w
                fields[key] = []
            else:
                fields.setdefault(key, []).append(w)
        if fields["type"] != ["button"]:
            commands.append("setoption name %s value %s" % (" ".join(fields["name"]), " ".join(fields["default"])))
    return commands


def search_and_dump(binary, setup):
    """The answer of a node-limited search after the setup lines, and its tree dump."""
    text = "\n".join(setup + ["position startpos moves e2e4 e7e5", "go nodes 3000000", "debug dumptree"]) + "\n"
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, text, timeout=120, cwd=cwd)
        assert status == 0, status
        with open(os.path.join(cwd, "tree.txt")) as f:
            tree = f.read()
    answer = [TIMED_FIELDS.sub("", l) for l in lines if l.startswith(("info depth ", "bestmove "))]
    return answer, tree


def test_announced_defaults_leave_the_search_as_it_was(binary):
    # A GUI sends every option back at the default it was shown, in its own order (Scid sends
    # credit_nps after Probe Credit, both setting the one credit): the search is then the one of
    # a fresh engine.
    commands = announced_defaults(binary)
    assert any(c.startswith("setoption name credit_nps ") for c in commands), commands
    fresh = search_and_dump(binary, [])
    assert fresh[1].count("\n") > 20, fresh[1]  # a tree that the probe credit shapes
    for order in (commands, commands[::-1]):
        assert search_and_dump(binary, order) == fresh, order


if __name__ == "__main__":
    main([test_uci_and_isready, test_lines_and_tokens, test_end_of_input_exits_cleanly,
          test_overlong_lines, test_announced_defaults_leave_the_search_as_it_was])
