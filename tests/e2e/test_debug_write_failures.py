"""Tools whose outputs cannot be written, each in a temporary directory: every output is
pointed at /dev/full (every write fails with ENOSPC at the flush) or made a directory (the open
fails, which works as root too), and a read-only directory when the test does not run as root
(root writes there anyway). Each tool names the file it could not write with the reason and
prints no success summary."""
import os
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import main, run_session  # noqa: E402

MATE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#;\n"
GAME = '[Event "e"]\n\n' + " ".join("%d. Nf3 Nf6 %d. Ng1 Ng8" % (2 * i + 1, 2 * i + 2) for i in range(10)) + " *\n"
FULL = "No space left on device"
DIR = "Is a directory"
SEARCH = ["position startpos", "go depth 2", "isready"]
SUMMARIES = ("Test Finalizado", "Nodes ", "Separacion finalizada")

# (outputs made to fail: name -> "full" or "dir", commands, the messages expected, in order)
CASES = [
    ({"testepd.txt": "full", "si.txt": "full", "no.txt": "full"}, ["debug testepd 2 s.epd"],
     ["./testepd.txt: " + FULL]),
    ({"testepd.txt": "dir"}, ["debug testepd 2 s.epd"], ["./testepd.txt: " + DIR]),
    ({"no.txt": "dir", "si.txt": "dir"}, ["debug testepd 2 s.epd"], ["./si.txt: " + DIR, "./no.txt: " + DIR]),
    ({"si.txt": "full"}, ["debug simetria s.epd"], ["./si.txt: " + FULL]),
    ({"sp_%d.epd" % d: "full" for d in range(33)}, ["debug split s.epd"], ["sp_29.epd: " + FULL]),
    ({"sp_7.epd": "dir"}, ["debug split s.epd"], ["sp_7.epd: " + DIR]),
    ({"score.txt": "full"}, ["debug pgn2epd g.pgn"], ["score.txt: " + FULL]),
    ({"score.txt": "dir"}, ["debug pgn2epd g.pgn"], ["score.txt: " + DIR]),
    ({"tree.txt": "full", "tree.json": "dir"}, SEARCH + ["debug dumptree json"],
     ["tree.txt: " + FULL, "tree.json: " + DIR]),
]


def session(binary, cwd, commands):
    with open(os.path.join(cwd, "s.epd"), "w") as f:
        f.write(MATE)
    with open(os.path.join(cwd, "g.pgn"), "w") as f:
        f.write(GAME)
    status, lines = run_session(binary, "\n".join(commands) + "\n", timeout=120, cwd=cwd)
    assert status == 0, status
    return [x for x in lines if not x.startswith(("info depth", "info nodes", "bestmove", "readyok"))]


def test_outputs_that_fail(binary):
    for outputs, commands, messages in CASES:
        with tempfile.TemporaryDirectory() as cwd:
            for name, how in outputs.items():
                if how == "full":
                    os.symlink("/dev/full", os.path.join(cwd, name))
                else:
                    os.mkdir(os.path.join(cwd, name))
            lines = session(binary, cwd, commands)
            said = [x for x in lines if x.startswith("info string cannot write ")]
            assert said == ["info string cannot write " + m for m in messages], (outputs, lines)
            assert not any(x.startswith(SUMMARIES) for x in lines if x not in said), (outputs, lines)


def test_read_only_directory(binary):
    if os.geteuid() == 0:
        print("     as root a read-only directory is writable: covered by the directory cases above")
        return
    with tempfile.TemporaryDirectory() as cwd:
        with open(os.path.join(cwd, "s.epd"), "w") as f:
            f.write(MATE)
        os.chmod(cwd, stat.S_IRUSR | stat.S_IXUSR)
        try:
            lines = session(binary, cwd, ["debug testepd 2 s.epd"])
        finally:
            os.chmod(cwd, stat.S_IRWXU)
        assert lines[0] == "info string cannot write ./testepd.txt: Permission denied", lines
        assert not any(x.startswith(SUMMARIES) for x in lines), lines


def test_the_same_tools_succeed(binary):
    # The cases' commands with writable outputs end in their usual summaries.
    with tempfile.TemporaryDirectory() as cwd:
        lines = session(binary, cwd, ["debug testepd 2 s.epd", "debug split s.epd", "debug pgn2epd g.pgn"] +
                        SEARCH + ["debug dumptree json"])
        assert not any(x.startswith("info string cannot") for x in lines), lines
        assert any(x.startswith("Test Finalizado 1 - 0 ") for x in lines) and "Separacion finalizada" in lines, lines
        assert os.path.getsize(os.path.join(cwd, "tree.txt")) > 0 and os.path.getsize(os.path.join(cwd, "tree.json")) > 0


if __name__ == "__main__":
    main([test_outputs_that_fail, test_read_only_directory, test_the_same_tools_succeed])
