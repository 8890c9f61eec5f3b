#include "board/board.h"

#include <cstring>

#include "board/attacks.h"

void InitBoard(CDiagrama& board) {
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
