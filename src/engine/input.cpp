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

// The queue's bounds: a flood of input waits in the pipe, not in memory.
constexpr size_t MAX_QUEUED_LINES = 4096;
constexpr size_t MAX_QUEUED_BYTES = size_t(1) << 20;

std::mutex queueMutex;
std::condition_variable queueReady;  // a line or the end of input for the main thread
std::condition_variable queueRoom;   // room in the queue for the reader
std::deque<std::string> lines;
size_t queuedBytes = 0;
bool endOfInput = false;
bool readerStarted = false;
bool toolRunning = false;  // a debug tool runs on the main thread
bool quitQueued = false;   // a lone "quit" waits in the queue

[[noreturn]] void QuitNow() {
  game.Abort();
  std::fflush(stdout);
  std::_Exit(0);
}

// The line's only token: a line without delimiters (a trailing carriage return aside).
bool SingleToken(const std::string& line, char* token, size_t size) {
  std::string t = line;
  if (!t.empty() && t.back() == '\r') t.pop_back();
  if (t.empty() || t.size() >= size || t.find_first_of(" \t\r\n") != std::string::npos) return false;
  std::memcpy(token, t.c_str(), t.size() + 1);
  return true;
}

// While a search runs, "isready" is answered and "quit" obeyed at once; while a tool runs,
// "quit" is. Everything else, "stop" included, keeps its place in the queue: a stop queued
// behind a "go" belongs to that search. Called with the queue locked.
bool AnswerAtOnce(const std::string& line) {
  char token[16];
  if (!SingleToken(line, token, sizeof token)) return false;
  if (TokenIs(token, "quit")) {
    if (toolRunning || SearchBusy()) QuitNow();
    quitQueued = true;  // a tool that starts before the main thread gets to it ends at once
    return false;
  }
  if (TokenIs(token, "isready") && SearchBusy()) {
    Print("readyok\n");
    return true;
  }
  return false;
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
    queueRoom.wait(lock, [&] {
      return lines.empty() || (lines.size() < MAX_QUEUED_LINES && queuedBytes + n <= MAX_QUEUED_BYTES);
    });
    queuedBytes += n;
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
  queuedBytes -= lines.front().size();
  lines.pop_front();
  queueRoom.notify_one();
  return true;
}

ToolRun::ToolRun() {
  std::lock_guard<std::mutex> lock(queueMutex);
  if (quitQueued) QuitNow();
  toolRunning = true;
}

ToolRun::~ToolRun() {
  std::lock_guard<std::mutex> lock(queueMutex);
  toolRunning = false;
}
