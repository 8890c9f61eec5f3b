"""The bench: "quorvane bench" and the UCI word "bench" run a fixed-work search over fixed
positions and print its signature. The expected output is tests/data/bench.txt, the one place
that holds the numbers: a change that moves them is a change of the search's behaviour, and its
commit says "Bench: N". Regenerate with:
build/release/quorvane bench | head -n -1 > tests/data/bench.txt (the last line is the speed)

With one thread (the default) each probe starts with the killer moves the previous one left in
their shared sorter row. With more than one thread the probes of an expansion run on every
thread at once, where no such chain can run: each starts from cleared killers, so the tree is
the same at every count above one but not the tree of one thread. tests/data/bench_slots.txt
holds that signature with "Scale Credit With Threads" off (printf 'setoption name Threads value
2\nsetoption name Scale Credit With Threads value false\nbench\n' | build/release/quorvane).
With it on (the default) the probe credit grows with the threads, and each count has its own
signature: tests/data/bench_threads.txt holds a block for each count, headed "Threads N", made
the same way with the option left on."""
import difflib
import os
import re
import subprocess
import tempfile

from uci_engine import DATA, Engine, main

TIME_FIELDS = re.compile(r" (nodes|nps|time) -?\d+")
BENCH_TIMEOUT = 600  # sanitizer builds are many times slower than release


def expected(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read().splitlines()


def threads_signature(threads):
    """The block of bench_threads.txt for that thread count."""
    blocks, current = {}, None
    for line in expected("bench_threads.txt"):
        if line.startswith("Threads "):
            current = blocks.setdefault(int(line.split()[1]), [])
        else:
            current.append(line)
    return blocks[threads]


def assert_signature(lines, name="bench.txt"):
    """The output against an expected file, or against the scaled block of a thread count."""
    want = threads_signature(name) if isinstance(name, int) else expected(name)
    assert lines == want, "bench output (%s) differs:\n" % name + "\n".join(
        difflib.unified_diff(want, lines, "expected", "actual", lineterm=""))


def framework_reading(text):
    """The node count and speed as engine-testing frameworks take them from a bench's output:
    the last line that holds "N nodes" (or "nodes N") and the last that holds "N nps" (or
    "nps N"), read with every character other than letters, digits and spaces made a space."""
    nodes = nps = None
    for line in reversed(text.splitlines()):
        line = re.sub(r"[^a-zA-Z0-9 ]+", " ", line).upper()
        found_nodes = re.search(r"([0-9]+ NODES)|(NODES[ ]+[0-9]+)", line)
        found_nps = re.search(r"([0-9]+ NPS)|(NPS[ ]+[0-9]+)", line)
        if found_nodes and nodes is None:
            nodes = int(re.search(r"[0-9]+", found_nodes.group()).group())
        if found_nps and nps is None:
            nps = int(re.search(r"[0-9]+", found_nps.group()).group())
    return nodes, nps


def test_command_line_bench(binary):
    # The signature, then "N nodes N nps" for engine-testing frameworks; the debug log stays off.
    with tempfile.TemporaryDirectory() as cwd:
        p = subprocess.run([binary, "bench"], capture_output=True, text=True, timeout=BENCH_TIMEOUT,
                           cwd=cwd)
        assert os.listdir(cwd) == [], os.listdir(cwd)
    assert p.returncode == 0, "exit status %d" % p.returncode
    lines = p.stdout.splitlines()
    assert_signature(lines[:-1])
    speed = re.fullmatch(r"(\d+) nodes (\d+) nps", lines[-1])
    assert speed, lines[-1]
    rate = re.search(r"^Nodes/second: (\d+)$", p.stderr, re.M)
    assert rate, p.stderr
    nodes = int(re.search(r"^Nodes searched: (\d+)$", p.stdout, re.M).group(1))
    assert (int(speed.group(1)), int(speed.group(2))) == (nodes, int(rate.group(1)))
    assert framework_reading(p.stdout) == (nodes, int(rate.group(1)))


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
        # Two threads at the credit of one (test_nosan_bench_threads has the scaled credits).
        engine.send("setoption name Threads value 2")
        engine.send("setoption name Scale Credit With Threads value false")
        engine.send("go depth 3")
        engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)
        assert_signature(bench(engine), "bench_slots.txt")
        engine.send("go depth 3")
        engine.read_until(lambda l: l.startswith("bestmove "), timeout=120)
    finally:
        engine.close()


def test_every_thread_count_grows_the_same_tree(binary):
    # Threads 1 keeps the signature of the default; 3, 4 and 8 threads split the probes of each
    # expansion differently and, at the credit of one thread, must still grow the tree of 2.
    engine = Engine(binary)
    try:
        engine.send("setoption name Scale Credit With Threads value false")
        for threads, name in ((3, "bench_slots.txt"), (1, "bench.txt"), (8, "bench_slots.txt"),
                              (4, "bench_slots.txt")):
            engine.send("setoption name Threads value %d" % threads)
            assert_signature(bench(engine), name)
    finally:
        engine.close()


if __name__ == "__main__":
    main([test_command_line_bench, test_uci_bench_ignores_and_keeps_the_session_state,
          test_every_thread_count_grows_the_same_tree])
