"""The "debug" command set of the real binary: the board diagram, the static score, the sizes
report, the acknowledgements, case-insensitive words and the rows whose missing arguments give
syntax lines."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

BORDER = "       +---+---+---+---+---+---+---+---+"
FILES = "         a   b   c   d   e   f   g   h"
LETTERS = {"p": "P", "n": "C", "b": "A", "r": "T", "q": "D", "k": "R"}


def expected_diagram(placement):
    """The diagram drawn independently from a FEN placement: 20 lines, the first one empty."""
    lines = ["", BORDER]
    for rank_index, row in enumerate(placement.split("/")):
        rank = 8 - rank_index
        cells = []
        for c in row:
            if c.isdigit():
                for _ in range(int(c)):
                    file = len(cells)
                    light = (file + rank - 1) % 2 == 1
                    cells.append(" . " if light else "   ")
            elif c.isupper():
                cells.append("<%s>" % LETTERS[c.lower()])
            else:
                cells.append("-%s-" % LETTERS[c])
        lines.append("   %2d  " % rank + "".join("|" + x for x in cells) + "|")
        lines.append(BORDER)
    lines += [FILES, ""]
    return lines


def session(binary, commands):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, "\n".join(commands) + "\n", cwd=cwd)
        assert status == 0, status
        return lines


def test_display(binary):
    cases = [
        ("startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "),
        ("startpos moves e2e4 c7c5 g1f3", "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - "),
        ("fen 8/8/8/8/8/8/8/4K2k w - -", "8/8/8/8/8/8/8/4K2k w - - "),
    ]
    for position, fen in cases:
        lines = session(binary, ["position " + position, "debug display"])
        assert lines == expected_diagram(fen.split()[0]) + [fen], "\n".join(lines)


def test_score(binary):
    # A fresh process prepares the tables of the position it scores; the mirror image scores
    # the same from its side to move's point of view.
    up = session(binary, ["position fen 4k3/8/8/8/8/8/8/3QK3 w - -", "debug score"])
    down = session(binary, ["position fen 3qk3/8/8/8/8/8/8/4K3 b - -", "debug score"])
    m = re.fullmatch(r"4k3/8/8/8/8/8/8/3QK3 w - - ;(-?\d+)", up[-1])
    assert m, up
    assert int(m.group(1)) > 800, up
    assert down == ["3qk3/8/8/8/8/8/8/4K3 b - - ;" + m.group(1)], down
    start = session(binary, ["position startpos", "debug score"])
    assert start == ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;0"], start


def test_sizes_and_acknowledgements(binary):
    lines = session(binary, ["debug on", "debug test", "debug off"])
    assert lines[0] == "info string debug mode on", lines
    assert lines[1] == "info string debug test on", lines
    names = [re.fullmatch(r"(\w+) (\d+)", x) for x in lines[2:7]]
    assert [m.group(1) for m in names] == ["CSort", "CJugada", "CDiagrama", "CPartida", "PLY"], lines
    assert all(int(m.group(2)) > 0 for m in names), lines
    assert lines[7:] == ["info string debug test off", "info string debug mode off"], lines


def test_missing_arguments_and_silent_rows(binary):
    testepd = ["info string Sintax: debug testepd depth(0-50) file.pgn",
               "info string Sintax: debug testepd time(miliseg) file.pgn"]
    perft = ["info string Sintax: debug perft depth"]
    every = ["info string Sintax: debug on|off|test|kiwipete|display|score|reset|suite|bstar|test1"] + \
        testepd + perft + ["info string Sintax: debug %s" % x for x in
                           ("split file.epd", "simetria file.epd", "eval file.epd", "pgn2epd file.pgn",
                            "dumptree [json]")]
    cases = [
        ("debug testepd", testepd),
        ("debug testepd 8", testepd),
        ("debug perft", perft),
        ("debug split", ["info string Sintax: debug split file.epd"]),
        ("debug simetria", ["info string Sintax: debug simetria file.epd"]),
        ("debug eval", ["info string Sintax: debug eval file.epd"]),
        ("debug pgn2epd", ["info string Sintax: debug pgn2epd file.pgn"]),
        ("debug reset", []),
        ("debug", every),
        ("debug nosuchtool", every),
    ]
    with tempfile.TemporaryDirectory() as cwd:
        for command, expected in cases:
            status, lines = run_session(binary, command + "\n", cwd=cwd)
            assert status == 0 and lines == expected, (command, lines)
        assert os.listdir(cwd) == [], os.listdir(cwd)  # none of them wrote a file


def test_words_ignore_case(binary):
    lines = session(binary, ["DEBUG KiwiPete", "debug PERFT 1", "debug Perft 2"])
    assert lines[0] == "info string kiwipete position loaded", lines
    assert re.fullmatch(r"Total Jugadas 48 en \d+ nps=\d+", lines[1]), lines
    assert re.fullmatch(r"Total Jugadas 2039 en \d+ nps=\d+", lines[2]), lines


if __name__ == "__main__":
    main([test_display, test_score, test_sizes_and_acknowledgements, test_missing_arguments_and_silent_rows,
          test_words_ignore_case])
