// The game history: the FEN text of every position reached by the moves of the last
// "position" command, which the search's repetition test reads.
#pragma once

constexpr int HISTORY_SIZE = 300;  // positions kept in the game history
constexpr int HISTORY_TEXT = 100;  // bytes of one history entry

// The positions of a game; a search takes a copy with it, the positions before its root.
struct GameHistory {
  char text[HISTORY_SIZE][HISTORY_TEXT];
  int count = 0;

  // Appends a position; when the table is full the oldest entry makes room.
  void Append(const char* fen);
  bool Contains(const char* fen) const;
};
