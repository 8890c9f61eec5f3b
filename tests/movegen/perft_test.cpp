#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "../board/test_positions.h"
#include "movegen/movegen.h"

namespace {

using test_positions::Board;
using test_positions::PerftCase;

// One piece of counting work: a depth of a suite position, or for the big counts the subtree
// of one root move, so that the threads share the work evenly.
struct Task {
  size_t position;
  int depth;
  int rootMove;  // index into the position's move list, or -1 for the whole count
};

// Checks every count of every suite position up to maxDepth, and deeper counts up to `cap`
// leaves. Each thread counts on boards of its own.
void CheckSuite(int maxDepth, int64_t cap, unsigned threads) {
  const std::vector<PerftCase> suite = test_positions::PerftSuite();
  ASSERT_EQ(suite.size(), 126u);
  std::vector<Task> tasks;
  std::vector<std::vector<std::atomic<int64_t>>> sums(suite.size());
  for (size_t i = 0; i < suite.size(); ++i) {
    sums[i] = std::vector<std::atomic<int64_t>>(suite[i].counts.size());
    CDiagrama b = Board(suite[i].fen);
    BuildMoveList(b);
    for (int d = 1; d <= int(suite[i].counts.size()); ++d) {
      const int64_t expected = suite[i].counts[size_t(d - 1)];
      if (d > maxDepth && expected > cap) break;
      if (expected < 5000000) {
        tasks.push_back({i, d, -1});
      } else {
        for (int m = 0; m < b.moveCount; ++m) tasks.push_back({i, d, m});
      }
    }
  }
  // The big ones first, so that no thread is left with a long task at the end.
  std::stable_sort(tasks.begin(), tasks.end(), [](const Task& x, const Task& y) { return x.depth > y.depth; });
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t k; (k = next.fetch_add(1)) < tasks.size();) {
        const Task& task = tasks[k];
        CDiagrama b = Board(suite[task.position].fen);
        int64_t n = 0;
        if (task.rootMove < 0) {
          n = PerftCount(b, task.depth);
        } else {
          BuildMoveList(b);
          const CJugada m = b.moves[task.rootMove];
          MakeMove(b, m);
          if (!SquareAttacked(b, b.kingSquare[b.side ^ 1], b.side ^ 1))
            n = task.depth > 1 ? PerftCount(b, task.depth - 1) : 1;
        }
        sums[task.position][size_t(task.depth - 1)] += n;
      }
    });
  for (auto& th : pool) th.join();
  size_t checked = 0;
  for (size_t i = 0; i < suite.size(); ++i)
    for (int d = 1; d <= int(suite[i].counts.size()); ++d) {
      const int64_t expected = suite[i].counts[size_t(d - 1)];
      if (d > maxDepth && expected > cap) break;
      EXPECT_EQ(sums[i][size_t(d - 1)].load(), expected) << suite[i].fen << " depth " << d;
      ++checked;
    }
  EXPECT_GT(checked, 126u * 4);
}

unsigned Threads() { return std::max(1u, std::min(16u, std::thread::hardware_concurrency())); }

// Depth 4 everywhere and depth 5 where it stays small: about 29 million leaves.
TEST(Perft, SuiteToDepthFourAndSmallFives) { CheckSuite(4, 2000000, Threads()); }

// The whole table to depth 6: about 12.4 billion leaves (kiwipete alone 8031647685).
TEST(Perft, WholeSuiteSlow) { CheckSuite(6, 0, Threads()); }

TEST(Perft, StartPositionAndDepthZero) {
  CDiagrama b = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const CDiagrama before = b;
  EXPECT_EQ(PerftCount(b, 0), 0);
  EXPECT_EQ(PerftCount(b, -3), 0);
  EXPECT_EQ(PerftCount(b, 1), 20);
  EXPECT_EQ(PerftCount(b, 2), 400);
  EXPECT_EQ(PerftCount(b, 3), 8902);
  EXPECT_EQ(PerftCount(b, 4), 197281);
  // The count leaves the board as it found it.
  char a[FEN_BUFFER], c[FEN_BUFFER];
  WriteFen(before, a);
  WriteFen(b, c);
  EXPECT_STREQ(a, c);
  EXPECT_EQ(b.score, before.score);
  EXPECT_EQ(b.castleFlags, before.castleFlags);
}

}  // namespace
