// The developer tool set behind the engine's "debug" command: perft, EPD suite runs, PGN to
// EPD, the evaluation symmetry test, probe-bound statistics, phase splitting and the tree dump.
#pragma once

#include <cstdio>

#include "board/board.h"
#include "tools/epd.h"
#include "tools/pgn.h"
#include "tools/tree_dump.h"

// Perft on a board: prints "Total Jugadas %ld en %ld nps=%ld" with the legal leaf count.
void Perft(CDiagrama& board, int depth);

// Reads one line of at most size - 1 characters with its line feed. A longer line is cut to
// size - 2 characters and a line feed, and the rest of it is skipped. False at the end of the
// file.
bool ReadCutLine(FILE* f, char* buffer, int size);

// Material phase 0 (all pieces, or more) to 32 (kings and pawns) of a position.
int MaterialPhase(const CDiagrama& board);
// Sorts the lines of an EPD file into "sp_0.epd" ... "sp_32.epd" by material phase.
void SplitEpd(const char* name);
// Runs the fixed list of suites, filing each run's log under "c:/test/result/".
void RunSuiteBatch();
