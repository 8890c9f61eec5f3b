// The developer tool set behind the engine's "debug" command: perft, EPD suite runs, PGN to
// EPD, the evaluation symmetry test, probe-bound statistics, phase splitting and the tree dump.
#pragma once

#include <cstdio>
#include <cstring>
#include <span>

#include "base/io.h"
#include "board/board.h"
#include "tools/epd.h"
#include "tools/output.h"
#include "tools/pgn.h"
#include "tools/tree_dump.h"

// Perft on a board: prints "Total Jugadas %ld en %ld nps=%ld" with the legal leaf count.
void Perft(CDiagrama& board, int depth);

// Reads one line of at most size - 1 characters with its line feed. A longer line is cut to
// size - 2 characters and a line feed, and the rest of it is skipped. False at the end of the
// file.
bool ReadCutLine(FILE* f, char* buffer, int size);

// Reads an EPD file into line (EPD_LINE bytes) up to its end and calls position() for every
// line that is neither blank nor a comment; comments go to the debug log. position() returns
// false to end the reading.
template <class PositionLine>
void ReadEpdLines(FILE* f, char* line, PositionLine&& position) {
  while (ReadCutLine(f, line, EPD_LINE)) {
    if (line[std::strspn(line, " \t\r\n")] == 0) continue;
    if (line[0] == ';') {
      LogPrint("%s", line);
      continue;
    }
    if (!position()) return;
  }
}

// Opens a tool's input file for reading. When it cannot be opened, or when it is the same file
// (by device and inode, whatever the name) as one of the tool's outputs, it prints one info line
// and returns null: the tool then does nothing, so it never empties its own input.
FILE* OpenToolInput(const char* name, std::span<const char* const> outputs);

// Material phase 0 (all pieces, or more) to 32 (kings and pawns) of a position.
int MaterialPhase(const CDiagrama& board);
// Sorts the lines of an EPD file into "sp_0.epd" ... "sp_32.epd" by material phase (each line
// passes through the game's board).
void SplitEpd(CPartida& game, const char* name);
// Runs the fixed list of suites, filing each run's log under "c:/test/result/"; returns the
// time budget of the last (RunEpdSuite).
int RunSuiteBatch(EngineSession& session);
