#include "eval/eval.h"

#include <cstring>

#include "board/attacks.h"
#include "eval/tables.h"

namespace {

using PieceSquare = int[7][2][64];

// The board's pieceSquare for the middlegame (0) and the endgame (1) king table, built once.
// Both settings of ufo_eval read these: the two table sets hold the same values.
struct FilledTables {
  int table[2][7][2][64];

  FilledTables() {
    using namespace eval_tables;
    const int* const square[7] = {nullptr, kPawn, kKnight, kBishop, kRook, kQueen, nullptr};
    for (int phase = 0; phase < 2; ++phase) {
      std::memset(table[phase][0], 0, sizeof table[phase][0]);
      for (int kind = PAWN; kind <= KING; ++kind) {
        const int* t = kind == KING ? (phase ? kKingEnd : kKingMiddle) : square[kind];
        for (int s = 0; s < 64; ++s) {
          table[phase][kind][WHITE][s] = kMaterial[kind] + t[s];
          table[phase][kind][BLACK][s] = -(kMaterial[kind] + t[s ^ 56]);
        }
      }
    }
  }
};

const FilledTables& Tables() {
  static const FilledTables tables;
  return tables;
}

// A side allows the endgame with no queen, or a queen with at most one minor and no rook.
bool AllowsEndgame(const CDiagrama& b, int c) {
  if (!b.pieces[QUEEN][c]) return true;
  return CountSquares(b.pieces[KNIGHT][c] | b.pieces[BISHOP][c]) <= 1 && !b.pieces[ROOK][c];
}

}  // namespace

void PrepareEval(CDiagrama& board) {
  const int phase = AllowsEndgame(board, WHITE) && AllowsEndgame(board, BLACK) ? 1 : 0;
  std::memcpy(board.pieceSquare, Tables().table[phase], sizeof(PieceSquare));
  RecomputeScore(board);
}

void RecomputeScore(CDiagrama& board) {
  int sum = 0;
  for (int kind = PAWN; kind <= KING; ++kind)
    for (int c = 0; c < 2; ++c) {
      u64 set = board.pieces[kind][c];
      while (set) sum += board.pieceSquare[kind][c][PopLowestSquare(set)];
    }
  board.score = sum;
}
