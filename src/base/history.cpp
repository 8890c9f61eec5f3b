#include "base/history.h"

#include <cstddef>
#include <cstring>

char gameHistory[HISTORY_SIZE][HISTORY_TEXT];
int gameHistoryCount = 0;

void AppendHistory(const char* text) {
  if (gameHistoryCount >= HISTORY_SIZE) {
    std::memmove(gameHistory[0], gameHistory[1], size_t(HISTORY_SIZE - 1) * HISTORY_TEXT);
    gameHistoryCount = HISTORY_SIZE - 1;
  }
  std::strncpy(gameHistory[gameHistoryCount], text, HISTORY_TEXT - 1);
  gameHistory[gameHistoryCount][HISTORY_TEXT - 1] = 0;
  ++gameHistoryCount;
}

void GameHistory::Take() {
  std::memcpy(text, gameHistory, size_t(gameHistoryCount) * HISTORY_TEXT);
  count = gameHistoryCount;
}

bool GameHistory::Contains(const char* fen) const {
  for (int i = count - 1; i >= 0; --i)
    if (std::strcmp(text[i], fen) == 0) return true;
  return false;
}

void GameHistory::Append(const char* fen) {
  if (count >= HISTORY_SIZE) {
    std::memmove(text[0], text[1], size_t(HISTORY_SIZE - 1) * HISTORY_TEXT);
    count = HISTORY_SIZE - 1;
  }
  std::strncpy(text[count], fen, HISTORY_TEXT - 1);
  text[count][HISTORY_TEXT - 1] = 0;
  ++count;
}
