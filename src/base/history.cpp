/*
 * Keeps positions oldest first in a fixed table, compared as exact text.
 */
#include "base/history.h"

#include <cstddef>
#include <cstring>

void GameHistory::Append(const char* fen) {
  if (count >= HISTORY_SIZE) {
    // Entries 1 to 299 move down one, freeing slot 299.
    std::memmove(text[0], text[1], size_t(HISTORY_SIZE - 1) * HISTORY_TEXT);
    count = HISTORY_SIZE - 1;
  }
  std::strncpy(text[count], fen, HISTORY_TEXT - 1);
  text[count][HISTORY_TEXT - 1] = 0;
  ++count;
}

bool GameHistory::Contains(const char* fen) const {
  for (int i = count - 1; i >= 0; --i)
    if (std::strcmp(text[i], fen) == 0) return true;
  return false;
}
