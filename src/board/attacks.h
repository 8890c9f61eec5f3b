// Attack tables and attack tests: the constant square tables, the per-square attack sets of
// every piece kind, the sliding lookups, bit walking and the check tests. On a 64-bit processor
// a rook or bishop set is one magic-multiplication lookup in a table filled at start-up from the
// multipliers written below; on a 32-bit one, where 64-bit products are slow, the four line
// lookups of the kindergarten scheme (32-bit arithmetic only) are used instead. Both give the
// same sets.
#pragma once

#include <array>
#include <cstdint>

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

// kBetween's rows.
constexpr std::array<std::array<u64, 64>, 64> BetweenTable() {
  std::array<std::array<u64, 64>, 64> t{};
  constexpr int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int a = 0; a < 64; ++a)
    for (const auto& d : steps) {
      u64 passed = 0;
      for (int f = FileOf(a) + d[0], r = RankOf(a) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
        t[size_t(a)][size_t(MakeSquare(f, r))] = passed;
        passed |= u64(1) << MakeSquare(f, r);
      }
    }
  return t;
}

}  // namespace attack_detail

#if UINTPTR_MAX > 0xFFFFFFFFu
#define QUORVANE_MAGIC_SLIDERS 1
#else
#define QUORVANE_MAGIC_SLIDERS 0
#endif

namespace attack_detail {

// Squares whose occupancy decides a slider's set on s: its lines without the board's edge
// squares at their ends (and without s).
constexpr u64 RelevantOccupancy(int s, bool rook) {
  const int steps[2][4][2] = {{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  u64 m = 0;
  for (const auto& d : steps[rook]) {
    int f = FileOf(s) + d[0], r = RankOf(s) + d[1];
    while (f + d[0] >= 0 && f + d[0] < 8 && r + d[1] >= 0 && r + d[1] < 8) {
      m |= u64(1) << MakeSquare(f, r);
      f += d[0];
      r += d[1];
    }
  }
  return m;
}

// The multipliers of the magic lookups: (occupancy & mask) * magic >> shift indexes the square's
// block of the table without two occupancies of different attack sets meeting.
inline constexpr u64 kRookMagic[64] = {
    0x1080004008801020ull, 0x0840092002c03000ull, 0x1900200010400900ull, 0x0880100008000480ull, 0x4200100420080200ull,
    0x8100020100080400ull, 0x0200040110886200ull, 0x0200008040220411ull, 0x0404800084400220ull, 0x0000401000402000ull,
    0x0086001081220440ull, 0x0408800800100280ull, 0x000a001201040820ull, 0x8848800200840080ull, 0x4001000100040200ull,
    0x0442000102105084ull, 0x9080010020804100ull, 0x0040404000201009ull, 0x0000808010002009ull, 0x2200090021d00100ull,
    0x0008008008040080ull, 0x0004004002010040ull, 0x0011040008015042ull, 0x00000a0001768104ull, 0x0000800080204009ull,
    0x2010004140002001ull, 0x9800200280100080ull, 0x1000100080080080ull, 0x0442000a00049020ull, 0x2100040080020080ull,
    0x0800120400900148ull, 0x0010040a00128541ull, 0x2800804000800030ull, 0x1010002000400041ull, 0x4000200011004100ull,
    0x0610008410800800ull, 0x0400802402800800ull, 0xc100020080800400ull, 0x0002000802000401ull, 0x0182085882000401ull,
    0x0220204000808000ull, 0x2860100040024022ull, 0x0001002004110040ull, 0x99101042000a0020ull, 0x0004080004008080ull,
    0x0010040002008080ull, 0x2012004881020004ull, 0x8300842444820011ull, 0x0088403882010200ull, 0x0820400080210100ull,
    0x0110910040a00300ull, 0x0801100280080480ull, 0x0242009008200600ull, 0x1002000489500200ull, 0x0040800200010080ull,
    0x0091800041000080ull, 0x0000209300488001ull, 0x04c1002414824001ull, 0x020020000b001041ull, 0x7000100004200901ull,
    0x8002002004100802ull, 0x30010002084c0007ull, 0x0888221800813004ull, 0x4000002840840112ull};
inline constexpr u64 kBishopMagic[64] = {
    0xa010041108003100ull, 0x006082020a002900ull, 0x6810010619200000ull, 0x08281a0520000408ull, 0x0001104001000400ull,
    0x0018901008048400ull, 0x00040a0210245280ull, 0x000200210808a402ull, 0x9140048410821200ull, 0x0800091010820041ull,
    0x20504804832202c0ull, 0x0100091401081000ull, 0x8021011140000012ull, 0x0810020804450400ull, 0x208b0542109008a2ull,
    0x0080084a08040204ull, 0x0040e2a80811244cull, 0x2505022008008108ull, 0x0430220100420040ull, 0x010a040420220040ull,
    0x1105000290400000ull, 0x0093001200822120ull, 0x4000a62048043004ull, 0x280120048a015004ull, 0x006090002a020814ull,
    0x44042000240800d0ull, 0x01102800040a4400ull, 0x1004080080220040ull, 0x0001001011004024ull, 0x0010044000805040ull,
    0x0914041200820100ull, 0x0004821012821480ull, 0x0024040500c05021ull, 0x0088611002080200ull, 0x0116080a00040020ull,
    0x4000020080080080ull, 0x2450450140840040ull, 0x0000880201484100ull, 0x0222020404020092ull, 0x8081110600002e00ull,
    0x2842101105000801ull, 0x1100809008001025ull, 0x00020202221c0400ull, 0x0422014022009020ull, 0x0210046102100c00ull,
    0xc004008082029102ull, 0x00aa461801101200ull, 0x0404080080201108ull, 0x020542108c205002ull, 0x0410544804100100ull,
    0x0040910841100000ull, 0x0400200042021100ull, 0x00004204850400c0ull, 0x0200100410a42102ull, 0x1040020801210102ull,
    0x0805040410420000ull, 0x2884804130100200ull, 0x800c262201242000ull, 0x1058000194108800ull, 0x0014221054420204ull,
    0x0104000012a02200ull, 0x0200881003300100ull, 0x0140400202840100ull, 0x0402020801010201ull};

}  // namespace attack_detail

// One square's magic lookup: mask, multiplier, shift and the start of its block in
// sliderAttackTable.
struct SliderMagic {
  u64 mask;
  u64 magic;
  u32 offset;
  u32 shift;
};

namespace attack_detail {

constexpr std::array<SliderMagic, 128> Magics() {
  std::array<SliderMagic, 128> t{};
  u32 offset = 0;
  for (int i = 0; i < 128; ++i) {
    const bool rook = i < 64;
    const int s = i & 63;
    const u64 mask = RelevantOccupancy(s, rook);
    const int bits = __builtin_popcountll(mask);
    t[i] = SliderMagic{mask, rook ? kRookMagic[s] : kBishopMagic[s], offset, u32(64 - bits)};
    offset += u32(1) << bits;
  }
  return t;
}

}  // namespace attack_detail

// Entries 0..63 rooks, 64..127 bishops.
inline constexpr std::array<SliderMagic, 128> sliderMagic = attack_detail::Magics();
// 102400 rook and 5248 bishop entries.
constexpr int SLIDER_TABLE_SIZE = 107648;
static_assert(sliderMagic[127].offset + (u32(1) << (64 - sliderMagic[127].shift)) == SLIDER_TABLE_SIZE);
#if QUORVANE_MAGIC_SLIDERS
// The attack sets of the magic lookups, every square's block after the one before it. Built
// once, while the program starts (in board.cpp), and never written after.
struct SliderAttackTable {
  SliderAttackTable();
  u64 sets[SLIDER_TABLE_SIZE];
};
extern const SliderAttackTable sliderAttackTable;

// What a lookup reads of one square's magic: mask, multiplier, the start of its block and shift.
struct SliderLookup {
  u64 mask;
  u64 magic;
  const u64* block;
  u64 shift;
};

namespace attack_detail {
constexpr std::array<SliderLookup, 128> Lookups() {
  std::array<SliderLookup, 128> t{};
  for (int i = 0; i < 128; ++i)
    t[i] = SliderLookup{sliderMagic[i].mask, sliderMagic[i].magic, sliderAttackTable.sets + sliderMagic[i].offset,
                        sliderMagic[i].shift};
  return t;
}
}  // namespace attack_detail

// Entries 0..63 rooks, 64..127 bishops, as in sliderMagic.
inline constexpr std::array<SliderLookup, 128> sliderLookup = attack_detail::Lookups();
#endif

// [inner occupancy of squares 1..6][square 0..7] -> squares reached along one line of eight.
inline constexpr std::array<std::array<u8, 8>, 64> firstRankAttacks = attack_detail::FirstRank();
inline constexpr std::array<u64, 64> diagonalMask = attack_detail::Diagonals(false);  // a1-h8, s included
inline constexpr std::array<u64, 64> antidiagMask = attack_detail::Diagonals(true);   // a8-h1, s included
// Bit number of an isolated low bit b at index (b * 0x0E89B2BE) >> 27 (32-bit arithmetic).
inline constexpr int bitScanTable[32] = {31, 0, 9,  1,  10, 20, 13, 2,  7,  11, 21, 23, 17, 14, 3,  25,
                                         30, 8, 19, 12, 6,  22, 16, 24, 29, 18, 5,  15, 28, 4,  27, 26};

namespace attack_detail {

// The squares reached from s in the n directions d, one step each or (slide) to the board's edge.
constexpr u64 Steps(int s, const int (*d)[2], int n, bool slide) {
  u64 set = 0;
  for (int i = 0; i < n; ++i) {
    int f = FileOf(s) + d[i][0], r = RankOf(s) + d[i][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      set |= u64(1) << MakeSquare(f, r);
      if (!slide) break;
      f += d[i][0];
      r += d[i][1];
    }
  }
  return set;
}

constexpr std::array<std::array<u64, 64>, 8> PieceAttacks() {
  constexpr int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  constexpr int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  constexpr int rook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  constexpr int bishop[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  constexpr int blackPawn[2][2] = {{-1, -1}, {1, -1}};
  constexpr int whitePawn[2][2] = {{-1, 1}, {1, 1}};
  std::array<std::array<u64, 64>, 8> t{};
  for (int s = 0; s < 64; ++s) {
    t[1][s] = Steps(s, blackPawn, 2, false);
    t[7][s] = Steps(s, whitePawn, 2, false);
    t[2][s] = Steps(s, knight, 8, false);
    t[4][s] = Steps(s, rook, 4, true);
    t[3][s] = Steps(s, bishop, 4, true);
    t[6][s] = Steps(s, king, 8, false);
  }
  return t;
}

}  // namespace attack_detail

// Rows: 1 Black pawn captures, 2 knight, 3 bishop lines, 4 rook lines, 6 king, 7 White pawn
// captures (row 0 is empty, row 5 is never consulted).
inline constexpr std::array<std::array<u64, 64>, 8> pieceAttacks = attack_detail::PieceAttacks();

// The squares strictly between two squares of one rank, file or diagonal; none for two squares
// on no common line or side by side.
inline constexpr std::array<std::array<u64, 64>, 64> kBetween = attack_detail::BetweenTable();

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
#if QUORVANE_MAGIC_SLIDERS
inline u64 MagicAttacks(const SliderLookup& m, u64 occ) { return m.block[((occ & m.mask) * m.magic) >> m.shift]; }
inline u64 RookAttacks(int s, u64 occ) { return MagicAttacks(sliderLookup[s], occ); }
inline u64 BishopAttacks(int s, u64 occ) { return MagicAttacks(sliderLookup[64 + s], occ); }
#else
inline u64 RookAttacks(int s, u64 occ) { return RankAttacks(s, occ) | FileAttacks(s, occ); }
inline u64 BishopAttacks(int s, u64 occ) { return DiagonalAttacks(s, occ) | AntiDiagonalAttacks(s, occ); }
#endif

// Number of the lowest set square of a non-empty set, cleared from the set. Walking a set with
// it visits squares in ascending order (the order of move generation).
inline int PopLowestSquare(u64& set) {
  const int k = __builtin_ctzll(set);
  set &= set - 1;
  return k;
}

inline int CountSquares(u64 set) { return __builtin_popcountll(set); }

// True when a piece of colour side ^ 1 attacks the square, the sliders' lines blocked by the
// squares of `occ` (the board's occupancy in SquareAttacked); side owns (or would own) it.
// Sliders first (with the line rows as a cheap filter), then pawns, knights and the king.
[[gnu::always_inline]] inline bool SquareAttackedAcross(const CDiagrama& b, int s, int side, u64 occ) {
  const int a = side ^ 1;
  const u64 rq = b.pieces[ROOK][a] | b.pieces[QUEEN][a];
  const u64 bq = b.pieces[BISHOP][a] | b.pieces[QUEEN][a];
#if QUORVANE_MAGIC_SLIDERS
  if ((rq & pieceAttacks[4][s]) && (rq & RookAttacks(s, occ))) return true;
  if ((bq & pieceAttacks[3][s]) && (bq & BishopAttacks(s, occ))) return true;
#else
  if (rq & pieceAttacks[4][s]) {
    if (rq & RankAttacks(s, occ)) return true;
    if (rq & FileAttacks(s, occ)) return true;
  }
  if (bq & pieceAttacks[3][s]) {
    if (bq & DiagonalAttacks(s, occ)) return true;
    if (bq & AntiDiagonalAttacks(s, occ)) return true;
  }
#endif
  if (side == WHITE ? (pieceAttacks[7][s] & b.pieces[PAWN][BLACK]) : (pieceAttacks[1][s] & b.pieces[PAWN][WHITE]))
    return true;
  if (pieceAttacks[2][s] & b.pieces[KNIGHT][a]) return true;
  return (pieceAttacks[6][s] & b.pieces[KING][a]) != 0;
}
[[gnu::always_inline]] inline bool SquareAttacked(const CDiagrama& b, int s, int side) {
  return SquareAttackedAcross(b, s, side, b.occupied[0] | b.occupied[1]);
}

// With the side to move in check: the squares on which a move of a piece other than the king,
// en passant aside, can answer the check. They are the checker's square and those between it
// and the king; none against two checkers; every square when the enemy king is among the
// attackers (no game reaches that), so that nothing is ruled out there.
inline u64 EvasionSquares(const CDiagrama& b) {
  const int side = b.side, e = side ^ 1, k = b.kingSquare[side];
  const u64 occ = b.occupied[0] | b.occupied[1];
  const u64 rq = b.pieces[ROOK][e] | b.pieces[QUEEN][e], bq = b.pieces[BISHOP][e] | b.pieces[QUEEN][e];
  if (pieceAttacks[6][k] & b.pieces[KING][e]) return ~u64(0);
  const u64 straight = rq & pieceAttacks[4][k] ? RookAttacks(k, occ) & rq : 0;
  const u64 diagonal = bq & pieceAttacks[3][k] ? BishopAttacks(k, occ) & bq : 0;
  const u64 checkers = straight | diagonal | (pieceAttacks[2][k] & b.pieces[KNIGHT][e]) |
                       (pieceAttacks[side == WHITE ? 7 : 1][k] & b.pieces[PAWN][e]);
  if (checkers & (checkers - 1)) return 0;
  if (straight | diagonal) return checkers | kBetween[size_t(k)][size_t(__builtin_ctzll(checkers))];
  return checkers;
}

// True when the side to move's king is attacked.
inline bool InCheck(const CDiagrama& board) { return SquareAttacked(board, board.kingSquare[board.side], board.side); }

// 1 when the move does not leave the mover's king attacked, else 0: the move is made, the king
// tested and the move taken back, castling state and en-passant square restored. A move that
// would capture a king is not made (MakeMove refuses it) and the test sees the unchanged board.
inline int MoveIsLegal(CDiagrama& board, const CJugada& move) {
  const int ep = board.epSquare, castle = board.castleFlags, score = board.score, mover = board.side;
  MakeMove(board, move);
  const bool attacked = SquareAttacked(board, board.kingSquare[mover], mover);
  UnmakeRestoring(board, move, score, castle, ep);
  return attacked ? 0 : 1;
}

// Every square on a rank, file or diagonal through square k.
inline u64 LinesThrough(int k) { return pieceAttacks[3][k] | pieceAttacks[4][k]; }

// The lines through square k (its rank and file, its diagonals) that hold a slider of `colour`
// moving along them: the squares from which a move can uncover such a slider's line to k. The
// guards of the king (its own, or the enemy king's for checks) start from these.
inline u64 SliderLinesThrough(const CDiagrama& b, int k, int colour) {
  const u64 straight = pieceAttacks[4][k], diagonal = pieceAttacks[3][k];
  return ((b.pieces[ROOK][colour] | b.pieces[QUEEN][colour]) & straight ? straight : 0) |
         ((b.pieces[BISHOP][colour] | b.pieces[QUEEN][colour]) & diagonal ? diagonal : 0);
}

// Whether a move, made on the board, left the mover's own king attacked, with the work shared by
// all the moves of one position. Out of check, a move of a piece other than the king, not en
// passant, from a square off every line that joins the king to an enemy slider of its kind,
// uncovers nothing: only the other moves pay for the full attack test, and the answer is the
// full test's. A move that would capture a king is not made (MakeMove refuses it) and is tested
// on the unchanged board, as the callers always did.
struct KingGuard {
  u64 lines;  // lines through the mover's king that hold an enemy slider moving along them, and
              // the squares of the mover's kings (so that every king move is tested)
  int mover;
  bool inCheck;  // as the position stands before the move

  KingGuard(const CDiagrama& b, bool inCheckNow) : mover(b.side), inCheck(inCheckNow) {
    lines = SliderLinesThrough(b, b.kingSquare[mover], mover ^ 1) | b.pieces[KING][mover];
  }

  bool NeedsTest(CJugada m) const {
    return inCheck || m.EnPassant() || m.Captured() == KING || (lines & squareBit[m.From()]);
  }
  bool Illegal(const CDiagrama& after, CJugada m) const {
    return NeedsTest(m) && SquareAttacked(after, after.kingSquare[mover], mover);
  }
};
