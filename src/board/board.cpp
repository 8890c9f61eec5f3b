#include "board/board.h"

#include <cstring>

#include "board/attacks.h"

std::atomic<bool> chess960{false};
std::atomic<u64> castlingKingSquares{squareBit[4] | squareBit[60]};

void SetChess960Rules(bool on) {
  chess960.store(on, std::memory_order_relaxed);
  castlingKingSquares.store(on ? 0xFF000000000000FFull : squareBit[4] | squareBit[60], std::memory_order_relaxed);
}

void MarkCastlingRooks(CDiagrama& b, int from, int to) {
  if (from == b.castleRook[WHITE][CASTLE_LONG]) b.castleFlags |= CASTLE_WHITE_A_ROOK;
  if (from == b.castleRook[WHITE][CASTLE_SHORT]) b.castleFlags |= CASTLE_WHITE_H_ROOK;
  if (from == b.castleRook[BLACK][CASTLE_LONG]) b.castleFlags |= CASTLE_BLACK_A_ROOK;
  if (from == b.castleRook[BLACK][CASTLE_SHORT]) b.castleFlags |= CASTLE_BLACK_H_ROOK;
  // Arriving, only on the mover's own squares: a rook taking a rook on its square leaves the
  // victim's bit as it is (the right is gone with the rook, and comes back with none).
  const int s = b.side;
  if (to == b.castleRook[s][CASTLE_LONG]) b.castleFlags |= s == WHITE ? CASTLE_WHITE_A_ROOK : CASTLE_BLACK_A_ROOK;
  if (to == b.castleRook[s][CASTLE_SHORT]) b.castleFlags |= s == WHITE ? CASTLE_WHITE_H_ROOK : CASTLE_BLACK_H_ROOK;
}

void FinishCastling960(CDiagrama& b, int s, int from, int rook) {
  const int kingTo = CastlingKingTo960(from, rook), rookTo = CastlingRookTo960(from, rook);
  b.pieces[KING][s] ^= squareBit[rook] ^ squareBit[kingTo];
  b.pieces[ROOK][s] ^= squareBit[rook] ^ squareBit[rookTo];
  b.occupied[s] |= squareBit[kingTo] | squareBit[rookTo];
  b.score += b.pieceSquare[KING][s][kingTo] - b.pieceSquare[KING][s][rook] + b.pieceSquare[ROOK][s][rookTo] -
             b.pieceSquare[ROOK][s][rook];
  b.kingSquare[s] = kingTo;
}

void UndoCastling960(CDiagrama& b, int s, int from, int rook, int* score) {
  const int kingTo = CastlingKingTo960(from, rook), rookTo = CastlingRookTo960(from, rook);
  const u64 moved = squareBit[from] ^ squareBit[rook];
  b.pieces[KING][s] ^= squareBit[kingTo] ^ squareBit[rook];
  b.pieces[ROOK][s] ^= squareBit[rookTo] ^ squareBit[rook];
  b.occupied[s] =
      ((b.occupied[s] ^ moved) & ~(squareBit[kingTo] | squareBit[rookTo])) | squareBit[from] | squareBit[rook];
  if (score)
    *score += b.pieceSquare[KING][s][rook] - b.pieceSquare[KING][s][kingTo] + b.pieceSquare[ROOK][s][rook] -
              b.pieceSquare[ROOK][s][rookTo];
}

void InitBoard(CDiagrama& board) { std::memcpy(board.pieceLetters, " PCATDR", 8); }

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
      for (u64 set = from.pieces[k][c]; set; set &= set - 1) score += to.pieceSquare[k][c][__builtin_ctzll(set)];
    }
  to.score = score;
  for (int c = 0; c < 2; ++c)
    if (from.pieces[KING][c]) to.kingSquare[c] = from.kingSquare[c];
  std::memcpy(to.castleRook, from.castleRook, sizeof to.castleRook);
  to.castleRookSquares = from.castleRookSquares;
  to.shredderFen = from.shredderFen;
  const int f = from.castleFlags;
  if (Chess960()) {
    to.castleFlags = CastlingRights960(from);
    return;
  }
  // A right survives the text only while its king and rook bits are clear and the rook stands
  // on its corner.
  const u64 white = from.pieces[ROOK][WHITE], black = from.pieces[ROOK][BLACK];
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

#if QUORVANE_MAGIC_SLIDERS
// Every subset of each square's mask (carry-rippler walk), its set from the line lookups.
SliderAttackTable::SliderAttackTable() {
  for (int i = 0; i < 128; ++i) {
    const SliderMagic& m = sliderMagic[i];
    const int s = i & 63;
    u64 sub = 0;
    do {
      const u64 set =
          i < 64 ? RankAttacks(s, sub) | FileAttacks(s, sub) : DiagonalAttacks(s, sub) | AntiDiagonalAttacks(s, sub);
      sets[m.offset + ((sub * m.magic) >> m.shift)] = set;
      sub = (sub - m.mask) & m.mask;
    } while (sub);
  }
}

// Filled before any other object of the engine is made (the lowest priority number runs first),
// so that no constructor elsewhere can look up a slider's set in an empty table.
__attribute__((init_priority(101))) const SliderAttackTable sliderAttackTable;
#endif
