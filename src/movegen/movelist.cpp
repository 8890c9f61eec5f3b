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
      : guard(b, SquareAttacked(b, b.kingSquare[b.side], b.side)), allLines(LinesThrough(b.kingSquare[b.side])) {}

  bool KingCaptureCounts(const CDiagrama& b, CJugada m) const {
    if (!guard.inCheck && m.Kind() != KING && !m.EnPassant() && !(allLines & squareBit[m.From()])) return true;
    return !SquareAttacked(b, b.kingSquare[b.side ^ 1], b.side ^ 1);
  }
};

// The mover's pieces that stand alone between its king and an enemy slider that moves along
// that line: only they can uncover the king. The squares strictly between two squares of one
// line are where the attack sets from each, with only the other square occupied, meet.
u64 PinnedPieces(const CDiagrama& b) {
  const int side = b.side, e = side ^ 1, k = b.kingSquare[side];
  const u64 occ = b.occupied[0] | b.occupied[1], kingBit = squareBit[k];
  u64 pinned = 0;
  u64 snipers = pieceAttacks[4][k] & (b.pieces[ROOK][e] | b.pieces[QUEEN][e]);
  while (snipers) {
    const int sq = PopLowestSquare(snipers);
    const u64 between = RookAttacks(k, squareBit[sq]) & RookAttacks(sq, kingBit) & occ;
    if (between && !(between & (between - 1))) pinned |= between & b.occupied[side];
  }
  snipers = pieceAttacks[3][k] & (b.pieces[BISHOP][e] | b.pieces[QUEEN][e]);
  while (snipers) {
    const int sq = PopLowestSquare(snipers);
    const u64 between = BishopAttacks(k, squareBit[sq]) & BishopAttacks(sq, kingBit) & occ;
    if (between && !(between & (between - 1))) pinned |= between & b.occupied[side];
  }
  return pinned;
}

// Every generated move of the position, unordered: perft counts, so the picker's keys and
// selection would change nothing but the work done.
void GenerateAll(CSort& sort, CDiagrama& board) {
  sort.ClearKillers();
  sort.Setup(board, 0);
  sort.count = GenerateBareCaptures(sort);
  GenerateBareQuiets(sort);
}

// The legal moves of the position. A move the guard needs no test for is counted unmade; out
// of check, in a position where no move can capture a king (the other side has one, on its
// square, and it is not attacked), the generators count the moves of every piece but the king
// and the pinned ones without writing them (all of them are legal, en passant aside), and only
// the others are written and tested.
int64_t CountLegalMoves(CDiagrama& board) {
  CSort sort;
  const PerftGuard safety(board);
  const int mover = board.side, e = mover ^ 1;
  const u64 enemyKings = board.pieces[KING][e];
  sort.ClearKillers();
  sort.Setup(board, 0);
  if (!safety.guard.inCheck && enemyKings == squareBit[board.kingSquare[e]] &&
      !SquareAttacked(board, board.kingSquare[e], e)) {
    sort.countFree = ~PinnedPieces(board) & ~squareBit[board.kingSquare[mover]] & ~board.pieces[KING][mover];
    sort.count = CountingCaptures(sort);
    CountingQuiets(sort);
  } else {
    sort.count = GenerateBareCaptures(sort);
    GenerateBareQuiets(sort);
  }
  const int castle = board.castleFlags, ep = board.epSquare, score = board.score;
  int64_t leaves = sort.counted;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      leaves += safety.KingCaptureCounts(board, m);
    } else if (!safety.guard.NeedsTest(m)) {
      ++leaves;
    } else {
      MakeMove(board, m);
      leaves += !safety.guard.Illegal(board, m);
      UnmakeRestoring(board, m, score, castle, ep);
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
  const int castle = board.castleFlags, ep = board.epSquare, score = board.score;
  int64_t leaves = 0;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      if (safety.KingCaptureCounts(board, m)) leaves += PerftCount(board, depth - 1);
      continue;
    }
    MakeMove(board, m);
    if (!safety.guard.Illegal(board, m)) leaves += PerftCount(board, depth - 1);
    UnmakeRestoring(board, m, score, castle, ep);
  }
  return leaves;
}
