// Static evaluation: material and piece-square tables folded into each board's pieceSquare,
// chosen once per search by the phase rule, and the running score that make/unmake keep.
#pragma once

#include "board/board.h"

// Decides the phase (middlegame or endgame king table), fills the board's pieceSquare and
// recomputes its score.
void PrepareEval(CDiagrama& board);
// score = sum of pieceSquare over every piece on the board.
void RecomputeScore(CDiagrama& board);
// The score from the side to move's point of view.
inline int StaticScore(const CDiagrama& board) { return board.side == WHITE ? board.score : -board.score; }
