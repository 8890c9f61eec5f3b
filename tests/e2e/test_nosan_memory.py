"""Peak resident memory: the node pool is one static array, and a run touches only the nodes it
hands out, so a start and a fixed-work search (the bench) stay far below the size of the pool
(about 120 MB). Left out of the sanitizer runs, whose shadow memory counts as resident."""
import os
import subprocess
import threading

from uci_engine import main

LIMIT_KB = 40 * 1024
TIMEOUT = 600  # a hanging engine is killed and fails the test


def peak_kb(binary, args, text):
    """Peak resident set size of one run of the binary, in kB, from the kernel's account."""
    p = subprocess.Popen([binary] + args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, text=True)
    timer = threading.Timer(TIMEOUT, p.kill)
    timer.start()
    p.stdin.write(text)
    p.stdin.close()
    _, status, usage = os.wait4(p.pid, 0)
    timer.cancel()
    p.returncode = os.waitstatus_to_exitcode(status)
    assert p.returncode == 0, "exit status %d" % p.returncode
    return usage.ru_maxrss


def test_start_and_quit(binary):
    kb = peak_kb(binary, [], "uci\nisready\nquit\n")
    assert kb < LIMIT_KB, "peak %d kB" % kb


def test_fixed_work_search(binary):
    kb = peak_kb(binary, ["bench"], "")
    assert kb < LIMIT_KB, "peak %d kB" % kb


if __name__ == "__main__":
    main([test_start_and_quit, test_fixed_work_search])
