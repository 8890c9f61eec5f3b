#include <gtest/gtest.h>

#include <cstring>

#include "base/io.h"
#include "search_fixture.h"

namespace {

// Counts n nodes; returns the node number at which the abort flag went up, or 0.
int AbortedAt(CPartida& c, int n, bool testBudget) {
  for (int i = 0; i < n; ++i) {
    CountNode(c, testBudget);
    if (c.Aborted()) return c.nodes;
  }
  return 0;
}

}  // namespace

TEST(CountNode, BudgetAndTimeAreTestedOnlyEvery5000Nodes) {
  struct Case {
    const char* name;
    int timeLimit;
    int nodeLimit;
    int64_t startOffsetMs;  // startMs = now + offset
    bool testBudget;
    int abortedAt;  // 0: never within 12000 nodes
  };
  const Case cases[] = {
      {"no time limit, tiny budget", 0, 4, 0, true, 0},
      {"time limit, budget 4: first check", 1000000, 4, 0, true, 5001},
      {"quiescence never tests the budget", 1000000, 4, 0, false, 0},
      {"budget not yet exceeded at the checks", 1000000, 11000, 0, true, 0},
      {"budget exceeded by the second check", 1000000, 6000, 0, true, 10002},
      {"time over: first check, also in quiescence", 1, 0, -10000, false, 5001},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    c->timeLimit = k.timeLimit;
    c->nodeLimit = k.nodeLimit;
    c->startMs = CpuMs() + k.startOffsetMs;
    EXPECT_EQ(AbortedAt(*c, 12000, k.testBudget), k.abortedAt);
  }
}

TEST(CountNode, CheckpointMovesOnlyWhileTimeIsLeft) {
  auto c = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  c->timeLimit = 1000000;
  c->startMs = CpuMs();
  AbortedAt(*c, 5000, false);
  EXPECT_EQ(c->lastCheckNodes, 0);
  CountNode(*c, false);
  EXPECT_EQ(c->lastCheckNodes, 5001);

  auto late = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  late->timeLimit = 1;
  late->startMs = CpuMs() - 10000;
  AbortedAt(*late, 5001, false);
  EXPECT_TRUE(late->Aborted());
  EXPECT_EQ(late->lastCheckNodes, 0);
}

TEST(SearchContext, PlyBookkeepingAndMateScores) {
  auto c = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  c->ply = 0;
  LeavePly(*c);
  EXPECT_EQ(c->ply, 0);
  EnterPly(*c);
  EnterPly(*c);
  EnterPly(*c);
  EXPECT_EQ(c->ply, 3);
  EXPECT_EQ(c->seldepth, 3);
  EXPECT_EQ(MateScore(*c, 1), 29997);
  EXPECT_EQ(MateScore(*c, -1), -29997);
  LeavePly(*c);
  EXPECT_EQ(c->seldepth, 3);
  c->Abort();
  EnterPly(*c);  // an aborted search no longer goes deeper, but still comes back up
  EXPECT_EQ(c->ply, 2);
  ResetPly(*c);
  EXPECT_EQ(c->ply, 0);
}

TEST(SearchContext, SortersAreTakenFromTheRowAsAStack) {
  auto c = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  const int base = c->sorterLevel;
  PLY a, b;
  TakeSorter(*c, a);
  TakeSorter(*c, b);
  SorterRow& row = TestSorters()[TEST_ROW];
  EXPECT_EQ(a.sorter, &row.sorters[base]);
  EXPECT_EQ(b.sorter, &row.sorters[base + 1]);
  ReleaseSorter(*c);
  ReleaseSorter(*c);
  EXPECT_EQ(c->sorterLevel, base);

  // A caller outside the probes holds the bottom of a row: a probe there starts above it.
  PLY held;
  TakeRowSorter(row, held);
  AttachSorterRow(*c);
  TakeSorter(*c, a);
  EXPECT_EQ(held.sorter, &row.sorters[0]);
  EXPECT_EQ(a.sorter, &row.sorters[1]);
  ReleaseSorter(*c);
  ReleaseRowSorter(row);
  EXPECT_EQ(row.held, 0);
}

TEST(SearchContext, ConstructionAndProbeReset) {
  CPartida c;
  EXPECT_EQ(c.timeLimit, 500000);
  EXPECT_EQ(c.nodes, 0);
  EXPECT_EQ(c.rootCount, 0);
  EXPECT_EQ(c.bestText[0], 0);

  // A probe clears the counters and the abort flag of its own context, no other's, and leaves
  // the limits and the row alone.
  auto p = ContextFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  p->nodes = 77;
  p->lastCheckNodes = 70;
  p->Abort();
  CPartida other;
  other.Abort();
  p->depthLimit = 1;
  p->nodeLimit = 123;
  std::strcpy(p->bestText, "junk");
  Probe(*p);
  EXPECT_FALSE(p->Aborted());
  EXPECT_TRUE(other.Aborted());
  EXPECT_EQ(p->depthLimit, 1);
  EXPECT_EQ(p->nodeLimit, 123);
  EXPECT_EQ(p->sorterRow, TEST_ROW);
  EXPECT_EQ(p->ply, 0);
  EXPECT_EQ(p->sorterLevel, 0);
  EXPECT_GT(p->nodes, 0);
  EXPECT_LT(p->nodes, 77);
  EXPECT_EQ(p->lastCheckNodes, 0);
  EXPECT_STRNE(p->bestText, "junk");
}
