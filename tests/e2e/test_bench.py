"""The bench: "quorvane bench" and the UCI word "bench" run a fixed-work search over fixed
positions and print its signature. The expected output is tests/data/bench.txt, the one place
that holds the numbers: a change that moves them is a change of the search's behaviour, and its
commit says "Bench: N". Regenerate with: build/release/quorvane bench > tests/data/bench.txt

Every probe starts from cleared killers, so what it finds does not depend on the thread that runs
it or on the probes before it: the bench gives that one signature at every thread count."""
import difflib
import os
import re
import subprocess

from uci_engine import DATA, Engine, main

TIME_FIELDS = re.compile(r" (nodes|nps|time) -?\d+")
BENCH_TIMEOUT = 600  # sanitizer builds are many times slower than release


def expected(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read().splitlines()


def assert_signature(lines):
    want = expected("bench.txt")
    assert lines == want, "bench output differs:\n" + "\n".join(
        difflib.unified_diff(want, lines, "expected", "actual", lineterm=""))


def test_command_line_bench(binary):
    p = subprocess.run([binary, "bench"], capture_output=True, text=True, timeout=BENCH_TIMEOUT)
    assert p.returncode == 0, "exit status %d" % p.returncode
    assert_signature(p.stdout.splitlines())
    assert re.search(r"^Nodes/second: \d+$", p.stderr, re.M), p.stderr


def bench(engine):
    engine.send("bench")
    return engine.read_until(lambda l: l.startswith("Tree hash: "), timeout=BENCH_TIMEOUT)


def go(engine):
    engine.send("go depth 3")
    return [TIME_FIELDS.sub("", l) for l in engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)]


def test_uci_bench_ignores_and_keeps_the_session_state(binary):
    # Options, a game history with a repetition and the tree of a search: the bench fixes its
    # own settings, and the searches after it run as if it had not been there.
    engine = Engine(binary)
    try:
        for line in ("setoption name credit_nps value 0", "setoption name ufo_eval value false",
                     "position startpos moves e2e4 e7e5 g1f3 b8c6 f3g1 c6b8"):
            engine.send(line)
        before = go(engine)
        assert_signature(bench(engine))
        assert go(engine) == before
        engine.send("setoption name Threads value 2")
        engine.send("go depth 3")
        engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)
        assert_signature(bench(engine))
        engine.send("go depth 3")
        engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)
    finally:
        engine.close()


def test_every_thread_count_grows_the_same_tree(binary):
    # 3, 4 and 8 threads split the probes of each expansion differently from 1 and 2 (the tests
    # above) and must still grow the same tree.
    engine = Engine(binary)
    try:
        for threads in (3, 8, 4):
            engine.send("setoption name Threads value %d" % threads)
            assert_signature(bench(engine))
    finally:
        engine.close()


if __name__ == "__main__":
    main([test_command_line_bench, test_uci_bench_ignores_and_keeps_the_session_state,
          test_every_thread_count_grows_the_same_tree])
