#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "search_fixture.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* WAC1 = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1";
constexpr const char* BACK_RANK_MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
constexpr const char* BLACK_MATED = "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1";
constexpr const char* BLACK_STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
// White's only move is a3a4 and nothing can be captured: the first iteration counts 2 nodes.
constexpr const char* ONE_QUIET_MOVE = "8/8/8/8/8/P6p/5k1P/7K w - - 0 1";

// Result, best move, final depth and nodes of one probe. The final depth is the iteration the
// probe would have run next, or the one that ended it with a mate score.
struct Outcome {
  int result;
  std::string best;
  int depth;
  int nodes;
};

Outcome RunProbe(const char* fen, int depthLimit, int nodeLimit = 0, int timeLimit = 0) {
  auto c = ContextFor(fen);
  c->depthLimit = depthLimit;
  c->nodeLimit = nodeLimit;
  c->timeLimit = timeLimit;
  Probe(*c);
  EXPECT_EQ(c->ply, 0);
  EXPECT_EQ(c->sorterLevel, 0);
  return {c->result, c->bestText, c->depth, c->nodes};
}

}  // namespace

TEST(Probe, MatesAndStalemateAtTheRoot) {
  const Outcome mateInOne = RunProbe(BACK_RANK_MATE_IN_ONE, 1);
  EXPECT_EQ(mateInOne.result, 29998);
  EXPECT_EQ(mateInOne.best, "a1a8");

  const Outcome mated = RunProbe(BLACK_MATED, 0);
  EXPECT_EQ(mated.result, -30000);
  EXPECT_EQ(mated.best, "resign");
  EXPECT_EQ(mated.depth, 2);  // "resign" comes from the second iteration
  EXPECT_EQ(mated.nodes, 0);

  const Outcome matedDepth1 = RunProbe(BLACK_MATED, 1);
  EXPECT_EQ(matedDepth1.result, -30000);
  EXPECT_EQ(matedDepth1.best, "");
  EXPECT_EQ(matedDepth1.depth, 2);

  const Outcome stalemate = RunProbe(BLACK_STALEMATED, 0);
  EXPECT_EQ(stalemate.result, 0);
  EXPECT_EQ(stalemate.best, "");
  EXPECT_EQ(stalemate.depth, 66);  // every iteration up to 65 ran
  EXPECT_EQ(stalemate.nodes, 0);
  EXPECT_EQ(RunProbe(BLACK_STALEMATED, 3).depth, 4);
}

TEST(Probe, RootKingCaptureIsAMateGiven) {
  // Black to move while White's king stands in check: taking it scores 29999, not "resign".
  const Outcome o = RunProbe("4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", 3);
  EXPECT_EQ(o.result, 29999);
  EXPECT_EQ(o.best, "e2e1");
}

TEST(Probe, DepthLimitRunsThatManyIterations) {
  const Outcome d2 = RunProbe(START, 2);
  const Outcome d3 = RunProbe(START, 3);
  EXPECT_EQ(d2.depth, 3);
  EXPECT_EQ(d3.depth, 4);
  EXPECT_GT(d3.nodes, d2.nodes);
}

TEST(Probe, NodeBudgetStopsAfterTheFirstIterationThatExceedsIt) {
  struct Case {
    const char* fen;
    int iterations;  // where the budget of 4 stops
  };
  for (const Case& k : {Case{START, 1}, Case{WAC1, 1}, Case{ONE_QUIET_MOVE, 2}}) {
    SCOPED_TRACE(k.fen);
    const Outcome budget = RunProbe(k.fen, 0, 4);
    // The same probe with the depth limit where it stopped, and one iteration less.
    const Outcome same = RunProbe(k.fen, k.iterations);
    EXPECT_EQ(budget.depth, k.iterations + 1);
    EXPECT_EQ(budget.nodes, same.nodes);
    EXPECT_EQ(budget.best, same.best);
    EXPECT_EQ(budget.result, same.result);
    EXPECT_GT(budget.nodes, 4);
    if (k.iterations > 1) {
      EXPECT_LE(RunProbe(k.fen, k.iterations - 1).nodes, 4);
    }
  }
  // With a time limit the budget is also tested inside an iteration, every 5000 nodes.
  const Outcome timed = RunProbe(WAC1, 0, 4, 1000000);
  EXPECT_EQ(timed.depth, 2);
}

TEST(Probe, TimeLimitEndsOnTheSecondMateIteration) {
  // The first iteration's mate is not counted: iterations 2 and 3 are the two mate iterations.
  EXPECT_EQ(RunProbe(BACK_RANK_MATE_IN_ONE, 0, 0, 1000000).depth, 3);
  // Without a time limit mate iterations go on until the depth limit.
  EXPECT_EQ(RunProbe(BACK_RANK_MATE_IN_ONE, 5).depth, 6);
}

// Root iteration 2 replayed by hand on a second context in the state the probe's context had
// after iteration 1: the per-move subtree sizes of the iteration decide the order it leaves.
TEST(Probe, RootMovesAreReorderedBySubtreeSize) {
  for (const char* fen : {START, WAC1}) {
    SCOPED_TRACE(fen);
    auto probe = ContextFor(fen, TEST_ROW);
    auto replay = ContextFor(fen, TEST_ROW_B);
    for (CPartida* c : {probe.get(), replay.get()}) {
      c->depthLimit = 1;
      Probe(*c);
      OrderRootMoves(*c);  // as the probe would before a second iteration
    }
    ASSERT_EQ(probe->rootCount, replay->rootCount);
    const int n = probe->rootCount;
    ASSERT_GT(n, 3);

    // Replay: root search of depth 2 over the list as iteration 1 left it.
    std::map<uintptr_t, int> subtree;
    CPartida& r = *replay;
    r.ply = 1;
    int best = -INF, bestIndex = 0;
    for (int i = 0; i < n; ++i) {
      const CJugada m = r.rootMoves[i];
      const int castle = r.board.castleFlags, ep = r.board.epSquare;
      MakeMove(r.board, m);
      int before = r.nodes, score;
      if (i == 0) {
        score = -Search(r, 1, -INF, -best);
      } else {
        score = -Search(r, 1, -best - 1, -best);
        if (best < score && score < INF) {
          before = r.nodes;
          score = -Search(r, 1, -INF, -best);
        }
      }
      subtree[m.word] = r.nodes - before;
      UnmakeMove(r.board, m);
      r.board.castleFlags = castle;
      r.board.epSquare = ep;
      if (score > best) {
        best = score;
        bestIndex = i;
      }
    }
    const CJugada bestMove = r.rootMoves[bestIndex];

    ResetPly(*probe);
    probe->seldepth = 0;
    EXPECT_EQ(SearchRoot(*probe, 2), best);
    EXPECT_EQ(probe->rootMoves[0].word, bestMove.word);
    EXPECT_STREQ(probe->bestText, MoveToText(bestMove));
    for (int i = 2; i < n; ++i)
      EXPECT_GE(subtree[probe->rootMoves[i - 1].word], subtree[probe->rootMoves[i].word]) << i;
    if (bestIndex != 0) {
      EXPECT_EQ(probe->rootNodes[0], 999999999);
    }
    for (int i = 1; i < n - 1; ++i) EXPECT_EQ(probe->rootNodes[i], 0);
  }
}

TEST(Search, OnlyQuietNonCheckingCutoffsStoreKillers) {
  struct Case {
    const char* fen;
    bool stored;
  };
  // White is in check from the rook on d1 (no null move then). The only evasion Ne1 gives check
  // to the king on f3; with the king on g4 it does not, and Kg2 is a second quiet evasion.
  for (const Case& k :
       {Case{"8/8/8/8/8/3N1k2/7P/3r3K w - - 0 1", false}, Case{"8/8/8/8/6k1/3N4/7P/3r3K w - - 0 1", true}}) {
    SCOPED_TRACE(k.fen);
    auto c = ContextFor(k.fen);
    c->ply = 0;
    // Every score fails high: even Ne1+ Rxe1 mate scores -29997.
    const int score = Search(*c, 1, -INF, -29999);
    EXPECT_GE(score, -29999);
    EXPECT_EQ(c->ply, 0);
    // The node took the row's first sorter.
    const CSort& s = TestSorters()[TEST_ROW].sorters[0];
    EXPECT_EQ(s.killers[0], 0u);
    if (k.stored) {
      const CJugada killer = CJugada::Make(s.killers[1]);
      EXPECT_EQ(s.killerSlot, 1);
      EXPECT_TRUE(killer.From() == 19 || killer.From() == 7) << killer.Word();  // Nd3 or Kh1
      EXPECT_TRUE(killer.IsQuiet());
      EXPECT_FALSE(killer.GivesCheck());
    } else {
      EXPECT_EQ(s.killers[1], 0u);
      EXPECT_EQ(s.killerSlot, 0);
    }
  }
}

TEST(Probe, KillersCarryOverBetweenProbesOnTheSameRow) {
  // Neither a probe nor a sorter setup clears killers: a depth-1 probe stores none and leaves
  // what was there.
  const u32 marker = 0x7FFFFE;  // matches no move
  auto c = ContextFor(START);
  for (CSort& s : TestSorters()[TEST_ROW].sorters) s.killers[0] = marker;
  c->depthLimit = 1;
  Probe(*c);
  for (const CSort& s : TestSorters()[TEST_ROW].sorters) EXPECT_EQ(s.killers[0], marker);

  // A second probe of the same position starts with the killers of the first one.
  auto run = [](const char* fen) {
    CPartida c2;
    ReadFen(c2.board, fen, 0);
    c2.sorterPool = &TestSorters();
    c2.sorterRow = TEST_ROW;
    c2.nodeLimit = c2.timeLimit = 0;
    c2.depthLimit = 4;
    Probe(c2);
    return c2.nodes;
  };
  ClearRowKillers(TEST_ROW);
  const int fresh = run(WAC1);
  const int again = run(WAC1);
  EXPECT_NE(again, fresh);
  ClearRowKillers(TEST_ROW);
  EXPECT_EQ(run(WAC1), fresh);
  EXPECT_EQ(run(WAC1), again);
}
