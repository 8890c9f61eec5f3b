#include <gtest/gtest.h>

#include <cstring>

#include "../bstar/bstar_fixture.h"
#include "../search/search_fixture.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"

namespace {

// Slot 0 of a set of slots of the tests' own: the slot a search thread probes on.
WorkerSlot& TestSlot() {
  static CSlotManager slots;
  return slots.Slot(0);
}

using bstar_test::LeafFor;

// A probe of the position on slot 0's row with cleared killers, as LeafBounds runs it.
int DirectProbe(const char* fen, int budget) {
  auto c = ContextFor(fen, TestSlot().number);
  c->nodeLimit = budget;
  Probe(*c);
  return c->result;
}

// Runs LeafBounds on slot 0 from cleared killers.
void Bound(BStarNode& node, bool wantOpt, int budget) {
  TestSlot().context.sorterPool->ClearKillers(TestSlot().number);
  ComputeLeafBounds(TestSlot(), &node, wantOpt, budget);
}

int CheckBound(const char* fen) {
  ReadFen(TestSlot().board, fen, 0);
  return OptimisticBound(TestSlot());
}

// The attacker's static score (side not to move) of a position.
int AttackerScore(const char* fen) {
  auto c = ContextFor(fen);
  return c->board.side == BLACK ? c->board.score : -c->board.score;
}

bool BlackToMove(const char* fen) { return std::strstr(fen, " b ") != nullptr; }

constexpr const char* WAC2 = "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1";
constexpr int BUDGET = 2000;

}  // namespace

TEST(LeafBounds, RealisticValueIsTheProbeFromWhitesPointOfView) {
  BStarNode node = LeafFor(WAC2);  // Black to move
  const int probe = DirectProbe(WAC2, BUDGET);
  Bound(node, false, BUDGET);
  EXPECT_EQ(node.Real, -probe);
  EXPECT_EQ(node.ProbeReal, -probe);
  EXPECT_EQ(node.Opt, INF);  // not asked for
  EXPECT_EQ(TestSlot().context.sorterLevel, (*TestSlot().context.sorterPool)[TestSlot().number].held);
}

TEST(LeafBounds, AProbedNodeIsNotProbedAgain) {
  BStarNode node = LeafFor(WAC2);
  node.ProbeReal = node.Real = 1234;
  CPartida& context = TestSlot().context;
  context.nodes = -7;
  Bound(node, false, BUDGET);
  EXPECT_EQ(node.Real, 1234);
  EXPECT_EQ(context.nodes, -7);  // no probe ran

  Bound(node, true, BUDGET);  // only the optimistic probe runs
  EXPECT_EQ(node.Real, 1234);
  EXPECT_EQ(node.ProbeReal, 1234);
  EXPECT_NE(context.nodes, -7);
  EXPECT_NE(node.Opt, INF);

  // A mate score needs no optimistic probe: Opt takes the realistic value.
  for (int mate : {29960, -29960}) {
    BStarNode mated = LeafFor(WAC2);
    mated.ProbeReal = mated.Real = mate;
    context.nodes = -7;
    Bound(mated, true, BUDGET);
    EXPECT_EQ(mated.Opt, mate);
    EXPECT_EQ(context.nodes, -7);
  }
}

TEST(LeafBounds, OptimisticProbeLetsTheSideToMovePass) {
  struct Case {
    const char* node;
    const char* passed;  // the same position with the other side to move
    int opt;
  };
  // If it could move again, the side that just moved would mate at once (29998 for the
  // passing probe): White's value maps to 5000 + 70 * 3, Black's to 70 * 1 - 5000.
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 5210},
      {"r5k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", -4930},
      {WAC2, "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 w - - 0 1", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.node);
    BStarNode node = LeafFor(k.node);
    Bound(node, true, BUDGET);
    ASSERT_GE(node.Real, -MATE_BOUND);
    ASSERT_LE(node.Real, MATE_BOUND);
    const int passed = DirectProbe(k.passed, BUDGET);
    const int v = BlackToMove(k.node) ? passed : -passed;
    EXPECT_EQ(node.Opt, MapOptimistic(v));
    if (k.opt != 0) {
      EXPECT_EQ(node.Opt, k.opt);
    }
    // The slot's context is back on the node's side to move.
    EXPECT_EQ(TestSlot().context.board.side, BlackToMove(k.node) ? BLACK : WHITE);
  }
}

TEST(LeafBounds, MateScoresOfTheOptimisticProbeAreMapped) {
  const int cases[][2] = {{29999, 5140},    {29951, 8500},   {29950, 29950}, {120, 120},
                          {-29950, -29950}, {-29951, -1640}, {-29999, -5000}};
  for (const auto& k : cases) EXPECT_EQ(MapOptimistic(k[0]), k[1]) << k[0];
}

TEST(LeafBounds, InCheckTheAttackIsEstimatedStatically) {
  struct Case {
    const char* name;
    const char* fen;
    int bonus;  // 0: mated
  };
  const Case cases[] = {
      {"White: two king moves only", "k7/8/8/8/8/8/8/r6K w - - 0 1", 2600},
      {"White: three king moves", "k7/8/8/8/r6K/7P/8/8 w - - 0 1", 2000},
      {"White: one king move and a rook capture", "5R2/k7/8/8/8/8/5nPP/7K w - - 0 1", 2000},
      {"Black: two king moves only", "K7/8/8/8/8/8/8/R6k b - - 0 1", 2600},
      {"White: far ahead, the attacker gets 0", "k7/7Q/7Q/7Q/7Q/8/8/r6K w - - 0 1", 2000},
      {"Black mated", "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 0},
      {"White mated", "6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 0 1", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int o = MATE;
    if (k.bonus) {
      o = AttackerScore(k.fen) + k.bonus;
      if (o < 0) o = 0;
    }
    EXPECT_EQ(CheckBound(k.fen), BlackToMove(k.fen) ? o : -o);
  }
  EXPECT_LT(AttackerScore("k7/7Q/7Q/7Q/7Q/8/8/r6K w - - 0 1") + 2000, 0);
}
