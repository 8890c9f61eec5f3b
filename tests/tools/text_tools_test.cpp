/*
 * Checks that overlong lines are cut to a fixed buffer without losing step with the file, and that
 * a position's pieces map to a phase from 0 to 32.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/tools.h"

namespace {

TEST(ReadCutLine, CutsLongLinesAndSkipsTheirRest) {
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  std::fputs("short\n", f);
  std::fputs((std::string(10, 'x') + "\n").c_str(), f);  // exactly too long for 10 bytes
  std::fputs((std::string(40, 'y') + "\n").c_str(), f);
  std::fputs("last without feed", f);
  std::rewind(f);
  // Ten bytes hold eight characters, the line feed and the NUL, so ten x's come back as eight.
  char buffer[10];
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "short\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "xxxxxxxx\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "yyyyyyyy\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  // A cut line ends in a line feed even where the file has none.
  EXPECT_STREQ(buffer, "last wit\n");
  EXPECT_FALSE(ReadCutLine(f, buffer, sizeof buffer));
  std::fclose(f);
}

TEST(MaterialPhase, CountsQueensRooksAndMinors) {
  struct Case {
    const char* fen;
    int phase;
  };
  // The values fit 32 minus 6 per queen, 3 per rook and 1 per minor, floored at 0: queen and rook
  // give 32 - 9 = 23.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
      {"4k3/8/8/8/8/8/8/QR2K3 w - -", 23},                       // one queen and one rook
      {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -", 32},                 // kings and pawns
      {"qqqqkbnr/pppppppp/8/8/8/8/PPPPPPPP/QQQQKBNR w - -", 0},  // more than the start
      {"4k3/8/8/8/8/8/8/1NB1K3 w - -", 30},
      {"r3k3/8/8/8/8/8/8/4K2R w - -", 26},
  };
  for (const Case& c : cases) {
    CDiagrama b{};
    InitBoard(b);
    ReadFen(b, c.fen, 0);
    EXPECT_EQ(MaterialPhase(b), c.phase) << c.fen;
  }
}

}  // namespace
