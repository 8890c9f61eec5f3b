#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bstar/session.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

std::string Joined(const EpdMoves& moves) {
  std::string s;
  for (int i = 0; i < moves.count; ++i) {
    if (i) s += ' ';
    s += moves.text[i];
  }
  return s;
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";
constexpr const char* ROOK = "6k1/5ppp/8/8/8/8/8/R5K1 w - - ";

TEST(ReadEpdLine, ReadsThePositionAndEveryExpectedMove) {
  const struct {
    std::string line;
    int bestMode;
    std::string fen;
    const char* best;
    const char* avoid;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O; id \"castle\";\n", 1, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ", "e1g1", ""},
      {std::string(START) + "bm e4 Nf3+ d4;\n", 1, START, "e2e4 g1f3 d2d4", ""},
      {std::string(START) + "am Nc3; id \"x\";\n", 0, START, "", "b1c3"},
      {std::string(START) + "bm Qh5 e4;\n", 1, START, "a1a1 e2e4", ""},  // a move that fits nothing
      {std::string(ROOK) + "bm Kf1 Kh1 Kf2 Ra8;\n", 1, ROOK, "g1f1 g1h1 g1f2 a1a8", ""},
      // the operations are read one by one: no "bm" inside other text, quoted strings whole
      {std::string(ROOK) + "id \"submate\"; bm Ra8;\n", 1, ROOK, "a1a8", ""},
      {std::string(ROOK) + "id \"am Kf1; bm Kh1\"; c0 \"bm Kf2\"; am Ra8;\n", 0, ROOK, "", "a1a8"},
      {std::string(ROOK) + "bm Ra8 Kf1; am Kf1;\n", 1, ROOK, "a1a8 g1f1", "g1f1"},
      // move counters before the operations, tabs, no semicolon, no line feed, a CR LF ending
      {std::string(ROOK) + "0 1 bm\tRa8", 1, std::string(ROOK) + "0 1 ", "a1a8", ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4", 1, "4k3/8/8/8/8/8/4P3/4K3 w - - ", "e2e4", ""},
      {std::string(ROOK) + "bm Ra8+;\r\n", 1, ROOK, "a1a8", ""},
      {std::string(ROOK) + "bm", 1, ROOK, "", ""},
      // a line without some position fields still finds its operations
      {"6k1/5ppp/8/8/8/8/8/R5K1 w bm Ra8;", 1, "6k1/5ppp/8/8/8/8/8/R5K1 w ", "a1a8", ""},
  };
  auto session = std::make_unique<EngineSession>();
  for (const auto& c : cases) {
    CEpd epd(*session);
    std::snprintf(epd.line, sizeof epd.line, "%s", c.line.c_str());
    ASSERT_TRUE(epd.ReadEpdLine()) << c.line;
    EXPECT_EQ(epd.bestMode, c.bestMode) << c.line;
    EXPECT_EQ(std::string(epd.fen), c.fen) << c.line;
    EXPECT_EQ(Joined(epd.bestMoves), c.best) << c.line;
    EXPECT_EQ(Joined(epd.avoidMoves), c.avoid) << c.line;
    // the line keeps all of its text but its line ending, and the game board holds the position
    EXPECT_EQ(std::string(epd.line), c.line.substr(0, c.line.find_first_of("\r\n"))) << c.line;
    char fen[FEN_BUFFER];
    WriteFen(session->game.board, fen);
    EXPECT_EQ(std::string(fen).substr(0, 20), c.fen.substr(0, 20)) << c.line;
  }
}

TEST(ReadEpdLine, LinesWithoutExpectedMovesAndLongOperandListsAreSafe) {
  auto session = std::make_unique<EngineSession>();
  CEpd epd(*session);
  for (const char* text :
       {"4k3/8/8/8/8/8/4P3/4K3 w - - id \"no moves\";\n", "4k3/8/8/8/8/8/4P3/4K3 w - - c0 \"bm e4\";", "", "\n",
        "4k3/8/8/8/8/8/4P3/4K3 w - - bmx e4;"}) {
    std::snprintf(epd.line, sizeof epd.line, "%s", text);
    EXPECT_FALSE(epd.ReadEpdLine()) << text;
    EXPECT_STREQ(epd.line, text);  // untouched
  }

  // As many operands as a line can hold, and an unclosed quote up to the end of the line.
  std::string longLine = "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4";
  int moves = 1;
  for (; longLine.size() < size_t(EPD_LINE) - 14; ++moves) longLine += " e3";
  longLine += "; id \"open";
  ASSERT_LT(longLine.size(), size_t(EPD_LINE));
  std::snprintf(epd.line, sizeof epd.line, "%s", longLine.c_str());
  ASSERT_TRUE(epd.ReadEpdLine());
  EXPECT_EQ(epd.bestMoves.count, moves);
  EXPECT_STREQ(epd.bestMoves.text[0], "e2e4");
  EXPECT_STREQ(epd.bestMoves.text[epd.bestMoves.count - 1], "e2e3");
}

}  // namespace
