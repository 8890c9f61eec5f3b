#include "movegen/movegen.h"

void BuildMoveList(CDiagrama& board) {
  board.moveCount = 0;
  CSort sort;
  sort.ClearKillers();
  sort.Setup(board, 0);
  int n = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) board.moves[n++] = m;
  board.moveCount = n;
}

namespace {

// Perft's legality test of one move. Every move but a king capture gets the king guard's answer,
// which is the full attack test's; the guard lets most of them be counted without being made.
// A king capture (only an illegal position offers one) is not made by MakeMove, and perft has
// always tested the capturer's opponent's king on the unchanged board, except for a capture by a
// piece off every line through its own king while out of check: that one it counts.
struct PerftGuard {
  KingGuard guard;
  u64 allLines;  // every square on a rank, file or diagonal through the mover's king

  explicit PerftGuard(const CDiagrama& b)
      : guard(b, SquareAttacked(b, b.kingSquare[b.side], b.side)),
        allLines(pieceAttacks[3][b.kingSquare[b.side]] | pieceAttacks[4][b.kingSquare[b.side]]) {}

  bool KingCaptureCounts(const CDiagrama& b, CJugada m) const {
    if (!guard.inCheck && m.Kind() != KING && !m.EnPassant() && !(allLines & squareBit[m.From()])) return true;
    return !SquareAttacked(b, b.kingSquare[b.side ^ 1], b.side ^ 1);
  }
};

// Every generated move of the position, unordered: perft counts, so the picker's keys and
// selection would change nothing but the work done.
void GenerateAll(CSort& sort, CDiagrama& board) {
  sort.ClearKillers();
  sort.Setup(board, 0);
  sort.count = GenerateCaptures(sort);
  GenerateQuiets(sort);
}

// The legal moves of the position. A move the guard needs no test for is counted unmade.
int64_t CountLegalMoves(CDiagrama& board) {
  CSort sort;
  GenerateAll(sort, board);
  const PerftGuard safety(board);
  const int castle = board.castleFlags, ep = board.epSquare;
  int64_t leaves = 0;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      leaves += safety.KingCaptureCounts(board, m);
    } else if (!safety.guard.NeedsTest(m)) {
      ++leaves;
    } else {
      MakeMove(board, m);
      leaves += !safety.guard.Illegal(board, m);
      UnmakeMove(board, m);
      board.castleFlags = castle;
      board.epSquare = ep;
    }
  }
  return leaves;
}

}  // namespace

int64_t PerftCount(CDiagrama& board, int depth) {
  if (depth <= 0) return 0;
  if (depth == 1) return CountLegalMoves(board);
  CSort sort;
  GenerateAll(sort, board);
  const PerftGuard safety(board);
  const int castle = board.castleFlags, ep = board.epSquare;
  int64_t leaves = 0;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      if (safety.KingCaptureCounts(board, m)) leaves += PerftCount(board, depth - 1);
      continue;
    }
    MakeMove(board, m);
    if (!safety.guard.Illegal(board, m)) leaves += PerftCount(board, depth - 1);
    UnmakeMove(board, m);
    board.castleFlags = castle;
    board.epSquare = ep;
  }
  return leaves;
}
