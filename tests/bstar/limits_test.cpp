// The limits of a run: computed from the request, re-based on a ponderhit, which counts the time
// limit and the expansion cap from itself, and kept where they must be: a node limit beside a
// clock keeps the clock's limit, a probe cut
// in the middle of a request leaves its node's values alone, and a batch's probes are shared
// with the woken workers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

using bstar_test::LeafFor;
using LimitsTest = BStarTest;

// The limits of a run from its request alone: the budget's time limit less its margin, the
// shortest limit for a tiny budget, no clock for a node limit alone (a node limit beside a budget
// keeps the budget's limit), no work cap for pondering and analysis, the credit grown with the
// threads only when it scales, and the probes' deadline a little after the limit.
TEST(RunLimits, FromTheRequest) {
  constexpr int32_t NONE = INT32_MAX;
  const struct {
    int budget, threads;
    int64_t nodeLimit;
    int32_t requestBudget;
    bool ponder, noWorkCap, scale;
    int32_t creditNps, limitMs, expansionCap;
    bool untimed, noCap;
    int64_t deadlineMs;
  } cases[] = {
      {2000, 1, 0, 2000, false, false, false, 2800000, 1985, 8000, false, false, 1985 + 62},
      {10, 1, 0, 10, false, false, false, 2800000, 1, 8000, false, false, 1 + 15},
      {2000, 1, 3000000, 2000, false, false, false, 2800000, 1985, 8000, false, false, 1985 + 62},
      {60000, 1, 3000000, 0, false, false, false, 2800000, NONE, 8000, true, false, 0},
      {2000, 1, 0, 2000, true, false, false, 2800000, NONE, NONE, false, true, 0},
      {60000, 1, 0, 0, false, true, false, 2800000, NONE, NONE, false, true, 0},
      {2000, 4, 0, 2000, false, false, false, 2800000, 1985, 8000, false, false, 1985 + 62},
      {2000, 4, 0, 2000, false, false, true, ThreadCredit(2800000, 4), 1985, 8000, false, false, 1985 + 62},
      {2000, 1, 0, 2000, false, false, true, 2800000, 1985, 8000, false, false, 1985 + 62},
  };
  for (const auto& c : cases) {
    SearchRequest r;
    r.budgetMs = c.requestBudget;
    r.nodeLimit = c.nodeLimit;
    r.ponder = c.ponder;
    r.noWorkCap = c.noWorkCap;
    r.scaleCredit = c.scale;
    r.creditNps = 2800000;
    r.expansionCap = 8000;
    const RunLimits l = LimitsOfRun(r, c.budget, c.threads);
    const int index = int(&c - cases);
    EXPECT_EQ(l.creditNps, c.creditNps) << index;
    EXPECT_EQ(l.creditBudget, int32_t(double(c.budget) * c.creditNps / 225000)) << index;
    EXPECT_EQ(l.limitMs, c.limitMs) << index;
    EXPECT_EQ(l.expansionCap, c.expansionCap) << index;
    EXPECT_EQ(l.untimed, c.untimed) << index;
    EXPECT_EQ(l.noWorkCap, c.noCap) << index;
    EXPECT_EQ(l.pondering, c.ponder) << index;
    EXPECT_EQ(l.deadlineMs, c.deadlineMs) << index;
    // The request is left as it was.
    EXPECT_EQ(r.expansionCap, 8000);
    EXPECT_EQ(r.creditNps, 2800000);
  }
}

// A ponderhit 3 s into a run that had made 40 expansions: the timed search starts there, so its
// limit, its cap and the probes' deadline lie that far beyond the pondering run's start, not at
// the budget's own numbers.
TEST(RunLimits, APonderhitCountsTheLimitAndTheCapFromItself) {
  SearchRequest r;
  r.ponder = true;
  r.budgetMs = 1900;
  const RunLimits pondering = LimitsOfRun(r, 1900, 1);
  ASSERT_TRUE(pondering.noWorkCap);
  const RunLimits hit = LimitsAfterPonderHit(pondering, 3000, 40);
  EXPECT_FALSE(hit.pondering);
  EXPECT_FALSE(hit.noWorkCap);
  EXPECT_EQ(hit.limitMs, 3000 + 1885);
  EXPECT_EQ(hit.expansionCap, 40 + MAX_EXPANSIONS);
  EXPECT_EQ(hit.deadlineMs, 3000 + 1885 + 58);
  EXPECT_EQ(hit.creditBudget, pondering.creditBudget);
  EXPECT_EQ(LimitsAfterPonderHit(pondering, int64_t(INT32_MAX) + 5, 40).limitMs, INT32_MAX);
}

// The run follows the ponderhit once, on its own clock: the wall-clock time since the hit is
// taken back from the run's clock.
TEST_F(LimitsTest, ARunFollowsItsPonderhitOnce) {
  session.runClock = FakeClock;
  BStarSearch search(session);
  search.clock = FakeClock;
  search.startMs = 1000;
  SearchRequest r;
  r.ponder = true;
  search.limits = LimitsOfRun(r, 1900, 1);
  search.expansions = 40;
  bstar_test::fakeNow = 4000;
  session.signals.ponderHit.atWallMs.store(WallMs());
  session.signals.ponderHit.hit.store(true);
  FollowPonderHit(search);
  EXPECT_FALSE(search.limits.pondering);
  EXPECT_EQ(search.limits.expansionCap, 40 + MAX_EXPANSIONS);
  // Allow for the moments between the store and the look.
  EXPECT_GE(search.limits.limitMs, 3000 + 1885 - 50);
  EXPECT_LE(search.limits.limitMs, 3000 + 1885);
  search.expansions = 500;
  FollowPonderHit(search);
  EXPECT_EQ(search.limits.expansionCap, 40 + MAX_EXPANSIONS);
  session.signals.ponderHit.hit.store(false);
}

// "go nodes" with a budget (a clock or a movetime) is still limited by the budget's time in a
// whole run; without one it reads no clock.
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
    EXPECT_EQ(search.limits.limitMs, budget ? budget - 15 : INT32_MAX) << budget;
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
// either way, so only the share shows). Each round probes other positions at another budget, so
// that no probe is answered from the probe cache.
TEST_F(LimitsSlotsTest, WokenWorkersTakeProbesOfABatch) {
  std::vector<std::string> fens;
  std::ifstream suite(QUORVANE_TEST_DATA "/wac.epd");
  for (std::string line; std::getline(suite, line) && fens.size() < 120;) {
    std::istringstream words(line);
    std::string board, side, castle, ep;
    if (words >> board >> side >> castle >> ep) fens.push_back(board + " " + side + " " + castle + " " + ep + " ");
  }
  ASSERT_EQ(fens.size(), 120u);
  slots.SetWorkerCount(4);
  int64_t workerNodes = 0;
  for (int round = 0; round < 10 && workerNodes == 0; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the workers' spinning
    std::vector<BStarNode> nodes;
    for (int i = 0; i < 12; ++i) nodes.push_back(LeafFor(fens[size_t(12 * round + i)].c_str()));
    for (BStarNode& n : nodes) slots.LeafBounds(&n, true, 20000 + round);
    slots.WaitAllIdle();
    for (int j = 1; j < 4; ++j) workerNodes += slots.Slot(j).probeNodes;
  }
  EXPECT_GT(workerNodes, 0);
}

}  // namespace
