#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/io.h"
#include "board/attacks.h"
#include "bstar/run.h"
#include "bstar/slots.h"
#include "search/search.h"
#include "tb/tb.h"

namespace {

constexpr int DEFAULT_BUDGET_MS = 60000;
constexpr int LIMIT_MARGIN_MS = 15;
constexpr double CREDIT_DIVISOR = 225000.0;
constexpr int DEADLINE_GRACE_DIVISOR = 32;
// The largest probe credit of one expansion: huge budgets or credit_nps values give this, not an
// overflowed number, and the probes' node counts stay far inside an int.
constexpr int32_t MAX_CREDIT_BUDGET = 1 << 28;

// The factor of the base credit at 1, 2, 3, ... threads: five times the count from two threads
// on, chosen from games against one thread at the base credit (at 10+0.1, two threads gained
// most at 10 times the credit of those tried, four threads at 20); counts above the table's last
// take its last factor, as measured no further.
constexpr int CREDIT_FACTORS[] = {1, 10, 15, 20, 25, 30, 35, 40};
constexpr int CREDIT_FACTOR_COUNT = int(sizeof CREDIT_FACTORS / sizeof CREDIT_FACTORS[0]);

// The probes' deadline: a little after the time limit, late enough for the few expansions that
// a best-line phase may still make past the limit, early enough that no probe can keep the
// answer long past the budget.
int64_t DeadlineGrace(int32_t limitMs) {
  return limitMs / DEADLINE_GRACE_DIVISOR > LIMIT_MARGIN_MS ? limitMs / DEADLINE_GRACE_DIVISOR : LIMIT_MARGIN_MS;
}

// The probes' deadline `at` on the run's clock: on CpuMs or on WallMs, as the run measures; none
// on a test's clock, and none for 0.
void SetProbeDeadline(const BStarSearch& search, int64_t at) {
  search.signals.cutoff.deadline.store(search.clock == CpuMs ? at : 0);
  search.signals.cutoff.wallDeadline.store(search.clock == WallMs ? at : 0);
}

// A root without legal moves: the mate or the stalemate, and the protocol's null move.
void ReportNoMoves(BStarSearch& search) {
  ReadFen(search.board, search.tree.root->Fen, 0);
  const bool mated = InCheck(search.board);
  AwaitStop(search);
  Print(mated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
  Print("bestmove 0000\n");
}

}  // namespace

// A search that answers only on "stop" waits here once its work is done, and so does a run
// that still ponders, until "stop" or "ponderhit". The process ends on "quit" or at the end of
// the input as during any search.
void AwaitStop(const BStarSearch& search) {
  const auto answerable = [&search] {
    if (search.Stopped()) return true;
    if (search.request.infinite) return false;
    return !search.limits.pondering || search.signals.ponderHit.hit.load(std::memory_order_acquire);
  };
  while (!answerable()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int32_t ThreadCredit(int32_t creditNps, int threads) {
  const int index = threads < 1 ? 0 : threads > CREDIT_FACTOR_COUNT ? CREDIT_FACTOR_COUNT - 1 : threads - 1;
  const int64_t credit = int64_t(creditNps) * CREDIT_FACTORS[index];
  return credit > INT32_MAX ? INT32_MAX : credit < INT32_MIN ? INT32_MIN : int32_t(credit);
}

RunLimits LimitsOfRun(const SearchRequest& r, int budget, int threads) {
  RunLimits l;
  l.creditNps = r.scaleCredit ? ThreadCredit(r.creditNps, threads) : r.creditNps;
  const double credit = std::fabs(std::trunc(double(budget) * double(l.creditNps) / CREDIT_DIVISOR));
  l.creditBudget = credit < MAX_CREDIT_BUDGET ? int32_t(credit) : MAX_CREDIT_BUDGET;
  // A budget of 15 ms or less (a nearly flagged clock, a tiny movetime) gets the shortest limit,
  // not a minute: the run then ends after the root's expansion.
  l.limitMs = budget - LIMIT_MARGIN_MS > 0 ? budget - LIMIT_MARGIN_MS : 1;
  l.expansionCap = r.expansionCap;
  // A pondering run has no work cap until its ponderhit; its probes have the budget's size.
  l.pondering = r.ponder;
  l.ponderLimitMs = l.limitMs;
  l.ponderCap = r.expansionCap;
  l.noWorkCap = r.noWorkCap || r.ponder;
  // A node limit without a clock or movetime reads no clock: the run has no time limit.
  l.untimed = r.nodeLimit > 0 && r.budgetMs == 0;
  if (l.untimed) l.limitMs = INT32_MAX;
  // Without a work cap the run has no limit of its own: "stop" ends it.
  if (l.noWorkCap) {
    l.limitMs = INT32_MAX;
    l.expansionCap = INT32_MAX;
  }
  l.deadlineMs = l.noWorkCap || l.untimed ? 0 : l.limitMs + DeadlineGrace(l.limitMs);
  return l;
}

RunLimits LimitsAfterPonderHit(const RunLimits& pondering, int64_t hitMs, int32_t expansions) {
  // The limit and the cap run from the ponderhit on, as if a timed search had started then on
  // the tree grown so far.
  RunLimits l = pondering;
  l.pondering = false;
  l.noWorkCap = false;
  const int64_t limit = hitMs + pondering.ponderLimitMs;
  l.limitMs = int32_t(limit < INT32_MAX ? limit : INT32_MAX);
  l.expansionCap = expansions + pondering.ponderCap;
  l.deadlineMs = limit + DeadlineGrace(pondering.ponderLimitMs);
  return l;
}

int64_t ElapsedMs(const BStarSearch& search) { return search.clock() - search.startMs; }

// The limit holds on the run's clock: in a search on a game clock that is the wall clock, as
// the game clock's is (on a loaded machine the process gets less than a core, its CPU time runs
// slower than the wall, and a CPU-time limit would lose on time).
bool LimitReached(const BStarSearch& search) {
  return ElapsedMs(search) >= search.limits.limitMs || search.outOfNodes || search.Stopped();
}

void FollowPonderHit(BStarSearch& search) {
  const PonderHitSignal& ponderHit = search.signals.ponderHit;
  if (!search.limits.pondering || !ponderHit.hit.load(std::memory_order_acquire)) return;
  // The ponderhit's time on the run's clock: the wall-clock time since it came, taken back. The
  // info lines keep counting from the "go".
  const int64_t hitWallMs = ponderHit.atWallMs.load(std::memory_order_relaxed);
  const int64_t hitMs = search.clock == WallMs ? hitWallMs : search.clock() - (WallMs() - hitWallMs);
  search.limits = LimitsAfterPonderHit(search.limits, hitMs - search.startMs, search.expansions);
  search.signals.cutoff.speakAtMs.store(0, std::memory_order_relaxed);  // a timed search's lines from now on
  SetProbeDeadline(search, search.startMs + search.limits.deadlineMs);
}

namespace {

// The run's state at its start: the request, its clocks, its counters and the phase caps.
// Returns the time budget, the default in place of none.
int StartRun(BStarSearch& search, const SearchRequest& request) {
  search.request = request;
  const SearchRequest& r = search.request;
  search.nodesAtStart = search.slots.ProbeNodes();
  search.clock = search.ownClock ? search.ownClock : r.wallClock || search.slots.count.load() > 1 ? WallMs : CpuMs;
  search.startMs = intptr_t(search.clock());
  search.explorePhaseCap = EXPLORE_PHASE_CAP;
  search.bestLinePhaseCap = BEST_LINE_PHASE_CAP;
  search.target = -INF;
  search.best = nullptr;
  search.rootSide = search.phaseExpansions = search.expansions = 0;
  search.outOfNodes = false;
  search.interrupted = false;
  search.elapsedFrozen = false;
  return r.budgetMs != 0 ? r.budgetMs : DEFAULT_BUDGET_MS;
}

// The probes end at once on the run's stop, and a little after the time limit. The slots'
// probes obey the run's cut-off (no worker probes before the run hands out a batch).
void ArmCutoff(BStarSearch& search) {
  ProbeCutoff& cutoff = search.signals.cutoff;
  SetProbeDeadline(search, search.limits.deadlineMs != 0 ? search.startMs + search.limits.deadlineMs : 0);
  cutoff.stop.store(&search.signals.stop);
  // Without a work cap an info line comes every INFO_INTERVAL_MS, the first one too, however
  // long a batch of probes runs; before the first one the line has no move yet.
  if (search.limits.noWorkCap && !search.request.quiet) {
    std::snprintf(search.keptHead, sizeof search.keptHead, "info depth %d seldepth 0", search.request.probeDepth);
    search.keptExpansions = 0;
    cutoff.speaker.store(&search, std::memory_order_relaxed);
    cutoff.speakEveryMs.store(INFO_INTERVAL_MS, std::memory_order_relaxed);
    cutoff.speak.store(SpeakKeptLine, std::memory_order_release);
    cutoff.speakAtMs.store(WallMs() + INFO_INTERVAL_MS, std::memory_order_relaxed);
  }
  cutoff.armed.store(true);
  search.slots.SetCutoff(&cutoff);
}

void DisarmCutoff(const BStarSearch& search) {
  search.signals.cutoff.speakAtMs.store(0, std::memory_order_relaxed);
  search.slots.SetCutoff(nullptr);
  search.signals.cutoff.armed.store(false);
  search.signals.cutoff.stop.store(nullptr);
}

// The root of the run: the subtree of the old tree that belongs to this position when it was
// expanded (a root limited to some moves needs a new tree: an old root has children for all of
// them), else a new root, expanded.
void TakeRoot(BStarSearch& search) {
  SearchTree& tree = search.tree;
  const SearchRequest& r = search.request;
  BStarNode* old = tree.root;
  BStarNode* root = r.rootMoveCount == 0 ? FindByFen(old, r.fen) : nullptr;
  if (root && root->SubtreeSize != 0) {
    tree.root = root;
    tree.FreeSubtree(old);
    return;
  }
  if (old) tree.FreeSubtree(old);
  tree.root = tree.Alloc();
  std::strncpy(tree.root->Fen, r.fen, sizeof tree.root->Fen);
  tree.root->Fen[sizeof tree.root->Fen - 1] = 0;
  Expand(search, tree.root);
}

// The search of a root with legal moves and its answer: the best move and its line into the
// result, the last info line of a run that answers on "stop" or "ponderhit", and the bestmove
// unless quiet. Returns the best root child.
const BStarNode* SearchAndAnswer(BStarSearch& search, SearchResult& result) {
  const SearchRequest& r = search.request;
  RunBStar(search);
  search.slots.Rest();
  const BStarNode* best = StrengthChoice(r, search.tree.root, BestByReal(search.tree.root));
  std::strcpy(result.bestMove, MoveToText(best->Move));
  PrincipalLine(search.tree.root, result.line, PV_BUFFER);
  if (search.elapsedFrozen) {
    AwaitStop(search);
    Report(search);
  }
  if (!r.quiet) {
    const BStarNode* reply = r.ponderMove ? BestByReal(best) : nullptr;
    if (reply) Print("bestmove %s ponder %s\n", result.bestMove, MoveToText(reply->Move));
    else Print("bestmove %s\n", result.bestMove);
  }
  return best;
}

}  // namespace

SearchResult SearchRun(BStarSearch& search, SearchRequest request) {
  SearchResult result;
  LimitStrength(request);
  result.budgetMs = StartRun(search, request);
  search.limits = LimitsOfRun(search.request, result.budgetMs, search.slots.count.load());
  ArmCutoff(search);
  if (search.tables.PieceLimit() != 0 && AnswerFromTables(search, result)) {
    DisarmCutoff(search);
    return result;
  }
  TakeRoot(search);
  // A root without legal moves answers the null move.
  const BStarNode* best = search.tree.root;
  if (best->Children <= 0) {
    search.end = SearchEnd::NoMoves;
    if (!search.request.quiet) ReportNoMoves(search);
  } else {
    best = SearchAndAnswer(search, result);
  }
  DisarmCutoff(search);
  result.real = best->Real;
  result.opt = best->Opt;
  result.pess = best->Pess;
  result.expansions = search.expansions;
  result.bestFoundAt = search.bestFoundAt;
  result.probeNodes = search.slots.ProbeNodes() - search.nodesAtStart;
  result.end = search.end;
  return result;
}
