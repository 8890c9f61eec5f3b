"""The go command at the edges: nearly flagged clocks, positions that no game reaches, numbers at
their limits, "searchmoves", and the wall-clock limit, which belongs to clock and movetime
searches only. Every search must answer with a legal bestmove (checked against stockfish's move
list when it is installed) in bounded time; the tight bounds hold on release builds only."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, Referee, main, sanitized  # noqa: E402

KIWIPETE = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
BUSY = "fen r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - -"  # searches until its limit
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -"


class Session:
    """One engine in a scratch directory, with the referee for the legality of its moves."""

    def __init__(self, binary):
        self.tmp = tempfile.TemporaryDirectory()
        self.engine = Engine(binary, cwd=self.tmp.name)
        self.referee = Referee()
        self.legal = {}
        self.ready()

    def ready(self, timeout=30):
        self.engine.send("isready")
        return self.engine.read_until(lambda l: l == "readyok", timeout=timeout)

    def go(self, position, go, timeout=90, stop_after=None):
        """Sends position and go (and "stop" after stop_after seconds); returns the lines up to
        bestmove and the seconds from the go (or the stop) to the bestmove."""
        self.engine.send("position " + position)
        self.ready()
        self.engine.send(go)
        start = time.monotonic()
        if stop_after is not None:
            time.sleep(stop_after)
            self.engine.send("stop")
            start = time.monotonic()
        lines = self.engine.read_until(lambda l: l.startswith("bestmove "), timeout=timeout)
        return lines, time.monotonic() - start

    def check_legal(self, position, lines):
        best = lines[-1].split()[1]
        if position not in self.legal:
            self.legal[position] = self.referee.legal_moves(position)
        legal = self.legal[position]
        assert legal is None or best in legal, "illegal bestmove %s in %s" % (best, position)
        return best

    def close(self):
        try:
            assert self.engine.close() == 0, "engine exit status"
        finally:
            self.referee.close()
            self.tmp.cleanup()


def info_depth(lines):
    infos = [l for l in lines if l.startswith("info depth ")]
    return int(infos[-1].split()[2]) if infos else None


def test_nearly_flagged_clocks(binary):
    """A clock of 0 to 100 ms, with and without an increment, never gets a long search."""
    bounded = not sanitized(binary)
    s = Session(binary)
    try:
        s.go("startpos", "go wtime 1000 btime 1000")  # the first search touches the tables
        slowest = 0
        for w in range(101):
            for inc in ("", " winc 1000 binc 1000"):
                position = "startpos" if w % 2 == 0 else KIWIPETE
                go = "go wtime %d btime %d%s" % (w, w, inc)
                # A busy machine can hold any process back for a while: a case gets three tries.
                for attempt in range(3):
                    lines, seconds = s.go(position, go, timeout=20)
                    s.check_legal(position, lines)
                    if not bounded or seconds * 1000 <= w + 50:
                        break
                    assert attempt < 2, "%s: bestmove after %.0f ms" % (go, seconds * 1000)
                slowest = max(slowest, seconds * 1000 - w)
        print("     202 searches; the slowest answered %.0f ms after its clock ran out" % slowest)
    finally:
        s.close()


# More knights than any game has: the generators would move only ten of them.
TOO_MANY_KNIGHTS = "nnnnknnn/nnnnnnnn/8/8/8/8/NNNNNNNN/NNNNKNNN w - -"

ILLEGAL = [
    ("8/8/8/8/8/8/8/K7 w - -", "black has no king"),
    ("k7/8/8/8/8/8/8/8 b - -", "white has no king"),
    ("8/8/8/8/8/8/8/8 w - -", "white has no king"),
    ("kk6/8/8/8/8/8/8/K7 w - -", "black has more than one king"),
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNK w - -", "white has more than one king"),
    ("kP6/8/8/8/8/8/8/K7 w - -", "pawn on the first or last rank"),
    ("k7/8/8/8/8/8/8/K5p1 b - -", "pawn on the first or last rank"),
    ("k6R/8/8/8/8/8/8/K7 w - -", "the side not to move is in check"),
    (TOO_MANY_KNIGHTS, "white has more than 10 knights"),
    ("4k3/8/8/8/8/8/RRRRR3/RRRRRRK1 w - -", "white has more than 10 rooks"),
    ("4k3/8/8/8/PPPPPPPP/8/NNNNNNNN/NN2K3 w - -", "white has more than 16 pieces"),
    ("bbbbkbbb/bbbb4/8/8/8/8/8/4K3 b - -", "black has more than 10 bishops"),
]


def test_illegal_positions(binary):
    s = Session(binary)
    try:
        for fen, reason in ILLEGAL:
            lines, seconds = s.go("fen " + fen, "go wtime 60000 btime 60000", timeout=10)
            assert lines == ["info string illegal position: " + reason, "bestmove 0000"], (fen, lines)
            assert seconds < 5, (fen, seconds)
        # "position" still reads the board, for perft and the diagram.
        s.engine.send("position fen 8/8/8/8/8/8/8/K7 w - -")
        s.engine.send("debug perft 1")
        s.engine.send("debug display")
        lines = s.ready()
        assert any(l.startswith("Total Jugadas 3 ") for l in lines), lines
        assert any(l.startswith("8/8/8/8/8/8/8/K7 w") for l in lines), lines
        # Perft says when it cannot count every move, and the diagram shows such a board.
        for fen, depth in ((TOO_MANY_KNIGHTS, 1), ("4k3/8/8/8/PPPPPPPP/8/NNNNNNNN/NN2K3 w - -", 1),
                           ("4k3/P7/8/8/8/8/QQQ5/QQQQKQQQ w - -", 2)):  # a8=Q makes an 11th queen
            s.engine.send("position fen " + fen)
            s.engine.send("debug perft %d" % depth)
            s.engine.send("debug display")
            lines = s.ready()
            assert lines[0].startswith("info string perft cannot count the moves of more than "), (fen, lines)
            assert not any(l.startswith("Total Jugadas") for l in lines) and fen in lines[-2], (fen, lines)
        s.engine.send("debug perft 1")
        assert any(l.startswith("Total Jugadas 105 ") for l in s.ready())  # ten queens are counted
        # The next legal position searches as usual.
        lines, _ = s.go("fen " + MATE_IN_ONE, "go movetime 1000")
        assert lines[-1] == "bestmove a1a8", lines
    finally:
        s.close()


def test_tools_skip_illegal_positions(binary):
    s = Session(binary)
    try:
        suite = os.path.join(s.tmp.name, "suite.epd")
        with open(suite, "w") as f:
            f.write("8/8/8/8/8/8/8/K7 w - - bm Ka2; id \"no black king\";\n")
            f.write(MATE_IN_ONE + " bm Ra8#; id \"mate\";\n")
            f.write("k6R/8/8/8/8/8/8/K7 w - - bm Kb2; id \"in check\";\n")
            f.write(TOO_MANY_KNIGHTS + " bm Nc3; id \"knights\";\n")
        s.engine.send("debug testepd 300 suite.epd")
        lines = s.ready(timeout=60)
        faults = [l for l in lines if l.startswith("info string illegal position")]
        assert faults == ["info string illegal position: black has no king",
                          "info string illegal position: the side not to move is in check",
                          "info string illegal position: white has more than 10 knights"], faults
        summary = [l for l in lines if l.startswith("Test Finalizado")]
        assert summary and summary[0].startswith("Test Finalizado 1 - 3 "), summary
        with open(os.path.join(s.tmp.name, "no.txt")) as f:
            failed = f.read()
        assert "no black king" in failed and "in check" in failed and "knights" in failed, failed
        assert "mate" not in failed, failed
        # The bound statistics skip them the same way.
        s.engine.send("debug eval suite.epd")
        lines = s.ready(timeout=60)
        assert len([l for l in lines if l.startswith("info string illegal position")]) == 3, lines
    finally:
        s.close()


# (pre-commands, position, go, stop after seconds or None, seconds allowed on a release build,
# the info depth expected or None). A depth of 1 makes the tree grow fast: such a run may take
# the whole default budget of a minute.
NUMBERS = [
    ([], "startpos", "go wtime -5000 btime -5000", None, 2, None),
    ([], KIWIPETE, "go wtime -1 btime 5000 winc -100", None, 2, None),
    ([], "startpos", "go wtime 5000 btime 5000 movestogo 0", None, 3, None),
    ([], "startpos", "go wtime 5000 btime 5000 movestogo -3", None, 3, None),
    ([], "startpos", "go wtime 300 btime 300 winc 5000 binc 5000", None, 2, None),
    ([], "startpos", "go mate 2147483647 movetime 300", None, 3, None),
    # A depth below 1 is no depth: the default probes, or the depth a "go depth" kept, which
    # stays until "ucinewgame".
    ([], "startpos", "go depth 0 movetime 300", None, 2, 4),
    ([], KIWIPETE, "go depth -5 movetime 500", None, 2, 4),
    ([], "startpos", "go depth 7 movetime 300", None, 2, 7),
    ([], "startpos", "go depth 0 movetime 300", None, 2, 7),
    (["ucinewgame"], "startpos", "go movetime 300", None, 2, 4),
    ([], "startpos", "go depth 1000", None, 65, 1000),
]

# Values so large that only "stop" ends the search in reasonable time.
HUGE = [
    ([], "startpos", "go wtime 2147483647 btime 2147483647", 1.0, 2, None),
    ([], "startpos", "go wtime 2147483648 btime 99999999999999 movestogo 1", 1.0, 2, None),
    ([], "startpos", "go movetime 2147483647", 1.0, 2, None),
    ([], "startpos", "go depth 2147483647", 1.0, 2, 100000),
    (["setoption name credit_nps value 2147483647"], "startpos", "go movetime 1000000", 1.0, 2, None),
]


def run_table(binary, table):
    bounded = not sanitized(binary)
    s = Session(binary)
    try:
        for pre, position, go, stop_after, allowed, depth in table:
            for command in pre:
                s.engine.send(command)
            lines, seconds = s.go(position, go, stop_after=stop_after, timeout=120)
            s.check_legal(position, lines)
            if depth is not None:
                assert info_depth(lines) == depth, (go, lines[-2:])
            if bounded:
                assert seconds <= allowed, "%s: bestmove %.1f s after the %s" % (
                    go, seconds, "stop" if stop_after else "go")
    finally:
        s.close()


def test_go_numbers(binary):
    run_table(binary, NUMBERS)


def test_huge_numbers_end_on_stop(binary):
    run_table(binary, HUGE)


def test_searchmoves(binary):
    s = Session(binary)
    try:
        promotion = "fen 8/4P3/8/8/8/8/k7/7K w - -"
        cases = [  # position, go, the moves allowed, seconds allowed on a release build
            ("startpos", "go searchmoves a2a3 movetime 300", {"a2a3"}, 2),
            ("startpos", "go searchmoves g1h3 b1a3 h2h4 movetime 300", {"g1h3", "b1a3", "h2h4"}, 2),
            ("startpos", "go searchmoves d2d4 wtime 1000 btime 1000", {"d2d4"}, 2),
            ("startpos", "go movetime 300 searchmoves e2e5 a1a8", None, 2),  # none legal: all moves
            (promotion, "go searchmoves e7e8n movetime 300", {"e7e8n"}, 2),
            (promotion, "go searchmoves h1g1 e7e8 movetime 300", {"h1g1", "e7e8q", "e7e8r", "e7e8b", "e7e8n"}, 2),
        ]
        for position, go, allowed, bound in cases:
            lines, seconds = s.go(position, go, timeout=30)
            best = s.check_legal(position, lines)
            if allowed is not None:
                assert best in allowed, (go, best)
                for l in lines:
                    if " pv " in l:
                        assert l.split(" pv ")[1].split()[0] in allowed, (go, l)
            if not sanitized(binary):
                assert seconds < bound, (go, seconds)
        # A tree kept from the search before has children for every move of its root: a
        # restricted search on its position grows a new one.
        lines, _ = s.go("startpos", "go movetime 500")
        pv = [l for l in lines if " pv " in l][-1].split(" pv ")[1].split(" score")[0].split()
        # The move it is limited to must be legal after the line's two moves, or the search
        # takes every move: White's first move can take away a2a3 (a2a3, a2a4, b1a3) but not
        # both it and h2h3, and no first move of Black's gives check.
        if len(pv) >= 2:
            position = "startpos moves %s %s" % (pv[0], pv[1])
            only = "h2h3" if pv[0] in ("a2a3", "a2a4", "b1a3") else "a2a3"
            lines, _ = s.go(position, "go searchmoves %s movetime 300" % only)
            assert s.check_legal(position, lines) == only, (pv[:2], lines[-3:])
    finally:
        s.close()


class Hog:
    """A busy process on the engine's processor: the engine gets about half of it, so its
    process time runs at about half the speed of the wall clock."""

    def __init__(self, engine_pid):
        cpu = max(os.sched_getaffinity(0))
        os.sched_setaffinity(engine_pid, {cpu})
        self.pid = os.fork()
        if self.pid == 0:
            os.sched_setaffinity(0, {cpu})
            while True:
                pass

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


def last_info_time(lines):
    return int([l for l in lines if l.startswith("info depth ")][-1].split()[-1])


def test_wall_clock_limit_belongs_to_clock_and_movetime_searches(binary):
    if sanitized(binary):
        print("     skipped: a sanitizer build")
        return
    s = Session(binary)
    hog = Hog(s.engine.proc.pid)
    try:
        # A clock search ends on the wall clock: 1884 ms of its budget of 1899, and its info
        # lines count wall time too (its process time would be about half of it).
        lines, seconds = s.go(BUSY, "go wtime 60000 btime 60000")
        assert seconds < 1.884 + 1.0, seconds
        assert last_info_time(lines) >= 0.9 * 1884, lines[-2]
        # The tools' searches after it measure process time only: with half a processor their
        # process time reaches the limit (a wall-clock limit would stop them near half of it).
        # "debug bstar" searches with the budget of the last search. Its position can end the
        # search by itself before the limit: then the run outlasts the limit on the wall.
        s.engine.send("debug bstar")
        start = time.monotonic()
        lines = s.engine.read_until(lambda l: l.startswith("bestmove "), timeout=60)
        seconds = time.monotonic() - start
        assert last_info_time(lines) >= 0.8 * 1884 or seconds > 1.884 + 0.3, (lines[-2], seconds)
        suite = os.path.join(s.tmp.name, "busy.epd")
        with open(suite, "w") as f:
            f.write(BUSY[4:] + " bm Qxf7; id \"busy\";\n")
        s.engine.send("debug testepd 1500 busy.epd")
        lines = s.engine.read_until(lambda l: l.startswith("bestmove "), timeout=60)
        assert last_info_time(lines) >= 0.8 * 1485, lines[-2]
        # A movetime search ends on the wall clock, even though its process time lags.
        lines, seconds = s.go(BUSY, "go movetime 1000")
        assert 0.9 <= seconds < 1.0 + 0.5, seconds
        assert last_info_time(lines) >= 0.9 * 985, lines[-2]
        s.check_legal(BUSY, lines)
    finally:
        hog.close()
        s.close()


if __name__ == "__main__":
    main([test_nearly_flagged_clocks, test_illegal_positions, test_tools_skip_illegal_positions, test_go_numbers,
          test_huge_numbers_end_on_stop, test_searchmoves, test_wall_clock_limit_belongs_to_clock_and_movetime_searches])
