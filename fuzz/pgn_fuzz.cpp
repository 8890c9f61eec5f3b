// Arbitrary PGN files through the reader and the game player: PgnRunner::ReadFile splits the
// file into games, reads the tags, skips comments, variations and annotations and plays every
// game's moves on the game board.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "search/search.h"
#include "tools/pgn.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/quorvane-pgn-fuzz-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  path = name;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static CPartida* game = new CPartida();
  PgnRunner runner(*game);
  runner.ReadFile(path.c_str());
  return 0;
}
