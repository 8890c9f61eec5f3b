// The game history: the FEN text of every position reached by the moves of the last
// "position" command, which the search's repetition test reads.
#pragma once

constexpr int HISTORY_SIZE = 300;  // positions kept in the game history
constexpr int HISTORY_TEXT = 100;  // bytes of one history entry

extern char gameHistory[HISTORY_SIZE][HISTORY_TEXT];
extern int gameHistoryCount;

// Appends a position; when the table is full the oldest entry makes room.
void AppendHistory(const char* text);
