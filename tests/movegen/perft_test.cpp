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

// Checks every count of every suite position up to maxDepth, and deeper counts up to `cap`
// leaves; positions are shared out over threads (each counts on its own board).
void CheckSuite(int maxDepth, int64_t cap, unsigned threads) {
  const std::vector<PerftCase> suite = test_positions::PerftSuite();
  ASSERT_EQ(suite.size(), 126u);
  std::atomic<size_t> next{0};
  std::vector<std::vector<std::string>> failures(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t i; (i = next.fetch_add(1)) < suite.size();) {
        CDiagrama b = Board(suite[i].fen);
        for (int d = 1; d <= int(suite[i].counts.size()); ++d) {
          if (d > maxDepth && suite[i].counts[size_t(d - 1)] > cap) break;
          const int64_t n = PerftCount(b, d);
          if (n != suite[i].counts[size_t(d - 1)])
            failures[t].push_back(suite[i].fen + " depth " + std::to_string(d) + ": " + std::to_string(n) +
                                  " instead of " + std::to_string(suite[i].counts[size_t(d - 1)]));
        }
      }
    });
  for (auto& th : pool) th.join();
  for (const auto& f : failures)
    for (const auto& line : f) ADD_FAILURE() << line;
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
