#include "movegen/movegen.h"

void BuildMoveList(CDiagrama& board) {
  board.moveCount = 0;
  CSort sort;
  sort.ClearKillers();
  sort.Setup(board, 0);
  int n = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) board.moves[n++] = m;
  board.moveCount = n;
}

namespace {

// What a move needs to know to decide whether it leaves the mover's king attacked.
struct KingSafety {
  u64 lines;     // every square on a rank, file or diagonal through the mover's king
  bool inCheck;  // as the position stands before the move

  explicit KingSafety(const CDiagrama& b)
      : lines(pieceAttacks[3][b.kingSquare[b.side]] | pieceAttacks[4][b.kingSquare[b.side]]),
        inCheck(SquareAttacked(b, b.kingSquare[b.side], b.side)) {}

  // True when the move, already made on the board, left the king attacked. Out of check, a move
  // of another piece from a square off every line through the king uncovers nothing, so only the
  // others pay for the full attack test; the answer is the same.
  bool Illegal(const CDiagrama& board, CJugada m) const {
    if (!inCheck && m.Kind() != KING && !m.EnPassant() && !(lines & squareBit[m.From()])) return false;
    const int mover = board.side ^ 1;
    return SquareAttacked(board, board.kingSquare[mover], mover);
  }
};

// The legal moves of the position: every generated move is made and tested. The picker would
// hand out the same moves in another order, so the last ply skips the keys and the selection.
int64_t CountLegalMoves(CDiagrama& board) {
  CSort sort;
  sort.Setup(board, 0);
  sort.count = GenerateCaptures(sort);
  GenerateQuiets(sort);
  const KingSafety safety(board);
  const int castle = board.castleFlags, ep = board.epSquare;
  int64_t leaves = 0;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    MakeMove(board, m);
    leaves += !safety.Illegal(board, m);
    UnmakeMove(board, m);
    board.castleFlags = castle;
    board.epSquare = ep;
  }
  return leaves;
}

}  // namespace

int64_t PerftCount(CDiagrama& board, int depth) {
  if (depth <= 0) return 0;
  if (depth == 1) return CountLegalMoves(board);
  CSort sort;
  sort.ClearKillers();
  sort.Setup(board, 0);
  const KingSafety safety(board);
  const int castle = board.castleFlags, ep = board.epSquare;
  int64_t leaves = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) {
    MakeMove(board, m);
    if (!safety.Illegal(board, m)) leaves += PerftCount(board, depth - 1);
    UnmakeMove(board, m);
    board.castleFlags = castle;
    board.epSquare = ep;
  }
  return leaves;
}
