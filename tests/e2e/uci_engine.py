"""A small driver for end-to-end tests: starts the real engine binary and talks UCI to it
through pipes, with timeouts so that a hanging engine fails the test instead of blocking it."""
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

DATA = os.environ.get("QUORVANE_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))
STOCKFISH = shutil.which("stockfish") or ("/usr/games/stockfish" if os.path.exists("/usr/games/stockfish") else None)
# The exit status of a script none of whose tests failed but some could not run: CTest's
# SKIP_RETURN_CODE of the end-to-end tests, so they show as skipped rather than passed.
SKIP_STATUS = 77


class Skipped(Exception):
    pass


def skip(reason):
    """Ends the test as not run; under CI (CI=true), where everything it needs exists, a test
    that cannot run fails instead."""
    if os.environ.get("CI") == "true":
        raise AssertionError("cannot run under CI: " + reason)
    raise Skipped(reason)


class Engine:
    """The binary, or the program of argv (a client that runs the engine), over pipes."""

    def __init__(self, binary, cwd=None, argv=None, env=None):
        self.proc = subprocess.Popen(argv or [binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1, cwd=cwd, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def read_line(self, timeout=10.0):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("engine gave no line within %.1f s" % timeout)

    def read_until(self, predicate, timeout=30.0):
        """Lines up to and including the first one that satisfies the predicate."""
        out = []
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("timed out; last lines: %r" % out[-5:])
            line = self.read_line(left)
            if line is None:
                raise AssertionError("engine ended; last lines: %r" % out[-5:])
            out.append(line)
            if predicate(line):
                return out

    def close(self, timeout=10.0):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("engine did not exit at the end of its input")


def sanitized(path):
    """A sanitizer build: the same work, but too slow for the time bounds of a release build."""
    with open(path, "rb") as f:
        data = f.read()
    return b"__asan_init" in data or b"__tsan_init" in data


def rss_kb(pid):
    """Resident memory of a process in kB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for process %d" % pid)


def rss_outside_pools_kb(pid):
    """Resident memory of a process in kB, without its largest mapping: the engine's node and
    sorter pools, one anonymous mapping reserved at start-up and touched as nodes are used."""
    mappings = []  # (size, rss) of each mapping
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            field = line.split()
            if field[0] == "Size:":
                mappings.append([int(field[1]), 0])
            elif field[0] == "Rss:" and mappings:
                mappings[-1][1] = int(field[1])
    assert mappings, "no mappings for process %d" % pid
    mappings.sort()
    return sum(rss for _, rss in mappings[:-1])


class Referee:
    """Legal moves of a position from stockfish's "go perft 1"; None for every position when
    stockfish is not installed."""

    def __init__(self):
        self.sf = Engine(STOCKFISH) if STOCKFISH else None
        if self.sf:
            self.sf.send("uci")
            self.sf.read_until(lambda l: l == "uciok")

    def legal_moves(self, position):
        if not self.sf:
            return None
        self.sf.send("position " + position)
        self.sf.send("go perft 1")
        lines = self.sf.read_until(lambda l: l.startswith("Nodes searched"))
        return {l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")}

    def close(self):
        if self.sf:
            self.sf.send("quit")
            self.sf.close()


def run_session(binary, text, timeout=60, cwd=None):
    """Feeds the whole text as standard input; returns (exit status, stdout lines)."""
    p = subprocess.run([binary], input=text, capture_output=True, text=True, timeout=timeout, cwd=cwd)
    return p.returncode, p.stdout.splitlines()


def main(tests):
    """Runs every test function with the binary path from the command line. Exit status 1 when
    a test failed, SKIP_STATUS when none failed and one could not run, else 0."""
    binary = os.path.abspath(sys.argv[1])
    failed = skipped = 0
    for t in tests:
        try:
            t(binary)
            print("ok   ", t.__name__)
        except Skipped as e:
            skipped += 1
            print("skip ", t.__name__, "-", e)
        except Exception as e:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print("FAIL ", t.__name__, "-", e)
    print("%d passed, %d skipped, %d failed" % (len(tests) - failed - skipped, skipped, failed))
    sys.exit(1 if failed else SKIP_STATUS if skipped else 0)
