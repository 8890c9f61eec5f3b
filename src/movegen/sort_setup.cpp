/*
 * Gathers the squares the side not to move attacks in a sorter's snapshot, to tell whether the
 * mover's king is in check. Piece attacks are computed once and kept behind a ready flag; pawn
 * attacks are shifted out afresh and joined in by the check test.
 */
#include "movegen/movegen.h"

namespace {

constexpr u64 NOT_FILE_A = 0xFEFEFEFEFEFEFEFEull;
constexpr u64 NOT_FILE_H = 0x7F7F7F7F7F7F7F7Full;

// The union of the attack sets of the first MAX_PIECES_OF_KIND pieces of a set.
template <typename Attacks>
inline u64 UnionOfKind(u64 set, Attacks attacksOf) {
  u64 u = 0;
  for (int i = 0; set && i < MAX_PIECES_OF_KIND; ++i) u |= attacksOf(PopLowestSquare(set));
  return u;
}

}  // namespace

void TakeEnemyAttacks(CSort& s) {
  const int e = s.side ^ 1;
  // Both sides block, so a slider's ray ends at the mover's king and squares behind it stay
  // unmarked.
  const u64 occ = s.occupied[0] | s.occupied[1];
  u64 u = s.Pieces(KING, e) ? pieceAttacks[6][s.kingSquare[e]] : 0;
  u |= UnionOfKind(s.Pieces(KNIGHT, e), [](int sq) { return pieceAttacks[2][sq]; });
  u |= UnionOfKind(s.Pieces(ROOK, e), [occ](int sq) { return RookAttacks(sq, occ); });
  u |= UnionOfKind(s.Pieces(BISHOP, e), [occ](int sq) { return BishopAttacks(sq, occ); });
  u |= UnionOfKind(s.Pieces(QUEEN, e), [occ](int sq) { return RookAttacks(sq, occ) | BishopAttacks(sq, occ); });
  s.enemyAttacks = u;
  s.enemyAttacksReady = true;
}

u64 SnapshotPawnAttacks(const CSort& s, int colour) {
  const u64 p = s.Pieces(PAWN, colour);
  // The file masks stop wrap-around: a white pawn on bit 12 attacks bits 19 and 21, one on bit 8
  // only bit 17.
  return colour == WHITE ? ((p & NOT_FILE_A) << 7) | ((p & NOT_FILE_H) << 9)
                         : ((p & NOT_FILE_H) >> 7) | ((p & NOT_FILE_A) >> 9);
}

bool SnapshotInCheck(CSort& s) {
  if (!s.enemyAttacksReady) TakeEnemyAttacks(s);
  return ((s.enemyAttacks | SnapshotPawnAttacks(s, s.side ^ 1)) & squareBit[s.kingSquare[s.side]]) != 0;
}
