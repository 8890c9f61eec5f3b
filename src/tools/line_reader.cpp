#include <cstring>

#include "tools/tools.h"

bool ReadCutLine(FILE* f, char* buffer, int size) {
  EndIfQuitRequested();  // a "quit" during the tool ends it here, between two lines
  buffer[0] = 0;
  if (!std::fgets(buffer, size, f)) return false;
  const size_t n = std::strlen(buffer);
  if ((n > 0 && buffer[n - 1] == '\n') || n < size_t(size - 1)) return true;
  // The line did not fit with its line feed: keep its head and skip the rest.
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
  }
  buffer[size - 2] = '\n';
  buffer[size - 1] = 0;
  return true;
}
