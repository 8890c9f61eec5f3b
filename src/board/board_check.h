// The consistency check of a board, run after every make and unmake in debug builds.
#pragma once

#include "base/check.h"

// The board itself includes this header: make and unmake call the check.
struct CDiagrama;

// What is wrong with the board, or null when it is consistent: each colour's occupancy is the
// union of its piece sets, no square holds two pieces, no set holds kind 0, the king square of
// a side with one king is that king's square, the side to move is 0 or 1, the en-passant square
// (which every move sets) is 0 or on the third or sixth rank, and the running score is the sum
// of the board's piece-square values. With `legalGame` (a position reached from the start by
// legal moves) the position must also pass PositionFault: one king a side and the like.
const char* BoardFault(const CDiagrama& board, bool legalGame = false);

// Aborts with the fault and the board's FEN text when the board is inconsistent.
void CheckBoard(const CDiagrama& board, bool legalGame, const char* file, int line);

#if QUORVANE_CHECKS
#define QUORVANE_CHECK_BOARD(board) CheckBoard(board, false, __FILE__, __LINE__)
#define QUORVANE_CHECK_GAME_BOARD(board) CheckBoard(board, true, __FILE__, __LINE__)
#else
#define QUORVANE_CHECK_BOARD(board) ((void)0)
#define QUORVANE_CHECK_GAME_BOARD(board) ((void)0)
#endif
