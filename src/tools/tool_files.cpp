#include <sys/stat.h>

#include "base/io.h"
#include "tools/tools.h"

FILE* OpenToolInput(const char* name, std::span<const char* const> outputs) {
  FILE* f = std::fopen(name, "r");
  struct stat in;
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
    if (stat(output, &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
      std::fclose(f);
      Print("info string %s is also an output of this tool\n", name);
      return nullptr;
    }
  }
  return f;
}
