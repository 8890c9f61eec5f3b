// The check that keeps the searches off positions no game reaches.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "test_positions.h"

namespace {

using test_positions::Board;
using test_positions::ReadLines;

// The count cases stay within the other limits, so the expected reason is the only one that fits:
// the first has 19 white pieces but just 10 knights, the second 15 knights but just 16 pieces. The
// empty board lacks both kings and expects White's to be reported. The rook on h8 checking a8 is a
// fault only with White to move.
TEST(PositionFault, ReasonsForUnreachablePositions) {
  const struct {
    const char* fen;
    const char* fault;  // null: the position may be searched
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", nullptr},
      {"k6R/8/8/8/8/8/8/K7 b - -", nullptr},                           // the side to move may be in check
      {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - -", nullptr},  // odd, but every count is legal
      {"4k3/8/8/8/PPPPPPPP/8/NNNNNNNN/NN2K3 w - -", "white has more than 16 pieces"},
      {"4k3/8/8/8/8/8/NNNNNNNN/NNNNKNNN w - -", "white has more than 10 knights"},
      {"qqqqkqqq/qqqq4/8/8/8/8/8/4K3 w - -", "black has more than 10 queens"},
      {"4k3/pppppppp/ppp5/8/8/8/8/4K3 w - -", "black has more than 10 pawns"},
      {"8/8/8/8/8/8/8/K7 w - -", "black has no king"},
      {"k7/8/8/8/8/8/8/8 b - -", "white has no king"},
      {"8/8/8/8/8/8/8/8 w - -", "white has no king"},
      {"kk6/8/8/8/8/8/8/K7 w - -", "black has more than one king"},
      {"k7/8/8/8/8/8/8/K6K b - -", "white has more than one king"},
      {"kP6/8/8/8/8/8/8/K7 w - -", "pawn on the first or last rank"},
      {"k7/8/8/8/8/8/8/K6p b - -", "pawn on the first or last rank"},
      {"k6R/8/8/8/8/8/8/K7 w - -", "the side not to move is in check"},
      {"k7/8/8/8/8/1n6/8/K7 b - -", "the side not to move is in check"},
  };
  for (const auto& c : cases) {
    const CDiagrama b = Board(c.fen);
    const char* fault = PositionFault(b);
    // A null result becomes "-" because a std::string must not be built from a null pointer.
    EXPECT_EQ(std::string(fault ? fault : "-"), std::string(c.fault ? c.fault : "-")) << c.fen;
  }
}

TEST(PositionFault, EverySuitePositionPasses) {
  for (const char* file : {"wac.epd", "perftsuite.epd"})
    for (const std::string& line : ReadLines(file)) {
      // The board is a temporary, gone after this statement, so the returned text must not live
      // inside it. The message is streamed only on failure, when fault is not null.
      const char* fault = PositionFault(Board(line));
      EXPECT_EQ(fault, nullptr) << line << ": " << fault;
    }
}

}  // namespace
