#include "engine/input.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/io.h"
#include "engine/engine.h"
#include "search/search.h"

namespace {

std::mutex queueMutex;
std::condition_variable queueReady;
std::deque<std::string> lines;
bool endOfInput = false;
bool readerStarted = false;

// The line's only token: a line without delimiters (a trailing carriage return aside).
bool SingleToken(const std::string& line, char* token, size_t size) {
  std::string t = line;
  if (!t.empty() && t.back() == '\r') t.pop_back();
  if (t.empty() || t.size() >= size || t.find_first_of(" \t\r\n") != std::string::npos) return false;
  std::memcpy(token, t.c_str(), t.size() + 1);
  return true;
}

// While a search runs, "isready" is answered and "quit" obeyed at once. Everything else,
// "stop" included, keeps its place in the queue: a stop queued behind a "go" belongs to that
// search.
bool AnswerAtOnce(const std::string& line) {
  char token[16];
  if (!SingleToken(line, token, sizeof token) || !SearchBusy()) return false;
  if (TokenIs(token, "isready")) {
    Print("readyok\n");
  } else if (TokenIs(token, "quit")) {
    game.Abort();
    std::fflush(stdout);
    std::_Exit(0);
  } else {
    return false;
  }
  return true;
}

void ReadInput() {
  static char buffer[LINE_BUFFER];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
      buffer[--n] = 0;
    } else if (n == sizeof buffer - 1) {  // the rest of an over-long line is dropped
      int c;
      while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
      }
    }
    std::string line(buffer, n);
    std::unique_lock<std::mutex> lock(queueMutex);
    if (AnswerAtOnce(line)) continue;
    lines.push_back(std::move(line));
    queueReady.notify_one();
  }
  std::lock_guard<std::mutex> lock(queueMutex);
  endOfInput = true;
  queueReady.notify_one();
}

}  // namespace

bool NextInputLine(char* buffer, int size) {
  std::unique_lock<std::mutex> lock(queueMutex);
  if (!readerStarted) {
    readerStarted = true;
    std::thread(ReadInput).detach();
  }
  queueReady.wait(lock, [] { return !lines.empty() || endOfInput; });
  std::memset(buffer, 0, size_t(size));
  if (lines.empty()) return false;
  std::strncpy(buffer, lines.front().c_str(), size_t(size) - 1);
  lines.pop_front();
  return true;
}
