"""The engine as the timing scripts in bench/ drive it: a process with a reader thread that
stamps every line with the monotonic time it arrived, and the positions they search."""
import os
import queue
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def positions(step):
    """The start position and every step-th position of tests/data/wac.epd, as FEN."""
    fens = ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"]
    with open(os.path.join(HERE, "..", "tests", "data", "wac.epd")) as f:
        fens += [" ".join(line.split()[:4]) for line in f if line.strip()][::step]
    return fens


class Engine:
    def __init__(self, command, threads):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("setoption name Threads value %d" % threads)
        self.send("isready")
        self.until("readyok")

    def _read(self):
        for line in self.p.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def until(self, prefix, timeout=120):
        """The arrival time of the first line starting with prefix, the line, and the last
        "info depth" line before it (None if there was none)."""
        last_info = None
        while True:
            at, line = self.lines.get(timeout=timeout)
            if line is None:
                raise RuntimeError("engine ended")
            if line.startswith("info depth"):
                last_info = line
            if line.startswith(prefix):
                return at, line, last_info

    def close(self):
        self.send("quit")
        self.p.wait(timeout=30)
