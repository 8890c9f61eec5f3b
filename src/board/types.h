// Constants and small types shared by every module: squares, colours, piece kinds,
// score bounds, table sizes, and the move word CJugada.
#pragma once

#include <array>
#include <cstdint>

#include "base/check.h"

using u64 = uint64_t;
using u32 = uint32_t;
using u8 = uint8_t;

// Squares run a1 = 0 ... h1 = 7, a2 = 8 ... h8 = 63 (8 x rank + file).
constexpr int FileOf(int sq) { return sq & 7; }
constexpr int RankOf(int sq) { return sq >> 3; }
constexpr int MakeSquare(int file, int rank) { return 8 * rank + file; }
constexpr int MirrorSquare(int sq) { return sq ^ 56; }

namespace types_detail {
constexpr std::array<uint64_t, 64> SquareBits(bool clear) {
  std::array<uint64_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = clear ? ~(uint64_t(1) << s) : uint64_t(1) << s;
  return t;
}
}  // namespace types_detail

// squareBit[s] = 1 << s; squareClear[s] = every bit but s.
inline constexpr std::array<u64, 64> squareBit = types_detail::SquareBits(false);
inline constexpr std::array<u64, 64> squareClear = types_detail::SquareBits(true);

enum Colour : int { WHITE = 0, BLACK = 1 };
enum Kind : int { NO_KIND = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Scores are centipawns. A mate is 30000; anything beyond 29950 counts as a mate score;
// 999999 is infinity and, in tree values, "not computed yet".
constexpr int MATE = 30000;
constexpr int MATE_BOUND = 29950;
constexpr int INF = 999999;

// Entries of a list of legal moves, the terminating empty move included: no position has more
// than 218 legal moves.
constexpr int MAX_MOVES = 219;
// Entries of a list of generated (pseudo-legal) moves, the terminating empty move included. The
// generator moves at most ten pieces of a kind; with sixteen pieces a side, fifteen pieces of at
// most 27 moves each and a king with 8 steps and 2 castlings give 415.
constexpr int MAX_GENERATED_MOVES = 416;
constexpr int FEN_BUFFER = 88;  // callers of WriteFen provide at least this much

// CJugada: one machine word whose low 32 bits are the move word.
//
//   31        23 22  20 19 18  16 15 14  12 11     6 5      0
//   +-----------+------+--+------+--+------+--------+--------+
//   | order key | kind |ch| capt |ep| prom |   to   |  from  |
//   +-----------+------+--+------+--+------+--------+--------+
//
//   from, to   squares 0..63
//   prom       promotion kind: 0 none, 2 knight, 3 bishop, 4 rook, 5 queen
//   ep         en-passant capture (the captured pawn stands behind `to`)
//   capt       captured kind 0..6
//   ch         the move gives a direct check (for ordering and the killer rule)
//   kind       moving kind 1..6 (the pawn, for a promotion)
//   order key  written by the move scorer; 0 when unscored
//
// The value 0 is "no move". On x86-64 the upper 32 bits of the word are always zero.
// CJugada ("move"): the move word described above.
struct CJugada {
  uintptr_t word;

  static constexpr CJugada Make(u32 w) { return CJugada{w}; }
  static constexpr u32 Encode(int from, int to, int kind, int captured, int promo, bool ep, bool check) {
    QUORVANE_ASSERT(from >= 0 && from < 64 && to >= 0 && to < 64);
    QUORVANE_ASSERT(kind >= PAWN && kind <= KING && captured >= NO_KIND && captured <= KING);
    QUORVANE_ASSERT(promo == 0 || (kind == PAWN && promo >= KNIGHT && promo <= QUEEN));
    return u32(from) | u32(to) << 6 | u32(promo) << 12 | u32(ep) << 15 | u32(captured) << 16 | u32(check) << 19 |
           u32(kind) << 20;
  }

  constexpr u32 Word() const { return u32(word); }
  constexpr int From() const { return int(word & 63); }
  constexpr int To() const { return int((word >> 6) & 63); }
  constexpr int Promo() const { return int((word >> 12) & 7); }
  constexpr bool EnPassant() const { return (word >> 15) & 1; }
  constexpr int Captured() const { return int((word >> 16) & 7); }
  constexpr bool GivesCheck() const { return (word >> 19) & 1; }
  constexpr int Kind() const { return int((word >> 20) & 7); }
  constexpr int Key() const { return int((word >> 23) & 511); }
  constexpr u32 Low23() const { return u32(word & 0x7FFFFF); }
  constexpr bool IsEmpty() const { return word == 0; }
  // A quiet move captures nothing and promotes nothing.
  constexpr bool IsQuiet() const { return (word & 0x77000) == 0; }
  constexpr void SetKey(int key) {
    QUORVANE_ASSERT(key >= 0 && key < 512);
    word = (word & 0x7FFFFF) | (uintptr_t(u32(key) & 511) << 23);
  }
};

// Coordinate text of a move (e2e4, e7e8q) in a shared static buffer; the next call overwrites it.
const char* MoveToText(CJugada move);
