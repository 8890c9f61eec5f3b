#include "engine/input.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/io.h"
#include "engine/engine.h"
#include "search/search.h"
#include "tools/output.h"

namespace {

// The queue's bounds: a flood of input waits in the pipe, not in memory.
constexpr size_t MAX_QUEUED_LINES = 4096;
constexpr size_t MAX_QUEUED_BYTES = size_t(1) << 20;
constexpr size_t READ_CHUNK = size_t(1) << 16;
// How long a tool that writes files gets to reach the end of its line after a "quit".
constexpr auto QUIT_GRACE = std::chrono::seconds(2);
// Stands in the queue for a line longer than the command loop reads (no line holds a line feed).
const std::string OVERLONG_LINE = "\n";

[[noreturn]] void QuitNow() {
  std::fflush(stdout);
  std::_Exit(0);
}

// The line's first token is the word, as the command loop reads it.
bool FirstTokenIs(const std::string& line, const char* word) {
  size_t start = 0;
  while (start < line.size() && IsDelimiter(line[start])) ++start;
  const size_t n = std::strlen(word);
  return line.size() - start >= n && strncasecmp(line.c_str() + start, word, n) == 0 &&
         (line.size() - start == n || IsDelimiter(line[start + n]));
}

// The line holds the word alone, delimiters around it (a carriage return) aside.
bool OnlyToken(const std::string& line, const char* word) {
  if (!FirstTokenIs(line, word)) return false;
  size_t end = line.size();
  while (end > 0 && IsDelimiter(line[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsDelimiter(line[start])) ++start;
  return end - start == std::strlen(word);
}

}  // namespace

// A "quit" read while a tool runs. A tool that writes no files ends at once; one that writes
// files is asked to end between two lines, and ended anyway if it does not get there soon.
// Called with the queue locked.
void InputReader::QuitDuringTool(std::unique_lock<std::mutex>& lock) {
  // A tool that writes no files ends before its search could see the stop and print the lines
  // of its end (the bench's totals, when this thread waited for the processor in between).
  if (!runningTool->writesFiles) QuitNow();
  quitRequested.store(true, std::memory_order_release);
  runningTool->stop.Raise();  // a search or a probe inside the tool ends at once
  lock.unlock();
  std::this_thread::sleep_for(QUIT_GRACE);
  QuitNow();
}

// Queues one line of a read of the input.
void InputReader::Deliver(std::string&& line, ReadTime read) {
  std::unique_lock<std::mutex> lock(queueMutex);
  if (runningTool && read.toolRunning && toolsBegun == read.toolsBegun && FirstTokenIs(line, "quit"))
    QuitDuringTool(lock);
  const size_t n = line.size();
  // The main thread reading for itself queues one read at most, and must not wait for itself.
  if (!onMainThread)
    queueRoom.wait(lock, [&] {
      return lines.empty() || (lines.size() < MAX_QUEUED_LINES && queuedBytes + n <= MAX_QUEUED_BYTES);
    });
  queuedBytes += n;
  lines.push_back(std::move(line));
  queueReady.notify_one();
}

// One read of the input: queues every line it completes; false at the end of the input.
bool InputReader::ReadOnce() {
  char* const buffer = chunk.get();
  std::string& line = partialLine;
  bool& overlong = overlongLine;
  const ssize_t got = read(0, buffer, READ_CHUNK);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    if (overlong) Deliver(std::string(OVERLONG_LINE), lastRead);
    else if (!line.empty()) Deliver(std::move(line), lastRead);  // a last line without its line end
    line.clear();
    overlong = false;
    std::lock_guard<std::mutex> lock(queueMutex);
    endOfInput = true;
    queueReady.notify_one();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    lastRead = {runningTool != nullptr, toolsBegun};
  }
  for (const char* p = buffer; p < buffer + got;) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(buffer + got - p)));
    const char* end = eol ? eol : buffer + got;
    // A line longer than the command loop reads is not kept: it is refused as a whole.
    if (!overlong && line.size() + size_t(end - p) <= size_t(LINE_BUFFER - 1)) {
      line.append(p, size_t(end - p));
    } else {
      overlong = true;
      line.clear();
    }
    if (!eol) break;
    Deliver(overlong ? std::string(OVERLONG_LINE) : std::move(line), lastRead);
    line.clear();
    overlong = false;
    p = eol + 1;
  }
  return true;
}

// Starts the reader thread, which keeps the reader alive until the input ends. Called with
// the queue locked.
void InputReader::Start() {
  started = true;
  chunk = std::make_unique<char[]>(READ_CHUNK);
  try {
    std::thread([self = shared_from_this()] {
      while (self->ReadOnce()) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    onMainThread = true;
    Print("info string cannot start the input thread: %s; reading input between commands\n",
          e.code().message().c_str());
  }
}

void InputReader::PopFront() {
  queuedBytes -= lines.front().size();
  lines.pop_front();
  queueRoom.notify_one();
}

bool InputReader::NextLine(char* buffer, int size) {
  std::unique_lock<std::mutex> lock(queueMutex);
  if (!started) Start();
  for (;;) {
    while (onMainThread && lines.empty() && !endOfInput) {
      lock.unlock();
      ReadOnce();
      lock.lock();
    }
    queueReady.wait(lock, [this] { return !lines.empty() || endOfInput; });
    buffer[0] = 0;
    if (lines.empty()) return false;
    const bool overlong = lines.front() == OVERLONG_LINE;
    if (!overlong) {
      const size_t n = std::min(std::strlen(lines.front().c_str()), size_t(size) - 1);  // up to a NUL
      std::memcpy(buffer, lines.front().c_str(), n);
      buffer[n] = 0;
    }
    PopFront();
    if (!overlong) return true;
    Print("info string line ignored: longer than %d characters\n", LINE_BUFFER - 1);
  }
}

void InputReader::ServeQueueHead() {
  std::lock_guard<std::mutex> lock(queueMutex);
  if (runningTool) return;
  while (!lines.empty()) {
    if (OnlyToken(lines.front(), "quit")) QuitNow();
    if (!OnlyToken(lines.front(), "isready")) return;
    Print("readyok\n");
    PopFront();
  }
}

ToolRun::ToolRun(InputReader& reader, bool writes, SearchStop& toolStop)
    : input(reader), writesFiles(writes), stop(toolStop) {
  std::lock_guard<std::mutex> lock(input.queueMutex);
  input.runningTool = this;
  ++input.toolsBegun;
}

ToolRun::~ToolRun() {
  {
    std::lock_guard<std::mutex> lock(input.queueMutex);
    input.runningTool = nullptr;
  }
  EndIfQuitRequested();  // the tool ended before its next line
}
