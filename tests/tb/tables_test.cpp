// The tablebase module against the system's probing library and Debian's 3-piece tables: the
// results of positions whose outcome is known, the root's table move played out to the mate,
// and the probe search taking a capture into a table position at the table's value. A build
// without the library (the i386 preset) checks that a path loads nothing.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tb/tb.h"

#ifdef QUORVANE_GAVIOTA

namespace {

constexpr const char* TABLES = "/usr/share/gaviotatb/gtb4";

CDiagrama Board(const char* fen) {
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, fen, 0);
  PrepareEval(b);
  return b;
}

// The tables are unloaded when the fixture goes.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    tables.SetPath(TABLES);
    ASSERT_EQ(tables.PieceLimit(), 3) << "Debian's gaviotatb package is missing: " << TABLES;
  }

  TbResult ProbeFen(const char* fen) const {
    TbResult r;
    const CDiagrama b = Board(fen);
    EXPECT_TRUE(tables.Probe(b, r)) << fen;
    return r;
  }

  Tablebases tables;
};

}  // namespace

// Win, draw and loss of KQK, KRK and KPK with either side to move; the mate distance where it is
// short enough to know by hand (-1 stands for "not checked").
TEST_F(Tables, KnownResults) {
  const struct {
    const char* fen;
    int wdl;
    int plies;
  } cases[] = {
      {"k7/8/1K6/8/8/8/8/6Q1 w - -", 1, 1},   // Qg8 mates
      {"k7/8/1K6/8/8/8/8/6Q1 b - -", -1, 2},  // Kb8, then Qg8 mates
      {"8/8/8/3k4/8/8/8/KQ6 w - -", 1, -1},
      {"8/8/8/8/8/8/1Qk5/7K b - -", 0, 0},   // Kxb2
      {"k7/2Q5/1K6/8/8/8/8/8 b - -", 0, 0},  // stalemate
      {"k7/8/1K6/8/8/8/8/7R w - -", 1, 1},   // Rh8 mates
      {"k7/8/1K6/8/8/8/8/7R b - -", -1, 2},
      {"R6k/8/6K1/8/8/8/8/8 b - -", -1, 0},  // mated already
      {"8/8/8/8/8/8/1Rk5/7K b - -", 0, 0},   // Kxb2
      {"8/8/8/8/8/2k5/8/KR6 w - -", 1, -1},
      {"4k3/8/4K3/4P3/8/8/8/8 w - -", 1, -1},  // the king in front of its pawn on the sixth
      {"4k3/8/4K3/4P3/8/8/8/8 b - -", -1, -1},
      {"k7/8/8/8/8/8/P7/K7 w - -", 0, 0},  // the rook pawn against the king in its corner
      {"k7/8/8/8/8/8/P7/K7 b - -", 0, 0},
      {"8/8/8/8/4p3/4k3/8/4K3 b - -", 1, -1},  // Black's pawn
      {"8/8/8/8/4p3/4k3/8/4K3 w - -", -1, -1},
  };
  for (const auto& c : cases) {
    const TbResult r = ProbeFen(c.fen);
    EXPECT_EQ(r.wdl, c.wdl) << c.fen;
    if (c.plies >= 0) {
      EXPECT_EQ(r.plies, c.plies) << c.fen;
    }
  }
}

// What the tables do not hold: more pieces than loaded, a castling right, and everything once
// the path is empty again.
TEST_F(Tables, Uncovered) {
  TbResult r;
  EXPECT_FALSE(tables.Probe(Board("8/8/8/3k4/8/8/1q6/1R2K3 w - -"), r));
  EXPECT_FALSE(tables.Probe(Board("4k3/8/8/8/8/8/8/4K2R w K -"), r));
  EXPECT_TRUE(tables.Probe(Board("4k3/8/8/8/8/8/8/4K2R w - -"), r));
  SetChess960Rules(true);  // a Chess960 right with the king on b1 and the rook on g1
  EXPECT_FALSE(tables.Probe(Board("4k3/8/8/8/8/8/8/1K4R1 w G -"), r));
  EXPECT_TRUE(tables.Probe(Board("4k3/8/8/8/8/8/8/1K4R1 w - -"), r));
  SetChess960Rules(false);
  tables.SetPath("");
  EXPECT_EQ(tables.PieceLimit(), 0);
  EXPECT_FALSE(tables.Probe(Board("4k3/8/8/8/8/8/8/4K2R w - -"), r));
  tables.SetPath("/nonexistent;/tmp");
  EXPECT_EQ(tables.PieceLimit(), 0);
  tables.SetPath(" /nonexistent ; /usr/share/gaviotatb/gtb2 ");
  EXPECT_EQ(tables.PieceLimit(), 3);
}

// Both sides play the table's moves from won positions: the winner mates in exactly the plies
// the table gave, each move one ply nearer, and the loser resists as long as it can.
TEST_F(Tables, RootMovesPlayOutToTheMate) {
  for (const char* fen : {"8/8/8/8/8/2k5/8/KR6 w - -", "8/8/8/4k3/8/8/8/KQ6 b - -", "4k3/8/8/8/8/8/4P3/4K3 w - -",
                          "8/8/8/8/4p3/4k3/8/4K3 b - -"}) {
    CDiagrama b = Board(fen);
    TbResult start = ProbeFen(fen);
    const bool winnerToMove = start.wdl > 0;
    ASSERT_NE(start.wdl, 0) << fen;
    int plies = start.plies;
    for (int moveNumber = 0; plies > 0; ++moveNumber) {
      TbRootChoice choice;
      ASSERT_TRUE(TbRootMove(tables, b, nullptr, nullptr, choice)) << fen << " after " << moveNumber;
      const bool winner = (moveNumber % 2 == 0) == winnerToMove;
      EXPECT_EQ(choice.after.wdl, winner ? 1 : -1) << fen;
      EXPECT_EQ(choice.after.plies, plies) << fen << " after " << moveNumber;
      ASSERT_TRUE(MakeMove(b, choice.move));
      TbResult now;
      ASSERT_TRUE(tables.Probe(b, now));
      EXPECT_EQ(now.wdl, winner ? -1 : 1);
      EXPECT_EQ(now.plies, plies - 1);
      plies = now.plies;
    }
    // The side to move is mated.
    BuildMoveList(b);
    int legal = 0;
    for (int i = 0; i < b.moveCount; ++i) legal += MoveIsLegal(b, b.moves[i]);
    EXPECT_EQ(legal, 0) << fen;
    EXPECT_TRUE(InCheck(b)) << fen;
  }
}

// A drawn root keeps the draw, a root limited to some moves chooses among them only, and the
// root of a position the tables do not hold has no table move.
TEST_F(Tables, RootChoiceLimits) {
  TbRootChoice choice;
  // Black's only drawing move takes the queen.
  ASSERT_TRUE(TbRootMove(tables, Board("8/8/8/8/8/8/1Qk5/7K b - -"), nullptr, nullptr, choice));
  EXPECT_STREQ(MoveToText(choice.move), "c2b2");
  EXPECT_EQ(choice.after.wdl, 0);
  // Limited to one king move, Black is lost.
  const auto onlyC2D3 = [](CJugada m, const void*) { return std::string(MoveToText(m)) == "c2d3"; };
  ASSERT_TRUE(TbRootMove(tables, Board("8/8/8/8/8/8/1Qk5/7K b - -"), onlyC2D3, nullptr, choice));
  EXPECT_STREQ(MoveToText(choice.move), "c2d3");
  EXPECT_EQ(choice.after.wdl, -1);
  EXPECT_FALSE(TbRootMove(tables, Board("8/8/8/3k4/8/8/1q6/1R2K3 w - -"), nullptr, nullptr, choice));
  EXPECT_FALSE(TbRootMove(tables, Board("4k3/8/8/8/8/8/8/4K2R w K -"), nullptr, nullptr, choice));
}

// The probe search values a capture into a table position as the mate the table gives: Rxb2
// leaves a won KRK, and the probe's score is that mate seen from the root.
TEST_F(Tables, ProbeSearchTakesTheTableValue) {
  const char* fen = "8/8/8/3k4/8/8/1q6/1R2K3 w - -";
  const TbResult after = ProbeFen("8/8/8/3k4/8/8/1R6/4K3 b - -");
  ASSERT_EQ(after.wdl, -1);
  CPartida c;
  c.tables = &tables;
  ReadFen(c.board, fen, 0);
  PrepareEval(c.board);
  static SorterPool sorters;
  c.sorterPool = &sorters;
  c.sorterRow = 203;
  AttachSorterRow(c);
  c.nodeLimit = 5000;
  c.depthLimit = 0;
  c.timeLimit = 0;
  Probe(c);
  EXPECT_EQ(c.result, -TbScore(after, 2));  // the child sits at ply 1 of the probe
  EXPECT_GT(c.result, MATE_BOUND);
  EXPECT_STREQ(c.bestText, "b1b2");
}

#else

// Without the library a path loads nothing and no position is covered.
TEST(TablesAbsent, PathLoadsNothing) {
  EXPECT_FALSE(TbBuiltIn());
  Tablebases tables;
  tables.SetPath("/usr/share/gaviotatb/gtb4");
  EXPECT_EQ(tables.PieceLimit(), 0);
  tables.SetPath("");
}

#endif
