"""EPD tools of the real binary, each in a temporary directory: a suite run ("debug testepd")
with its three files and its progress and summary lines, the symmetry test over the WAC
suite, the phase splitter, and the bound statistics."""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, main, run_session  # noqa: E402

SUITE = os.path.join(DATA, "tools_suite.epd")
WAC = os.path.join(DATA, "wac.epd")
DATE = r"Fecha \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}"


def run(binary, commands, cwd, timeout=120):
    status, lines = run_session(binary, "\n".join(commands) + "\n", timeout=timeout, cwd=cwd)
    assert status == 0, status
    return lines


def read_lines(path):
    with open(path) as f:
        return f.read().split("\n")


def test_suite_run(binary):
    with open(SUITE) as f:
        positions = f.read().split("\n")
    # The suite: two comments, positions with bm or am (one with four bm moves, operations in
    # either order, opcodes quoted inside other operations), one without either (skipped), blank
    # lines (skipped), and a last line without a line feed.
    mate, avoid, wrong, second, unreadable, fourth, submate, last = (positions[i] for i in (1, 2, 3, 5, 7, 10, 11, 12))
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(SUITE, os.path.join(cwd, "suite.epd"))
        lines = run(binary, ["debug testepd 1000 suite.epd"], cwd)
        plain = [x for x in lines if not x.startswith(("info ", "bestmove "))]
        assert plain[:16] == ["PARCIAL 0 - 0", mate, "PARCIAL 1 - 0", avoid, "PARCIAL 2 - 0", wrong,
                              "PARCIAL 2 - 1", second, "PARCIAL 3 - 1", unreadable, "PARCIAL 3 - 2", fourth,
                              "PARCIAL 4 - 2", submate, "PARCIAL 5 - 2", last], plain
        assert plain[16] == "", plain
        nodes = re.fullmatch(r"Nodes (\d+) nps (\d+) ", plain[17])
        assert nodes, plain
        final = re.fullmatch(r"Test Finalizado 6 - 2 0\.750000 score (\d+) t=(\d+)", plain[18])
        assert final and len(plain) == 19, plain
        assert 0 < int(final.group(1)) <= 3000  # 500 - the expansion of the find, per solved position
        assert sum(1 for x in lines if x.startswith("bestmove ")) == 8, lines
        assert read_lines(os.path.join(cwd, "si.txt")) == [mate, avoid, second, fourth, submate, last, ""]
        assert read_lines(os.path.join(cwd, "no.txt")) == [wrong, unreadable, ""]
        log = read_lines(os.path.join(cwd, "testepd.txt"))
        shape = ["Test suite.epd", DATE, "", "Resumen Test suite.epd", DATE, "", r"Tiempo \d+",
                 r"Branch Factor 0\.000000", "", r"Total 6 aciertos 2 fallos => 75% ", "",
                 r"Nodes %s nps \d+" % nodes.group(1), ""]
        assert len(log) == len(shape) and all(re.fullmatch(p, x) for p, x in zip(shape, log)), log


def test_suite_depth_or_time(binary):
    # Up to 24 the number is a probe depth (shown as the info depth), from 25 on a time budget.
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(SUITE, os.path.join(cwd, "suite.epd"))
        for number, depth in (("8", "8"), ("24", "24"), ("25", "4")):
            lines = run(binary, ["debug testepd %s suite.epd" % number], cwd)
            depths = {x.split()[2] for x in lines if x.startswith("info depth")}
            assert depths == {depth}, (number, depths)


def test_symmetry_over_wac(binary):
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(WAC, os.path.join(cwd, "wac.epd"))
        lines = run(binary, ["debug simetria wac.epd"], cwd)
        assert re.fullmatch(r"Test Finalizado 300 - 0 1\.000000 score 150000 t=\d+", lines[-1]), lines[-3:]
        assert lines[-2] == "Nodes 0 nps 0 ", lines[-3:]
        assert sum(1 for x in lines if x.startswith("PARCIAL")) == 300
        assert len(read_lines(os.path.join(cwd, "si.txt"))) == 301
        assert read_lines(os.path.join(cwd, "no.txt")) == [""]


def phase(line):
    placement = line.split()[0]
    weight = {"q": 6, "r": 3, "b": 1, "n": 1}
    d = 32 - sum(weight.get(c.lower(), 0) for c in placement)
    return max(0, min(32, d))


def test_split(binary):
    with open(WAC) as f:
        wac = f.readlines()
    extra = ["4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - bm Kd2;\n",                 # pawn ending: 32
             "qqqqkbnr/pppppppp/8/8/8/8/PPPPPPPP/QQQQKBNR w - - bm Qa2;\n",  # promoted: 0
             "4k3/8/8/8/8/8/8/QR2K3 w - - bm Qa8;\n",                        # 23
             "; a comment is not sorted\n"]
    with tempfile.TemporaryDirectory() as cwd:
        with open(os.path.join(cwd, "all.epd"), "w") as f:
            f.writelines(wac + extra)
        assert run(binary, ["debug split all.epd"], cwd) == ["Separacion finalizada"]
        expected = {d: [] for d in range(33)}
        for line in wac + extra[:3]:
            expected[phase(line)].append(line)
        assert expected[0] and expected[23] and expected[32]
        for d in range(33):
            with open(os.path.join(cwd, "sp_%d.epd" % d)) as f:
                assert f.readlines() == expected[d], d
        for name in ("testepd.txt", "si.txt", "no.txt"):
            assert os.path.getsize(os.path.join(cwd, name)) == 0

        # Blank lines are skipped, and a last line without a line feed is sorted whole.
        with open(os.path.join(cwd, "five.epd"), "w") as f:
            f.writelines(wac[:4] + ["\n", " \t\r\n"] + wac[4:8] + [wac[8].rstrip("\n")])
        run(binary, ["debug split five.epd"], cwd)
        assert sum(os.path.getsize(os.path.join(cwd, "sp_%d.epd" % d)) for d in range(33)) == \
            sum(len(x) for x in wac[:9]) - 1


def test_bound_statistics(binary):
    def final_percent(lines):
        m = re.fullmatch(r"Percent lowerbound ok (\d+\.\d\d)", lines[-1])
        assert m, lines
        return float(m.group(1))

    with tempfile.TemporaryDirectory() as cwd:
        with open(WAC) as f:
            wac = f.readlines()
        with open(os.path.join(cwd, "a.epd"), "w") as f:
            f.writelines(wac[:50])       # the bound holds in every counted position
        with open(os.path.join(cwd, "vtest11.epd"), "w") as f:
            f.writelines(wac[100:150])   # and here it fails in some
        pa = final_percent(run(binary, ["debug eval a.epd"], cwd))
        pb = final_percent(run(binary, ["debug test1"], cwd))
        # The counters run on over a second run in the same process.
        both = run(binary, ["debug eval a.epd", "debug test1"], cwd)
        assert sum(1 for x in both if x.startswith("Percent lowerbound ok")) == 2, both
        pab = final_percent(both)
        assert pa == 100.0 and pb < 100.0, (pa, pb)
        assert pb < pab < pa, (pa, pb, pab)
        for x in both:
            assert x.startswith(("Percent lowerbound ok", "after ")), x  # nothing else is printed


if __name__ == "__main__":
    main([test_suite_run, test_suite_depth_or_time, test_symmetry_over_wac, test_split, test_bound_statistics])
