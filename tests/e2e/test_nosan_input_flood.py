"""A flood of input while the main thread waits for a search: the engine's resident memory
stays bounded (the lines wait in the pipe, not in the engine), and every line is still read
once the search ends. Left out of the sanitizer runs, whose shadow memory hides the figure."""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, rss_kb  # noqa: E402

FLOOD_BYTES = 10 * 1024 * 1024


def test_flood_during_a_search(binary):
    e = Engine(binary)
    e.send("position startpos")
    e.send("go movetime 3000")
    e.read_until(lambda x: x.startswith("info "), timeout=10)
    e.send("position startpos")  # the main thread waits here until the search ends
    time.sleep(0.2)
    base = rss_kb(e.proc.pid)

    # Short lines that print nothing: over a million of them.
    line = "ponderhit\n"
    chunk = line * 10000
    count = FLOOD_BYTES // len(chunk)

    def flood():
        for _ in range(count):
            e.proc.stdin.write(chunk)
        e.proc.stdin.flush()

    writer = threading.Thread(target=flood, daemon=True)
    writer.start()
    peak = base
    while writer.is_alive():
        peak = max(peak, rss_kb(e.proc.pid))
        writer.join(0.02)
    e.send("isready")
    seen = set()

    def both_seen(x):
        seen.add(x.split(" ")[0])
        return {"bestmove", "readyok"} <= seen

    e.read_until(both_seen, timeout=60)
    print("resident memory %d kB before the flood, %d kB at its peak" % (base, peak))
    assert peak - base < 16 * 1024, (base, peak)
    assert e.close() == 0


if __name__ == "__main__":
    main([test_flood_during_a_search])
