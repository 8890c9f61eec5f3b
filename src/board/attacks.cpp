/*
 * Fills the per-square attack sets by stepping outwards from each square, then, with magic
 * sliders, the slider table from the line lookups. The build must finish before SquareAttacked or
 * another thread reads the tables.
 */
#include "board/attacks.h"

u64 pieceAttacks[8][64];
#if QUORVANE_MAGIC_SLIDERS
u64 sliderAttackTable[SLIDER_TABLE_SIZE];
#endif

namespace {

bool attackTablesBuilt = false;

u64 Steps(int s, const int (*d)[2], int n, bool slide) {
  u64 set = 0;
  for (int i = 0; i < n; ++i) {
    int f = FileOf(s) + d[i][0], r = RankOf(s) + d[i][1];
    // File and rank are tested separately so that no step wraps round the board: a knight on h1
    // stepping {1, 2} gets file 8 and adds nothing.
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      set |= u64(1) << MakeSquare(f, r);
      if (!slide) break;
      f += d[i][0];
      r += d[i][1];
    }
  }
  return set;
}

}  // namespace

// Fills pieceAttacks the first time it is called; later calls leave it alone.
void BuildAttackTables() {
  if (attackTablesBuilt) return;
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static const int rook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static const int bishop[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  static const int blackPawn[2][2] = {{-1, -1}, {1, -1}};
  static const int whitePawn[2][2] = {{-1, 1}, {1, 1}};
  for (auto& row : pieceAttacks)
    for (u64& e : row) e = 0;
  for (int s = 0; s < 64; ++s) {
    pieceAttacks[1][s] = Steps(s, blackPawn, 2, false);
    pieceAttacks[7][s] = Steps(s, whitePawn, 2, false);
    pieceAttacks[2][s] = Steps(s, knight, 8, false);
    pieceAttacks[4][s] = Steps(s, rook, 4, true);
    pieceAttacks[3][s] = Steps(s, bishop, 4, true);
    pieceAttacks[6][s] = Steps(s, king, 8, false);
  }
#if QUORVANE_MAGIC_SLIDERS
  // Every subset of each square's mask (carry-rippler walk), its set from the line lookups.
  for (int i = 0; i < 128; ++i) {
    const SliderMagic& m = sliderMagic[i];
    const int s = i & 63;
    u64 sub = 0;
    do {
      // RookAttacks and BishopAttacks cannot be used here, since they read the table being filled.
      const u64 set =
          i < 64 ? RankAttacks(s, sub) | FileAttacks(s, sub) : DiagonalAttacks(s, sub) | AntiDiagonalAttacks(s, sub);
      sliderAttackTable[m.offset + ((sub * m.magic) >> m.shift)] = set;
      // Subtracting the mask steps to its next subset: with mask 5, sub runs 0, 1, 4, 5 and back
      // to 0, which ends the loop.
      sub = (sub - m.mask) & m.mask;
    } while (sub);
  }
#endif
  attackTablesBuilt = true;
}
