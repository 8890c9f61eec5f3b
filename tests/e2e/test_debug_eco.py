"""PGN to EPD of the real binary ("debug pgn2epd") on Debian's ECO file of pgn-extract: one
EPD line for every move after White's eleventh of every game, the same positions as pgn-extract
finds. Skipped when pgn-extract is not installed, except under CI, where that fails."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from test_debug_pgn import convert, expected, positions, reference  # noqa: E402
from uci_engine import main, skip  # noqa: E402

ECO = "/usr/share/pgn-extract/eco.pgn"


def test_eco_collection(binary):
    if not os.path.exists(ECO):
        skip("%s is not installed (Debian's pgn-extract)" % ECO)
    want = expected(reference(ECO))
    _, epd = convert(binary, ECO)
    assert epd is not None
    got = positions(epd)
    assert len(got) == len(want) and got == want, (len(got), len(want))


if __name__ == "__main__":
    main([test_eco_collection])
