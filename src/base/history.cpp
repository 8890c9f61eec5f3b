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
