"""Scripts piped into the real binary in one write, the way engines are scripted: every command
answers in the order it arrived, and a "quit" at the end of the script waits until the commands
before it have answered (their files written too), with or without carriage returns. The
reference for each script is the same script ended by the end of the input instead."""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, main, run_session, sanitized  # noqa: E402

# Numbers and dates that depend on the clock: times, rates, the node counts of timed searches.
CLOCK = re.compile(r"\b(time|nodes|nps|en|t|Tiempo)([ =])\d+|(Fecha ).*")


def masked(lines):
    return [CLOCK.sub("#", x) for x in lines]


def run(binary, script, crlf=False):
    """Output lines and written files of the script, run in a fresh directory."""
    text = "".join(line + ("\r\n" if crlf else "\n") for line in script)
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(os.path.join(DATA, "wac.epd"), os.path.join(cwd, "wac.epd"))
        with open(os.path.join(DATA, "wac.epd")) as f:
            head = f.readlines()[:3]
        with open(os.path.join(cwd, "three.epd"), "w") as f:
            f.writelines(head)
        status, lines = run_session(binary, text, cwd=cwd)
        assert status == 0, (script, status)
        files = {}
        for name in sorted(os.listdir(cwd)):
            if name not in ("wac.epd", "three.epd"):
                with open(os.path.join(cwd, name), "rb") as f:
                    files[name] = masked(f.read().decode(errors="replace").split("\n"))
    return masked(lines), files


def test_queued_quit_waits_for_every_answer(binary):
    games = os.path.join(DATA, "tools_games.pgn")
    commands = [
        "debug display", "debug score", "debug kiwipete", "debug test", "debug perft 1", "debug perft 4",
        "debug on", "debug", "uci", "isready", "ucinewgame",
        "debug simetria three.epd", "debug eval three.epd", "debug split wac.epd", "debug pgn2epd " + games,
        "debug test1", "debug dumptree",
    ]
    if not sanitized(binary):
        commands.append("debug bstar")  # a search of 1.5 s
    for command in commands:
        body = ["isready", "position startpos moves e2e4", command, "isready"]
        expected, expected_files = run(binary, body)
        # The answer itself is there: more than the two readyok lines.
        if command not in ("ucinewgame", "debug dumptree"):
            assert len(expected) > 2, (command, expected)
        assert expected[0] == "readyok" and expected[-1] == "readyok", (command, expected)
        for crlf in (False, True):
            lines, files = run(binary, body + ["quit", "isready"], crlf)
            assert lines == expected, (command, crlf, lines[-5:], expected[-5:])
            assert files == expected_files, (command, crlf, sorted(files))


def test_search_scripts_keep_their_order(binary):
    # A command that waits for a search with limits runs after its bestmove; isready and quit
    # behind it are answered while it waits.
    lines, _ = run(binary, ["position startpos", "go movetime 300", "debug display", "isready", "quit"])
    best = [i for i, x in enumerate(lines) if x.startswith("bestmove")]
    diagram = [i for i, x in enumerate(lines) if x.endswith(" - ")]
    assert len(best) == 1 and diagram == [len(lines) - 2] and best[0] < diagram[0] - 19, lines
    assert lines[-1] == "readyok", lines
    # quit during a search: no bestmove.
    lines, _ = run(binary, ["position startpos", "go movetime 5000", "position startpos", "isready", "quit"])
    assert lines[-1] == "readyok" and not any(x.startswith("bestmove") for x in lines), lines


if __name__ == "__main__":
    main([test_queued_quit_waits_for_every_answer, test_search_scripts_keep_their_order])
