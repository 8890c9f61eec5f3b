// Worker slots with worker threads: setting the count starts, numbers and stops the workers,
// requests go to the lowest idle slot and come back with the same bounds as one slot gives,
// and B* runs with several slots end on a legal move.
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

BStarNode LeafFor(const char* fen) {
  BStarNode node{};
  std::strncpy(node.Fen, fen, sizeof node.Fen - 1);
  node.ProbeReal = INF;
  node.Real = node.Opt = node.Pess = INF;
  return node;
}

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
  int baseThreads = 0;
  void SetUp() override {
    slotManager.SetWorkerCount(1);
    std::thread([] {}).join();  // a sanitizer's helper thread starts with the first thread
    baseThreads = StableThreadCount();
  }
  void TearDown() override {
    slotManager.SetWorkerCount(1);
    EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
  }
};

TEST_F(SlotsTest, SetWorkerCountStartsNumberedWorkersAndSwitchingCountsLeavesNoStrayThread) {
  slotManager.SetWorkerCount(3);
  // Returns only once every worker runs.
  EXPECT_EQ(slotManager.count.load(), 3);
  EXPECT_EQ(slotManager.started.load(), 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(workerSlots[j].number, j + 1);
    EXPECT_EQ(workerSlots[j].index, j);
    EXPECT_EQ(workerSlots[j].alive.load(), 1);
    EXPECT_EQ(workerSlots[j].idle.load(), 1);
  }
  EXPECT_TRUE(slotManager.AllAlive());
  EXPECT_TRUE(slotManager.AllIdle());
  EXPECT_TRUE(wallClockSearch.load());
  EXPECT_EQ(ThreadCountSettled(baseThreads + 3), baseThreads + 3);

  slotManager.SetWorkerCount(2);
  EXPECT_EQ(ThreadCountSettled(baseThreads + 2), baseThreads + 2);
  EXPECT_EQ(workerSlots[1].number, 2);
  EXPECT_EQ(workerSlots[2].alive.load(), 0);  // the dropped slot is back to its start-up state
  EXPECT_EQ(workerSlots[2].number, 0);

  // One slot: no worker, slot 0 with sorter row 0, and the process CPU clock again.
  slotManager.SetWorkerCount(1);
  EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
  EXPECT_EQ(workerSlots[0].number, 0);
  EXPECT_EQ(workerSlots[0].alive.load(), 0);
  EXPECT_EQ(workerSlots[0].idle.load(), 0);
  EXPECT_EQ(slotManager.started.load(), 0);
  EXPECT_FALSE(wallClockSearch.load());
}

TEST_F(SlotsTest, CountsOutsideTheSorterRowsAreClamped) {
  const struct { int asked, used; } cases[] = {{0, 1}, {-5, 1}, {300, 255}};
  for (const auto& c : cases) {
    slotManager.SetWorkerCount(c.asked);
    EXPECT_EQ(slotManager.count.load(), c.used) << c.asked;
    const int want = baseThreads + (c.used == 1 ? 0 : c.used);
    EXPECT_EQ(ThreadCountSettled(want), want) << c.asked;
    EXPECT_TRUE(slotManager.AllAlive() || c.used == 1) << c.asked;
  }
}

TEST_F(SlotsTest, QuitAllAndTheExitWaitEndEveryWorker) {
  slotManager.SetWorkerCount(4);
  ASSERT_EQ(ThreadCountSettled(baseThreads + 4), baseThreads + 4);
  ShutdownWorkers();
  EXPECT_TRUE(slotManager.NoneAlive());
  for (int j = 0; j < 4; ++j) EXPECT_EQ(workerSlots[j].quit.load(), 1);
  EXPECT_EQ(ThreadCountSettled(baseThreads), baseThreads);
}

TEST_F(SlotsTest, WorkersGiveTheBoundsOfOneSlot) {
  // Each slot probes in its own sorter row; with cleared killers the work is the same.
  const int budget = 3000;
  std::vector<BStarNode> single, multi;
  for (const char* fen : kPositions) {
    single.push_back(LeafFor(fen));
    ClearRowKillers(0);
    slotManager.LeafBounds(&single.back(), true, budget);
  }
  slotManager.SetWorkerCount(3);
  for (const char* fen : kPositions) multi.push_back(LeafFor(fen));
  for (BStarNode& n : multi) {
    slotManager.WaitAllIdle();
    for (int row = 1; row <= 3; ++row) ClearRowKillers(row);
    slotManager.LeafBounds(&n, true, budget);
  }
  slotManager.WaitAllIdle();
  for (size_t i = 0; i < multi.size(); ++i) {
    EXPECT_EQ(multi[i].Real, single[i].Real) << kPositions[i];
    EXPECT_EQ(multi[i].ProbeReal, single[i].ProbeReal) << kPositions[i];
    EXPECT_EQ(multi[i].Opt, single[i].Opt) << kPositions[i];
  }
}

TEST_F(SlotsTest, RequestGoesToTheLowestIdleSlot) {
  slotManager.SetWorkerCount(3);
  BStarNode slow = LeafFor(kPositions[1]);
  BStarNode quick = LeafFor(kPositions[0]);
  BStarNode third = LeafFor(kPositions[0]);
  // Slot 0 stays busy with a large probe while the next requests are handed over.
  slotManager.LeafBounds(&slow, false, 50000);
  EXPECT_FALSE(slotManager.AllIdle());
  slotManager.LeafBounds(&quick, false, 100);
  slotManager.WaitAllIdle();
  EXPECT_EQ(workerSlots[0].node, &slow);
  EXPECT_EQ(workerSlots[1].node, &quick);
  // All idle again: slot 0 comes first.
  slotManager.LeafBounds(&third, false, 100);
  slotManager.WaitAllIdle();
  EXPECT_EQ(workerSlots[0].node, &third);
  EXPECT_NE(slow.ProbeReal, INF);
  EXPECT_NE(quick.ProbeReal, INF);
}

TEST_F(SlotsTest, RequestsThatEndAtOnceAreNeverLost) {
  // A mate needs no optimistic probe: each request ends at once, often before the manager
  // looks at the slot again. None may be lost or overwritten.
  slotManager.SetWorkerCount(2);
  std::vector<BStarNode> nodes(3000, LeafFor(kPositions[0]));
  for (BStarNode& n : nodes) {
    n.ProbeReal = 25;
    n.Real = 29960;
    slotManager.LeafBounds(&n, true, 100);
  }
  slotManager.WaitAllIdle();
  int done = 0;
  for (const BStarNode& n : nodes) done += n.Opt == 29960;
  EXPECT_EQ(done, 3000);
}

// B* runs ended by a clock that jumps after a fixed number of expansions.
class SlotsSearchTest : public bstar_test::BStarTest {
 protected:
  void TearDown() override {
    slotManager.SetWorkerCount(1);
    bstar_test::BStarTest::TearDown();
  }

  std::vector<std::string> FixedRun(const char* fen, int expansions) {
    if (treeRoot) FreeSubtree(treeRoot);  // a fresh tree, without rebuilding the whole pool
    treeRoot = nullptr;
    for (int row = 0; row <= 4; ++row) ClearRowKillers(row);
    auto search = std::make_unique<BStarSearch>();
    searchClock = bstar_test::FakeClock;
    bstar_test::watched = search.get();
    bstar_test::jumpAt = expansions;
    std::vector<std::string> lines = Run(*search, fen, 250);
    bstar_test::watched = nullptr;
    return lines;
  }
};

TEST_F(SlotsSearchTest, EverySlotCountEndsOnALegalMoveAndOneSlotIsUnchanged) {
  std::vector<std::vector<std::string>> before;
  for (const char* fen : kPositions) before.push_back(FixedRun(fen, 30));
  for (int n : {2, 4, 1}) {
    slotManager.SetWorkerCount(n);
    for (size_t i = 0; i < std::size(kPositions); ++i) {
      const std::vector<std::string> lines = FixedRun(kPositions[i], 30);
      ASSERT_FALSE(lines.empty());
      const std::string& last = lines.back();
      ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
      EXPECT_TRUE(IsLegalMove(kPositions[i], last.substr(9))) << n << " slots: " << kPositions[i] << " " << last;
      // Back to one slot, the run is the one from before any worker ran.
      if (n == 1) {
        EXPECT_EQ(lines, before[i]) << kPositions[i];
      }
    }
  }
}

}  // namespace
