/*
 * Compares a board's redundant fields with its piece sets and reports the first disagreement.
 * BoardFault returns a fixed text or null, and CheckBoard joins that text to the position's FEN
 * and passes it to CheckFailed.
 */
#include "board/board_check.h"

#include <bit>
#include <cstdio>

#include "board/board.h"

const char* BoardFault(const CDiagrama& b, bool legalGame) {
  if (b.side != WHITE && b.side != BLACK) return "side to move is neither 0 nor 1";
  if (b.pieces[NO_KIND][WHITE] | b.pieces[NO_KIND][BLACK]) return "a set of kind 0 holds squares";
  int pieceCount = 0;
  u64 all = 0;
  for (int c = 0; c < 2; ++c) {
    u64 colour = 0;
    for (int k = PAWN; k <= KING; ++k) {
      colour |= b.pieces[k][c];
      pieceCount += std::popcount(b.pieces[k][c]);
    }
    if (colour != b.occupied[c]) return "occupancy differs from the union of the piece sets";
    all |= colour;
    const u64 kings = b.pieces[KING][c];
    // A side with no king or several is no fault here; only PositionFault, under legalGame, judges
    // that.
    if (std::popcount(kings) == 1 && b.kingSquare[c] != std::countr_zero(kings))
      return "king square differs from the king's set";
  }
  // Pieces sharing a square count separately in pieceCount but once in the union: two on e4 give 2
  // against 1.
  if (std::popcount(all) != pieceCount) return "two pieces on one square";
  if (b.epSquare != 0 && RankOf(b.epSquare) != 2 && RankOf(b.epSquare) != 5)
    return "en-passant square off the third and sixth ranks";
  int score = 0;
  for (int k = PAWN; k <= KING; ++k)
    for (int c = 0; c < 2; ++c)
      for (u64 set = b.pieces[k][c]; set; set &= set - 1) score += b.pieceSquare[k][c][std::countr_zero(set)];
  // The values are integers, so the incremental sum must match exactly.
  if (score != b.score) return "running score differs from a fresh sum";
  return legalGame ? PositionFault(b) : nullptr;
}

void CheckBoard(const CDiagrama& board, bool legalGame, const char* file, int line) {
  const char* fault = BoardFault(board, legalGame);
  if (!fault) return;
  char fen[FEN_BUFFER];
  WriteFen(board, fen);
  char what[256];
  std::snprintf(what, sizeof what, "board: %s (%s)", fault, fen);
  CheckFailed(what, file, line);
}
