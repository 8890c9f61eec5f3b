#include "base/io.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

std::atomic<int> logEnabled{1};
std::atomic<bool> quitRequested{false};

namespace {

void AppendToLog(const char* format, va_list args) {
  // Opened and closed on every call, so finished lines are already handed to the system if the
  // process dies later.
  FILE* f = std::fopen("log.txt", "a+");
  if (!f) return;
  std::vfprintf(f, format, args);
  std::fclose(f);
}

void AppendToLog(const char* text, size_t n) {
  FILE* f = std::fopen("log.txt", "a+");
  if (!f) return;
  std::fwrite(text, 1, n, f);
  std::fclose(f);
}

// The printed text holds no control character but its line feeds: every other one, and the
// line ends of UTF-8 (U+0085, U+2028, U+2029), becomes "?". The engine's own lines hold none;
// a text that came from a command or a file (a token, a file name, an EPD id, a PGN move) thus
// never ends a line early nor carries a terminal's escape sequence, and cannot forge a line.
size_t ShowControlsAsQuestionMarks(char* text, size_t n) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
    const unsigned char third = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      text[out++] = '?';  // a control of U+0080 to U+009F
      ++i;
    } else if (c == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9)) {
      text[out++] = '?';  // the line and paragraph separators
      i += 2;
    } else {
      text[out++] = (c < 0x20 && c != '\n') || c == 0x7f ? '?' : char(c);
    }
  }
  return out;
}

}  // namespace

void Print(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  char* text = buffer;
  size_t length = n > 0 ? size_t(n) : 0;
  // A text longer than any protocol line (a long option name, say) gets a buffer of its size;
  // without one it is cut.
  if (length >= sizeof buffer) {
    text = static_cast<char*>(std::malloc(length + 1));
    if (text) {
      std::vsnprintf(text, length + 1, format, copy);
    } else {
      text = buffer;
      length = sizeof buffer - 1;
    }
  }
  va_end(copy);
  va_end(args);
  length = ShowControlsAsQuestionMarks(text, length);
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
  if (logEnabled.load(std::memory_order_relaxed)) AppendToLog(text, length);
  if (text != buffer) std::free(text);
}

void LogPrint(const char* format, ...) {
  if (!logEnabled.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  AppendToLog(format, args);
  va_end(args);
}

int64_t CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t WallMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
