// The game history: the FEN text of every position reached by the moves of the last
// "position" command, which the search's repetition test reads.
#pragma once

constexpr int HISTORY_SIZE = 300;  // positions kept in the game history
constexpr int HISTORY_TEXT = 100;  // bytes of one history entry

extern char gameHistory[HISTORY_SIZE][HISTORY_TEXT];
extern int gameHistoryCount;

// A game history of its own, such as a search takes with it: the positions before its root.
struct GameHistory {
  char text[HISTORY_SIZE][HISTORY_TEXT];
  int count = 0;

  // The engine's game history as it stands now.
  void Take();
  // Appends a position; when the table is full the oldest entry makes room.
  void Append(const char* fen);
  bool Contains(const char* fen) const;
};

// Appends a position; when the table is full the oldest entry makes room.
void AppendHistory(const char* text);
