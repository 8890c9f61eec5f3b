"""UCI_LimitStrength and UCI_Elo on the real binary: the options' values, the full strength left
as it was, the same answer to the same "go nodes" at a level, legal moves on a clock well inside
its time, and no queen given away at the weakest level (stockfish judges the moves)."""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_go import BUSY, check_legal, finish, start  # noqa: E402
from uci_engine import STOCKFISH, Engine, main, run_session, skip  # noqa: E402

LOWEST, FULL = 1000, 1600
LIMIT = ["setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value %d"]

# Positions in which several moves lose the queen at once: the queen is attacked and must move,
# or can step onto squares that a pawn, a minor piece or the king covers.
QUEEN_TRAPS = [
    "rnb1kbnr/pppp1ppp/8/4p3/3qP3/2P5/PP1P1PPP/RNBQKBNR b KQkq - 0 %d",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 2 %d",
    "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 %d",
    "r1bqkbnr/pppp1ppp/2n5/8/3QP3/8/PPP2PPP/RNB1KBNR w KQkq - 1 %d",
    "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 %d",
]


def timeless(line):
    """An info line without its counts of time (nodes are expansions times milliseconds)."""
    return re.sub(r" nodes \d+ nps \d+ hashfull 0 time \d+$", "", line)


def answer(binary, lines, dump=False):
    """The output of one session that sends the lines and ends, and with dump the text of the
    tree that "debug dumptree" wrote after them."""
    with tempfile.TemporaryDirectory() as cwd:
        status, out = run_session(binary, "\n".join(lines + ["debug dumptree"] * dump) + "\n", timeout=120, cwd=cwd)
        assert status == 0, status
        out = [timeless(l) for l in out]
        if dump:
            with open(os.path.join(cwd, "tree.txt")) as f:
                out.append(f.read())
    return out


def test_option_values(binary):
    # Out of range values are held to the range, a word is refused with a line, and the check
    # takes true and false only.
    cases = [
        ("UCI_Elo value 500", []),
        ("UCI_Elo value 99999", []),
        ("UCI_Elo value strong", ["info string UCI_Elo: value strong is not a number"]),
        ("UCI_Elo", ["info string UCI_Elo: needs a value"]),
        ("UCI_LimitStrength value yes", ["info string UCI_LimitStrength: value yes is not true or false"]),
        ("uci_limitstrength value TRUE", []),
    ]
    for option, expected in cases:
        out = answer(binary, ["setoption name " + option, "isready"])
        assert out == expected + ["readyok"], (option, out)


def test_full_strength_is_unchanged(binary):
    # The check off at any rating, and on at the full rating, give every line of the default.
    go = ["position fen " + BUSY, "go nodes 300000"]
    default = answer(binary, go, dump=True)
    assert default[-2].startswith("bestmove ") and len(default) > 3, default
    for setup in (["setoption name UCI_Elo value %d" % LOWEST],
                  [LIMIT[0], LIMIT[1] % FULL],
                  ["setoption name UCI_LimitStrength value false"]):
        assert answer(binary, setup + go, dump=True) == default, setup


def test_same_answer_at_a_level(binary):
    # A node limit reads no clock: the same go at the same level answers the same lines, and a
    # level plays a smaller search than the full strength.
    for elo in (LOWEST, 1350):
        lines = [LIMIT[0], LIMIT[1] % elo, "position startpos moves e2e4 e7e5", "go nodes 200000"]
        first = answer(binary, lines)
        assert first == answer(binary, lines), elo
        assert first != answer(binary, lines[2:]), elo
        check_legal("startpos moves e2e4 e7e5", first[-1].split()[1])


def test_clock_game_at_the_lowest_level(binary):
    # Twenty moves a side at 1 s + 0.01 s on both clocks: every move legal, none late.
    e = start(binary)
    for line in LIMIT:
        e.send(line % LOWEST if "%d" in line else line)
    moves = []
    clock = {"w": 1000, "b": 1000}
    for ply in range(40):
        side = "wb"[ply % 2]
        position = "startpos moves " + " ".join(moves) if moves else "startpos"
        e.send("position " + position)
        began = time.time()
        e.send("go wtime %d btime %d winc 10 binc 10" % (clock["w"], clock["b"]))
        out = e.read_until(lambda l: l.startswith("bestmove "), timeout=30)
        clock[side] += 10 - int(1000 * (time.time() - began))
        move = out[-1].split()[1]
        if move == "0000":
            break
        check_legal(position, move)
        assert clock[side] > 0, ("lost on time", ply, clock)
        moves.append(move)
    finish(e)
    assert len(moves) >= 10, moves


def score_of(lines):
    """The last score of a stockfish search, in centipawns for its side to move."""
    for line in reversed(lines):
        m = re.search(r" score (cp|mate) (-?\d+)", line)
        if m:
            v = int(m.group(2))
            return v if m.group(1) == "cp" else (30000 - abs(v)) * (1 if v > 0 else -1)
    raise AssertionError("no score: %r" % lines[-3:])


def judge(referee, position):
    referee.send("position " + position)
    referee.send("go depth 10")
    return score_of(referee.read_until(lambda l: l.startswith("bestmove "), timeout=60))


def test_no_queen_given_away(binary):
    if not STOCKFISH:
        skip("stockfish is not installed")
    referee = Engine(STOCKFISH)
    referee.send("uci")
    referee.read_until(lambda l: l == "uciok")
    e = start(binary)
    for line in LIMIT:
        e.send(line % LOWEST if "%d" in line else line)
    # The move numbers change the draw among the close moves.
    for trap in QUEEN_TRAPS:
        best = judge(referee, "fen " + trap % 3)
        for number in range(3, 23):
            fen = "fen " + trap % number
            e.send("ucinewgame")
            e.send("position " + fen)
            e.send("go wtime 10000 btime 10000 winc 100 binc 100")
            move = e.read_until(lambda l: l.startswith("bestmove "), timeout=30)[-1].split()[1]
            check_legal(fen, move)
            loss = best + judge(referee, fen + " moves " + move)
            assert loss < 500, (fen, move, best, loss)
    finish(e)
    referee.send("quit")
    referee.close()


if __name__ == "__main__":
    main([test_option_values, test_full_strength_is_unchanged, test_same_answer_at_a_level,
          test_clock_game_at_the_lowest_level, test_no_queen_given_away])
