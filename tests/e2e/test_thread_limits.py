"""Threads the system will not give. With a limit on the threads of the engine's user (run as
nobody with RLIMIT_NPROC, which binds only a user other than root) or, where that is not
possible, on its address space (RLIMIT_AS, which the sanitizers' shadow memory rules out), a
thread that cannot start is told in an "info string" line and the engine goes on with the
threads it has: without an input thread the main thread reads between commands, without workers
the search uses the threads that started, without a search thread "go" answers "bestmove 0000"
at once. It never aborts."""
import os
import pwd
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from uci_engine import Engine, main, sanitized, skip  # noqa: E402

MOVE = re.compile(r"bestmove [a-h][1-8][a-h][1-8][qrbn]?$")


def as_nobody(binary, nproc):
    """argv that runs the engine as nobody with at most nproc tasks, or None."""
    setpriv, prlimit = shutil.which("setpriv"), shutil.which("prlimit")
    if os.geteuid() != 0 or not setpriv or not prlimit:
        return None
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return [setpriv, "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", prlimit,
            "--nproc=%d" % nproc, binary]


def ready(e):
    e.send("isready")
    return e.read_until(lambda l: l == "readyok")


def go(e, command="go depth 2"):
    e.send("position startpos")
    e.send(command)
    return e.read_until(lambda l: l.startswith("bestmove"), timeout=120)


def finish(e):
    e.send("quit")
    status = e.close(timeout=30)
    assert status == 0, "exit status %d" % status


def test_no_thread_at_all(binary):
    # One task for the whole user: the engine's own. No input thread, no search thread, no worker.
    argv = as_nobody(binary, 1)
    if argv is None:
        skip("needs root, setpriv, prlimit and the user nobody to limit the engine's threads")
    if sanitized(binary):
        skip("a sanitizer starts threads of its own")
    e = Engine(binary, argv=argv)
    e.send("uci")
    lines = e.read_until(lambda l: l == "uciok")
    assert re.match(r"info string cannot start the input thread: .+; reading input between commands$", lines[0]), lines
    ready(e)
    lines = go(e)
    assert re.match(r"info string cannot start the search thread: .+$", lines[-2]), lines
    assert lines[-1] == "bestmove 0000", lines
    e.send("setoption name Threads value 4")
    lines = ready(e)
    assert re.match(r"info string cannot start thread 2 of 4: .+; searching with 1 thread$", lines[0]), lines
    finish(e)


def test_fewer_workers_than_asked(binary):
    # Room for a few threads: the workers take what there is but one, which the search thread gets.
    argv = as_nobody(binary, 8)
    if argv is None:
        skip("needs root, setpriv, prlimit and the user nobody to limit the engine's threads")
    e = Engine(binary, argv=argv)
    e.send("setoption name Threads value 64")
    lines = ready(e)
    m = re.match(r"info string cannot start thread (\d+) of 64: .+; searching with (\d+) threads?$", lines[0])
    assert m and int(m.group(2)) == int(m.group(1)) - 2 and int(m.group(2)) >= 1, lines
    for _ in range(2):
        lines = go(e)
        assert MOVE.match(lines[-1]), lines[-3:]
    finish(e)


def test_no_room_for_a_thread_stack(binary):
    # Without nobody: an address space just above what the started engine holds, too small for
    # the stack of another thread.
    if sanitized(binary):
        skip("the sanitizers' shadow memory does not fit an address-space limit")
    prlimit = shutil.which("prlimit")
    if not prlimit:
        skip("needs prlimit")
    probe = Engine(binary)
    ready(probe)
    with open("/proc/%d/status" % probe.proc.pid) as f:
        vm_kb = next(int(l.split()[1]) for l in f if l.startswith("VmSize:"))
    finish(probe)
    e = Engine(binary, argv=[prlimit, "--as=%d" % ((vm_kb + 1024) * 1024), binary])
    time.sleep(0.2)
    ready(e)
    lines = go(e)
    assert re.match(r"info string cannot start the search thread: .+$", lines[-2]), lines
    assert lines[-1] == "bestmove 0000", lines
    e.send("setoption name Threads value 8")
    lines = ready(e)
    assert re.match(r"info string cannot start thread \d of 8: .+; searching with \d threads?$", lines[0]), lines
    finish(e)


if __name__ == "__main__":
    main([test_no_thread_at_all, test_fewer_workers_than_asked, test_no_room_for_a_thread_stack])
