// The board diagram: ranks, files, cell borders and the engine's own piece letters
// ("PCATDR"), White pieces as <X>, Black pieces as -X-, dots on the light empty squares.
#pragma once

#include <cstdio>

#include "board/board.h"

// Writes the diagram to an open stream (sets the board's pieceLetters first).
void PrintBoard(CDiagrama& board, FILE* stream);
// The diagram on standard output, without a flush of its own and without the log copy.
void ShowBoard(CDiagrama& board);
// The diagram log of the symmetry test.
constexpr const char* DIAGRAM_LOG = "c:/test/log.txt";
// Appends the diagram to the diagram log; nothing when the file cannot be opened.
void LogBoard(CDiagrama& board);
// 0 for a dark square (a1, c1, ...), 1 for a light one (b1, a2, ...).
constexpr int SquareShade(int square) { return ((square / 8) + (square % 8)) % 2; }
