"""i386 parity: the 32-bit build must search exactly like the x86-64 build. Fixed-work searches
("go depth 2" in positions whose run ends by its expansion count or a mate, long before its
time limit) give the same info lines apart from the fields that depend on elapsed time
(nodes, nps, time) and the same bestmove; perft gives the same counts.

Argument: one build of the engine. The other one is QUORVANE_I386 if set, else build/i386/quorvane
(the i386 preset) for a 64-bit argument and build/release/quorvane for a 32-bit one. Without it,
or for a sanitizer build (too slow for the searches' bound; CTest's sanitizer runs leave the test
out), the test is skipped, except under CI, where it fails."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, sanitized, skip  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
I386 = os.path.abspath(os.environ.get("QUORVANE_I386") or os.path.join(ROOT, "build", "i386", "quorvane"))
X86_64 = os.path.join(ROOT, "build", "release", "quorvane")

# Positions whose "go depth 2" ends in at most a few seconds, by the expansion count or a mate.
SEARCHES = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "fen 1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -",
]
PERFTS = [
    ("startpos", 4),
    ("fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3),
    ("fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4),
    ("fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -", 3),
]
TIME_FIELDS = re.compile(r" (nodes|nps|time) -?\d+")
LIMIT_MS = 50000   # a run that gets near its 59985 ms limit is not fixed work


def session(binary):
    """The stripped search output and the perft counts of one engine process."""
    cwd = tempfile.TemporaryDirectory()  # perft writes its log.txt there
    engine = Engine(binary, cwd=cwd.name)
    out = []
    try:
        for position in SEARCHES:
            engine.send("position " + position)
            engine.send("go depth 2")
            lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout=120)
            for line in lines:
                m = re.search(r" time (\d+)", line)
                assert not m or int(m.group(1)) < LIMIT_MS, "not a fixed-work search: " + position
            out.append((position, [TIME_FIELDS.sub("", l) for l in lines]))
        for position, depth in PERFTS:
            engine.send("position " + position)
            engine.send("debug perft %d" % depth)
            line = engine.read_until(lambda l: l.startswith("Total Jugadas"), timeout=120)[-1]
            out.append((position, ["perft %d: %s" % (depth, line.split()[2])]))
    finally:
        engine.close()
        cwd.cleanup()
    return out


def elf_class(path):
    """32 or 64 for an ELF file, None for anything else."""
    try:
        with open(path, "rb") as f:
            head = f.read(5)
    except OSError:
        return None
    return {1: 32, 2: 64}.get(head[4]) if head[:4] == b"\x7fELF" else None


def test_i386_matches_x86_64(binary):
    if sanitized(binary):
        skip("a sanitizer build")
    other = X86_64 if elf_class(binary) == 32 else I386
    if elf_class(other) != 96 - elf_class(binary):
        skip("no %d-bit build at %s" % (96 - elf_class(binary), other))
    wide, narrow = (binary, other) if elf_class(binary) == 64 else (other, binary)
    wide, narrow = session(wide), session(narrow)
    for (position, a), (_, b) in zip(wide, narrow):
        assert a == b, "x86-64 and i386 differ on %s:\n  %s\n  %s" % (position, "\n  ".join(a), "\n  ".join(b))
    print("     %d searches and %d perft counts identical" % (len(SEARCHES), len(PERFTS)))


if __name__ == "__main__":
    main([test_i386_matches_x86_64])
