// The strength levels: what a rating takes from the probe credit and the expansion cap, and the
// draw among the root moves close to the best one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "bstar/bstar.h"

namespace {

SearchRequest AtElo(int elo) {
  SearchRequest r;
  r.strengthElo = elo;
  r.scaleCredit = true;
  return r;
}

TEST(StrengthTest, ALevelShrinksTheCreditAndTheCapAndTheFullStrengthKeepsThem) {
  const SearchRequest plain{};
  for (const int elo : {0, STRENGTH_FULL_ELO, STRENGTH_FULL_ELO + 100}) {
    SearchRequest r = AtElo(elo);
    LimitStrength(r);
    EXPECT_EQ(r.creditNps, plain.creditNps) << elo;
    EXPECT_EQ(r.expansionCap, plain.expansionCap) << elo;
    EXPECT_TRUE(r.scaleCredit) << elo;
  }
  // From the full strength down, neither grows; the lowest rating is the floor.
  int credit = plain.creditNps, cap = plain.expansionCap;
  for (int elo = STRENGTH_FULL_ELO - 1; elo >= STRENGTH_MIN_ELO - 200; elo -= 7) {
    SearchRequest r = AtElo(elo);
    LimitStrength(r);
    ASSERT_LE(r.creditNps, credit) << elo;
    ASSERT_LE(r.expansionCap, cap) << elo;
    ASSERT_GT(r.creditNps, 0) << elo;
    ASSERT_GT(r.expansionCap, 0) << elo;
    ASSERT_FALSE(r.scaleCredit) << "a level plays one thread's credit at any count";
    credit = r.creditNps;
    cap = r.expansionCap;
  }
  SearchRequest lowest = AtElo(STRENGTH_MIN_ELO), below = AtElo(STRENGTH_MIN_ELO - 300);
  LimitStrength(lowest);
  LimitStrength(below);
  EXPECT_EQ(lowest.creditNps, below.creditNps);
  EXPECT_EQ(lowest.expansionCap, below.expansionCap);
  EXPECT_LT(lowest.expansionCap, 100);
  // A cap the request already has below the level's stays.
  SearchRequest small = AtElo(STRENGTH_MIN_ELO);
  small.expansionCap = 3;
  LimitStrength(small);
  EXPECT_EQ(small.expansionCap, 3);
}

// A root with children of the given values (White's view), the root's side to move.
struct Root {
  BStarNode root{};
  BStarNode children[8]{};
  Root(int side, std::initializer_list<int> values, const char* fen) {
    root.Side = side;
    std::snprintf(root.Fen, sizeof root.Fen, "%s", fen);
    BStarNode* last = nullptr;
    int i = 0;
    for (const int v : values) {
      BStarNode& ch = children[i++];
      ch.Real = v;
      ch.Side = side == WHITE ? BLACK : WHITE;
      ch.Parent = &root;
      (last ? last->Next : root.FirstChild) = &ch;
      last = &ch;
    }
  }
  const BStarNode* Best() const { return BestByReal(&root); }
  int Index(const BStarNode* n) const { return int(n - children); }
};

// The fen texts that seed many draws: the same position at other move numbers.
const char* Numbered(int i) {
  static char fen[NODE_FEN];
  std::snprintf(fen, sizeof fen, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 %d", i);
  return fen;
}

TEST(StrengthTest, TheDrawTakesOnlyMovesCloseToTheBestAndTheBestMostOften) {
  for (const int side : {WHITE, BLACK}) {
    const int s = side == WHITE ? 1 : -1;
    // Values for the side to move: the best 30, then 20, 0, -100 (a piece's loss), -870 (the
    // queen's) and two mates against it.
    int hits[8] = {};
    for (int i = 0; i < 400; ++i) {
      Root r(side, {s * 20, s * 30, s * 0, s * -100, s * -870, s * -29990, s * -MATE}, Numbered(i));
      const BStarNode* chosen = StrengthChoice(AtElo(STRENGTH_MIN_ELO), &r.root, r.Best());
      ++hits[r.Index(chosen)];
      // The same position and rating draw the same move.
      ASSERT_EQ(chosen, StrengthChoice(AtElo(STRENGTH_MIN_ELO), &r.root, r.Best()));
    }
    EXPECT_EQ(hits[4] + hits[5] + hits[6], 0) << "a queen or a mate given away";
    EXPECT_GT(hits[1], hits[0]);
    EXPECT_GT(hits[0], hits[2]);
    EXPECT_GT(hits[2], 0);
    EXPECT_GT(hits[1], 400 / 4);
    EXPECT_LT(hits[1], 400 - 400 / 10);
  }
}

TEST(StrengthTest, TheFullStrengthAndAMateAnswerTheBestMove) {
  std::set<int> drawn;
  for (int i = 0; i < 50; ++i) {
    Root r(WHITE, {10, 12, 8, 11}, Numbered(i));
    EXPECT_EQ(StrengthChoice(AtElo(0), &r.root, r.Best()), r.Best());
    EXPECT_EQ(StrengthChoice(AtElo(STRENGTH_FULL_ELO), &r.root, r.Best()), r.Best());
    drawn.insert(r.Index(StrengthChoice(AtElo(STRENGTH_MIN_ELO), &r.root, r.Best())));
    // A mate for the side to move is played, whatever else comes close.
    Root mate(BLACK, {-(MATE - 3), -(MATE - 5), 0}, Numbered(i));
    EXPECT_EQ(StrengthChoice(AtElo(STRENGTH_MIN_ELO), &mate.root, mate.Best()), &mate.children[0]);
    // Being mated whatever is played: the search's own choice.
    Root mated(WHITE, {-(MATE - 4), -(MATE - 2)}, Numbered(i));
    EXPECT_EQ(StrengthChoice(AtElo(STRENGTH_MIN_ELO), &mated.root, mated.Best()), mated.Best());
  }
  EXPECT_EQ(drawn.size(), 4u) << "moves two points apart are all played at the lowest level";
}

}  // namespace
