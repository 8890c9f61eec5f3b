"""PGN to EPD of the real binary ("debug pgn2epd"): a fixture of three games, one game written
in the forms real PGN files use (each must give the positions that pgn-extract, a reference
PGN reader, gives for the plain export), and games that end at a move that cannot be played.
pgn-extract is Debian's; without it those tests are skipped, except under CI, where that
fails."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, main, run_session, skip  # noqa: E402

GAMES = os.path.join(DATA, "tools_games.pgn")
GAME = os.path.join(DATA, "tools_game.pgn")
PGN_EXTRACT = "/usr/games/pgn-extract"
# The converter writes the position after every move from White's twelfth on: after ply 23.
FIRST_WRITTEN = 23


def convert(binary, path=None, text=None):
    """Standard output and the lines of score.txt (None when it was not written)."""
    with tempfile.TemporaryDirectory() as cwd:
        if text is not None:
            path = os.path.join(cwd, "games.pgn")
            with open(path, "w", newline="") as f:
                f.write(text)
        status, lines = run_session(binary, "debug pgn2epd %s\n" % path, timeout=120, cwd=cwd)
        assert status == 0, status
        score = os.path.join(cwd, "score.txt")
        if not os.path.exists(score):
            return lines, None
        with open(score) as f:
            return lines, f.read().split("\n")


def positions(epd):
    """The position fields of the converter's lines, without the closing "quit"."""
    assert epd[-2:] == ["quit", ""], epd[-3:]
    assert all(x.endswith(" bm a1a1;") for x in epd[:-2])
    return [x.split()[:4] for x in epd[:-2]]


def reference(path=None, text=None):
    """The positions pgn-extract finds in a PGN file, game by game, each game's list beginning
    with its start position."""
    if not os.path.exists(PGN_EXTRACT):
        skip("%s is not installed (Debian's pgn-extract)" % PGN_EXTRACT)
    with tempfile.TemporaryDirectory() as cwd:
        if path is None:
            path = os.path.join(cwd, "games.pgn")
            with open(path, "w", newline="") as f:
                f.write(text)
        out = subprocess.run([PGN_EXTRACT, "-s", "-Wepd", path], capture_output=True, text=True, timeout=120).stdout
    return [[x.split()[:4] for x in game.split("\n") if x] for game in out.split("\n\n") if game.strip()]


def expected(games):
    return [p for game in games for p in game[FIRST_WRITTEN:]]


def test_fixture(binary):
    lines, epd = convert(binary, GAMES)
    # A 40-move game writes one line after every move from White's 12th on (58), the 0-1 game
    # stops at its result after 13 moves (4), and the third game, whose Black move number after
    # a comment is read as one, writes its last four moves (4).
    got = positions(epd)
    assert len(got) == 58 + 4 + 4, len(got)
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  bm a1a1;"
    after_nf3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -  bm a1a1;"
    assert epd[0] == "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -  bm a1a1;", epd[0]
    assert epd[57] == start                       # the shuffle game ends where it began
    assert epd[58].startswith("rnbqk2r/pppp2pp/5n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQ - ")  # after 12. Nf3
    after_nf6 = "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -  bm a1a1;"
    assert epd[62:66] == [epd[0], start, after_nf3, after_nf6], epd[62:66]
    assert lines == ["." * 66], lines             # one dot per line, straight to standard output


def as_text():
    with open(GAME) as f:
        text = f.read()
    tags, moves = text.split("\n\n")
    return tags, re.findall(r"[^\s.]+(?=\s|$)", moves.replace(".", ". "))[:-1]  # the SAN moves


def movetext(sans, number=lambda i: "%d. " % (i // 2 + 1) if i % 2 == 0 else "", move=lambda i, s: s,
             sep=" ", width=70, result="0-1"):
    """Move text of the moves, written with the given pieces and wrapped at about width."""
    words = [number(i) + move(i, s) for i, s in enumerate(sans)] + [result]
    lines, line = [], ""
    for w in words:
        if line and len(line) + len(w) > width:
            lines.append(line)
            line = ""
        line = w if not line else line + sep + w
    return "\n".join(lines + [line]) + "\n"


SUFFIXES = ["!", "?", "!?", "?!", "!!", "??"]
VARIATION = "(%s Nb4 (%s Qb1 {a comment ) in a variation} (%s Rb8)) $2 %s Nd5 ; ( unclosed\n)"


def forms():
    """(name, text, whether pgn-extract reads the form: it takes ";" for an unknown character and
    checks the moves of variations, which here are not moves of the game)"""
    tags, sans = as_text()
    black = lambda i: "%d. " % (i // 2 + 1) if i % 2 == 0 else "%d... " % (i // 2 + 1)
    return [
        ("export", tags + "\n\n" + movetext(sans), True),
        ("no blank line after the tags", tags + "\n" + movetext(sans), True),
        ("no tags", movetext(sans), True),
        ("move suffixes", tags + "\n\n" + movetext(sans, move=lambda i, s: s + SUFFIXES[i % 6]), True),
        ("NAGs", tags + "\n\n" + movetext(sans, move=lambda i, s: s + (" $1" if i % 3 else " $14 $146")), True),
        ("brace comments and black move numbers after them", tags + "\n\n" + movetext(
            sans, number=black, move=lambda i, s: s + (" {a 1-0 comment\nover two lines, 12... d5}" if i % 4 == 0 else "")),
         True),
        ("semicolon comments", tags + "\n\n" + movetext(sans, width=30).replace("\n", " ; a comment 1-0 { (\n"), False),
        ("escape lines", tags + "\n\n" + movetext(sans, width=30).replace("\n", "\n% an escape { ( 1-0\n"), True),
        ("recursive variations", tags + "\n\n" + movetext(sans, move=lambda i, s: s + (
            " " + VARIATION % ("%d..." % (i // 2 + 1), "%d." % (i // 2 + 2), "%d." % (i // 2 + 2), "%d." % (i // 2 + 2))
            if i % 10 == 0 else "")), False),
        ("mate marks on every move", tags + "\n\n" + movetext(sans, move=lambda i, s: s.rstrip("+#") + "#"), False),
        ("escaped quotes and backslashes in tag values", tags.replace('"Engine, A."', r'"Engine \"A\" [1] \\"') + "\n\n"
         + movetext(sans), True),
        ("compact numbers, one line, CR LF", (tags + "\n\n").replace("\n", "\r\n") + movetext(
            sans, number=lambda i: "%d." % (i // 2 + 1) if i % 2 == 0 else "%d..." % (i // 2 + 1), width=10000,
            sep="\t").replace("\n", "\r\n"), True),
    ]


def test_every_form_gives_the_reference_positions(binary):
    want = expected(reference(GAME))
    assert len(want) == 86 - 22, len(want)
    for name, text, readable in forms():
        if readable:
            assert expected(reference(text=text)) == want, name  # the form is sound PGN
        lines, epd = convert(binary, text=text)
        assert lines == ["." * len(want)], (name, lines)
        assert positions(epd) == want, name
    # Two games in a row, each in another form: the second is read from its first tag on.
    plain, variations = forms()[0][1], forms()[8][1]
    lines, epd = convert(binary, text=variations + "\n" + plain.replace("Reference", "Second"))
    assert positions(epd) == want + want, len(epd)


def test_a_move_that_cannot_be_played_ends_its_game(binary):
    tags, sans = as_text()
    want = expected(reference(GAME))
    cases = [  # (move 14 ... as written, the game's message)
        ("Qxh7", "info string game 1: cannot play Qxh7"),     # no such move
        ("Zz9!", "info string game 1: cannot play Zz9!"),     # unreadable
        ("Ke2", "info string game 1: cannot play Ke2"),      # the king is in check there
        ("0-0-0", "info string game 1: cannot play 0-0-0"),  # not allowed
    ]
    for bad, message in cases:
        broken = list(sans)
        broken[26] = bad  # White's 14th move; nothing after it is played
        text = tags + "\n\n" + movetext(broken) + "\n" + tags.replace("Reference", "Next") + "\n\n" + movetext(sans)
        lines, epd = convert(binary, text=text)
        assert lines == ["....", message, "." * len(want)], (bad, lines)
        assert positions(epd) == want[:4] + want, bad
    # A game set up from a FEN tag is played from its position.
    fen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"
    sans = ["Kf1", "Kf8", "Kg1", "Kg8"] * 6 + ["Ra8#"]
    text = '[Event "Set up"]\n[SetUp "1"]\n[FEN "%s"]\n\n' % fen + movetext(sans, result="1-0")
    lines, epd = convert(binary, text=text)
    assert positions(epd) == expected(reference(text=text)), epd
    assert lines == ["..."] and len(epd) == 5 and epd[0].startswith("5k2/5ppp/8/8/8/8/5PPP/R5K1 b - - "), epd
    # One set up from a position no game reaches is not played; the next game is.
    lines, epd = convert(binary, text=text.replace("6k1/", "8/") + "\n" + text)
    assert lines == ["info string game 1: illegal position: black has no king", "..."] and len(epd) == 5, lines


if __name__ == "__main__":
    main([test_fixture, test_every_form_gives_the_reference_positions, test_a_move_that_cannot_be_played_ends_its_game])
