"""PGN to EPD of the real binary ("debug pgn2epd") on Debian's ECO file of pgn-extract: one
EPD line for every move after the tenth of every game. Skipped when pgn-extract is not
installed, except under CI, where that fails."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from test_debug_pgn import convert, model_line_count  # noqa: E402
from uci_engine import main, skip  # noqa: E402

ECO = "/usr/share/pgn-extract/eco.pgn"


def test_eco_collection(binary):
    if not os.path.exists(ECO):
        skip("%s is not installed (Debian's pgn-extract)" % ECO)
    _, epd = convert(binary, ECO)
    assert epd is not None and epd[-2:] == ["quit", ""], epd and epd[-3:]
    assert len(epd) - 2 == model_line_count(ECO), (len(epd) - 2, model_line_count(ECO))


if __name__ == "__main__":
    main([test_eco_collection])
