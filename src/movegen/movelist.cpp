/*
 * Drains a local staged picker into the board's move list.
 */
#include "movegen/movegen.h"

void BuildMoveList(CDiagrama& board) {
  board.moveCount = 0;
  CSort sort;
  // Setup leaves the killer slots unset.
  sort.ClearKillers();
  sort.Setup(board, 0);
  int n = 0;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) board.moves[n++] = m;
  board.moveCount = n;
}
