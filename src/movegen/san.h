// SAN move reading: turns a move text of a PGN game or of an EPD "bm"/"am" operation (Nf3,
// exd5, e8=Q, O-O, Rad1, also coordinate forms such as e2e4) into an entry of the board's
// move list, taking the first entry that fits and is legal.
#pragma once

#include "board/attacks.h"
#include "board/board.h"

// The castling words of move texts: O-O, 0-0, OO and 00 castle short, O-O-O, 0-0-0, OOO and
// 000 long.
enum class CastlingWord { None, Short, Long };
CastlingWord ReadCastlingWord(const char* text);

// 1 + the index of the first fitting legal entry of board.moves, or 0. The board's move list
// must be current; the board is left as it was.
int FindSanMove(CDiagrama& board, const char* text);
// Finds the move and, when there is one, plays it and rebuilds the move list. Returns as above.
int PlaySanMove(CDiagrama& board, const char* text);
