#include "board/attacks.h"
#include "board/board.h"

namespace {

constexpr u64 RANK_1 = 0xFFull;
constexpr u64 RANK_8 = 0xFFull << 56;

}  // namespace

const char* PositionFault(const CDiagrama& b) {
  if (b.side != WHITE && b.side != BLACK) return "no side to move";
  static constexpr const char* NO_KING[2] = {"white has no king", "black has no king"};
  static constexpr const char* KINGS[2] = {"white has more than one king", "black has more than one king"};
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    const int kings = CountSquares(b.pieces[KING][colour]);
    if (kings == 0) return NO_KING[colour];
    if (kings > 1) return KINGS[colour];
  }
  if ((b.pieces[PAWN][WHITE] | b.pieces[PAWN][BLACK]) & (RANK_1 | RANK_8)) return "pawn on the first or last rank";
  const int waiting = b.side ^ 1;
  if (SquareAttacked(b, __builtin_ctzll(b.pieces[KING][waiting]), waiting)) return "the side not to move is in check";
  return nullptr;
}
