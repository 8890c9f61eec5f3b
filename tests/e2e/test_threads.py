"""Worker threads: with "setoption name Threads value 4" the B* searches (a move time, a clock,
a mate in one, "go infinite" with "stop") answer legal moves, the time of a search is the wall
clock's, switching the count between searches works, and a count of 1 searches exactly as the
default does. The engine must exit cleanly at the end of its input (under the thread sanitizer
a reported race makes the exit status non-zero)."""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, run_session  # noqa: E402

STOCKFISH = shutil.which("stockfish") or ("/usr/games/stockfish" if os.path.exists("/usr/games/stockfish") else None)
OPENING = "startpos moves e2e4 e7e5 g1f3 b8c6"
MIDDLEGAME = "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
BACK_RANK_MATE = "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"


def legal_moves(position):
    """The legal moves from stockfish's "go perft 1"; None without stockfish."""
    if not STOCKFISH:
        return None
    sf = Engine(STOCKFISH)
    sf.send("position " + position)
    sf.send("go perft 1")
    lines = sf.read_until(lambda l: l.startswith("Nodes searched"))
    sf.send("quit")
    sf.close()
    return {l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")}


def start(binary, threads):
    e = Engine(binary)
    e.send("setoption name Threads value %d" % threads)
    e.send("isready")
    e.read_until(lambda l: l == "readyok")
    return e


def search(engine, position, go, timeout=60):
    engine.send("position " + position)
    engine.send(go)
    lines = engine.read_until(lambda l: l.startswith("bestmove"), timeout=timeout)
    return lines, lines[-1].split()[1]


def assert_legal(position, move):
    legal = legal_moves(position)
    assert re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", move), move
    if legal is not None:
        assert move in legal, "%s is not legal in %s" % (move, position)


def finish(engine):
    status = engine.close(timeout=30)
    assert status == 0, "exit status %d" % status


def test_movetime_on_the_wall_clock(binary):
    e = start(binary, 4)
    t0 = time.monotonic()
    lines, move = search(e, MIDDLEGAME, "go movetime 1000")
    spent = time.monotonic() - t0
    assert_legal(MIDDLEGAME, move)
    # Four busy workers would run the process CPU clock out in a fraction of the second.
    # (The upper bounds leave room for a slow sanitizer build on a small machine.)
    assert 0.8 <= spent <= 10.0, "the search took %.2f s" % spent
    times = [int(m.group(1)) for m in (re.search(r" time (\d+)$", l) for l in lines) if m]
    assert times and times == sorted(times) and 900 <= times[-1] <= 4000, times
    finish(e)


def test_clock_mate_and_infinite_with_four_threads(binary):
    e = start(binary, 4)
    _, move = search(e, OPENING, "go wtime 60000 btime 60000")
    assert_legal(OPENING, move)

    lines, move = search(e, BACK_RANK_MATE, "go wtime 60000 btime 60000")
    assert move == "d1d8", lines[-3:]
    assert any("score mate 1" in l for l in lines), lines[-3:]

    e.send("position " + MIDDLEGAME)
    e.send("go infinite")
    time.sleep(0.5)
    e.send("isready")
    e.read_until(lambda l: l == "readyok")
    e.send("stop")
    lines = e.read_until(lambda l: l.startswith("bestmove"), timeout=30)
    assert_legal(MIDDLEGAME, lines[-1].split()[1])
    finish(e)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def test_an_idle_engine_uses_no_processor_time(binary):
    # Workers out of work watch for the next batch during a search; once it has answered they
    # block. Eight threads that kept watching would use about 14 s of processor time in these 2 s.
    e = start(binary, 8)
    _, move = search(e, MIDDLEGAME, "go movetime 300")
    assert_legal(MIDDLEGAME, move)
    time.sleep(0.5)
    before = cpu_ticks(e.proc.pid)
    time.sleep(2)
    used = cpu_ticks(e.proc.pid) - before
    assert used <= 10, "an idle engine used %d ticks in 2 s" % used
    finish(e)


def test_switching_counts_between_searches(binary):
    e = start(binary, 3)
    for threads in (2, 1, 5):
        e.send("setoption name cpus value %d" % threads)
        _, move = search(e, OPENING, "go movetime 300")
        assert_legal(OPENING, move)
    # A change sent during a search waits for its end; isready is answered at once meanwhile.
    e.send("position " + MIDDLEGAME)
    e.send("go movetime 500")
    e.send("setoption name Threads value 2")
    e.send("isready")
    seen = set()
    lines = e.read_until(lambda l: seen.add(l.split()[0] if l else "") or {"readyok", "bestmove"} <= seen,
                         timeout=30)
    assert lines[-1].startswith("bestmove") or "readyok" in lines, lines[-3:]
    _, move = search(e, MIDDLEGAME, "go movetime 300")
    assert_legal(MIDDLEGAME, move)
    finish(e)


def strip_clock(lines):
    """The lines without what the clock decides (time, and nodes = expansions x time)."""
    out = []
    for l in lines:
        if l == "readyok":
            continue
        out.append(re.sub(r" time \d+$", "", re.sub(r" nodes \d+ nps \d+", "", l)))
    return out


def test_one_thread_searches_as_the_default(binary):
    # Fixed work: "go depth 2" ends these by their own rules, not by time.
    positions = [
        "fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
        "fen 5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -",
    ]
    body = "".join("position %s\ngo depth 2\nisready\n" % p for p in positions)
    # The end of input does not wait for a search, a "position" does: one more closes the run.
    tail = "position %s\n" % positions[0]
    runs = []
    for prefix in ("", "setoption name Threads value 1\n",
                   "setoption name Threads value 3\nsetoption name cpus value 1\n"):
        status, lines = run_session(binary, prefix + body + tail, timeout=300)
        assert status == 0, status
        runs.append(strip_clock(lines))
    assert runs[0].count("bestmove g3g6") == 1 and len([l for l in runs[0] if l.startswith("bestmove")]) == 2, runs[0]
    assert runs[1] == runs[0]
    assert runs[2] == runs[0]


def test_the_scaled_credit_is_named_before_its_first_search(binary):
    # Worker threads search with more than the base credit and say so once for each new value;
    # one thread, or the scaling off, searches with the base credit and says nothing.
    go = "position startpos\ngo nodes 20000\n"
    script = ("setoption name Threads value 4\n" + go + go + "setoption name Probe Credit value 1000000\n" + go
              + "setoption name Scale Credit With Threads value false\n" + go
              + "setoption name Scale Credit With Threads value true\nsetoption name Threads value 1\n" + go
              + "position startpos\n")  # the end of input does not wait for the search, a "position" does
    status, lines = run_session(binary, script, timeout=120)
    assert status == 0, status
    said = [l for l in lines if l.startswith("info string")]
    pattern = r"info string probe credit (\d+): Probe Credit (\d+) scaled for 4 threads"
    matches = [re.fullmatch(pattern, l) for l in said]
    assert len(said) == 2 and all(matches), said
    (c1, b1), (c2, b2) = [(int(m.group(1)), int(m.group(2))) for m in matches]
    assert (b1, b2) == (2800000, 1000000) and c1 > b1 and c1 * b2 == c2 * b1, said
    assert len([l for l in lines if l.startswith("bestmove")]) == 5, lines[-3:]


if __name__ == "__main__":
    main([test_movetime_on_the_wall_clock, test_clock_mate_and_infinite_with_four_threads,
          test_an_idle_engine_uses_no_processor_time, test_switching_counts_between_searches,
          test_one_thread_searches_as_the_default, test_the_scaled_credit_is_named_before_its_first_search])
