#include <gtest/gtest.h>

#include "search_fixture.h"

namespace {

struct QuiesceRun {
  int score;
  int nodes;
  int staticScore;
};

QuiesceRun RunQuiesce(const char* fen, int alpha = -INF, int beta = INF, int ply = 0) {
  auto c = ContextFor(fen);
  c->ply = ply;
  const int level = c->sorterLevel;
  const int score = Quiesce(*c, alpha, beta);
  EXPECT_EQ(c->ply, ply);
  EXPECT_EQ(c->sorterLevel, level);
  return {score, c->nodes, StaticScore(c->board)};
}

}  // namespace

TEST(Quiesce, SearchesOnlyCapturesThatDoNotLoseMaterialAtFirstSight) {
  struct Case {
    const char* name;
    const char* fen;
    bool searched;
  };
  const Case cases[] = {
      {"queen takes an undefended pawn (key 252)", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", false},
      {"queen takes a defended pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", false},
      {"bishop takes knight (key 255 here)", "4k3/8/8/3n4/8/8/6B1/4K3 w - - 0 1", false},
      {"pawn takes knight (key 321)", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", true},
      {"rook takes rook (key 320)", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", true},
      {"knight takes bishop (key 321)", "4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", true},
      {"promotion to a queen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", true},
      {"en passant capture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QuiesceRun r = RunQuiesce(k.fen);
    if (k.searched) {
      EXPECT_GT(r.nodes, 1);
      EXPECT_GT(r.score, r.staticScore);
    } else {
      EXPECT_EQ(r.nodes, 1);
      EXPECT_EQ(r.score, r.staticScore);
    }
  }
}

TEST(Quiesce, StandPat) {
  // The stand-pat value is the running score for White and its negation for Black.
  auto black = ContextFor("4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1");
  EXPECT_EQ(Quiesce(*black, -INF, INF), -black->board.score);
  EXPECT_LT(-black->board.score, 0);

  // Not in check: a static score at or above beta cuts off at once.
  const char* pawnTakesKnight = "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1";
  const int eval = RunQuiesce(pawnTakesKnight).staticScore;
  const QuiesceRun cut = RunQuiesce(pawnTakesKnight, -INF, eval);
  EXPECT_EQ(cut.score, eval);
  EXPECT_EQ(cut.nodes, 1);

  // In check there is no cut-off on the static score: hxg3 is still searched, and the result
  // never drops below the static score.
  const char* knightCheck = "k7/8/8/8/8/6n1/7P/7K w - - 0 1";
  const int checkedEval = RunQuiesce(knightCheck, -INF, -INF + 1).staticScore;
  const QuiesceRun inCheck = RunQuiesce(knightCheck, -INF, checkedEval - 100);
  EXPECT_GT(inCheck.nodes, 1);
  EXPECT_GE(inCheck.score, checkedEval);

  // In check with nothing to capture: no evasions, no mate detection, just the static score.
  const QuiesceRun noCapture = RunQuiesce("k7/8/8/8/8/8/8/r6K w - - 0 1");
  EXPECT_EQ(noCapture.score, noCapture.staticScore);
  EXPECT_EQ(noCapture.nodes, 1);
}

TEST(Quiesce, PlyLimitAndAbortReturnTheStaticScoreUncounted) {
  const char* fen = "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1";
  for (int ply : {64, 70}) {
    const QuiesceRun r = RunQuiesce(fen, -INF, INF, ply);
    EXPECT_EQ(r.score, r.staticScore) << ply;
    EXPECT_EQ(r.nodes, 0) << ply;
  }
  EXPECT_GT(RunQuiesce(fen, -INF, INF, 63).nodes, 0);

  auto c = ContextFor(fen);
  c->Abort();
  EXPECT_EQ(Quiesce(*c, -INF, INF), StaticScore(c->board));
  EXPECT_EQ(c->nodes, 0);
}
