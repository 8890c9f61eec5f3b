// Expansion and backup: child selection, the mate-distance step, backup with the unset
// sentinels, the probability of a node, and expanding mates, stalemates and repetitions.
#include <cstring>

#include "bstar_fixture.h"

namespace {

using bstar_test::BStarTest;

TEST(MateStepTest, MovesMateScoresOneStepTowardsZero) {
  const struct {
    int in, out;
  } cases[] = {
      {29951, 29950},   {29950, 29950},   {30000, 29999}, {-29951, -29950},
      {-29950, -29950}, {-30000, -29999}, {0, 0},         {150, 150},
  };
  for (const auto& c : cases) EXPECT_EQ(MateStep(c.in), c.out) << c.in;
}

class SelectTest : public BStarTest {
 protected:
  // A bare node with the given side and values, linked as the last child of parent.
  BStarNode* Node(BStarNode* parent, int side, int real, int opt = 999999, int pess = 999999) {
    BStarNode* n = tree.Alloc();
    n->Side = side;
    n->Real = real;
    n->Opt = opt;
    n->Pess = pess;
    if (parent) {
      n->Parent = parent;
      BStarNode** link = &parent->FirstChild;
      while (*link) link = &(*link)->Next;
      *link = n;
    }
    return n;
  }
};

TEST_F(SelectTest, BestChildByEachValueForTheSideToMove) {
  BStarNode* w = Node(nullptr, WHITE, 0);
  BStarNode* a = Node(w, BLACK, 30, 999999, 5);
  BStarNode* b = Node(w, BLACK, 50, 40, -999999);
  Node(w, BLACK, 50, 60, 999999);
  int v = 0;
  EXPECT_EQ(BestByReal(w, &v), b);  // the first of equal values
  EXPECT_EQ(v, 50);
  EXPECT_EQ(BestByOpt(w, &v)->Opt, 60);  // 999999 skipped
  EXPECT_EQ(BestByPess(w, &v), a);       // -999999 counts, 999999 does not
  EXPECT_EQ(v, 5);

  BStarNode* k = Node(nullptr, BLACK, 0);
  Node(k, WHITE, 10, 999999, 999999);
  BStarNode* low = Node(k, WHITE, -20, -999999, 999999);
  EXPECT_EQ(BestByReal(k, &v), low);
  EXPECT_EQ(BestByOpt(k), low);           // -999999 is the smallest
  EXPECT_EQ(BestByPess(k, &v), nullptr);  // all unset
  EXPECT_EQ(v, 999999);

  BStarNode* leaf = Node(nullptr, WHITE, 0);
  EXPECT_EQ(BestByReal(leaf, &v), nullptr);
  EXPECT_EQ(v, -999999);
}

TEST_F(SelectTest, BackUpStepsMatesAndKeepsSentinelsOut) {
  // Black to move: BestByOpt takes the -999999 child, which must not become the Pess.
  BStarNode* a = Node(nullptr, BLACK, 0, 77, 88);
  Node(a, WHITE, -29990, -999999, 999999);
  Node(a, WHITE, 40, 100, 999999);
  BackUp(a);
  EXPECT_EQ(a->Real, -29989);
  EXPECT_EQ(a->Pess, 88);
  EXPECT_EQ(a->Opt, 77);  // every Pess unset

  BStarNode* w = Node(nullptr, WHITE, 0, 0, 0);
  Node(w, BLACK, 30000, 29999, 20);
  Node(w, BLACK, 10, 50, 40);
  BackUp(w);
  EXPECT_EQ(w->Real, 29999);
  EXPECT_EQ(w->Pess, 29998);
  EXPECT_EQ(w->Opt, 40);

  // The path walks up to the root.
  BStarNode* root = Node(nullptr, WHITE, 0, 999999, -999999);
  BStarNode* mid = Node(root, BLACK, 5, 999999, 999999);
  Node(mid, WHITE, 29960, 29960, 999999);
  BackUpPath(mid);
  EXPECT_EQ(mid->Real, 29959);
  EXPECT_EQ(root->Real, 29958);
  BackUpPath(nullptr);
}

TEST_F(SelectTest, LeafProbabilityMeasuresTheIntervalBeyondTheTarget) {
  const struct {
    int rootSide, side, real, opt, pess, target;
    double prb;
  } cases[] = {
      {WHITE, BLACK, 20, 120, 999999, 70, 0.5},
      {WHITE, BLACK, 20, 120, 999999, 10, 1.0},   // Real already beyond
      {WHITE, BLACK, 20, 120, 999999, 130, 0.0},  // far value short of the target
      {WHITE, BLACK, 50, 50, 999999, 50, 1.0},    // a point at the target
      {WHITE, WHITE, 20, 999999, 60, 40, 0.5},    // our node without Opt: Pess is the far value
      {BLACK, WHITE, -20, -120, 999999, -70, 0.5},
      {BLACK, BLACK, -20, -120, 999999, -10, 1.0},
      {BLACK, BLACK, -20, 999999, -60, -40, 0.5},  // our node without Opt: Pess
      {BLACK, WHITE, -20, 999999, -60, -40, 0.0},  // an opponent's unset Opt falls short for Black
      {BLACK, BLACK, -20, -999999, 999999, -70, (-999999.0 + 70) / (-999999.0 + 20)},
  };
  for (const auto& c : cases) {
    BStarSearch search(session);
    search.rootSide = c.rootSide;
    search.target = c.target;
    BStarNode* n = Node(nullptr, c.side, c.real, c.opt, c.pess);
    LeafProbability(search, n);
    EXPECT_DOUBLE_EQ(n->Prb, c.prb) << c.rootSide << " " << c.real << " " << c.opt << " " << c.target;
  }
}

class ExpandTest : public BStarTest {
 protected:
  BStarSearch search{session};

  BStarNode* Root(const char* fen) {
    tree.root = tree.Alloc();
    std::strcpy(tree.root->Fen, fen);
    return tree.root;
  }
};

TEST_F(ExpandTest, MatedAndStalematedNodes) {
  const struct {
    const char* fen;
    int value;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - ", -30000},  // White mated
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - ", 30000},                               // Black mated
      {"7k/5Q2/6K1/8/8/8/8/8 b - - ", 0},                                      // stalemate
  };
  for (const auto& c : cases) {
    tree.Init();
    BStarNode* root = Root(c.fen);
    const int before = search.expansions;
    Expand(search, root);
    EXPECT_EQ(search.expansions, before + 1);
    EXPECT_EQ(root->Children, 0) << c.fen;
    EXPECT_EQ(root->FirstChild, nullptr);
    EXPECT_EQ(root->SubtreeSize, 1);
    EXPECT_EQ(root->Real, c.value) << c.fen;
    EXPECT_EQ(root->Opt, c.value);
    EXPECT_EQ(root->Pess, c.value);
  }
}

TEST_F(ExpandTest, RootExpansionGivesEveryChildItsBounds) {
  search.limits.creditBudget = 4000;
  BStarNode* root = Root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ");
  Expand(search, root);
  EXPECT_EQ(root->Children, 20);
  EXPECT_EQ(search.childBudget, 100);  // creditBudget / (2 * 20)
  EXPECT_EQ(root->SubtreeSize, 1);
  EXPECT_EQ(root->Side, WHITE);
  EXPECT_EQ(root->Pess, -999999);
  int count = 0, best = -999999, bestOpt = -999999;
  for (BStarNode* ch = root->FirstChild; ch; ch = ch->Next, ++count) {
    EXPECT_EQ(ch->Parent, root);
    EXPECT_EQ(ch->Side, BLACK);
    EXPECT_EQ(ch->SubtreeSize, 0);
    EXPECT_EQ(ch->Pess, 999999);  // the root's Opt before the backup
    EXPECT_EQ(ch->ProbeReal, ch->Real);
    EXPECT_LT(ch->Opt, 999999);  // an our node's children get an optimistic value
    EXPECT_EQ(std::strlen(ch->MoveText), 4u);
    EXPECT_NE(std::strstr(ch->Fen, " b KQkq "), nullptr);
    best = ch->Real > best ? ch->Real : best;
    bestOpt = ch->Opt > bestOpt ? ch->Opt : bestOpt;
  }
  EXPECT_EQ(count, 20);
  EXPECT_EQ(root->Real, best);
  EXPECT_EQ(root->Opt, bestOpt);

  // One ply down, an opponent node: its children keep the inherited bounds as Opt and Pess.
  BStarNode* e4 = root->FirstChild;
  while (std::strcmp(e4->MoveText, "e2e4") != 0) e4 = e4->Next;
  const int inheritedOpt = e4->Pess, inheritedPess = e4->Opt;
  Expand(search, e4);
  EXPECT_EQ(e4->Children, 20);
  EXPECT_EQ(root->SubtreeSize, 2);
  for (BStarNode* ch = e4->FirstChild; ch; ch = ch->Next) {
    EXPECT_EQ(ch->Opt, inheritedOpt);
    EXPECT_EQ(ch->Pess, inheritedPess);
  }
  EXPECT_EQ(search.expansions, 2);
  EXPECT_EQ(search.phaseExpansions, 2);
}

TEST_F(ExpandTest, RepeatedPositionsBecomeDraws) {
  search.limits.creditBudget = 4000;
  // A child that repeats a position of the game is a draw without a probe.
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";
  const char* afterNf3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - ";
  search.request.history.Append(afterNf3);
  BStarNode* root = Root(start);
  Expand(search, root);
  int draws = 0;
  for (BStarNode* ch = root->FirstChild; ch; ch = ch->Next) {
    if (std::strcmp(ch->Fen, afterNf3) != 0) continue;
    ++draws;
    EXPECT_EQ(ch->Children, -1);
    EXPECT_EQ(ch->Real, 0);
    EXPECT_EQ(ch->Opt, 0);
    EXPECT_EQ(ch->Pess, 0);
  }
  EXPECT_EQ(draws, 1);

  // A node whose position equals an ancestor's ends as a draw when expanded; the root itself
  // is never tested, although its text is in the game history here.
  search.request.history.count = 0;
  search.request.history.Append(start);
  tree.Init();
  root = Root(start);
  Expand(search, root);
  ASSERT_EQ(root->Children, 20);
  BStarNode* again = tree.Alloc();
  std::strcpy(again->Fen, start);
  again->Parent = root->FirstChild;
  root->FirstChild->FirstChild = again;
  const int before = search.expansions;
  Expand(search, again);
  EXPECT_EQ(search.expansions, before + 1);
  EXPECT_EQ(again->Children, -1);
  EXPECT_EQ(again->FirstChild, nullptr);
  EXPECT_EQ(again->SubtreeSize, 0);
  EXPECT_EQ(again->Real, 0);
}

}  // namespace
