#include <cinttypes>

#include "engine/io.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

void PlyMake(PLY& ply, CJugada move) { MakeMove(*ply.sorter->board, move); }

void PlyUnmake(PLY& ply, CJugada move) {
  CDiagrama& b = *ply.sorter->board;
  UnmakeMove(b, move);
  b.castleFlags = ply.sorter->castleFlags;
  b.epSquare = ply.sorter->epSquare;
}

void BuildMoveList(CDiagrama& board) {
  board.moveCount = 0;
  CSort sort;
  sort.ClearKillers();
  sort.Setup(board, 0);
  int n = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) board.moves[n++] = m;
  board.moveCount = n;
}

int64_t PerftCount(CDiagrama& board, int depth) {
  if (depth <= 0) return 0;
  CSort sort;
  sort.ClearKillers();
  sort.Setup(board, 0);
  const int castle = board.castleFlags, ep = board.epSquare;
  int64_t leaves = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) {
    MakeMove(board, m);
    const int mover = board.side ^ 1;
    if (!SquareAttacked(board, board.kingSquare[mover], mover))
      leaves += depth == 1 ? 1 : PerftCount(board, depth - 1);
    UnmakeMove(board, m);
    board.castleFlags = castle;
    board.epSquare = ep;
  }
  return leaves;
}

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
