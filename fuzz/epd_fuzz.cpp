// Arbitrary suite lines through the EPD runner's line reader CEpd::ReadEpdLine, which splits
// the position from its "bm"/"am" moves, reads the SAN moves and sets up the game board.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bstar/bstar.h"
#include "bstar/session.h"
#include "engine/engine.h"
#include "search/search.h"
#include "tools/epd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSession* session = new EngineSession();
  static CEpd* epd = new CEpd(*session);
  if (size >= size_t(EPD_LINE)) return 0;  // the file reader hands over at most 767 characters
  std::memset(epd->line, 0, sizeof epd->line);
  std::memcpy(epd->line, data, size);
  epd->ReadEpdLine();
  return 0;
}
