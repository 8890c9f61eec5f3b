// Perft leaves per second: the start position to depth 6 and kiwipete to depth 5. Every move is
// made, tested for legality and unmade, the last ply too.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

namespace {

void RunPerft(benchmark::State& state, const char* fen, int depth, int64_t expected) {
  CDiagrama board{};
  InitBoard(board);
  ReadFen(board, fen, 0);
  PrepareEval(board);
  int64_t leaves = 0;
  for (auto _ : state) {
    const int64_t n = PerftCount(board, depth);
    if (n != expected) {
      state.SkipWithError("wrong leaf count");
      break;
    }
    leaves += n;
  }
  state.counters["leaves"] = benchmark::Counter(double(expected));
  state.counters["leaves/s"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

void BM_PerftStartDepth6(benchmark::State& state) {
  RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324);
}

void BM_PerftKiwipeteDepth5(benchmark::State& state) {
  RunPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690);
}

}  // namespace

BENCHMARK(BM_PerftStartDepth6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PerftKiwipeteDepth5)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
