// Sessions share no search state: a run grows its tree in its own session's pool, probes on its
// own session's slots and obeys only its own session's stop, so one session's search leaves
// another's tree, slots and signals alone.
#include "bstar_fixture.h"

namespace {

using bstar_test::BStarTest;
using bstar_test::FakeClock;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";

class SessionTest : public BStarTest {
 protected:
  EngineSession other;

  // A quiet run of the position in the session, on its tree and signals, capped at a few
  // expansions of small fixed-depth probes.
  static SearchResult Search(EngineSession& s, const char* fen) {
    BStarSearch search(s);
    SearchRequest request;
    s.FillRequest(request, fen);
    request.quiet = true;
    request.fixedProbeDepth = true;
    request.probeDepth = 2;
    request.expansionCap = 6;
    return SearchRun(search, request);
  }
};

TEST_F(SessionTest, ARunUsesOnlyItsOwnSessionsTreeSlotsAndStop) {
  session.runClock = FakeClock;
  ASSERT_TRUE(other.tree.Init());
  other.signals.stop.Raise();  // another session's stop does not end this session's run
  const SearchResult first = Search(session, START);
  EXPECT_EQ(first.end, SearchEnd::Expansions);
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(other.tree.root, nullptr);
  EXPECT_EQ(other.tree.freeCount, other.tree.size);
  EXPECT_EQ(other.slots.ProbeNodes(), 0);
  EXPECT_EQ(slots.ProbeNodes(), first.probeNodes);
  EXPECT_FALSE(session.signals.cutoff.armed.load());
  EXPECT_EQ(session.signals.cutoff.stop.load(), nullptr);
  EXPECT_EQ(slots.Slot(0).context.cutoff, nullptr);

  // The other session searches in its own pool, stopped by its own stop; this session's tree
  // stays whole.
  const int used = tree.size - tree.freeCount;
  const BStarNode* root = tree.root;
  EXPECT_EQ(Search(other, START).end, SearchEnd::Stop);
  ASSERT_NE(other.tree.root, nullptr);
  EXPECT_EQ(tree.root, root);
  EXPECT_EQ(tree.size - tree.freeCount, used);

  // And this session's next search, a move down, finds its own tree to reuse.
  const BStarNode* kept = tree.root->FirstChild;
  while (kept && kept->SubtreeSize == 0) kept = kept->Next;
  ASSERT_NE(kept, nullptr);
  Search(session, kept->Fen);
  EXPECT_EQ(tree.root, kept);
}

}  // namespace
