"""The whole WAC suite at one second a position ("debug testepd 1000 wac.epd"): every one of
the 300 positions is searched and sorted into "si.txt" or "no.txt", and the summary agrees
with the files. Takes about five minutes."""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import DATA, main, run_session  # noqa: E402

MIN_SOLVED = 200   # about 257 here; far fewer means the search or the runner broke


def test_wac(binary):
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(os.path.join(DATA, "wac.epd"), os.path.join(cwd, "wac.epd"))
        status, lines = run_session(binary, "debug testepd 1000 wac.epd\n", timeout=850, cwd=cwd)
        assert status == 0, status
        final = re.fullmatch(r"Test Finalizado (\d+) - (\d+) (\d\.\d+) score (-?\d+) t=(\d+)", lines[-1])
        assert final, lines[-3:]
        solved, failed = int(final.group(1)), int(final.group(2))
        print("solved %d of 300, score %s, %s s" % (solved, final.group(4), final.group(5)))
        assert solved + failed == 300
        assert sum(1 for x in lines if x.startswith("bestmove ")) == 300
        assert sum(1 for x in lines if x.startswith("PARCIAL ")) == 300
        with open(os.path.join(cwd, "si.txt")) as f:
            assert len(f.readlines()) == solved
        with open(os.path.join(cwd, "no.txt")) as f:
            assert len(f.readlines()) == failed
        with open(os.path.join(cwd, "testepd.txt")) as f:
            log = f.read()
        assert "\nTotal %d aciertos %d fallos => %2d%% \n" % (solved, failed, solved * 100 // 300) in log
        assert solved >= MIN_SOLVED, solved


if __name__ == "__main__":
    main([test_wac])
