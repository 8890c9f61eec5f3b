#include <cinttypes>

#include "base/io.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tools/tools.h"

void Perft(CDiagrama& board, int depth) {
  const int64_t t0 = CpuMs();
  logEnabled = 1;
  RecomputeScore(board);
  const int64_t leaves = PerftCount(board, depth);
  int64_t dt = CpuMs() - t0;
  if (dt == 0) dt = 1000;
  Print("Total Jugadas %" PRId64 " en %" PRId64 " nps=%" PRId64 "\n", leaves, dt, leaves / dt);
  logEnabled = 0;
}
