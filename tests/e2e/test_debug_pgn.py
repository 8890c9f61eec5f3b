"""PGN to EPD of the real binary ("debug pgn2epd") on a small fixture of three games, and the
reader's line count derived from a PGN file alone (test_debug_eco.py runs it on a real
collection)."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, main, run_session  # noqa: E402

GAMES = os.path.join(DATA, "tools_games.pgn")
SAN = re.compile(r"([NBRQK]?[a-h]?[1-8]?x?[a-h][1-8](=[NBRQ])?|O-O(-O)?)[+#]?")


def convert(binary, path):
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, "debug pgn2epd %s\n" % path, timeout=120, cwd=cwd)
        assert status == 0, status
        score = os.path.join(cwd, "score.txt")
        if not os.path.exists(score):
            return lines, None
        with open(score) as f:
            return lines, f.read().split("\n")


def test_fixture(binary):
    lines, epd = convert(binary, GAMES)
    # A 40-move game writes one line after every move from White's 12th on (58), the 0-1 game
    # stops at its result after 13 moves (4), and the third game ends at the colour error of a
    # Black move number after a comment, right after White's 12th move (1).
    assert epd[-2:] == ["quit", ""], epd[-3:]
    assert len(epd) - 2 == 58 + 4 + 1, len(epd)
    assert all(x.endswith(" bm a1a1;") for x in epd[:-2])
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  bm a1a1;"
    assert epd[0] == "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -  bm a1a1;", epd[0]
    assert epd[57] == start                       # the shuffle game ends where it began
    assert epd[58].startswith("rnbqk2r/pppp2pp/5n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQ - ")  # after 12. Nf3
    assert epd[62] == "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -  bm a1a1;"
    assert lines == ["." * 63], lines             # one dot per line, straight to standard output


def model_line_count(path):
    """The number of EPD lines the reader writes, derived from the file alone: the tag and move
    modes of the reader, comment stripping, and moves counted by their SAN shape (the games of
    a real collection are legal, other words fit no move and are not played)."""
    pgn_moves, tag_mode, games = "", True, []

    def strip_comments(text):
        out, i = [], 0
        while i < len(text):
            if text[i] != "{":
                out.append(text[i])
                i += 1
                continue
            j = text.find("}", i)
            if j < 0:
                break
            i = j + 1
            while i < len(text) and text[i] == " ":
                i += 1
        return "".join(out)

    with open(path, newline="") as f:
        for line in f:
            if tag_mode:
                if not line.startswith("["):
                    tag_mode, pgn_moves = False, ""
                    continue
                pgn_moves = (pgn_moves + line)[:33023]
                continue
            if line.startswith("["):
                if pgn_moves.startswith("{"):
                    pgn_moves = strip_comments(pgn_moves)
                if pgn_moves.startswith("1."):
                    games.append(strip_comments(pgn_moves))
                    pgn_moves, tag_mode = "", True
                continue
            pgn_moves = (pgn_moves + line.replace("+\n", "+ ", 1))[:33023]
    games.append(strip_comments(pgn_moves))
    written = 0
    for text in games:
        white, move_no = True, 0
        for token in re.split(r"[\n\r .*][\n\r .]*", text):
            if not token or token in ("0-1", "1-0", "1/2-1/2") or "/" in token:
                break
            if token[0] in "123456789":
                if not white:
                    break
                continue
            if SAN.fullmatch(token):
                white = not white
            if move_no > 10:
                written += 1
            if white:
                move_no += 1
    return written


if __name__ == "__main__":
    main([test_fixture])
