#include "tools/bench.h"

#include <cinttypes>
#include <cstring>

#include "base/history.h"
#include "base/io.h"
#include "bstar/run.h"
#include "bstar/session.h"
#include "bstar/slots.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

// A position and the moves of the game that reached it: their positions are the game history
// that the repetition test reads.
struct BenchPosition {
  const char* fen;
  const char* moves = "";
};

// Openings (the first after a knight shuffle: its first position is in the history), middle
// games with tactics, endgames, a mate and a position with under-promotions.
constexpr BenchPosition BENCH_POSITIONS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3 g8f6 f3g1 f6g8"},
    {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6"},
    {"rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq -"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"},
    {"r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - -"},
    {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -"},
    {"r1b2rk1/ppbn1ppp/4p3/1QP4q/3P4/N4N2/5PPP/R1B2RK1 w - -"},
    {"3r1rk1/1p3pnp/p3pBp1/1qPpP3/1P1P2R1/P2Q3R/6PP/6K1 b - -"},
    {"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -"},
    {"8/8/4k3/3p4/3P4/4K3/8/8 w - -"},
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -"},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -"},
};

// The fixed settings of every bench position.
constexpr int BENCH_BUDGET_MS = 60000;
constexpr int BENCH_CREDIT_NPS = 10000;
constexpr int BENCH_EXPANSIONS = 250;

// Plays a line of coordinate moves on the board and records each position reached in the
// history, as the moves of a game do.
void PlayLine(CDiagrama& board, const char* moves, GameHistory& history) {
  char word[8], fen[FEN_BUFFER];
  for (const char* p = moves; *p;) {
    int n = 0;
    while (*p && *p != ' ') {
      if (n < int(sizeof word) - 1) word[n++] = *p;
      ++p;
    }
    word[n] = 0;
    while (*p == ' ') ++p;
    BuildMoveList(board);
    for (int i = 0; i < board.moveCount; ++i) {
      if (std::strcmp(MoveToText(board.moves[i]), word) != 0) continue;
      MakeMove(board, board.moves[i]);
      WriteFen(board, fen);
      history.Append(fen);
      break;
    }
  }
}

// The search clock of the bench: it stands still, so no time limit ever holds.
int64_t FrozenClock() { return 0; }

// The settings a bench run fixes, saved from the engine and put back afterwards.
struct SavedSettings {
  EngineSession& session;
  int64_t (*clock)() = session.runClock;

  void Restore() const { session.runClock = clock; }
};

// Forgets the previous search: its tree and the killers of the tree's sorter row. The next run
// starts from a fresh root, as the first search of the process does.
void ForgetSearch(EngineSession& session) {
  SearchTree& tree = session.tree;
  if (tree.root) tree.FreeSubtree(tree.root);
  tree.root = nullptr;
  session.slots.sorters.ClearKillers(0);
}

}  // namespace

int64_t BenchNps(const BenchTotals& totals) { return totals.nodes * 1000 / (totals.ms > 0 ? totals.ms : 1); }

void HashWord(uint64_t& h, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 0x100000001B3ull;
  }
}

void HashTree(uint64_t& h, const BStarNode* n, bool withProbability) {
  for (; n; n = n->Next) {
    HashWord(h, n->Move.Word());
    HashWord(h, uint32_t(n->Real));
    HashWord(h, uint32_t(n->Opt));
    HashWord(h, uint32_t(n->Pess));
    HashWord(h, uint32_t(n->Children));
    if (withProbability) {
      uint64_t prb;
      std::memcpy(&prb, &n->Prb, sizeof prb);
      HashWord(h, uint32_t(prb));
      HashWord(h, uint32_t(prb >> 32));
    }
    HashTree(h, n->FirstChild, withProbability);
  }
}

BenchTotals RunBench(EngineSession& session, int credit) {
  const SavedSettings saved{session};
  const int64_t startMs = WallMs();
  session.runClock = FrozenClock;
  session.signals.stop.Clear();
  SearchTree& tree = session.tree;

  BenchTotals totals;
  totals.hash = 0xCBF29CE484222325ull;
  int number = 0;
  for (const BenchPosition& position : BENCH_POSITIONS) {
    ForgetSearch(session);
    BStarSearch search(session);
    SearchRequest request;
    request.quiet = true;
    request.expansionCap = BENCH_EXPANSIONS;
    request.budgetMs = BENCH_BUDGET_MS;
    request.creditNps = credit != 0 ? credit : BENCH_CREDIT_NPS;
    request.scaleCredit = session.scaleCredit;  // the credit of a game's search at this thread count
    request.probeDepth = 4;                     // the start-up value, shown as the info lines' depth
    request.fixedProbeDepth = false;            // probe budgets from the credit, as in a game
    ReadFen(search.board, position.fen, 0);
    PlayLine(search.board, position.moves, request.history);
    WriteFen(search.board, request.fen);
    const SearchResult result = SearchRun(search, request);
    const BStarNode* best = tree.root->Children > 0 ? BestByReal(tree.root) : nullptr;
    Print("position %2d bestmove %-5s expansions %4d nodes %9" PRId64 "\n", ++number,
          best ? MoveToText(best->Move) : "0000", result.expansions, result.probeNodes);
    HashTree(totals.hash, tree.root);
    totals.expansions += result.expansions;
    totals.nodes += result.probeNodes;
  }
  ForgetSearch(session);
  saved.Restore();
  Print("Expansions: %" PRId64 "\nNodes searched: %" PRId64 "\nTree hash: %016" PRIx64 "\n", totals.expansions,
        totals.nodes, totals.hash);
  totals.ms = WallMs() - startMs;
  std::fprintf(stderr, "Time (ms): %" PRId64 "\nNodes/second: %" PRId64 "\n", totals.ms, BenchNps(totals));
  return totals;
}
