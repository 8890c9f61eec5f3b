// The game history: the FEN text of every position reached by the moves of the last
// "position" command, which the search's repetition test reads.
#pragma once

#include "board/types.h"

extern char gameHistory[HISTORY_SIZE][HISTORY_TEXT];
extern int gameHistoryCount;

// Appends a position; when the table is full the oldest entry makes room.
void AppendHistory(const char* text);
