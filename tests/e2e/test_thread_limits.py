"""Threads the system will not give: with a limit on the threads of the engine's user (run as
a user id of its own with RLIMIT_NPROC, which binds only a user other than root; a fresh id for
every engine, so that no other process counts against the limit), the workers that cannot
start are told in an "info string" line and the engine searches with the threads it has, one of
them given back so that "go" can still start its search thread (and when even that is not
enough, "go" ends half of the workers, as often as it must). test_nosan_thread_limits.py has
the cases that the sanitizers' own threads and shadow memory rule out."""
import os
import random
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, skip  # noqa: E402

MOVE = re.compile(r"bestmove [a-h][1-8][a-h][1-8][qrbn]?$")


def as_stranger(binary, nproc):
    """The engine run as an unused user id with at most nproc tasks; skips when that cannot be done."""
    setpriv, prlimit = shutil.which("setpriv"), shutil.which("prlimit")
    if os.geteuid() != 0 or not setpriv or not prlimit:
        skip("needs root, setpriv and prlimit to limit the engine's threads")
    uid = random.randrange(3000000, 4000000)
    return Engine(binary, argv=[setpriv, "--reuid", str(uid), "--regid", str(uid), "--clear-groups", prlimit,
                                "--nproc=%d" % nproc, binary])


def ready(e):
    e.send("isready")
    return e.read_until(lambda l: l == "readyok")


def go(e, command="go depth 2"):
    e.send("position startpos")
    e.send(command)
    return e.read_until(lambda l: l.startswith("bestmove"), timeout=120)


def no_search_thread(e):
    """A "go" that cannot start its search thread: the reason, then no move."""
    lines = go(e)
    assert re.match(r"info string cannot start the search thread: .+$", lines[-2]), lines
    assert lines[-1] == "bestmove 0000", lines


def finish(e):
    e.send("quit")
    status = e.close(timeout=30)
    assert status == 0, "exit status %d" % status


def test_fewer_workers_than_asked(binary):
    # Room for a few threads: the workers take what there is but one, which the search thread gets.
    e = as_stranger(binary, 8)
    e.send("setoption name Threads value 64")
    lines = ready(e)
    m = re.match(r"info string cannot start thread (\d+) of 64: .+; searching with (\d+) threads?$", lines[0])
    assert m and int(m.group(2)) == int(m.group(1)) - 2 and int(m.group(2)) >= 1, lines
    for _ in range(2):
        lines = go(e)
        assert MOVE.match(lines[-1]), lines[-3:]
    finish(e)


def test_workers_make_room_for_the_search_thread(binary):
    # The workers take every task the limit leaves; "go" then ends half of them for its thread.
    limit = 8
    e = as_stranger(binary, limit)
    ready(e)
    with open("/proc/%d/status" % e.proc.pid) as f:
        running = next(int(l.split()[1]) for l in f if l.startswith("Threads:"))
    threads = limit - running + 1
    e.send("setoption name Threads value %d" % threads)
    assert ready(e) == ["readyok"]
    lines = go(e)
    # A worker's task may outlive its join for a moment: then it takes another halving.
    said = [l for l in lines if l.startswith("info string") and not l.startswith("info string probe credit")]
    asked = threads
    for line in said:
        m = re.match(r"info string cannot start the search thread beside (\d+) threads: .+; searching with (\d+)$", line)
        assert m and int(m.group(1)) == asked and int(m.group(2)) == asked // 2, said
        asked //= 2
    assert said, lines
    assert MOVE.match(lines[-1]), lines[-3:]
    finish(e)


if __name__ == "__main__":
    main([test_fewer_workers_than_asked, test_workers_make_room_for_the_search_thread])
