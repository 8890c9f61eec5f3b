// The limits of a run where they are re-based or kept: a ponderhit counts the time limit and the
// expansion cap from itself, a node limit beside a clock keeps the clock's limit, a probe cut
// in the middle of a request leaves its node's values alone, and a batch's probes are shared
// with the woken workers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "../bstar/bstar_fixture.h"
#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"

namespace {

using bstar_test::BStarTest;
using bstar_test::FakeClock;

constexpr const char* BUSY = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - ";
constexpr const char* STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - ";

BStarNode LeafFor(const char* fen) {
  BStarNode node{};
  std::strncpy(node.Fen, fen, sizeof node.Fen - 1);
  node.ProbeReal = INF;
  node.Real = node.Opt = node.Pess = INF;
  return node;
}

using LimitsTest = BStarTest;

// A ponderhit 3 s into a run that had made 40 expansions: the timed search starts there, so
// its limit and its cap lie that far beyond the pondering run's start, not at the budget's
// own numbers.
TEST_F(LimitsTest, APonderhitCountsTheLimitAndTheCapFromItself) {
  session.runClock = FakeClock;
  BStarSearch search(session);
  search.clock = FakeClock;
  search.startMs = 1000;
  search.pondering = true;
  search.ponderLimitMs = 1885;
  search.ponderCap = 8000;
  search.expansions = 40;
  search.request.noWorkCap = true;
  search.request.expansionCap = INT32_MAX;
  search.limitMs = INT32_MAX;
  bstar_test::fakeNow = 4000;
  session.signals.ponderHit.atWallMs.store(WallMs());
  session.signals.ponderHit.hit.store(true);
  FollowPonderHit(search);
  EXPECT_FALSE(search.pondering);
  EXPECT_FALSE(search.request.noWorkCap);
  EXPECT_EQ(search.request.expansionCap, 8040);
  // The hit's time on the run's clock is taken back from the wall clock: allow for the moments
  // between the store and the look.
  EXPECT_GE(search.limitMs, 3000 + 1885 - 50);
  EXPECT_LE(search.limitMs, 3000 + 1885);
  // Without a hit, or once it has been followed, nothing changes.
  search.expansions = 500;
  FollowPonderHit(search);
  EXPECT_EQ(search.request.expansionCap, 8040);
  session.signals.ponderHit.hit.store(false);
}

// "go nodes" with a budget (a clock or a movetime) is still limited by the budget's time;
// without one it reads no clock.
TEST_F(LimitsTest, ANodeLimitBesideABudgetKeepsTheBudgetsLimit) {
  session.runClock = FakeClock;
  for (const int budget : {2000, 0}) {
    SearchRequest request;
    session.FillRequest(request, STALEMATE);
    request.budgetMs = budget;
    request.nodeLimit = 3000000;
    BStarSearch search(session);
    testing::internal::CaptureStdout();
    SearchRun(search, request);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(search.limitMs, budget ? budget - 15 : INT32_MAX) << budget;
  }
}

class LimitsSlotsTest : public ::testing::Test {
 protected:
  CSlotManager slots;
  SearchStop stop;
  ProbeCutoff cutoff;
  void TearDown() override {
    slots.SetCutoff(nullptr);
    slots.SetWorkerCount(1);
  }
};

// A node whose realistic value is known asks only for its optimistic probe; when the run's
// stop cuts that probe, the node keeps the Opt it had instead of the cut probe's value.
TEST_F(LimitsSlotsTest, ACutOptimisticProbeWritesNoOpt) {
  cutoff.stop.store(&stop);
  cutoff.armed.store(true);
  slots.SetCutoff(&cutoff);
  stop.Raise();
  for (const int count : {1, 3}) {
    slots.SetWorkerCount(count);
    BStarNode n = LeafFor(BUSY);
    n.ProbeReal = n.Real = 40;
    n.Opt = 123;
    slots.LeafBounds(&n, true, 3000);
    slots.WaitAllIdle();
    EXPECT_EQ(n.Real, 40) << count;
    EXPECT_EQ(n.Opt, 123) << count;
  }
}

// Workers that have gone to sleep between batches are woken for the next one and take some of
// its probes: over a few long batches the caller does not run them all (the bounds are the same
// either way, so only the share shows).
TEST_F(LimitsSlotsTest, WokenWorkersTakeProbesOfABatch) {
  slots.SetWorkerCount(4);
  int64_t workerNodes = 0;
  for (int round = 0; round < 8 && workerNodes == 0; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the workers' spinning
    std::vector<BStarNode> nodes(12, LeafFor(BUSY));
    for (BStarNode& n : nodes) slots.LeafBounds(&n, true, 20000);
    slots.WaitAllIdle();
    for (int j = 1; j < 4; ++j) workerNodes += slots.Slot(j).probeNodes;
  }
  EXPECT_GT(workerNodes, 0);
}

}  // namespace
