/*
 * Opens a tool's input and guards its output files, so callers need not test each write. The first
 * failure is printed and kept in error. After it Printf and Puts do nothing, and Check, Flush and
 * Close return false until Open clears it.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/io.h"
#include "tools/tools.h"

FILE* OpenToolInput(const char* name, std::span<const char* const> outputs) {
  FILE* f = std::fopen(name, "r");
  struct stat in;
  // On Linux fopen can succeed on a directory in read mode; only reading it would fail.
  if (f && (fstat(fileno(f), &in) != 0 || S_ISDIR(in.st_mode))) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) {
    Print("info string cannot open %s\n", name);
    return nullptr;
  }
  for (const char* output : outputs) {
    struct stat out;
    // An output that does not exist yet fails stat, so it cannot be the input.
    if (stat(output, &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
      std::fclose(f);
      Print("info string %s is also an output of this tool\n", name);
      return nullptr;
    }
  }
  return f;
}

void ToolOutput::Fail(int err) {
  if (error) return;
  // A zero err would leave error looking like success.
  error = err ? err : EIO;
  Print("info string cannot write %s: %s\n", name, std::strerror(error));
}

bool ToolOutput::Open(const char* path, const char* mode) {
  // Runs before name and error change, so a late failure of the previous file is reported under
  // its own name.
  Close();
  name = path;
  error = 0;
  file = std::fopen(path, mode);
  if (!file) Fail(errno);
  return file != nullptr;
}

void ToolOutput::Printf(const char* format, ...) {
  if (!file || error) return;
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(file, format, args);
  va_end(args);
  if (n < 0) Fail(errno);
}

void ToolOutput::Puts(const char* text) {
  if (!file || error) return;
  if (std::fputs(text, file) == EOF) Fail(errno);
}

bool ToolOutput::Check() {
  if (file && !error && std::ferror(file)) Fail(errno);
  return !error;
}

bool ToolOutput::Flush() {
  if (file && !error && std::fflush(file) != 0) Fail(errno);
  return Check();
}

bool ToolOutput::Close() {
  // After a failed Open there is no file, yet the kept error still yields false.
  if (!file) return !error;
  Flush();
  if (std::fclose(file) != 0) Fail(errno);
  file = nullptr;
  return !error;
}
