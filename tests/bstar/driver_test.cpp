// The search run and the driver: limits from the budget, the stop rules (a mate at the root,
// the expansion cap, the time limit with the best-line phase's last expansions, "stop", an
// exhausted pool), roots without moves, tree reuse, and the numbers of the info line.
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "bstar/slots.h"
#include "bstar_fixture.h"
#include "movegen/movegen.h"
#include "tools/bench.h"

namespace {

using bstar_test::BStarTest;
using bstar_test::FakeClock;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";
constexpr const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - ";
// A middle game with many moves.
constexpr const char* BUSY = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - ";
constexpr const char* ENDGAME = "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - ";
constexpr const char* ROOK_ENDGAME = "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - ";

// True when the text is the coordinate text of a legal move of the position.
bool IsLegal(const char* fen, const std::string& move) {
  static CDiagrama board;
  InitBoard(board);
  ReadFen(board, fen, 0);
  BuildMoveList(board);
  const int castle = board.castleFlags, ep = board.epSquare;
  bool found = false;
  for (int i = 0; i < board.moveCount && !found; ++i) {
    const CJugada m = board.moves[i];
    const int mover = board.side;
    MakeMove(board, m);
    found = !SquareAttacked(board, board.kingSquare[mover], mover) && move == MoveToText(m);
    UnmakeMove(board, m);
    board.castleFlags = castle;
    board.epSquare = ep;
  }
  return found;
}

// Nodes reachable from n, n included.
int TreeSize(const BStarNode* n) {
  int size = 1;
  for (const BStarNode* c = n->FirstChild; c; c = c->Next) size += TreeSize(c);
  return size;
}

std::string BestMove(const std::vector<std::string>& lines) {
  return lines.empty() || lines.back().rfind("bestmove ", 0) != 0 ? "" : lines.back().substr(9);
}

using SearchRunTest = BStarTest;

TEST_F(SearchRunTest, LimitsComeFromTheBudget) {
  session.runClock = FakeClock;
  // The mate in one ends after the root's expansion; the capped credits would make that
  // expansion's probes long (minutes on a sanitizer build), so a stalemated root, which is
  // answered before any probe, shows them.
  constexpr const char* STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - ";
  const struct {
    int budget, nps, limitMs, creditBudget, after;
    const char* fen;
    const char* best;
  } cases[] = {
      {2000, 2800000, 1985, 24888, 2000, MATE_IN_ONE, "a1a8"},
      {10, 2800000, 1, 124, 10, MATE_IN_ONE, "a1a8"},  // a budget of 15 ms or less: the shortest limit
      {0, 2800000, 59985, 746666, 60000, MATE_IN_ONE, "a1a8"},
      {60000, 700000, 59985, 186666, 60000, MATE_IN_ONE, "a1a8"},
      {2000, -700000, 1985, 6222, 2000, MATE_IN_ONE, "a1a8"},  // the credit's absolute value
      // held below what overflows
      {2147483647, 2800000, 2147483632, 1 << 28, 2147483647, STALEMATE, "0000"},
      {60000, 2147483647, 59985, 1 << 28, 60000, STALEMATE, "0000"},
  };
  for (const auto& c : cases) {
    session.creditNps = c.nps;
    BStarSearch search(session);
    const auto lines = Run(search, c.fen, c.budget);
    EXPECT_EQ(search.limits.limitMs, c.limitMs) << c.budget;
    EXPECT_EQ(search.limits.creditBudget, c.creditBudget) << c.budget;
    EXPECT_EQ(bstar_test::lastResult.budgetMs, c.after) << c.budget;
    EXPECT_EQ(BestMove(lines), c.best);
  }
}

TEST_F(SearchRunTest, TheCreditGrowsWithTheThreadsWithoutOverflow) {
  // One thread (and 0, which counts as one) keeps the base credit; more never have less than
  // fewer; the largest credits are held at the ends of an int instead of overflowing.
  for (int credit : {0, 1, 10000, 2800000, -700000}) {
    EXPECT_EQ(ThreadCredit(credit, 1), credit);
    EXPECT_EQ(ThreadCredit(credit, 0), credit);
  }
  EXPECT_GT(ThreadCredit(2800000, 2), 2800000);
  for (int threads = 2; threads <= 256; ++threads)
    EXPECT_GE(ThreadCredit(2800000, threads), ThreadCredit(2800000, threads - 1)) << threads;
  EXPECT_EQ(ThreadCredit(1000000000, 256), INT32_MAX);
  EXPECT_EQ(ThreadCredit(-1000000000, 256), INT32_MIN);
  // A run with workers and the scaling asked for sizes its probes from the scaled credit.
  session.runClock = FakeClock;
  slots.SetWorkerCount(4);
  for (bool scale : {false, true}) {
    session.creditNps = 2800000;
    session.scaleCredit = scale;
    BStarSearch search(session);
    Run(search, MATE_IN_ONE, 2000);
    const int credit = scale ? ThreadCredit(2800000, 4) : 2800000;
    EXPECT_EQ(search.limits.creditNps, credit);
    EXPECT_EQ(search.limits.creditBudget, int32_t(2000.0 * credit / 225000));
  }
  slots.SetWorkerCount(1);
}

TEST_F(SearchRunTest, MateAtTheRootEndsAfterTheRootExpansion) {
  BStarSearch search(session);
  const auto lines = Run(search, MATE_IN_ONE, 5000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(CountInfo(lines), 2);
  EXPECT_EQ(Field(lines[0], "pv"), "a1a8");
  EXPECT_EQ(Field(lines[1], "score"), "mate");
  EXPECT_EQ(Field(lines[1], "mate"), "1");
  EXPECT_EQ(BestMove(lines), "a1a8");
  const SearchResult& r = bstar_test::lastResult;
  EXPECT_STREQ(r.bestMove, "a1a8");
  EXPECT_STREQ(r.line, "a1a8 ");
  EXPECT_EQ(r.end, SearchEnd::RootMate);
  EXPECT_EQ(r.real, MATE);
  EXPECT_EQ(r.expansions, 1);
  EXPECT_EQ(r.bestFoundAt, 1);
  EXPECT_GT(r.probeNodes, 0);
}

TEST_F(SearchRunTest, RootsWithoutMovesAnswerTheNullMove) {
  const struct {
    const char* fen;
    const char* info;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - ", "info depth 0 score mate 0"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - ", "info depth 0 score cp 0"},
  };
  for (const auto& c : cases) {
    BStarSearch search(session);
    const auto lines = Run(search, c.fen, 1000);
    ASSERT_EQ(lines.size(), 2u) << c.fen;
    EXPECT_EQ(lines[0], c.info);
    EXPECT_EQ(lines[1], "bestmove 0000");
    EXPECT_STREQ(bstar_test::lastResult.bestMove, "");
    EXPECT_EQ(bstar_test::lastResult.end, SearchEnd::NoMoves);
  }
}

// With the clock standing still only the expansion cap ends a busy run: after the expansion
// that makes the count 8001, the root's own expansion included.
TEST_F(SearchRunTest, ExpansionCapEndsTheRun_Slow) {
  session.runClock = FakeClock;
  session.SetFixedDepth(1);
  BStarSearch search(session);
  const auto lines = Run(search, ENDGAME, 0);
  EXPECT_EQ(search.expansions, 8001);
  EXPECT_EQ(bstar_test::lastResult.end, SearchEnd::Expansions);
  EXPECT_GE(CountInfo(lines), 2);
  EXPECT_TRUE(IsLegal(ENDGAME, BestMove(lines))) << BestMove(lines);
}

// The clock jumps past the limit once K expansions are made. An exploration phase ends the
// run with that expansion; a best-line phase that has made fewer than 4 goes on to its fourth,
// so the runs for the three K before that fourth expansion all end there.
TEST_F(SearchRunTest, TimeLimitLetsTheBestLinePhaseFinish) {
  session.runClock = FakeClock;
  session.SetFixedDepth(2);
  constexpr int LAST = 24;
  int final[LAST + 1] = {};
  for (int k = 2; k <= LAST; ++k) {
    tree.Init();
    tree.root = nullptr;
    BStarSearch search(session);
    bstar_test::watched = &search;
    bstar_test::jumpAt = k;
    const auto lines = Run(search, ROOK_ENDGAME, 5000);
    final[k] = search.expansions;
    EXPECT_EQ(bstar_test::lastResult.end, SearchEnd::TimeLimit) << k;
    EXPECT_TRUE(IsLegal(ROOK_ENDGAME, BestMove(lines)));
  }
  bstar_test::watched = nullptr;
  int extended = 0;
  for (int k = 2; k <= LAST; ++k) {
    ASSERT_GE(final[k], k);
    ASSERT_LE(final[k], k + 3) << k;
    if (final[k] == k) continue;
    ++extended;
    for (int j = final[k] - 3; j < final[k]; ++j) {
      if (j >= 2 && j <= LAST) {
        EXPECT_EQ(final[j], final[k]) << j;
      }
    }
  }
  EXPECT_GT(extended, 0);
}

TEST_F(SearchRunTest, StopEndsTheRunAtTheNextCheck) {
  session.runClock = FakeClock;
  session.creditNps = 50000;
  BStarSearch search(session);
  session.signals.stop.Raise();
  const auto lines = Run(search, START, 0);
  EXPECT_LE(search.expansions, 2);
  EXPECT_EQ(bstar_test::lastResult.end, SearchEnd::Stop);
  EXPECT_EQ(CountInfo(lines), 2);
  EXPECT_TRUE(IsLegal(START, BestMove(lines)));
}

TEST_F(SearchRunTest, ExhaustedPoolEndsTheRunWithoutReusingLiveNodes) {
  session.runClock = FakeClock;
  session.SetFixedDepth(1);
  // Leave 300 free nodes: the root's children fit, a few more expansions do not.
  while (tree.freeCount > 300) tree.Alloc();
  BStarSearch search(session);
  const auto lines = Run(search, BUSY, 0);
  EXPECT_TRUE(search.outOfNodes);
  EXPECT_EQ(bstar_test::lastResult.end, SearchEnd::OutOfNodes);
  EXPECT_LT(tree.freeCount, MAX_MOVES);  // too few for another expansion's children
  // Every node the run took from the 300 is in its tree, none twice.
  EXPECT_EQ(TreeSize(tree.root), 300 - tree.freeCount);
  EXPECT_LT(search.expansions, 10);
  EXPECT_GE(CountInfo(lines), 2);
  EXPECT_TRUE(IsLegal(BUSY, BestMove(lines)));
}

// A node limit ends the run after the first expansion whose probes bring the run's total to it
// (the root's own expansion included), whatever the clock says: a limit of exactly a run's
// total ends at the same expansion, one node more needs another.
TEST_F(SearchRunTest, NodeLimitEndsAfterTheExpansionThatReachesIt) {
  session.runClock = FakeClock;
  session.creditNps = 50000;
  struct Outcome {
    int expansions;
    int64_t nodes;
    SearchEnd end;
  };
  const auto run = [this](int64_t limit) {
    tree.Init();
    tree.root = nullptr;
    slots.sorters.ClearKillers(0);  // each run from the same start
    SearchRequest request;
    session.FillRequest(request, ENDGAME);
    request.nodeLimit = limit;
    BStarSearch search(session);
    testing::internal::CaptureStdout();
    const SearchResult r = SearchRun(search, request);
    const auto lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(IsLegal(ENDGAME, BestMove(lines))) << limit;
    return Outcome{r.expansions, r.probeNodes, r.end};
  };
  const Outcome root = run(1);
  EXPECT_EQ(root.expansions, 1);
  EXPECT_EQ(root.end, SearchEnd::NodeLimit);
  const Outcome some = run(10 * root.nodes);
  EXPECT_EQ(some.end, SearchEnd::NodeLimit);
  EXPECT_GT(some.expansions, 5);
  EXPECT_GE(some.nodes, 10 * root.nodes);
  const Outcome exact = run(some.nodes);
  EXPECT_EQ(exact.expansions, some.expansions);
  EXPECT_EQ(exact.nodes, some.nodes);
  EXPECT_GT(run(some.nodes + 1).expansions, some.expansions);
}

// The second run searches the position two plies below its predecessor's root: the expanded
// node is kept with its subtree, so its first info line shows a line of several moves and no
// root expansion is counted.
TEST_F(SearchRunTest, TreeBelowTheNewPositionIsReused) {
  session.runClock = FakeClock;
  session.SetFixedDepth(2);
  BStarSearch first(session);
  bstar_test::watched = &first;
  bstar_test::jumpAt = 300;
  Run(first, START, 60000);
  // A position two plies down whose node was expanded, and so was its best reply: the new
  // run's principal variation starts at least two moves deep.
  BStarNode* reply = nullptr;
  for (BStarNode* c = tree.root->FirstChild; c && !reply; c = c->Next)
    for (BStarNode* g = c->FirstChild; g && !reply; g = g->Next)
      if (g->SubtreeSize > 0 && BestByReal(g) && BestByReal(g)->SubtreeSize > 0 && FindByFen(tree.root, g->Fen) == g)
        reply = g;
  ASSERT_NE(reply, nullptr);
  char fen[92];
  std::strcpy(fen, reply->Fen);
  const int keptSize = reply->SubtreeSize;

  BStarSearch second(session);
  bstar_test::watched = &second;
  bstar_test::jumpAt = 1;
  session.signals.stop.Raise();
  const auto lines = Run(second, fen, 60000);
  EXPECT_EQ(tree.root, reply);
  EXPECT_EQ(tree.root->Parent, nullptr);
  EXPECT_EQ(tree.root->Next, nullptr);
  EXPECT_GE(tree.root->SubtreeSize, keptSize);
  EXPECT_LE(second.expansions, 1);  // no root expansion
  ASSERT_GE(lines.size(), 2u);
  EXPECT_GE(std::atoi(Field(lines[0], "seldepth").c_str()), 2);
  EXPECT_TRUE(IsLegal(fen, BestMove(lines)));

  // The same position once more: its own root is never reused, the old tree is freed whole.
  session.signals.stop.Clear();
  BStarSearch third(session);
  bstar_test::watched = &third;
  Run(third, fen, 60000);
  EXPECT_EQ(tree.root->Parent, nullptr);
  EXPECT_GE(third.expansions, 1);
  EXPECT_EQ(NODE_POOL_SIZE - tree.freeCount, TreeSize(tree.root));
  bstar_test::watched = nullptr;
}

// Every probe of a run is counted on the node it was run for: the tree's counts add up to the
// slot's, and only nodes that were probed have any.
TEST_F(SearchRunTest, ProbeNodesOfTheTreeAddUpToTheRunsProbes) {
  session.runClock = FakeClock;
  session.SetFixedDepth(200);
  BStarSearch search(session);
  bstar_test::watched = &search;
  bstar_test::jumpAt = 60;
  const int64_t before = slots.Slot(0).probeNodes;
  Run(search, START, 60000);
  bstar_test::watched = nullptr;
  EXPECT_GE(search.expansions, 60);
  int64_t sum = 0;
  int probed = 0;
  std::vector<const BStarNode*> stack{tree.root};
  while (!stack.empty()) {
    const BStarNode* n = stack.back();
    stack.pop_back();
    sum += n->ProbeNodes;
    if (n == tree.root || n->ProbeReal == INF) {  // the root and repetitions are never probed
      EXPECT_EQ(n->ProbeNodes, 0) << n->Fen;
    } else {
      ++probed;
      EXPECT_GT(n->ProbeNodes, 0) << n->Fen;
    }
    for (const BStarNode* c = n->FirstChild; c; c = c->Next) stack.push_back(c);
  }
  EXPECT_GT(probed, 1000);
  EXPECT_EQ(sum, slots.Slot(0).probeNodes - before);
}

using ReportTest = BStarTest;

// A root with a chain of best children below it.
BStarNode* Chain(SearchTree& tree, int rootSide, int bestReal, int depth, const char* move) {
  tree.root = tree.Alloc();
  tree.root->Side = rootSide;
  BStarNode* parent = tree.root;
  int side = rootSide;
  for (int i = 0; i < depth; ++i) {
    side ^= 1;
    BStarNode* n = tree.Alloc();
    n->Parent = parent;
    n->Side = side;
    n->Real = bestReal;
    std::strcpy(n->MoveText, move);
    parent->FirstChild = n;
    parent = n;
  }
  return tree.root->FirstChild;
}

std::string ReportLine(BStarSearch& search) {
  testing::internal::CaptureStdout();
  Report(search);
  return testing::internal::GetCapturedStdout();
}

TEST_F(ReportTest, NumbersOfTheInfoLine) {
  session.runClock = FakeClock;
  BStarSearch search(session);
  search.best = Chain(tree, WHITE, 120, 2, "e2e4");
  search.expansions = 50;
  bstar_test::fakeNow = 1010;
  search.startMs = 1000;
  EXPECT_EQ(ReportLine(search),
            "info depth 4 seldepth 2 pv e2e4 e2e4  score cp 120 nodes 500 nps 50000000 hashfull 0 time 10\n");
  // Elapsed time of 0 or less counts as 1.
  search.startMs = 5000;
  search.expansions = 3;
  EXPECT_EQ(ReportLine(search),
            "info depth 4 seldepth 2 pv e2e4 e2e4  score cp 120 nodes 3 nps 30000000 hashfull 0 time 1\n");
}

TEST_F(ReportTest, ScoresFromTheRootSidesView) {
  session.runClock = FakeClock;
  const struct {
    int rootSide, real;
    const char* score;
  } cases[] = {
      {WHITE, 120, "score cp 120 "},      {BLACK, 120, "score cp -120 "},   {WHITE, 29949, "score cp 29949 "},
      {WHITE, 29999, "score mate 1 "},    {WHITE, 29996, "score mate 2 "},  {WHITE, 29997, "score mate 2 "},
      {WHITE, 30000, "score mate 1 "},    {BLACK, 29990, "score mate -5 "}, {BLACK, -29998, "score mate 1 "},
      {WHITE, -29950, "score mate -25 "}, {BLACK, -30000, "score mate 1 "},
  };
  for (const auto& c : cases) {
    tree.Init();
    BStarSearch search(session);
    search.best = Chain(tree, c.rootSide, c.real, 1, "a7a8q");
    const std::string line = ReportLine(search);
    EXPECT_NE(line.find(c.score), std::string::npos) << c.real << ": " << line;
    EXPECT_NE(line.find("seldepth 1 pv a7a8q  score"), std::string::npos) << line;
  }
}

TEST_F(ReportTest, LongPrincipalVariationStaysInItsBuffer) {
  session.runClock = FakeClock;
  BStarSearch search(session);
  search.best = Chain(tree, WHITE, 10, 400, "h7h8q");
  const std::string line = ReportLine(search);
  const size_t from = line.find(" pv ") + 4, to = line.find(" score ");
  ASSERT_NE(to, std::string::npos);
  EXPECT_LE(to - from, 1031u);
  const int seldepth = std::atoi(Field(line, "seldepth").c_str());
  EXPECT_EQ(int(to - from), seldepth * 6);
  EXPECT_GT(seldepth, 150);
  EXPECT_LT(seldepth, 400);
}

TEST_F(ReportTest, ShowBoundsListsTheLeadingRootMovesAfterTheInfoLine) {
  session.runClock = FakeClock;
  struct Child {
    const char* move;
    int real, opt, pess;
  };
  // Equal Reals keep list order; unset values read "none"; a Black root sees them negated.
  const Child children[] = {{"a2a3", 5, -20, 30}, {"e2e4", 40, 10, INF}, {"d2d4", 40, 25, 60}, {"g1f3", 30, -INF, 70}};
  const struct {
    int rootSide;
    const char* expected;
  } cases[] = {
      {WHITE,
       "info string rank 1 move e2e4 real 40 opt 10 pess none\n"
       "info string rank 2 move d2d4 real 40 opt 25 pess 60\n"
       "info string rank 3 move g1f3 real 30 opt none pess 70\n"},
      {BLACK,
       "info string rank 1 move a2a3 real -5 opt 20 pess -30\n"
       "info string rank 2 move g1f3 real -30 opt none pess -70\n"
       "info string rank 3 move e2e4 real -40 opt -10 pess none\n"},
  };
  for (const auto& c : cases) {
    tree.Init();
    tree.root = tree.Alloc();
    tree.root->Side = c.rootSide;
    BStarNode** link = &tree.root->FirstChild;
    for (const Child& k : children) {
      BStarNode* n = *link = tree.Alloc();
      n->Parent = tree.root;
      n->Side = c.rootSide ^ 1;
      n->Real = k.real;
      n->Opt = k.opt;
      n->Pess = k.pess;
      std::strcpy(n->MoveText, k.move);
      link = &n->Next;
    }
    BStarSearch search(session);
    search.best = BestByReal(tree.root);
    const std::string plain = ReportLine(search);
    EXPECT_EQ(plain.find("info string"), std::string::npos) << plain;
    search.request.showBounds = true;
    const std::string shown = ReportLine(search);
    EXPECT_EQ(shown, plain + c.expected);
  }
  // A root with fewer moves lists just those.
  tree.Init();
  BStarSearch search(session);
  search.best = Chain(tree, WHITE, 15, 1, "e1e2");
  search.request.showBounds = true;
  const std::string one = ReportLine(search);
  EXPECT_NE(one.find("\ninfo string rank 1 move e1e2 real 15 opt none pess none\n"), std::string::npos) << one;
  EXPECT_EQ(one.find("rank 2"), std::string::npos) << one;
}

// With MultiPV k, one line per root move for the first k as ShowBounds ranks them: "multipv i"
// after seldepth, the move's own line down the best replies, its own score; never more lines
// than the root has moves.
TEST_F(ReportTest, MultiPvGivesALineForEachLeadingRootMove) {
  session.runClock = FakeClock;
  const struct {
    const char* move;
    int real;
  } children[] = {{"a2a3", 5}, {"e2e4", 40}, {"d2d4", 40}};
  const struct {
    int rootSide, k;
    std::vector<std::string> expected;
  } cases[] = {
      {WHITE, 2, {"multipv 1 pv e2e4 e7e5  score cp 40 ", "multipv 2 pv d2d4 e7e5  score cp 40 "}},
      {WHITE,
       10,
       {"multipv 1 pv e2e4 e7e5  score cp 40 ", "multipv 2 pv d2d4 e7e5  score cp 40 ",
        "multipv 3 pv a2a3 e7e5  score cp 5 "}},
      {BLACK, 1, {"seldepth 2 pv a2a3 e7e5  score cp -5 "}},  // one line, as without MultiPV
      {BLACK, 2, {"multipv 1 pv a2a3 e7e5  score cp -5 ", "multipv 2 pv e2e4 e7e5  score cp -40 "}},
  };
  for (const auto& c : cases) {
    tree.Init();
    tree.root = tree.Alloc();
    tree.root->Side = c.rootSide;
    BStarNode** link = &tree.root->FirstChild;
    for (const auto& k : children) {
      BStarNode* n = *link = tree.Alloc();
      n->Parent = tree.root;
      n->Side = c.rootSide ^ 1;
      n->Real = k.real;
      std::strcpy(n->MoveText, k.move);
      BStarNode* reply = n->FirstChild = tree.Alloc();  // each move's line: one reply
      reply->Parent = n;
      reply->Side = c.rootSide;
      reply->Real = k.real;
      std::strcpy(reply->MoveText, "e7e5");
      link = &n->Next;
    }
    BStarSearch search(session);
    search.best = BestByReal(tree.root);
    search.request.multiPv = c.k;
    const std::vector<std::string> lines = Lines(ReportLine(search));
    ASSERT_EQ(lines.size(), c.expected.size()) << c.k;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("info depth 4 seldepth 2 ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find(" nodes 0 nps 0 hashfull 0 time 1"), std::string::npos) << lines[i];
    }
  }
}

// The probabilities that the driver keeps per target give every node the Prb that walks over
// the whole tree before every choice gave: the same choices and, after the run, the same Prb in
// every node (the hash of the tree with its Prb that those walks left after this run).
TEST_F(SearchRunTest, KeptProbabilitiesMatchWholeTreeWalks) {
  session.runClock = [] { return int64_t(0); };
  session.SetFixedDepth(1);
  slots.sorters.ClearKillers(0);  // as in a fresh process
  BStarSearch search(session);
  SearchRequest request;
  session.FillRequest(request, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - ");
  request.expansionCap = 1500;
  request.quiet = true;
  SearchRun(search, request);
  uint64_t h = 0xCBF29CE484222325ull;
  HashTree(h, tree.root, true);
  EXPECT_EQ(search.expansions, 1501);
  EXPECT_EQ(tree.size - tree.freeCount, 43795);
  EXPECT_EQ(h, 0xd0bdef225fe98c66ull);
}

}  // namespace
