/*
 * Formats each message into a stack buffer for one write to stdout, then formats it again for the
 * log when logging is on.
 */
#include "base/io.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

std::atomic<int> logEnabled{1};
std::atomic<bool> quitRequested{false};

void EndIfQuitRequested() {
  if (!quitRequested.load(std::memory_order_acquire)) return;
  // _Exit runs no destructors or exit handlers and need not flush, so all streams are flushed
  // first.
  std::fflush(nullptr);
  std::_Exit(0);
}

namespace {

void AppendToLog(const char* format, va_list args) {
  // Opened and closed on every call, so finished lines are already handed to the system if the
  // process dies later.
  FILE* f = std::fopen("log.txt", "a+");
  if (!f) return;
  std::vfprintf(f, format, args);
  std::fclose(f);
}

}  // namespace

void Print(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf uses up args, so the fallback for output of 4096 bytes or more needs its own copy.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n >= 0 && size_t(n) < sizeof buffer) {
    std::fwrite(buffer, 1, size_t(n), stdout);
  } else {
    std::vfprintf(stdout, format, copy);  // longer than any protocol line
  }
  std::fflush(stdout);
  va_end(copy);
  va_end(args);
  if (logEnabled.load(std::memory_order_relaxed)) {
    va_start(args, format);
    AppendToLog(format, args);
    va_end(args);
  }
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
