// The probe cache changes nothing a search gives: the same tree, node for node and value for
// value, the same output lines and the same probe nodes, with the cache off, cold and warm (the
// second search of a position from a new tree finds nearly every probe in the cache), at the
// thread counts whose probes start from cleared killers.
#include <cstdio>
#include <string>

#include "bstar_fixture.h"
#include "tools/tree_dump.h"

namespace {

using bstar_test::BStarTest;
using bstar_test::FakeClock;

std::string Json(const BStarNode* root) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(WriteTreeJson(f, root));
  std::rewind(f);
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  return text;
}

struct Outcome {
  std::string tree;
  std::vector<std::string> lines;
  int64_t probeNodes;
  int64_t hits;
};

class ProbeCacheTest : public BStarTest {
 protected:
  void TearDown() override {
    slots.probeCache.enabled.store(true);
    slots.SetWorkerCount(1);
    BStarTest::TearDown();
  }

  int64_t CacheHits() {
    int64_t n = 0;
    for (int j = 0; j < WORKER_SLOTS; ++j) n += slots.Slot(j).cacheHits;
    return n;
  }

  Outcome Search(const char* fen, int expansions) {
    tree.Init();
    tree.root = nullptr;
    SearchRequest request;
    session.FillRequest(request, fen);
    request.expansionCap = expansions;
    BStarSearch search(session);
    int64_t hits = -CacheHits();
    testing::internal::CaptureStdout();
    const SearchResult r = SearchRun(search, request);
    hits += CacheHits();
    Outcome o{Json(tree.root), Lines(testing::internal::GetCapturedStdout()), r.probeNodes, hits};
    EXPECT_GT(o.tree.size(), 1000u) << fen;
    return o;
  }
};

TEST_F(ProbeCacheTest, CachedAndUncachedSearchesGrowTheSameTree) {
  session.runClock = FakeClock;
  session.creditNps = 200000;
  session.scaleCredit = false;  // this credit at every count
  // Openings, tactics, and endings full of transpositions (a pawn race, a rook ending, kings
  // and pawns).
  const char* const positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "1R6/1brk2p1/4p2p/p1P1Pp2/P7/6P1/1P4P1/2R3K1 w - -",
      "R7/P4k2/8/8/8/8/r7/6K1 w - -",
      "8/8/4k3/3p4/3P4/4K3/8/8 w - -",
      "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -",
  };
  for (const int threads : {2, 3}) {
    slots.SetWorkerCount(threads);
    for (const char* fen : positions) {
      slots.probeCache.enabled.store(false);
      const Outcome off = Search(fen, 120);
      slots.probeCache.enabled.store(true);
      const Outcome cold = Search(fen, 120);
      const Outcome warm = Search(fen, 120);
      EXPECT_EQ(off.hits, 0);
      EXPECT_GT(warm.hits, cold.hits) << fen << " at " << threads;
      for (const Outcome* o : {&cold, &warm}) {
        EXPECT_EQ(o->tree, off.tree) << fen << " at " << threads;
        EXPECT_EQ(o->lines, off.lines) << fen << " at " << threads;
        EXPECT_EQ(o->probeNodes, off.probeNodes) << fen << " at " << threads;
      }
    }
  }
}

}  // namespace

namespace {

// Every part of what a probe depends on changes the key: a castling rook's square and the
// rules it is read by, as much as the pieces, the side, the budget, the kind and the level.
TEST(ProbeKeyTest, EveryInputChangesTheKey) {
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 0);
  const uint64_t key = ProbeKey(b, 100, PROBE_REALISTIC, 0);
  EXPECT_NE(ProbeKey(b, 101, PROBE_REALISTIC, 0), key);
  EXPECT_NE(ProbeKey(b, 100, PROBE_OPTIMISTIC, 0), key);
  EXPECT_NE(ProbeKey(b, 100, PROBE_REALISTIC, 1), key);
  CDiagrama other = b;
  other.side ^= 1;
  EXPECT_NE(ProbeKey(other, 100, PROBE_REALISTIC, 0), key);
  other = b;
  other.castleFlags |= CASTLE_WHITE_H_ROOK;
  EXPECT_NE(ProbeKey(other, 100, PROBE_REALISTIC, 0), key);
  other = b;
  other.castleRook[WHITE][CASTLE_SHORT] = 6;
  EXPECT_NE(ProbeKey(other, 100, PROBE_REALISTIC, 0), key);
  SetChess960Rules(true);
  const uint64_t under960 = ProbeKey(b, 100, PROBE_REALISTIC, 0);
  SetChess960Rules(false);
  EXPECT_NE(under960, key);
  EXPECT_EQ(ProbeKey(b, 100, PROBE_REALISTIC, 0), key);
}

}  // namespace
