#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "search/search.h"
#include "tools/tools.h"

namespace {

struct EpdLineCase {
  const char* line;
  int bestMode;
  const char* fen;
  const char* moveList;
  const char* move1;
  const char* move2;
  const char* move3;
};

TEST(ReadEpdLine, SplitsPositionAndExpectedMoves) {
  const EpdLineCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O; id \"castle\";\n", 1, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ", "OO",
       "e1g1", "", ""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4 Nf3+ d4;\n", 1,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", "e4 Nf3+ d4", "e2e4", "g1f3", "d2d4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - am Nc3; id \"x\";\n", 0,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", "Nc3", "b1c3", "", ""},
      // a move that fits nothing becomes the empty move's text
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm Qh5 e4;\n", 1,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", "Qh5 e4", "a1a1", "e2e4", ""},
      // no line feed, no semicolon
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4", 1, "4k3/8/8/8/8/8/4P3/4K3 w - - ", "e4", "e2e4", "", ""},
  };
  for (const EpdLineCase& c : cases) {
    CEpd epd;
    std::snprintf(epd.line, sizeof epd.line, "%s", c.line);
    ASSERT_TRUE(epd.ReadEpdLine()) << c.line;
    EXPECT_EQ(epd.bestMode, c.bestMode) << c.line;
    EXPECT_STREQ(epd.fen, c.fen);
    EXPECT_STREQ(epd.moveList, c.moveList);
    EXPECT_STREQ(epd.move1, c.move1) << c.line;
    EXPECT_STREQ(epd.move2, c.move2) << c.line;
    EXPECT_STREQ(epd.move3, c.move3) << c.line;
    // the line loses its last character, and the game board holds the position
    const std::string original = c.line;
    EXPECT_EQ(std::string(epd.line), original.substr(0, original.size() - 1));
    char fen[FEN_BUFFER];
    WriteFen(game.board, fen);
    EXPECT_STREQ(fen, c.fen);
  }
}

TEST(ReadEpdLine, LinesWithoutAnOperationAndOverlongMovePartsAreSafe) {
  CEpd epd;
  std::snprintf(epd.line, sizeof epd.line, "%s", "4k3/8/8/8/8/8/4P3/4K3 w - - id \"no moves\";\n");
  EXPECT_FALSE(epd.ReadEpdLine());
  EXPECT_STREQ(epd.line, "4k3/8/8/8/8/8/4P3/4K3 w - - id \"no moves\";\n");  // untouched

  // "bm" at the very end of the line, then a move part far longer than its 47 characters
  std::snprintf(epd.line, sizeof epd.line, "%s", "4k3/8/8/8/8/8/4P3/4K3 w - - bm");
  ASSERT_TRUE(epd.ReadEpdLine());
  EXPECT_STREQ(epd.moveList, "");
  EXPECT_STREQ(epd.move1, "a1a1");

  std::string longLine = "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4";
  for (int i = 0; i < 100; ++i) longLine += " e3";
  longLine += ";\n";
  std::snprintf(epd.line, sizeof epd.line, "%s", longLine.c_str());
  ASSERT_TRUE(epd.ReadEpdLine());
  EXPECT_EQ(std::strlen(epd.moveList), size_t(EPD_MOVES - 1));
  EXPECT_STREQ(epd.move1, "e2e4");
  EXPECT_STREQ(epd.move2, "e2e3");
}

}  // namespace
