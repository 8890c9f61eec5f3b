// Attack tables and attack tests: the constant square tables, the per-square attack sets of
// every piece kind, the four sliding line lookups (kindergarten scheme in 32-bit arithmetic,
// so one source runs at full speed on i386 and x86-64), bit walking and the check tests.
#pragma once

#include <array>

#include "board/board.h"

namespace attack_detail {

// Squares reached from f along a line of eight with the inner occupancy o (bit j = square
// j + 1); each ray stops at and includes the first occupied square, squares 0 and 7 end a ray.
constexpr std::array<std::array<u8, 8>, 64> FirstRank() {
  std::array<std::array<u8, 8>, 64> t{};
  for (int o = 0; o < 64; ++o) {
    const int occ = o << 1;
    for (int f = 0; f < 8; ++f) {
      int a = 0;
      for (int x = f + 1; x < 8; ++x) {
        a |= 1 << x;
        if (occ & (1 << x)) break;
      }
      for (int x = f - 1; x >= 0; --x) {
        a |= 1 << x;
        if (occ & (1 << x)) break;
      }
      t[o][f] = u8(a);
    }
  }
  return t;
}

constexpr std::array<u64, 64> Diagonals(bool anti) {
  std::array<u64, 64> t{};
  for (int s = 0; s < 64; ++s)
    for (int q = 0; q < 64; ++q) {
      const bool same =
          anti ? (FileOf(q) + RankOf(q) == FileOf(s) + RankOf(s)) : (FileOf(q) - RankOf(q) == FileOf(s) - RankOf(s));
      if (same) t[s] |= u64(1) << q;
    }
  return t;
}

}  // namespace attack_detail

// [inner occupancy of squares 1..6][square 0..7] -> squares reached along one line of eight.
inline constexpr std::array<std::array<u8, 8>, 64> firstRankAttacks = attack_detail::FirstRank();
inline constexpr std::array<u64, 64> diagonalMask = attack_detail::Diagonals(false);  // a1-h8, s included
inline constexpr std::array<u64, 64> antidiagMask = attack_detail::Diagonals(true);   // a8-h1, s included
// Bit number of an isolated low bit b at index (b * 0x0E89B2BE) >> 27 (32-bit arithmetic).
inline constexpr int bitScanTable[32] = {31, 0, 9,  1,  10, 20, 13, 2,  7,  11, 21, 23, 17, 14, 3,  25,
                                         30, 8, 19, 12, 6,  22, 16, 24, 29, 18, 5,  15, 28, 4,  27, 26};

// Rows: 1 Black pawn captures, 2 knight, 3 bishop lines, 4 rook lines, 6 king, 7 White pawn
// captures (row 0 is empty, row 5 is never consulted). Built once by BuildAttackTables.
extern u64 pieceAttacks[8][64];

void BuildAttackTables();

// Rank index of a square's line, a1-h8 direction.
inline u64 RankAttacks(int s, u64 occ) {
  const int r = s >> 3, f = s & 7, t = 8 * (r & 3);
  const u32 half = r < 4 ? u32(occ) : u32(occ >> 32);
  const u32 o = (half >> (t + 1)) & 63;
  const u32 a = u32(firstRankAttacks[o][f]) << t;
  return r < 4 ? u64(a) : u64(a) << 32;
}

inline u64 FileAttacks(int s, u64 occ) {
  const int r = s >> 3, f = s & 7;
  const u32 lo = (u32(occ) >> f) & 0x01010101u;
  const u32 hi = (u32(occ >> 32) >> f) & 0x01010101u;
  const u32 o = (((lo << 4) + hi) * 0x10080402u) >> 26;
  const u32 p = u32(firstRankAttacks[o][7 - r]) * 0x08040201u;
  const u32 low = (p & 0x80808080u) >> (7 - f);
  const u32 high = ((p << 4) & 0x80808080u) >> (7 - f);
  return u64(low) | u64(high) << 32;
}

// Shared tail of the two diagonal lookups: the line byte repeated into every rank, cut to the mask.
inline u64 LineAttacks(int s, u64 occ, u64 mask) {
  const u64 x = occ & mask;
  const u32 o = ((u32(x) + u32(x >> 32)) * 0x02020202u) >> 26;
  const u32 rep = u32(firstRankAttacks[o][s & 7]) * 0x01010101u;
  return (u64(rep) << 32 | rep) & mask;
}

inline u64 DiagonalAttacks(int s, u64 occ) { return LineAttacks(s, occ, diagonalMask[s]); }
inline u64 AntiDiagonalAttacks(int s, u64 occ) { return LineAttacks(s, occ, antidiagMask[s]); }
inline u64 RookAttacks(int s, u64 occ) { return RankAttacks(s, occ) | FileAttacks(s, occ); }
inline u64 BishopAttacks(int s, u64 occ) { return DiagonalAttacks(s, occ) | AntiDiagonalAttacks(s, occ); }

// Number of the lowest set square of a non-empty set, cleared from the set. Walking a set with
// it visits squares in ascending order (the order of move generation).
inline int PopLowestSquare(u64& set) {
  const int k = __builtin_ctzll(set);
  set &= set - 1;
  return k;
}

inline int CountSquares(u64 set) { return __builtin_popcountll(set); }

// True when a piece of colour side ^ 1 attacks the square; side owns (or would own) it.
// Sliders first (with the line rows as a cheap filter), then pawns, knights and the king.
inline bool SquareAttacked(const CDiagrama& b, int s, int side) {
  const int a = side ^ 1;
  const u64 occ = b.occupied[0] | b.occupied[1];
  const u64 rq = b.pieces[ROOK][a] | b.pieces[QUEEN][a];
  if (rq & pieceAttacks[4][s]) {
    if (rq & RankAttacks(s, occ)) return true;
    if (rq & FileAttacks(s, occ)) return true;
  }
  const u64 bq = b.pieces[BISHOP][a] | b.pieces[QUEEN][a];
  if (bq & pieceAttacks[3][s]) {
    if (bq & DiagonalAttacks(s, occ)) return true;
    if (bq & AntiDiagonalAttacks(s, occ)) return true;
  }
  if (side == WHITE ? (pieceAttacks[7][s] & b.pieces[PAWN][BLACK]) : (pieceAttacks[1][s] & b.pieces[PAWN][WHITE]))
    return true;
  if (pieceAttacks[2][s] & b.pieces[KNIGHT][a]) return true;
  return (pieceAttacks[6][s] & b.pieces[KING][a]) != 0;
}

// True when the side to move's king is attacked.
inline bool InCheck(const CDiagrama& board) { return SquareAttacked(board, board.kingSquare[board.side], board.side); }

// 1 when the move does not leave the mover's king attacked, else 0: the move is made, the king
// tested and the move taken back, castling state and en-passant square restored. A move that
// would capture a king is not made (MakeMove refuses it) and the test sees the unchanged board.
inline int MoveIsLegal(CDiagrama& board, const CJugada& move) {
  const int ep = board.epSquare, castle = board.castleFlags, mover = board.side;
  MakeMove(board, move);
  const bool attacked = SquareAttacked(board, board.kingSquare[mover], mover);
  UnmakeMove(board, move);
  board.epSquare = ep;
  board.castleFlags = castle;
  return attacked ? 0 : 1;
}

// Whether a move, made on the board, left the mover's own king attacked, with the work shared by
// all the moves of one position. Out of check, a move of a piece other than the king, not en
// passant, from a square off every line that joins the king to an enemy slider of its kind,
// uncovers nothing: only the other moves pay for the full attack test, and the answer is the
// full test's. A move that would capture a king is not made (MakeMove refuses it) and is tested
// on the unchanged board, as the callers always did.
struct KingGuard {
  u64 lines;  // lines through the mover's king that hold an enemy slider moving along them
  int mover;
  bool inCheck;  // as the position stands before the move

  KingGuard(const CDiagrama& b, bool inCheckNow) : mover(b.side), inCheck(inCheckNow) {
    const int k = b.kingSquare[mover], e = mover ^ 1;
    const u64 straight = pieceAttacks[4][k], diagonal = pieceAttacks[3][k];
    lines = ((b.pieces[ROOK][e] | b.pieces[QUEEN][e]) & straight ? straight : 0) |
            ((b.pieces[BISHOP][e] | b.pieces[QUEEN][e]) & diagonal ? diagonal : 0);
  }

  bool NeedsTest(CJugada m) const {
    return inCheck || m.Kind() == KING || m.EnPassant() || m.Captured() == KING || (lines & squareBit[m.From()]);
  }
  bool Illegal(const CDiagrama& after, CJugada m) const {
    return NeedsTest(m) && SquareAttacked(after, after.kingSquare[mover], mover);
  }
};
