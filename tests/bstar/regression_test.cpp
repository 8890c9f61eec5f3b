// Search runs that once never ended, kept as regression tests.
#include <gtest/gtest.h>

#include "bstar_fixture.h"

namespace {

using bstar_test::BStarTest;
using BStarRegression = BStarTest;

// A credit that leaves less than one probe node per child (credit_nps 0 is allowed, and so is
// a tiny clock) gave probes a node limit of 0, which means no limit at all: the first
// expansion probed every child to depth 65 and "go" never answered.
TEST_F(BStarRegression, TinyCreditStillEndsTheSearch) {
  for (int credit : {0, 1, 50}) {
    tree.Init();
    tree.root = nullptr;
    session.creditNps = credit;
    BStarSearch search(session);
    const auto lines = Run(search, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - ", 1000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << "credit " << credit;
  }
}

}  // namespace
