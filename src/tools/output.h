// An output file of a tool, with every failure noticed: opening, each write, the flush and the
// close. The first failure says "info string cannot write <name>: <reason>"; a tool whose
// output failed prints no success summary.
#pragma once

#include <cstdio>

struct ToolOutput {
  FILE* file = nullptr;
  const char* name = "";  // as opened, for the message
  int error = 0;          // errno of the first failure; 0 while everything was written

  ToolOutput() = default;
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;
  ~ToolOutput() { Close(); }

  // Opens the file (fopen modes); false when it cannot be opened, which has been said.
  bool Open(const char* path, const char* mode);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Puts(const char* text);
  // Notices a failure of writes made on `file` directly. True while nothing failed.
  bool Check();
  bool Flush();
  // Flushes and closes the file; true when everything written reached it.
  bool Close();
  bool Failed() const { return error != 0; }

 private:
  void Fail(int err);
};
