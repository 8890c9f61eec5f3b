"""Wrong use of the real binary gets a clear answer: tools whose input cannot be opened or is one
of their own outputs, runs over no positions, "quit" while a tool runs, moves that are not legal
in the position, perft depths beyond what the engine holds, and protocol lines after the
progress dots of pgn2epd."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, Engine, main, run_session  # noqa: E402

WAC = os.path.join(DATA, "wac.epd")
GAMES = os.path.join(DATA, "tools_games.pgn")
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "


def session(binary, commands, cwd, timeout=60):
    status, lines = run_session(binary, "\n".join(commands) + "\n", timeout=timeout, cwd=cwd)
    assert status == 0, (commands, status)
    return lines


def snapshot(cwd):
    """Every file of the directory with its content."""
    out = {}
    for name in sorted(os.listdir(cwd)):
        with open(os.path.join(cwd, name), "rb") as f:
            out[name] = f.read()
    return out


def test_inputs_that_cannot_be_opened(binary):
    # One line each, no result file and no summary line.
    cases = [
        ("debug testepd 1000 missing.epd", "missing.epd"),
        ("debug testepd 8 missing.epd", "missing.epd"),
        ("debug simetria missing.epd", "missing.epd"),
        ("debug eval missing.epd", "missing.epd"),
        ("debug test1", "vtest11.epd"),
        ("debug split missing.epd", "missing.epd"),
        ("debug pgn2epd missing.pgn", "missing.pgn"),
        ("debug simetria sub", "sub"),  # a directory
    ]
    with tempfile.TemporaryDirectory() as cwd:
        os.mkdir(os.path.join(cwd, "sub"))
        for command, name in cases:
            lines = session(binary, [command], cwd)
            assert lines == ["info string cannot open %s" % name], (command, lines)
            assert os.listdir(cwd) == ["sub"], (command, os.listdir(cwd))


def test_runs_over_no_positions_print_zero_ratios(binary):
    with tempfile.TemporaryDirectory() as cwd:
        with open(os.path.join(cwd, "none.epd"), "w") as f:
            f.write("; only a comment\n\n \t\n")  # blank lines are skipped
        final = r"Test Finalizado 0 - 0 0\.000000 score 0 t=\d+"
        for command, last in (("debug testepd 1000 none.epd", final), ("debug simetria none.epd", final),
                              ("debug eval none.epd", r"Percent lowerbound ok 0\.00")):
            lines = session(binary, [command], cwd)
            assert re.fullmatch(last, lines[-1]), (command, lines)
            assert not any("nan" in x for x in lines), (command, lines)
        with open(os.path.join(cwd, "testepd.txt")) as f:
            log = f.read()
        assert "Branch Factor 0.000000" in log and "nan" not in log, log


def test_inputs_that_are_outputs(binary):
    epd = "".join(open(WAC).readlines()[:5])
    pgn = open(GAMES).read()
    # (command, the input's name in the command, the file it is, its content)
    cases = [
        ("debug testepd 100 testepd.txt", "testepd.txt", epd),
        ("debug testepd 100 si.txt", "si.txt", epd),
        ("debug testepd 100 no.txt", "no.txt", epd),
        ("debug testepd 100 ./no.txt", "no.txt", epd),
        ("debug simetria no.txt", "no.txt", epd),
        ("debug split sp_0.epd", "sp_0.epd", epd),
        ("debug split sp_32.epd", "sp_32.epd", epd),
        ("debug split si.txt", "si.txt", epd),
        ("debug pgn2epd score.txt", "score.txt", pgn),
    ]
    for command, file, content in cases:
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, file), "w") as f:
                f.write(content)
            before = snapshot(cwd)
            name = command.split()[-1]
            lines = session(binary, [command], cwd)
            assert lines == ["info string %s is also an output of this tool" % name], (command, lines)
            assert snapshot(cwd) == before, command

    with tempfile.TemporaryDirectory() as cwd:
        # The same file under other names (a hard link, a symbolic link) is refused too.
        with open(os.path.join(cwd, "no.txt"), "w") as f:
            f.write(epd)
        os.link(os.path.join(cwd, "no.txt"), os.path.join(cwd, "hard.epd"))
        os.symlink("no.txt", os.path.join(cwd, "soft.epd"))
        before = snapshot(cwd)
        for name in ("hard.epd", "soft.epd"):
            lines = session(binary, ["debug testepd 100 " + name], cwd)
            assert lines == ["info string %s is also an output of this tool" % name], lines
        assert snapshot(cwd) == before
        # A file of an output's name in another directory is just an input.
        os.mkdir(os.path.join(cwd, "suite"))
        shutil.copy(os.path.join(cwd, "no.txt"), os.path.join(cwd, "suite", "no.txt"))
        lines = session(binary, ["debug simetria suite/no.txt"], cwd)
        assert re.fullmatch(r"Test Finalizado 5 - 0 1\.000000 score 2500 t=\d+", lines[-1]), lines[-3:]
        with open(os.path.join(cwd, "suite", "no.txt")) as f:
            assert f.read() == epd


def cpu_seconds(pid):
    """User and system CPU time of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def quit_during(binary, cwd, command, started, quit_line="quit"):
    """Seconds from "quit" to the end of the process, and its output, with the quit sent once
    the tool is seen running: started(engine, lines so far) turns true."""
    e = Engine(binary, cwd=cwd)
    e.send("position startpos")
    e.send("isready")
    assert e.read_line(60) == "readyok"
    e.cpu_before = cpu_seconds(e.proc.pid)  # what the start-up took
    e.send(command)
    lines = []
    deadline = time.time() + 60
    while not started(e, lines):
        assert time.time() < deadline, (command, "never seen running", lines[-3:])
        try:
            line = e.lines.get(timeout=0.01)
            if line is not None:
                lines.append(line)
        except Exception:  # noqa: BLE001 - queue.Empty: look again
            pass
    e.proc.stdin.write(quit_line + "\n")
    e.proc.stdin.flush()
    sent = time.time()
    try:
        status = e.proc.wait(timeout=20)
    except Exception:
        e.proc.kill()
        raise AssertionError("%r did not end 20 s after quit" % command)
    elapsed = time.time() - sent
    assert status == 0, (command, status)
    while True:
        line = e.read_line(5)
        if line is None:
            return elapsed, lines
        lines.append(line)


def test_quit_during_tools(binary):
    with tempfile.TemporaryDirectory() as cwd:
        with open(WAC) as f:
            wac = f.read()
        with open(os.path.join(cwd, "big.epd"), "w") as f:
            f.write(wac * 200)  # 60000 positions: seconds of work for every tool
        with open(GAMES) as f:
            games = f.read()
        with open(os.path.join(cwd, "big.pgn"), "w") as f:
            f.write((games + "\n") * 3000)
        shutil.copy(WAC, os.path.join(cwd, "wac.epd"))

        # Signs that the tool runs: CPU time spent, a line printed, an output file opened.
        def busy(seconds):
            return lambda e, lines: cpu_seconds(e.proc.pid) - e.cpu_before >= seconds

        def printed(prefix, count=1):
            return lambda e, lines: sum(x.startswith(prefix) for x in lines) >= count

        def opened(name):
            return lambda e, lines: os.path.exists(os.path.join(cwd, name))

        # (command, the sign, a line that only the end of the run prints, the files it writes)
        cases = [
            ("debug perft 7", busy(0.1), "Total Jugadas", []),
            ("debug perft 7", busy(1.0), "Total Jugadas", []),
            ("debug testepd 60000 wac.epd", printed("PARCIAL"), "Test Finalizado", ["testepd.txt", "si.txt", "no.txt"]),
            ("debug testepd 1 big.epd", printed("PARCIAL", 3), "Test Finalizado", ["testepd.txt", "si.txt", "no.txt"]),
            ("debug eval big.epd", busy(0.3), "Percent lowerbound ok", []),
            ("debug simetria big.epd", printed("PARCIAL", 100), "Test Finalizado", ["si.txt", "no.txt"]),
            ("debug split big.epd", opened("sp_32.epd"), "Separacion finalizada", ["sp_%d.epd" % d for d in range(33)]),
            # score.txt is written beside itself and put in place at the quit: a line of dots
            # shows the run.
            ("debug pgn2epd big.pgn", printed("."), None, ["score.txt"]),
            ("bench", printed("position  1 "), "Nodes searched", []),
        ]
        for quit_line in ("quit", "quit\r"):
            for command, started, final, files in cases:
                elapsed, lines = quit_during(binary, cwd, command, started, quit_line)
                assert elapsed < 3.0, (command, quit_line, elapsed)
                if final:
                    assert not any(x.startswith(final) for x in lines), (command, quit_line, lines[-3:])
                # The files hold whole lines: the tool ended between two of them.
                for name in files:
                    with open(os.path.join(cwd, name), "rb") as f:
                        content = f.read()
                    assert not content or content.endswith(b"\n"), (command, name, content[-80:])
                    os.remove(os.path.join(cwd, name))
                assert not [n for n in os.listdir(cwd) if n.endswith(".tmp")], os.listdir(cwd)


def test_illegal_moves_end_the_move_list(binary):
    castle = "r3k2r/8/8/8/8/8/8/R3K2R"
    # (position command, the illegal move reported or None, the board afterwards)
    cases = [
        # The king left in check by Qh4+: a2a3 is refused, the board stays after Qh4+.
        ("position startpos moves f2f3 e7e5 e1f2 d8h4 a2a3", "a2a3",
         "rnb1kbnr/pppp1ppp/8/4p3/7q/5P2/PPPPPKPP/RNBQ1BNR w kq - "),
        # An en-passant capture that uncovers the own king; the move after it is not read.
        ("position fen 8/8/8/K2pP2r/8/8/8/7k w - d6 0 1 moves e5d6 a5a4", "e5d6", "8/8/8/K2pP2r/8/8/8/7k w - d6 "),
        ("position startpos moves e2e5 e2e4", "e2e5", START),
        ("position startpos moves e7e5", "e7e5", START),  # Black's move with White to move
        ("position startpos moves e2e4 xyz", "xyz", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 "),
        ("position fen %s w KQkq - 0 1 moves o-o" % castle, "o-o", castle + " w KQkq - "),
        ("position fen %s w KQkq - 0 1 moves O-O" % castle, None, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - "),
    ]
    with tempfile.TemporaryDirectory() as cwd:
        for command, illegal, fen in cases:
            lines = session(binary, [command, "debug display"], cwd)
            expected = ["info string illegal move %s" % illegal] if illegal else []
            assert lines[:len(expected)] == expected and lines[-1] == fen, (command, lines[:1], lines[-1])
            assert len(lines) == len(expected) + 21, (command, lines)


def test_go_before_any_position_searches_the_start_position(binary):
    e = Engine(binary)
    e.send("go movetime 200")
    best = e.read_until(lambda x: x.startswith("bestmove "), timeout=30)[-1].split()[1]
    start_moves = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
    assert best in start_moves, best
    e.send("debug display")
    assert e.read_until(lambda x: x.endswith(" - "), timeout=10)[-1] == START
    assert e.close() == 0


def test_perft_depth_is_clamped(binary):
    # A depth beyond what the engine holds used to overflow the stack within 0.1 s.
    for depth in ("2600", "100000", "2147483647"):
        with tempfile.TemporaryDirectory() as cwd:
            e = Engine(binary, cwd=cwd)
            e.send("debug perft " + depth)
            assert e.read_line(10) == "info string perft depth %s clamped to 70" % depth
            time.sleep(0.3)
            assert e.proc.poll() is None, "perft %s ended with %s" % (depth, e.proc.returncode)
            e.send("quit")
            assert e.proc.wait(timeout=10) == 0


def test_protocol_lines_after_progress_dots(binary):
    with tempfile.TemporaryDirectory() as cwd:
        lines = session(binary, ["debug pgn2epd " + GAMES, "isready"], cwd)
        assert lines == ["." * 66, "readyok"], lines
        # Every thousandth position ends the line of dots instead of adding one.
        with open(GAMES) as f:
            games = f.read()
        many = os.path.join(cwd, "many.pgn")
        with open(many, "w") as f:
            f.write("\n".join([games] * 40))
        lines = session(binary, ["debug pgn2epd " + many, "isready"], cwd)
        assert lines == ["." * 999, "." * 999, "." * 640, "readyok"], [len(l) for l in lines]


def test_control_characters_from_input_are_not_printed(binary):
    # Texts from a command line or a file come back with their control characters (carriage
    # return, escape, the other C0 ones, delete, and the UTF-8 line ends U+0085, U+2028) as "?":
    # no input can end a line early or forge a protocol line.
    epd = 'k7/8/1K6/8/8/8/8/7R w - - bm h1h8; id "a\rbestmove a1a1\x1b[2J\x7f";\n'
    pgn = '[Event "x"]\n\n1. e4 e5 2. Nf3\x1b Nc6 *\n'
    cases = [
        ("foo\x1b[2J bar\x0bbaz\x0c q\xc2\x85x \xe2\x80\xa8y", [
            "info string token <foo?[2J>", "info string token <bar?baz?>", "info string token <q?x>",
            "info string token <?y>"]),
        ("setoption name a\x1b]0;b value 1", ["info string unknown option a?]0;b"]),
        ("position startpos moves e2e4 e7\x1be5", ["info string illegal move e7?e5"]),
        ("debug pgn2epd g\x1bames.pgn", ["info string cannot open g?ames.pgn"]),
        ("debug pgn2epd games.pgn", ["info string game 1: cannot play Nf3?"]),
        ("debug testepd 2 suite.epd", ['k7/8/1K6/8/8/8/8/7R w - - bm h1h8; id "a?bestmove a1a1?[2J?";']),
    ]
    for command, expected in cases:
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "suite.epd"), "w", newline="") as f:
                f.write(epd)
            with open(os.path.join(cwd, "games.pgn"), "w", newline="") as f:
                f.write(pgn)
            out = subprocess.run([binary], input=(command + "\n").encode("latin-1"), capture_output=True,
                                 timeout=60, cwd=cwd).stdout
        text = out.decode("utf-8", "replace")
        assert not re.search(r"[\x00-\x09\x0b-\x1f\x7f\x85\u2028\u2029]", text), (command, text[-200:])
        lines = text.split("\n")
        for line in expected:
            assert line in lines, (command, line, lines[-5:])


if __name__ == "__main__":
    main([test_inputs_that_cannot_be_opened, test_runs_over_no_positions_print_zero_ratios,
          test_inputs_that_are_outputs, test_quit_during_tools, test_illegal_moves_end_the_move_list,
          test_go_before_any_position_searches_the_start_position, test_perft_depth_is_clamped,
          test_protocol_lines_after_progress_dots, test_control_characters_from_input_are_not_printed])
