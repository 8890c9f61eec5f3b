"""The bench at 2, 3, 4 and 8 threads with the probe credit scaled to the thread count (the default):
the signatures of tests/data/bench_threads.txt (see test_bench). Left out of the sanitizer runs:
the scaled credits make these benches several times the work of the one-thread bench."""
from test_bench import assert_signature, bench
from uci_engine import Engine, main


def test_scaled_signatures_at_2_3_4_and_8_threads(binary):
    engine = Engine(binary)
    try:
        for threads in (8, 2, 4, 3):
            engine.send("setoption name Threads value %d" % threads)
            assert_signature(bench(engine), threads)
    finally:
        engine.close()


if __name__ == "__main__":
    main([test_scaled_signatures_at_2_3_4_and_8_threads])
