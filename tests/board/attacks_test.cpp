#include "board/attacks.h"

#include <gtest/gtest.h>

#include <random>

#include "../board/test_positions.h"

namespace {

// Squares reached from s stepping (df, dr) until the edge or the first occupied square.
u64 Ray(int s, int df, int dr, u64 occ) {
  u64 set = 0;
  for (int f = FileOf(s) + df, r = RankOf(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
    set |= u64(1) << MakeSquare(f, r);
    if (occ & (u64(1) << MakeSquare(f, r))) break;
  }
  return set;
}

TEST(AttackTables, LineLookupsMatchARayWalkForRandomOccupancies) {
  std::mt19937_64 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    // Sparse, dense and uniform occupancies.
    u64 occ = rng();
    if (round % 3 == 1) occ &= rng() & rng();
    if (round % 3 == 2) occ |= rng();
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(RankAttacks(s, occ), Ray(s, 1, 0, occ) | Ray(s, -1, 0, occ)) << s << " " << occ;
      ASSERT_EQ(FileAttacks(s, occ), Ray(s, 0, 1, occ) | Ray(s, 0, -1, occ)) << s << " " << occ;
      ASSERT_EQ(DiagonalAttacks(s, occ), Ray(s, 1, 1, occ) | Ray(s, -1, -1, occ)) << s << " " << occ;
      ASSERT_EQ(AntiDiagonalAttacks(s, occ), Ray(s, -1, 1, occ) | Ray(s, 1, -1, occ)) << s << " " << occ;
      // The whole-piece lookups (magic tables on 64-bit builds).
      ASSERT_EQ(RookAttacks(s, occ), Ray(s, 1, 0, occ) | Ray(s, -1, 0, occ) | Ray(s, 0, 1, occ) | Ray(s, 0, -1, occ))
          << s << " " << occ;
      ASSERT_EQ(BishopAttacks(s, occ),
                Ray(s, 1, 1, occ) | Ray(s, -1, -1, occ) | Ray(s, -1, 1, occ) | Ray(s, 1, -1, occ))
          << s << " " << occ;
    }
  }
}

TEST(AttackTables, LookupsOnKnownOccupancies) {
  EXPECT_EQ(firstRankAttacks[0][0], 254);
  EXPECT_EQ(firstRankAttacks[63][7], 64);
  EXPECT_EQ(firstRankAttacks[9][2], 26);
  const u8 emptyRow[8] = {254, 253, 251, 247, 239, 223, 191, 127};
  for (int f = 0; f < 8; ++f) EXPECT_EQ(firstRankAttacks[0][f], emptyRow[f]);

  EXPECT_EQ(RankAttacks(0, 0), 0xFEull);
  EXPECT_EQ(FileAttacks(0, 0), 0x0101010101010100ull);
  EXPECT_EQ(DiagonalAttacks(0, 0), 0x8040201008040200ull);
  EXPECT_EQ(AntiDiagonalAttacks(0, 0), 0ull);
  EXPECT_EQ(RankAttacks(0, squareBit[3]), 0x0Eull);  // the blocker is included
  // The occupancy of the piece's own square and of the board's edge squares does not matter.
  EXPECT_EQ(RookAttacks(63, ~0ull), squareBit[62] | squareBit[55]);
  EXPECT_EQ(BishopAttacks(27, ~0ull), squareBit[18] | squareBit[20] | squareBit[34] | squareBit[36]);
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(RookAttacks(s, 0), pieceAttacks[4][s]) << s;
    EXPECT_EQ(BishopAttacks(s, 0), pieceAttacks[3][s]) << s;
    EXPECT_EQ(diagonalMask[s] & antidiagMask[s], squareBit[s]) << s;
  }
  EXPECT_EQ(CountSquares(pieceAttacks[3][27]), 13);
}

TEST(AttackTables, LeaperAndPawnRows) {
  for (int s = 0; s < 64; ++s) {
    const u64 king = Ray(s, 1, 0, ~0ull) | Ray(s, -1, 0, ~0ull) | Ray(s, 0, 1, ~0ull) | Ray(s, 0, -1, ~0ull) |
                     Ray(s, 1, 1, ~0ull) | Ray(s, -1, -1, ~0ull) | Ray(s, 1, -1, ~0ull) | Ray(s, -1, 1, ~0ull);
    EXPECT_EQ(pieceAttacks[6][s], king) << s;
    EXPECT_EQ(pieceAttacks[0][s], 0ull);
    u64 knight = 0;
    for (int df = -2; df <= 2; ++df)
      for (int dr = -2; dr <= 2; ++dr)
        if (df * df + dr * dr == 5) knight |= Ray(s, df, dr, ~0ull);
    EXPECT_EQ(pieceAttacks[2][s], knight) << s;
    EXPECT_EQ(pieceAttacks[7][s], Ray(s, -1, 1, ~0ull) | Ray(s, 1, 1, ~0ull)) << s;
    EXPECT_EQ(pieceAttacks[1][s], Ray(s, -1, -1, ~0ull) | Ray(s, 1, -1, ~0ull)) << s;
  }
  EXPECT_EQ(pieceAttacks[7][8], squareBit[17]);
  EXPECT_EQ(pieceAttacks[1][55], squareBit[46]);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(pieceAttacks[1][s], 0ull);
  for (int s = 56; s < 64; ++s) EXPECT_EQ(pieceAttacks[7][s], 0ull);
  EXPECT_EQ(CountSquares(pieceAttacks[2][0]), 2);
  EXPECT_EQ(CountSquares(pieceAttacks[2][27]), 8);
}

TEST(AttackTables, BitWalking) {
  for (int k = 0; k < 32; ++k) EXPECT_EQ(bitScanTable[(u32(1) << k) * 0x0E89B2BEu >> 27], k);
  u64 set = 0x8000000000000001ull;
  EXPECT_EQ(PopLowestSquare(set), 0);
  EXPECT_EQ(PopLowestSquare(set), 63);
  EXPECT_EQ(set, 0ull);
  set = 0x0000000100000000ull | squareBit[31];
  EXPECT_EQ(PopLowestSquare(set), 31);
  EXPECT_EQ(PopLowestSquare(set), 32);
  EXPECT_EQ(CountSquares(0), 0);
  EXPECT_EQ(CountSquares(~0ull), 64);
  for (int s = 0; s < 64; ++s) EXPECT_EQ(squareBit[s] ^ squareClear[s], ~0ull);
}

TEST(AttackTables, SquareAttackedInTheStartPosition) {
  CDiagrama b = test_positions::Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_FALSE(InCheck(b));
  b.side = BLACK;
  EXPECT_FALSE(InCheck(b));
  EXPECT_FALSE(SquareAttacked(b, 20, WHITE));  // e3 as White's square
  EXPECT_FALSE(SquareAttacked(b, 44, BLACK));  // e6 as Black's square
  EXPECT_TRUE(SquareAttacked(b, 20, BLACK));   // e3 as Black's: the pawns on d2 and f2
  EXPECT_TRUE(SquareAttacked(b, 21, BLACK));   // f3: knight g1 and pawns
  EXPECT_FALSE(SquareAttacked(b, 28, BLACK));  // e4: nothing reaches it
}

// Each attacker kind on its own, with a blocker that cuts the sliders off.
TEST(AttackTables, SquareAttackedByEachKind) {
  struct Case {
    const char* fen;
    int square, side;
    bool attacked;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - -", 56, BLACK, true},     // rook up the file to a8
      {"4k3/8/8/8/P7/8/8/R3K3 w - -", 56, BLACK, false},   // ... blocked on a4
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", 3, BLACK, true},      // queen along the rank to d1
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", 63, BLACK, true},     // ... and along the diagonal to h8
      {"4k3/8/8/8/8/8/8/B3K3 w - -", 63, BLACK, true},     // bishop along the long diagonal
      {"4k3/8/8/8/3p4/8/8/B3K3 w - -", 63, BLACK, false},  // ... blocked on d4
      {"4k3/8/8/8/8/8/8/4K2b w - -", 56, WHITE, true},     // black bishop h1 up the anti-diagonal
      {"4k3/8/8/8/8/8/8/N3K3 w - -", 17, BLACK, true},     // knight a1 to b3
      {"4k3/8/8/8/8/8/8/N3K3 w - -", 9, BLACK, false},
      {"4k3/8/8/8/8/8/3p4/4K3 w - -", 4, WHITE, true},   // black pawn d2 attacks e1
      {"4k3/8/8/8/8/8/4p3/4K3 w - -", 4, WHITE, false},  // ... but not straight ahead
      {"4k3/8/8/8/8/8/8/4K3 w - -", 51, WHITE, true},    // black king e8 next to d7
      {"4k3/8/8/8/8/8/8/4K3 w - -", 43, WHITE, false},
  };
  for (const Case& c : cases) {
    const CDiagrama b = test_positions::Board(c.fen);
    EXPECT_EQ(SquareAttacked(b, c.square, c.side), c.attacked) << c.fen << " square " << c.square;
  }
}

}  // namespace
