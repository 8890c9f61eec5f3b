// The base module, below every other: output and time here (Print to standard output, flushed,
// with a copy in the debug log; LogPrint to the debug log only; the log switch; the two
// millisecond clocks), the game history in history.h.
#pragma once

#include <atomic>
#include <cstdint>

// Switch of the debug log "log.txt"; off from the first command on, on only while perft runs.
extern std::atomic<int> logEnabled;

// Raised when "quit" arrives while a debug tool runs. The tools' line reading calls
// EndIfQuitRequested (tools/output.h) before each line: the process then ends there, with every
// output stream flushed, so the tool's files hold whole lines only.
extern std::atomic<bool> quitRequested;

// One formatted write and one flush per call, so lines of two threads never mix.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Process CPU time in milliseconds (64-bit, never wraps).
int64_t CpuMs();
// Monotonic wall-clock time in milliseconds.
int64_t WallMs();
