/*
 * Fills a board's letter table, finds the piece on a square and copies a position from one board
 * to another. KindOn tests the occupancy before it scans the sets, so it depends on the two
 * agreeing, while ColourOn reads the piece sets alone.
 */
#include "board/board.h"

#include <cstring>

#include "board/attacks.h"

void InitBoard(CDiagrama& board) {
  // Eight bytes are the seven letters, indexed by kind 0 to 6, and the closing null.
  std::memcpy(board.pieceLetters, " PCATDR", 8);
  BuildAttackTables();
}

int KindOn(const CDiagrama& board, int square) {
  const u64 bit = squareBit[square];
  if (!((board.occupied[0] | board.occupied[1]) & bit)) return NO_KIND;
  for (int k = PAWN; k <= KING; ++k)
    if ((board.pieces[k][0] | board.pieces[k][1]) & bit) return k;
  return NO_KIND;
}

int ColourOn(const CDiagrama& board, int square) {
  const u64 bit = squareBit[square];
  for (int c = 0; c < 2; ++c)
    for (int k = PAWN; k <= KING; ++k)
      if (board.pieces[k][c] & bit) return c;
  return 2;
}

void CopyPosition(CDiagrama& to, const CDiagrama& from) {
  to.lastMove.word = 0;
  to.moveCount = 0;
  to.side = from.side;
  to.epSquare = from.epSquare;
  to.occupied[0] = from.occupied[0];
  to.occupied[1] = from.occupied[1];
  to.pieces[NO_KIND][0] = to.pieces[NO_KIND][1] = 0;
  int score = 0;
  for (int k = PAWN; k <= KING; ++k)
    for (int c = 0; c < 2; ++c) {
      to.pieces[k][c] = from.pieces[k][c];
      // Each pass clears the lowest set bit (binary 1100, then 1000, then 0). The target's
      // pieceSquare must be filled beforehand, or the sum is meaningless.
      for (u64 set = from.pieces[k][c]; set; set &= set - 1) score += to.pieceSquare[k][c][__builtin_ctzll(set)];
    }
  to.score = score;
  for (int c = 0; c < 2; ++c)
    if (from.pieces[KING][c]) to.kingSquare[c] = from.kingSquare[c];
  // A right survives the text only while its king and rook bits are clear and the rook stands
  // on its corner.
  const int f = from.castleFlags;
  const u64 white = from.pieces[ROOK][WHITE], black = from.pieces[ROOK][BLACK];
  // Starts with every right gone; each surviving right clears its king and rook bits. With only
  // White's h-rook right, 63 & ~(4 | 2) gives 57: the a-rook bit stays set and still denies that
  // side.
  int flags = CASTLE_NONE;
  if (!(f & (CASTLE_WHITE_KING | CASTLE_WHITE_H_ROOK)) && (white & squareBit[7]))
    flags &= ~(CASTLE_WHITE_KING | CASTLE_WHITE_H_ROOK);
  if (!(f & (CASTLE_WHITE_KING | CASTLE_WHITE_A_ROOK)) && (white & squareBit[0]))
    flags &= ~(CASTLE_WHITE_KING | CASTLE_WHITE_A_ROOK);
  if (!(f & (CASTLE_BLACK_KING | CASTLE_BLACK_H_ROOK)) && (black & squareBit[63]))
    flags &= ~(CASTLE_BLACK_KING | CASTLE_BLACK_H_ROOK);
  if (!(f & (CASTLE_BLACK_KING | CASTLE_BLACK_A_ROOK)) && (black & squareBit[56]))
    flags &= ~(CASTLE_BLACK_KING | CASTLE_BLACK_A_ROOK);
  to.castleFlags = flags;
}
