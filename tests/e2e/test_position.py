"""The position command of the real binary, read back with "debug score" (the game board's FEN
text and its score from the side to move's view)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
CASTLE = "r3k2r/8/8/8/8/8/8/R3K2R"


def board_after(binary, command):
    """The game board's text and score after one command line."""
    with tempfile.TemporaryDirectory() as cwd:
        status, lines = run_session(binary, command + "\ndebug score\n", cwd=cwd)
        assert status == 0, (command, status)
        assert not os.path.exists(os.path.join(cwd, "log.txt")), command
    fen, score = lines[-1].rsplit(";", 1)
    return fen, int(score)


def test_positions(binary):
    cases = [
        ("position startpos", START, 0),
        ("position startpos moves e2e4 e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 ", 0),
        ("position startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ", -40),
        ("POSITION STARTPOS MOVES e2e4 E7E5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ", -40),
        ("position fen %s w KQkq - 0 1 moves O-O" % CASTLE, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - ", None),
        ("position fen %s b KQkq - 0 1 moves OO" % CASTLE, "r4rk1/8/8/8/8/8/8/R3K2R w KQ - ", None),
        ("position fen %s w KQkq - 0 1 moves 0-0-0" % CASTLE, "r3k2r/8/8/8/8/8/8/2KR3R b kq - ", None),
        # Four fields, then moves: the moves are played.
        ("position fen %s w KQkq - moves e1g1 e8c8" % CASTLE, "2kr3r/8/8/8/8/8/8/R4RK1 w - - ", None),
        ("position fen 8/4P3/8/8/8/8/8/k3K3 w - - 0 1 moves e7e8n", "4N3/8/8/8/8/8/8/k3K3 b - - ", None),
        ("position fen 8/4P3/8/8/8/8/8/k3K3 w - - 0 1 moves e7e8", "4Q3/8/8/8/8/8/8/k3K3 b - - ", None),
        ("position fen 8/4P3/8/8/8/8/8/k3K3 w - - 0 1 moves e7e8N", "4N3/8/8/8/8/8/8/k3K3 b - - ", None),
        ("position fen 8/4P3/8/8/8/8/8/k3K3 w - - 0 1 moves e7e8R", "4R3/8/8/8/8/8/8/k3K3 b - - ", None),
        # A right whose rook is off its corner or whose king is off its home square is dropped
        # as the text is read: the rook reaching the corner later does not bring it back, and
        # e1g1 (e1c1) is then no move.
        ("position fen 4k3/8/8/8/8/8/8/4K1R1 w K - 0 1 moves g1h1 e8e7", "8/4k3/8/8/8/8/8/4K2R w - - ", None),
        ("position fen 4k3/8/8/8/8/8/8/1R2K1R1 w KQ - 0 1 moves b1a1 e8e7 e1c1", "8/4k3/8/8/8/8/8/R3K1R1 w - - ", None),
        ("position fen r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1 moves d1e1 e8g8 e1g1",
         "r4rk1/8/8/8/8/8/8/R3K2R w - - ", None),
        ("position", START, 0),
        ("position fen", START, 0),
        ("position sideways moves d2d4", "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 ", None),
        ("position startpos moves e2e4\nucinewgame", START, 0),
    ]
    for command, fen, score in cases:
        got_fen, got_score = board_after(binary, command)
        assert got_fen == fen, (command, got_fen)
        if score is not None:
            assert got_score == score, (command, got_score)


def test_bad_fen_keeps_the_position(binary):
    # A FEN that cannot be read as written: the reason, and the game as it was (its moves too).
    before = "position startpos moves e2e4"
    cases = [
        ("position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1", "side to move x is not w or b"),
        ("position fen 4k3/8/8/8/8/8/8/4K3 white - - 0 1", "side to move white is not w or b"),
        ("position fen 4k3/8/8/8/8/8/9/4K3 w - - 0 1 moves e1e2", "digit 9 in the placement"),
        ("position fen 4k3/8/8/8/8/8/8/4KX2 w - -", "unknown piece letter X"),
    ]
    with tempfile.TemporaryDirectory() as cwd:
        for command, reason in cases:
            status, lines = run_session(binary, "%s\n%s\ndebug display\n" % (before, command), cwd=cwd)
            assert status == 0
            assert lines[0] == "info string bad fen: " + reason, (command, lines[0])
            assert lines[-1] == "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ", (command, lines[-1])


def test_position_then_more_commands_on_the_line(binary):
    with tempfile.TemporaryDirectory() as cwd:
        # Position reads the token after the position: a word other than "moves" is consumed,
        # after one space or several.
        status, lines = run_session(binary, "position startpos isready\nposition startpos  isready\n"
                                    "position startpos moves e2e4 isready\n", cwd=cwd)
    assert status == 0
    assert lines == ["info string illegal move isready"], lines


def test_overlong_fen_and_history(binary):
    fields = " ".join(("8" if i % 2 else "p") * 1023 for i in range(6))
    fen, _ = board_after(binary, "position fen %s moves e2e4" % fields)
    # The joined text is cut to 87 'p's: eight of them fill rank 8, the rest have no square.
    assert fen == "pppppppp/8/8/8/8/8/8/8 w - - ", fen
    moves = " ".join(["g1f3 g8f6 f3g1 f6g8"] * 100)
    fen, score = board_after(binary, "position startpos moves " + moves)
    assert (fen, score) == (START, 0), fen


if __name__ == "__main__":
    main([test_positions, test_bad_fen_keeps_the_position, test_position_then_more_commands_on_the_line,
          test_overlong_fen_and_history])
