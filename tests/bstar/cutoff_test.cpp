// Probes that end early: the node cap that bounds one iteration, "stop" cutting the probes of
// an armed run (and only of an armed run), and what an expansion cut short leaves in the tree.
#include <climits>
#include <cstring>

#include "../search/search_fixture.h"
#include "bstar/slots.h"
#include "bstar_fixture.h"

namespace {

using bstar_test::BStarTest;

// Nine queens a side: the first iteration's quiescence alone runs for minutes.
constexpr const char* QUEENS = "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - ";
constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";

class CutoffTest : public BStarTest {
 protected:
  // The session's cut-off, looking at a raised stop, obeyed by the slots' probes as during a run.
  SearchStop stop;
  ProbeCutoff& cutoff = session.signals.cutoff;

  void SetUp() override {
    BStarTest::SetUp();
    stop.Raise();
    cutoff.stop = &stop;
    slots.SetCutoff(&cutoff);
  }
  void TearDown() override {
    slots.SetCutoff(nullptr);
    cutoff.armed = false;
    cutoff.stop = nullptr;
    cutoff.deadline = 0;
    cutoff.wallDeadline = 0;
    BStarTest::TearDown();
  }

  // The search state as SearchRun leaves it before the driver starts, on a fresh tree.
  void NewRoot(BStarSearch& search, const char* fen) {
    tree.root = tree.Alloc();
    std::strcpy(tree.root->Fen, fen);
    search.limits.creditBudget = 20000;
    Expand(search, tree.root);
  }
};

TEST(ProbeNodeCap, StaysFarAboveTheLimitAndWithinTheCounters) {
  EXPECT_GE(ProbeNodeCap(1), 50000);
  EXPECT_GE(ProbeNodeCap(3000), 100 * 3000);
  EXPECT_GT(ProbeNodeCap(INT_MAX), 0);
  EXPECT_LE(ProbeNodeCap(INT_MAX), INT_MAX - 2 * PROBE_POLL_NODES);
}

TEST_F(CutoffTest, NodeCapEndsAnIterationThatWouldNotEnd) {
  for (int limit : {1, 200}) {
    auto c = ContextFor(QUEENS);
    c->nodeLimit = limit;
    Probe(*c);
    EXPECT_LE(c->nodes, ProbeNodeCap(limit) + PROBE_POLL_NODES) << limit;
    EXPECT_LE(c->depth, 2) << limit;  // cut inside the first iteration
  }
}

TEST_F(CutoffTest, StopCutsProbesOnlyWhileARunArmsIt) {
  for (bool armed : {false, true}) {
    cutoff.armed = armed;
    auto c = ContextFor(START);
    c->cutoff = &cutoff;
    c->depthLimit = 6;
    Probe(*c);
    if (armed) EXPECT_LE(c->nodes, PROBE_POLL_NODES) << c->nodes;
    else EXPECT_EQ(c->depth, 7);  // a tool's probe runs as asked
  }
}

TEST_F(CutoffTest, CutProbeWritesNoBound) {
  BStarNode node{};
  std::strcpy(node.Fen, START);
  node.ProbeReal = INF;
  node.Real = node.Opt = node.Pess = 12345;
  cutoff.armed = true;
  ComputeLeafBounds(slots.Slot(0), &node, true, 1000000);
  EXPECT_EQ(node.ProbeReal, INF);
  EXPECT_EQ(node.Real, 12345);
  EXPECT_EQ(node.Opt, 12345);
}

// Below the root, a cut expansion is undone: the leaf stays a leaf, its would-be children go
// back to the pool, and the counts are as before.
TEST_F(CutoffTest, CutExpansionBelowTheRootIsUndone) {
  BStarSearch search(session);
  FixProbeDepth(search, 2);
  NewRoot(search, START);
  BStarNode* leaf = tree.root->FirstChild;
  const int free = tree.freeCount, expansions = search.expansions, phase = search.phaseExpansions;
  const int rootSize = tree.root->SubtreeSize, real = leaf->Real, opt = leaf->Opt;
  cutoff.armed = true;
  Expand(search, leaf);
  EXPECT_TRUE(search.interrupted);
  EXPECT_EQ(leaf->FirstChild, nullptr);
  EXPECT_EQ(leaf->Children, 0);
  EXPECT_EQ(leaf->SubtreeSize, 0);
  EXPECT_EQ(leaf->Real, real);
  EXPECT_EQ(leaf->Opt, opt);
  EXPECT_EQ(tree.root->SubtreeSize, rootSize);
  EXPECT_EQ(tree.freeCount, free);
  EXPECT_EQ(search.expansions, expansions);
  EXPECT_EQ(search.phaseExpansions, phase);
}

// The root's own expansion cut short still gives every move a realistic value, so that the
// run has an answer; the expansion stands.
TEST_F(CutoffTest, CutRootExpansionValuesEveryMove) {
  for (const char* fen : {START, QUEENS}) {
    tree.Init();
    BStarSearch search(session);
    FixProbeDepth(search, 1000000);
    cutoff.armed = true;
    NewRoot(search, fen);
    EXPECT_FALSE(search.interrupted);
    EXPECT_GT(tree.root->Children, 0);
    for (BStarNode* ch = tree.root->FirstChild; ch; ch = ch->Next) {
      EXPECT_NE(ch->ProbeReal, INF) << ch->MoveText;
      EXPECT_EQ(ch->Real, ch->ProbeReal);
    }
    EXPECT_TRUE(cutoff.armed);
    EXPECT_EQ(cutoff.shortCap, 0);
    tree.FreeSubtree(tree.root);
    tree.root = nullptr;
  }
}

}  // namespace
