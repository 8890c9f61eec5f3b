// Expansions per second as the B* tree grows, up to the full node pool. One search run with a
// clock that stands still, no expansion cap and the smallest probes ("go depth 1" unless the
// first argument gives another depth), so that the work between expansions shows; the second
// argument caps the expansions (0: none, until the pool is exhausted); the fourth sizes the pool
// as "Hash" does, in MB (140, the default, holds 700000 nodes; 5000 nodes a MB). Prints one line
// per band of tree sizes, and at the end a hash of the tree with its values and probabilities:
// two builds that make the same choices print the same hash.
//
// usage: build/bench/bench/tree_growth [DEPTH] [EXPANSIONS] [FEN|-] [HASH_MB]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bstar/bstar.h"
#include "bstar/session.h"
#include "search/search.h"
#include "tools/bench.h"

namespace {

const BStarSearch* watched = nullptr;
int lastExpansions = 0;
int64_t bandStartNs = 0;
int bandStartExpansions = 0;
int nextBand = 10000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The session of the run, and its node pool.
EngineSession session;
SearchTree& tree = session.tree;

int TreeNodes() { return tree.size - tree.freeCount; }

// The run's clock: always 0, and a look at the tree whenever the run reads it.
int64_t SamplingClock() {
  if (!watched || watched->expansions == lastExpansions) return 0;
  lastExpansions = watched->expansions;
  if (TreeNodes() >= nextBand) {
    const int64_t now = NowNs();
    const double seconds = double(now - bandStartNs) / 1e9;
    std::printf("%8d %9d %12.0f\n", TreeNodes(), watched->expansions,
                double(watched->expansions - bandStartExpansions) / seconds);
    std::fflush(stdout);
    bandStartNs = now;
    bandStartExpansions = watched->expansions;
    while (nextBand <= TreeNodes()) nextBand += nextBand < 100000 ? 10000 : nextBand < 1000000 ? 50000 : 250000;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 1;
  const int cap = argc > 2 ? std::atoi(argv[2]) : 0;
  const char* fen = argc > 3 && std::strcmp(argv[3], "-") != 0
                        ? argv[3]
                        : "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - ";
  const int hashMb = argc > 4 ? std::atoi(argv[4]) : DEFAULT_HASH_MB;
  if (!tree.Init() || (hashMb != DEFAULT_HASH_MB && !tree.Resize(HashNodes(hashMb)))) {
    std::fprintf(stderr, "no memory for a pool of %d MB\n", hashMb);
    return 1;
  }
  session.runClock = SamplingClock;
  BStarSearch search(session);
  SearchRequest request;
  std::snprintf(request.fen, sizeof request.fen, "%s", fen);
  request.probeDepth = depth;
  request.fixedProbeDepth = true;
  request.expansionCap = cap > 0 ? cap : 1 << 30;
  request.quiet = true;
  watched = &search;
  std::printf("   nodes expansions expansions/s\n");
  const int64_t start = NowNs();
  bandStartNs = start;
  SearchRun(search, request);
  const double seconds = double(NowNs() - start) / 1e9;
  uint64_t h = 0xCBF29CE484222325ull;
  HashTree(h, tree.root, true);
  std::printf("run ended: %d nodes, %d expansions in %.1f s (%s); tree hash %016" PRIx64 "\n", TreeNodes(),
              search.expansions, seconds, search.outOfNodes ? "pool exhausted" : "by its own rules", h);
  return 0;
}
