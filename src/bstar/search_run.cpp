#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/io.h"
#include "board/attacks.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "search/search.h"

namespace {

constexpr int DEFAULT_BUDGET_MS = 60000;
constexpr int LIMIT_MARGIN_MS = 15;
constexpr double CREDIT_DIVISOR = 225000.0;
constexpr int DEADLINE_GRACE_DIVISOR = 32;
// The largest probe credit of one expansion: huge budgets or credit_nps values give this, not an
// overflowed number, and the probes' node counts stay far inside an int.
constexpr int32_t MAX_CREDIT_BUDGET = 1 << 28;

// A search that answers only on "stop" waits here once its work is done. The process ends
// on "quit" or at the end of the input as during any search.
void AwaitStop(const BStarSearch& search) {
  if (!search.request.infinite) return;
  while (!stopRequested.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A root without legal moves: the mate or the stalemate, and the protocol's null move.
void ReportNoMoves(BStarSearch& search) {
  ReadFen(search, treeRoot->Fen, 0);
  const bool mated = InCheck(search);
  AwaitStop(search);
  Print(mated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
  Print("bestmove 0000\n");
}

// Nodes of every probe that the slots have run.
int64_t SlotProbeNodes() {
  int64_t total = 0;
  for (const WorkerSlot& slot : workerSlots) total += slot.probeNodes;
  return total;
}

}  // namespace

SearchResult SearchRun(BStarSearch& search, SearchRequest request) {
  search.request = request;
  SearchRequest& r = search.request;
  SearchResult result;
  const int64_t probeNodesBefore = SlotProbeNodes();
  // Start the run's clock, take the time budget and reset the run's state.
  search.startMs = intptr_t(searchClock());
  search.wallStartMs = r.wallClockLimit ? WallMs() : 0;
  const int budget = r.budgetMs != 0 ? r.budgetMs : DEFAULT_BUDGET_MS;
  result.budgetMs = budget;
  search.explorePhaseCap = 72;
  search.bestLinePhaseCap = 40;
  search.target = -INF;
  search.best = nullptr;
  search.rootSide = search.phaseExpansions = search.expansions = 0;
  search.outOfNodes = false;
  search.interrupted = false;
  search.elapsedFrozen = false;
  // The probe budget and the time limit.
  const double credit = std::fabs(std::trunc(double(budget) * double(r.creditNps) / CREDIT_DIVISOR));
  search.creditBudget = credit < MAX_CREDIT_BUDGET ? int32_t(credit) : MAX_CREDIT_BUDGET;
  // A budget of 15 ms or less (a nearly flagged clock, a tiny movetime) gets the shortest limit,
  // not a minute: the run then ends after the root's expansion.
  search.limitMs = budget - LIMIT_MARGIN_MS > 0 ? budget - LIMIT_MARGIN_MS : 1;
  // Without a work cap the run has no limit of its own: "stop" ends it.
  if (r.noWorkCap) {
    search.limitMs = INT32_MAX;
    r.expansionCap = INT32_MAX;
  }
  // The probes end at once on "stop", and a little after the time limit: late enough for the
  // few expansions that a best-line phase may still make past the limit, early enough that no
  // probe can keep the answer long past the budget. A test's own clock sets no deadline.
  const int64_t grace = search.limitMs / DEADLINE_GRACE_DIVISOR > LIMIT_MARGIN_MS
                            ? search.limitMs / DEADLINE_GRACE_DIVISOR
                            : LIMIT_MARGIN_MS;
  probeCutoff.deadline.store(searchClock == ActiveMs && !r.noWorkCap ? search.startMs + search.limitMs + grace : 0);
  probeCutoff.wallDeadline.store(search.wallStartMs != 0 ? search.wallStartMs + search.limitMs + grace : 0);
  probeCutoff.armed.store(true);
  // Clear an abort left from an earlier probe of the game.
  game.abortFlag.store(0, std::memory_order_relaxed);
  // Keep the subtree of the old tree that belongs to this position (a root limited to some
  // moves needs a new tree: an old root has children for all of them).
  BStarNode* old = treeRoot;
  BStarNode* root = r.rootMoveCount == 0 ? FindByFen(old, r.fen) : nullptr;
  if (root && root->SubtreeSize != 0) {
    treeRoot = root;
    FreeSubtree(old);
  } else {
    if (old) FreeSubtree(old);
    treeRoot = AllocNode();
    std::strncpy(treeRoot->Fen, r.fen, sizeof treeRoot->Fen - 1);
    treeRoot->Fen[sizeof treeRoot->Fen - 1] = 0;
    Expand(search, treeRoot);
  }
  // Search and answer; a root without legal moves answers the null move.
  const BStarNode* best = treeRoot;
  if (treeRoot->Children <= 0) {
    search.end = SearchEnd::NoMoves;
    if (!r.quiet) ReportNoMoves(search);
  } else {
    RunBStar(search);
    best = BestByReal(treeRoot);
    std::strcpy(result.bestMove, MoveToText(best->Move));
    PrincipalLine(result.line, PV_BUFFER);
    if (r.infinite) {
      AwaitStop(search);
      Report(search);
    }
    if (!r.quiet) Print("bestmove %s\n", result.bestMove);
  }
  probeCutoff.armed.store(false);
  result.real = best->Real;
  result.opt = best->Opt;
  result.pess = best->Pess;
  result.expansions = search.expansions;
  result.bestFoundAt = search.bestFoundAt;
  result.probeNodes = SlotProbeNodes() - probeNodesBefore;
  result.end = search.end;
  return result;
}
