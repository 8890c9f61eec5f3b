// Quorvane: a UCI chess engine with a best-first B* search over node-limited alpha-beta probes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bstar/bstar.h"
#include "engine/engine.h"
#include "tools/bench.h"

int main(int argc, char** argv) {
  // The command loop with its session (the game, the worker slots, the buffers: a few MB).
  std::unique_ptr<CUci> uci;
  try {
    uci = std::make_unique<CUci>();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quorvane: cannot allocate the engine's session: not enough memory\n");
    return 1;
  }
  // The node pool is reserved here, untouched; without it the engine cannot search.
  if (!uci->session.tree.Init()) {
    std::fprintf(stderr, "quorvane: cannot reserve the %d MB node pool: not enough memory\n", DEFAULT_HASH_MB);
    return 1;
  }
  // "quorvane bench": the search signature, then exit.
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
    RunBench(uci->session);
    ShutdownWorkers(uci->session.slots);
    return 0;
  }
  uci->Loop();
  uci->searchThread.EndWith();
  ShutdownWorkers(uci->session.slots);
  uci.reset();
  return 0;
}
