/*
 * Writes the failed condition's text and place, then aborts without returning.
 */
#include "base/check.h"

#include <cstdio>
#include <cstdlib>

void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}
