#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/tools.h"

namespace {

TEST(StripComments, RemovesBracedCommentsAndTheSpacesAfterThem) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"1. e4 {best by test}   e5 2. Nf3", "1. e4 e5 2. Nf3"},
      {"{opening} 1. d4 d5", "1. d4 d5"},
      {"1. e4 {a {nested} comment} e5", "1. e4 comment} e5"},  // the first } ends it
      {"1. e4 e5 {unclosed comment 2. Nf3", "1. e4 e5 "},
      {"1. c4 {x}{y} c5", "1. c4 c5"},
      {"no comments at all", "no comments at all"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char text[128];
    std::snprintf(text, sizeof text, "%s", c.text);
    StripComments(text);
    EXPECT_STREQ(text, c.expected) << c.text;
  }
}

TEST(ReadCutLine, CutsLongLinesAndSkipsTheirRest) {
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  std::fputs("short\n", f);
  std::fputs((std::string(10, 'x') + "\n").c_str(), f);  // exactly too long for 10 bytes
  std::fputs((std::string(40, 'y') + "\n").c_str(), f);
  std::fputs("last without feed", f);
  std::rewind(f);
  char buffer[10];
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "short\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "xxxxxxxx\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "yyyyyyyy\n");
  ASSERT_TRUE(ReadCutLine(f, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "last wit\n");
  EXPECT_FALSE(ReadCutLine(f, buffer, sizeof buffer));
  std::fclose(f);
}

TEST(MaterialPhase, CountsQueensRooksAndMinors) {
  struct Case {
    const char* fen;
    int phase;
  };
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
