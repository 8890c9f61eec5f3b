/*
 * Opens a tool's input and carries its outputs through to the close, remembering the first failure
 * of each. An output written whole goes to a temporary file and joins a list headed by firstWhole;
 * Close takes it off again and renames it into place, or removes it after a failure. A quit closes
 * everything on that list before the process ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "tools/tools.h"

namespace {

ToolOutput* firstWhole = nullptr;  // the outputs being written whole (main thread only)

}  // namespace

FILE* OpenToolInput(const char* name, std::span<const char* const> outputs) {
  FILE* f = std::fopen(name, "r");
  struct stat in;
  // On Linux fopen can open a directory for reading, so the type is checked here; the same fstat
  // fills `in` for the comparison below.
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
    // An output that does not exist yet makes stat fail and cannot be the input.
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
  // EIO stands in for a zero errno, since error == 0 means that nothing failed.
  error = err ? err : EIO;
  Print("info string cannot write %s: %s\n", name, std::strerror(error));
}

bool ToolOutput::Open(const char* path, const char* mode) {
  Close();
  name = path;
  error = 0;
  file = std::fopen(path, mode);
  if (!file) Fail(errno);
  return file != nullptr;
}

bool ToolOutput::OpenWhole(const char* path, bool appending) {
  Close();
  struct stat there;
  // lstat looks at a link itself, which a rename would replace. For "score.txt" in process 4321
  // the temporary name is "score.txt.4321.tmp"; one that does not fit in temp means writing
  // directly.
  if ((lstat(path, &there) == 0 && !S_ISREG(there.st_mode)) ||
      std::snprintf(temp, sizeof temp, "%s.%d.tmp", path, int(getpid())) >= int(sizeof temp)) {
    temp[0] = 0;
    return Open(path, appending ? "a+" : "w");
  }
  name = path;
  error = 0;
  const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  file = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!file) {
    // Saved first, because close and unlink may change errno.
    const int err = errno;
    if (fd >= 0) {
      close(fd);
      unlink(temp);
    }
    temp[0] = 0;
    Fail(err);
    return false;
  }
  nextWhole = firstWhole;
  firstWhole = this;
  // The text so far, when the new one goes after it.
  if (FILE* old = appending ? std::fopen(path, "r") : nullptr) {
    char chunk[1 << 14];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, old)) > 0;)
      if (std::fwrite(chunk, 1, n, file) != n) break;
    std::fclose(old);
    Check();
  }
  return !error;
}

void ToolOutput::PutInPlace() {
  // p points at the link leading to an entry, so the head needs no special case.
  for (ToolOutput** p = &firstWhole; *p; p = &(*p)->nextWhole)
    if (*p == this) {
      *p = nextWhole;
      break;
    }
  if (!error && std::rename(temp, name) != 0) Fail(errno);
  if (error) unlink(temp);
  temp[0] = 0;
}

// Ends because each Close takes its output off the list through PutInPlace.
void ToolOutput::PutAllInPlace() {
  while (firstWhole) firstWhole->Close();
}

void EndIfQuitRequested() {
  if (!quitRequested.load(std::memory_order_acquire)) return;
  // Must come before _Exit, which runs no destructors.
  ToolOutput::PutAllInPlace();
  std::fflush(nullptr);
  std::_Exit(0);
}

bool ToolOutput::OpenOrSkip(const char* path, const char* mode) {
  Close();
  name = path;
  error = 0;
  file = std::fopen(path, mode);
  if (!file) {
    const int err = errno;
    Print("info string cannot open %s: %s; going on without it\n", path, std::strerror(err));
  }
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
  if (!file) return !error;
  Flush();
  // Closed before the rename, so a late write error still keeps the old file in place.
  if (std::fclose(file) != 0) Fail(errno);
  file = nullptr;
  if (temp[0]) PutInPlace();
  return !error;
}
