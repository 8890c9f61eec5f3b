/*
 * Checks a position in stages and returns the text of the first fault met, or null when every test
 * passes. The order matters: the side and the king counts come first, because the final check test
 * derives an index from the side and a square from the waiting king's bitboard.
 */
#include "board/attacks.h"
#include "board/board.h"

namespace {

constexpr u64 RANK_1 = 0xFFull;
constexpr u64 RANK_8 = 0xFFull << 56;

// No game has more pieces of a side (promotions only change a pawn's kind) nor more than ten
// pieces of a kind (two and eight promoted pawns); the move generators rely on both.
constexpr int MAX_SIDE_PIECES = 16;
constexpr int MAX_KIND_PIECES = 10;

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
  static constexpr const char* PIECES[2] = {"white has more than 16 pieces", "black has more than 16 pieces"};
  // Indexed by colour, then kind; the empty string fills the NO_KIND column so that PAWN = 1 needs
  // no offset. Kings have no entry, as exactly one each is already established.
  static constexpr const char* KINDS[2][KING] = {
      {"", "white has more than 10 pawns", "white has more than 10 knights", "white has more than 10 bishops",
       "white has more than 10 rooks", "white has more than 10 queens"},
      {"", "black has more than 10 pawns", "black has more than 10 knights", "black has more than 10 bishops",
       "black has more than 10 rooks", "black has more than 10 queens"}};
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    if (CountSquares(b.occupied[colour]) > MAX_SIDE_PIECES) return PIECES[colour];
    for (int kind = PAWN; kind < KING; ++kind)
      if (CountSquares(b.pieces[kind][colour]) > MAX_KIND_PIECES) return KINDS[colour][kind];
  }
  if ((b.pieces[PAWN][WHITE] | b.pieces[PAWN][BLACK]) & (RANK_1 | RANK_8)) return "pawn on the first or last rank";
  const int waiting = b.side ^ 1;
  // __builtin_ctzll is undefined for 0, so this relies on the king count above; with a single bit
  // set it yields that king's square, 4 for e1.
  if (SquareAttacked(b, __builtin_ctzll(b.pieces[KING][waiting]), waiting)) return "the side not to move is in check";
  return nullptr;
}
