// Worker slots with worker threads: setting the count starts, numbers and stops the workers,
// a batch of requests comes back with the same bounds at every slot count, and B* runs with
// several slots end on a legal move and do not depend on the slot count.
#include "bstar/slots.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../bstar/bstar_fixture.h"
#include "../search/search_fixture.h"
#include "base/io.h"
#include "board/attacks.h"
#include "bstar/bstar.h"
#include "engine/engine.h"

namespace {

// Threads of this process, as the kernel lists them.
int ThreadCount() {
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// The thread count once it settles at `want` (an ended thread leaves the list a moment after
// it is joined), or the last count seen after a few seconds.
int ThreadCountSettled(int want) {
  int n = ThreadCount();
  for (int i = 0; i < 500 && n != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

// The thread count once it has not changed for a while.
int StableThreadCount() {
  int n = ThreadCount(), same = 0;
  for (int i = 0; i < 500 && same < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int m = ThreadCount();
    same = m == n ? same + 1 : 0;
    n = m;
  }
  return n;
}

using bstar_test::LeafFor;
bool IsLegalMove(const char* fen, const std::string& text) {
  auto b = std::make_unique<CDiagrama>();
  InitBoard(*b);
  ReadFen(*b, fen, 0);
  BuildMoveList(*b);
  const int mover = b->side;
  if (FindAndPlay(*b, text.c_str()) != 0) return false;
  return !SquareAttacked(*b, b->kingSquare[mover], mover);
}

const char* const kPositions[] = {
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - ",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - ",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - ",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - ",
};

// Every test leaves the engine with one slot, as it starts.
class SlotsTest : public ::testing::Test {
 protected:
  CSlotManager slots;
  int baseThreads = 0;
  void SetUp() override {
    slots.SetWorkerCount(1);
    std::thread([] {}).join();  // a sanitizer's helper thread starts with the first thread
    baseThreads = StableThreadCount();
  }
  void TearDown() override {
    slots.SetWorkerCount(1);
    EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
  }
};

TEST_F(SlotsTest, SetWorkerCountStartsNumberedWorkersAndSwitchingCountsLeavesNoStrayThread) {
  slots.SetWorkerCount(3);
  // Returns only once every worker runs; slot 0 is the caller's and has no thread of its own.
  EXPECT_EQ(slots.count.load(), 3);
  EXPECT_EQ(slots.started.load(), 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(slots.Slot(j).number, j + 1);
    EXPECT_EQ(slots.Slot(j).index, j);
    EXPECT_EQ(slots.Slot(j).alive.load(), j == 0 ? 0 : 1);
  }
  EXPECT_TRUE(slots.AllAlive());
  EXPECT_TRUE(slots.AllIdle());
  EXPECT_EQ(ThreadCountSettled(baseThreads + 2), baseThreads + 2);

  slots.SetWorkerCount(2);
  EXPECT_EQ(ThreadCountSettled(baseThreads + 1), baseThreads + 1);
  EXPECT_EQ(slots.Slot(1).number, 2);
  EXPECT_EQ(slots.Slot(2).alive.load(), 0);  // the dropped slot is back to its start-up state
  EXPECT_EQ(slots.Slot(2).number, 0);

  // One slot: no worker, slot 0 probing in sorter row 0 with the tree.
  slots.SetWorkerCount(1);
  EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
  EXPECT_EQ(slots.Slot(0).number, 0);
  EXPECT_EQ(slots.Slot(1).alive.load(), 0);
  EXPECT_EQ(slots.started.load(), 0);
}

TEST_F(SlotsTest, CountsOutsideTheSorterRowsAreClamped) {
  // The option announces 0 to 256; slot j probes in sorter row j + 1, so 255 is the last count.
  const struct { int asked, used; } cases[] = {{0, 1}, {-5, 1}, {255, 255}, {256, 255}, {300, 255}};
  for (const auto& c : cases) {
    slots.SetWorkerCount(c.asked);
    EXPECT_EQ(slots.count.load(), c.used) << c.asked;
    const int want = baseThreads + c.used - 1;
    EXPECT_EQ(ThreadCountSettled(want), want) << c.asked;
    EXPECT_TRUE(slots.AllAlive()) << c.asked;
  }
}

TEST_F(SlotsTest, QuitAllAndTheExitWaitEndEveryWorker) {
  slots.SetWorkerCount(4);
  ASSERT_EQ(ThreadCountSettled(baseThreads + 3), baseThreads + 3);
  ShutdownWorkers(slots);
  EXPECT_TRUE(slots.NoneAlive());
  for (int j = 0; j < 4; ++j) EXPECT_EQ(slots.Slot(j).quit.load(), 1);
  EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
}

// The nodes of one batch: every position as a fresh leaf, one already probed that wants its
// optimistic value only, and one whose probe value is a mate (its Opt is that value, no probe).
std::vector<BStarNode> BatchNodes() {
  std::vector<BStarNode> nodes;
  for (const char* fen : kPositions) nodes.push_back(LeafFor(fen));
  nodes.push_back(LeafFor(kPositions[2]));
  nodes.back().ProbeReal = nodes.back().Real = 40;
  nodes.push_back(LeafFor(kPositions[3]));
  nodes.back().ProbeReal = nodes.back().Real = 29960;
  return nodes;
}

TEST_F(SlotsTest, ABatchGivesTheSameBoundsAtEverySlotCount) {
  // Each probe of a batch starts from cleared killers, so what it finds does not depend on the
  // slot that runs it, on the slot count, or on the order in which the probes are taken.
  const int budget = 3000;
  std::vector<BStarNode> want = BatchNodes();
  auto mate = [](int v) { return v > MATE_BOUND || v < -MATE_BOUND; };
  for (BStarNode& n : want) {
    // The optimistic probe runs unless the node was a mate already when it was queued.
    const int64_t before = slots.Slot(0).probeNodes;
    const bool optimistic = n.ProbeReal == INF || !mate(n.Real);
    if (n.ProbeReal == INF) n.Real = n.ProbeReal = RealisticProbe(slots.Slot(0), &n, budget);
    const int opt = optimistic ? OptimisticProbe(slots.Slot(0), &n, budget) : 0;
    n.Opt = mate(n.Real) ? n.Real : opt;
    n.ProbeNodes = slots.Slot(0).probeNodes - before;
  }
  for (int count : {2, 3, 7}) {
    slots.SetWorkerCount(count);
    const int64_t callerNodes = slots.Slot(0).probeNodes;
    std::vector<BStarNode> got = BatchNodes();
    for (BStarNode& n : got) slots.LeafBounds(&n, true, budget);
    EXPECT_FALSE(slots.AllIdle());
    slots.WaitAllIdle();
    EXPECT_TRUE(slots.AllIdle());
    // The caller takes probes of the batch too.
    EXPECT_GT(slots.Slot(0).probeNodes, callerNodes) << count;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Real, want[i].Real) << count << " slots, node " << i;
      EXPECT_EQ(got[i].ProbeReal, want[i].ProbeReal) << count << " slots, node " << i;
      EXPECT_EQ(got[i].Opt, want[i].Opt) << count << " slots, node " << i;
      EXPECT_EQ(got[i].ProbeNodes, want[i].ProbeNodes) << count << " slots, node " << i;
      EXPECT_EQ(got[i].ProbeNodes > 0, i + 1 < got.size()) << count << " slots, node " << i;
    }
  }
}

TEST_F(SlotsTest, OneSlotProbesAtOnceInRowZeroAndCarriesItsKillers) {
  // One slot: LeafBounds does the work at once, in the tree's sorter row 0, and each probe
  // starts with the killer moves the one before it left there. Row 1, the row of slot 0 with
  // more slots, is not touched.
  const int budget = 3000;
  const u32 marker = 0x1234;
  for (CSort& s : slots.sorters[1].sorters) s.killers[0] = marker;
  auto bound = [&] {
    BStarNode n = LeafFor(kPositions[0]);
    slots.LeafBounds(&n, true, budget);
    EXPECT_TRUE(slots.AllIdle());
    EXPECT_NE(n.ProbeReal, INF);
    return n;
  };
  slots.sorters.ClearKillers(0);
  const BStarNode first = bound();
  const BStarNode second = bound();
  EXPECT_NE(second.ProbeNodes, first.ProbeNodes);
  slots.sorters.ClearKillers(0);
  const BStarNode again = bound();
  EXPECT_EQ(again.Real, first.Real);
  EXPECT_EQ(again.Opt, first.Opt);
  EXPECT_EQ(again.ProbeNodes, first.ProbeNodes);
  for (const CSort& s : slots.sorters[1].sorters) EXPECT_EQ(s.killers[0], marker);
  slots.sorters.ClearKillers(1);
}

TEST_F(SlotsTest, NoRequestIsLostWhenMoreAreQueuedThanABatchHolds) {
  // Quick probes in batches that fill up and start while more requests come.
  slots.SetWorkerCount(4);
  BStarNode one = LeafFor(kPositions[0]);
  const int want = RealisticProbe(slots.Slot(0), &one, 40);
  std::vector<BStarNode> nodes(3 * MAX_MOVES + 7, LeafFor(kPositions[0]));
  for (BStarNode& n : nodes) slots.LeafBounds(&n, false, 40);
  slots.WaitAllIdle();
  int done = 0;
  for (const BStarNode& n : nodes) done += n.ProbeReal == want && n.Real == want;
  EXPECT_EQ(done, int(nodes.size()));
}

// B* runs ended by a clock that jumps after a fixed number of expansions.
class SlotsSearchTest : public bstar_test::BStarTest {
 protected:
  void TearDown() override {
    slots.SetWorkerCount(1);
    bstar_test::BStarTest::TearDown();
  }

  std::vector<std::string> FixedRun(const char* fen, int expansions) {
    if (tree.root) tree.FreeSubtree(tree.root);  // a fresh tree, without rebuilding the whole pool
    tree.root = nullptr;
    for (int row = 0; row <= 4; ++row) slots.sorters.ClearKillers(row);
    auto search = std::make_unique<BStarSearch>(session);
    session.runClock = bstar_test::FakeClock;
    bstar_test::watched = search.get();
    bstar_test::jumpAt = expansions;
    std::vector<std::string> lines = Run(*search, fen, 250);
    bstar_test::watched = nullptr;
    return lines;
  }
};

TEST_F(SlotsSearchTest, EverySlotCountEndsOnALegalMoveAndOneSlotIsUnchanged) {
  session.scaleCredit = false;  // the credit of one thread at every count: the same tree
  std::vector<std::vector<std::string>> before, twoSlots;
  for (const char* fen : kPositions) before.push_back(FixedRun(fen, 30));
  for (int n : {2, 4, 1}) {
    slots.SetWorkerCount(n);
    for (size_t i = 0; i < std::size(kPositions); ++i) {
      const std::vector<std::string> lines = FixedRun(kPositions[i], 30);
      ASSERT_FALSE(lines.empty());
      const std::string& last = lines.back();
      ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
      EXPECT_TRUE(IsLegalMove(kPositions[i], last.substr(9))) << n << " slots: " << kPositions[i] << " " << last;
      // Back to one slot, the run is the one from before any worker ran; with more slots the
      // run does not depend on their number.
      if (n == 1) {
        EXPECT_EQ(lines, before[i]) << kPositions[i];
      } else if (n == 2) {
        twoSlots.push_back(lines);
      } else {
        EXPECT_EQ(lines, twoSlots[i]) << kPositions[i];
      }
    }
  }
}

TEST_F(SlotsSearchTest, ARunMeasuresTheWallClockWhenItAnswersAClockOrWorkersRun) {
  // One slot: a search on a clock measures the wall, any other the process's CPU time; with
  // workers every run measures the wall.
  const struct {
    int slots;
    bool wallClock;
    int64_t (*clock)();
  } cases[] = {{1, false, CpuMs}, {1, true, WallMs}, {2, false, WallMs}, {2, true, WallMs}};
  for (const auto& c : cases) {
    slots.SetWorkerCount(c.slots);
    if (tree.root) tree.FreeSubtree(tree.root);
    tree.root = nullptr;
    auto search = std::make_unique<BStarSearch>(session);
    SearchRequest request;
    session.FillRequest(request, kPositions[0]);
    request.budgetMs = 20;
    request.wallClock = c.wallClock;
    request.quiet = true;
    SearchRun(*search, request);
    EXPECT_EQ(search->clock, c.clock) << c.slots << " slots, wall clock asked " << c.wallClock;
  }
}

}  // namespace
