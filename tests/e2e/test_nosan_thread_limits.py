"""No thread at all, or no room for a thread's stack (RLIMIT_NPROC of 1 for a user id of its own; RLIMIT_AS
just above what the started engine holds). Without an input thread the main thread reads
between commands, without a search thread "go" answers "bestmove 0000" at once with the reason,
without workers the search uses one thread; each is told in an "info string" line, and the
engine never aborts. Not under the sanitizers: their own threads and shadow memory do not fit
these limits."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from test_thread_limits import MOVE, as_stranger, finish, go, no_search_thread, ready  # noqa: E402
from uci_engine import Engine, main, skip  # noqa: E402


def test_no_thread_at_all(binary):
    # One task for the whole user: the engine's own. No input thread, no search thread, no worker.
    e = as_stranger(binary, 1)
    e.send("uci")
    lines = e.read_until(lambda l: l == "uciok")
    assert re.match(r"info string cannot start the input thread: .+; reading input between commands$", lines[0]), lines
    ready(e)
    no_search_thread(e)
    e.send("setoption name Threads value 4")
    lines = ready(e)
    assert re.match(r"info string cannot start thread 2 of 4: .+; searching with 1 thread$", lines[0]), lines
    finish(e)


def test_no_room_for_a_thread_stack(binary):
    # Without a user limit: an address space just above what the started engine holds. With no room
    # for another stack there is no search thread; with room for two, the workers take one and
    # give the other back to the search thread.
    prlimit = shutil.which("prlimit")
    if not prlimit:
        skip("needs prlimit")
    probe = Engine(binary)
    ready(probe)
    with open("/proc/%d/status" % probe.proc.pid) as f:
        vm_kb = next(int(l.split()[1]) for l in f if l.startswith("VmSize:"))
    finish(probe)
    stack_kb = int(subprocess.run(["sh", "-c", "ulimit -s"], capture_output=True, text=True).stdout)

    e = Engine(binary, argv=[prlimit, "--as=%d" % ((vm_kb + stack_kb // 8) * 1024), binary])
    ready(e)
    no_search_thread(e)
    e.send("setoption name Threads value 8")
    lines = ready(e)
    assert re.match(r"info string cannot start thread 2 of 8: .+; searching with 1 thread$", lines[0]), lines
    finish(e)

    e = Engine(binary, argv=[prlimit, "--as=%d" % ((vm_kb + 2 * stack_kb + stack_kb // 2) * 1024), binary])
    e.send("setoption name Threads value 8")
    lines = ready(e)
    assert re.match(r"info string cannot start thread [34] of 8: .+; searching with [23] threads$", lines[0]), lines
    lines = go(e)
    assert MOVE.match(lines[-1]), lines[-3:]
    finish(e)


if __name__ == "__main__":
    main([test_no_thread_at_all, test_no_room_for_a_thread_stack])
