// Quorvane: a UCI chess engine with a best-first B* search over node-limited alpha-beta probes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/io.h"
#include "bstar/tree.h"
#include "engine/engine.h"
#include "tools/bench.h"

namespace {

constexpr char USAGE[] =
    "Usage: quorvane [bench | --version | --help]\n"
    "\n"
    "A UCI chess engine: a chess GUI or a tournament manager starts it and drives it with UCI\n"
    "commands on standard input (uci, position, go, stop, quit; debug for the developer tools).\n"
    "\n"
    "  bench      run the fixed-work search and print its signature: nodes, tree hash, speed\n"
    "  --version  print the engine's name and version\n"
    "  --help     print this text\n"
    "\n"
    "Any other argument is ignored. The manual page quorvane(6) lists the options, the go\n"
    "words, the debug tools and the files they write.\n";

}  // namespace

int main(int argc, char** argv) {
  // The answers that need no engine: nothing is allocated for them.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", ENGINE_NAME);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, stdout);
    return 0;
  }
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
  // "quorvane bench": the search signature, then exit. The debug log stays off, as it is for
  // every command but perft. The last line, "N nodes N nps", is the count and speed in the form
  // that engine-testing frameworks read from the last lines of a bench.
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
    logEnabled = 0;
    const BenchTotals totals = RunBench(uci->session);
    Print("%" PRId64 " nodes %" PRId64 " nps\n", totals.nodes, BenchNps(totals));
    ShutdownWorkers(uci->session.slots);
    return 0;
  }
  uci->Loop();
  uci->searchThread.EndWith();
  ShutdownWorkers(uci->session.slots);
  uci.reset();
  return 0;
}
