#include <cinttypes>

#include "base/io.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tools/tools.h"

namespace {

// The move lists hold the moves of sixteen pieces a side.
constexpr int PERFT_SIDE_PIECES = 16;

// Why perft cannot count every move below the board at the depth, or null. The generators
// move one king and at most MAX_PIECES_OF_KIND pieces of each other kind, take the other
// side's attacks from as many, and their lists are sized for sixteen pieces a side; promotions
// inside the tree may take a kind past the limit.
const char* PerftLimit(const CDiagrama& b, int depth) {
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    if (CountSquares(b.occupied[colour]) > PERFT_SIDE_PIECES) return "more than 16 pieces of a side";
    if (CountSquares(b.pieces[KING][colour]) > 1) return "more than one king of a side";
    // The positions of plies 0 .. depth - 1 generate moves; before the last of them the side to
    // move has made depth / 2 moves, the other side (depth - 1) / 2.
    const int moves = depth < 1 ? 0 : colour == b.side ? depth / 2 : (depth - 1) / 2;
    const int pawns = CountSquares(b.pieces[PAWN][colour]);
    const int promotions = moves < pawns ? moves : pawns;
    for (int kind = KNIGHT; kind <= QUEEN; ++kind)
      if (CountSquares(b.pieces[kind][colour]) + promotions > MAX_PIECES_OF_KIND)
        return "more than 10 pieces of one kind";
  }
  return nullptr;
}

}  // namespace

void Perft(CDiagrama& board, int depth) {
  if (const char* limit = PerftLimit(board, depth)) {
    Print("info string perft cannot count the moves of %s\n", limit);
    return;
  }
  const int64_t t0 = CpuMs();
  logEnabled = 1;
  RecomputeScore(board);
  const int64_t leaves = PerftCount(board, depth);
  int64_t dt = CpuMs() - t0;
  if (dt == 0) dt = 1000;
  Print("Total Jugadas %" PRId64 " en %" PRId64 " nps=%" PRId64 "\n", leaves, dt, leaves / dt);
  logEnabled = 0;
}
