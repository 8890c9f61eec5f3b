// One B* search run: its state (BStarSearch) with its limits, node expansion with leaf bounds
// from probes (computed on the worker slots of slots.h), backup of values, the two-phase driver,
// the info lines, the strength levels and the run itself with tree reuse.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/io.h"
#include "board/board.h"
#include "bstar/request.h"
#include "bstar/tree.h"
#include "search/search.h"

class CSlotManager;
class EngineSession;

// Expansions of one exploration phase and of one best-line phase before the other gets its turn.
constexpr int EXPLORE_PHASE_CAP = 72;
constexpr int BEST_LINE_PHASE_CAP = 40;
// An info line: its buffer, with the principal variation (PV_BUFFER) and the line's fixed words.
constexpr int REPORT_BUFFER = 1280;
// The longest a search without a work cap goes without an info line while it works.
constexpr int INFO_INTERVAL_MS = 2000;

// The probabilities kept from one choice to the next, for the last few targets. A node's Prb
// depends only on the target, its own values (a leaf) or its children's Prb (an inner node), so
// after a walk over the whole tree at a target only the nodes changed since, and the nodes above
// them, can hold a Prb that another walk at that target would change; they are marked with the
// slot's bit. A walk at a target that a slot holds visits only the nodes marked for it and gives
// every node the same Prb as a walk over all of them. The run alternates between the targets of
// its two phases, so a change of target mostly finds its slot, and its walk costs what changed
// since that slot was last used, not the tree. The slot of the last walk is the one the run
// reads; its values go into the nodes' Prb when the run ends.
// The slots' Prb arrays and the marks are the pool's (SearchTree::slotPrb, marks).
struct KeptProbabilities {
  struct Slot {
    bool valid = false;
    int target = 0;
    uint64_t used = 0;  // when it was last walked; the least recent one makes room
  };
  Slot slots[PRB_SLOTS];
  uint64_t clock = 0;
  int current = -1;  // the slot of the last walk; -1 before the run's first
};

// The limits of one run, all from its request, its time budget and its thread count: the probe
// credit, the time limit, the expansion cap and the rules of pondering, of a node limit alone and
// of a run without a work cap. Times are ms on the run's clock, counted from the run's start.
struct RunLimits {
  int32_t creditNps = 0;      // the credit the run uses: the request's, grown with the threads when it scales
  int32_t creditBudget = 0;   // the probe credit of one expansion
  int32_t limitMs = 0;        // INT32_MAX for none
  int32_t expansionCap = 0;   // the run ends once it has made more expansions; INT32_MAX for none
  bool noWorkCap = false;     // neither a time limit nor an expansion cap: "stop" ends the run
  bool untimed = false;       // a node limit without a budget: the run reads no clock
  bool pondering = false;     // a "go ponder" run that has not taken a ponderhit yet
  int32_t ponderLimitMs = 0;  // the limit and the expansion cap that a ponderhit starts
  int32_t ponderCap = 0;
  int64_t deadlineMs = 0;  // the probes' deadline, a little after the limit; 0 for none
};
// The limits of a run of the request on a budget of budgetMs (the default already in place of
// none) with `threads` threads probing.
RunLimits LimitsOfRun(const SearchRequest& request, int budgetMs, int threads);
// The limits of a pondering run once its ponderhit came hitMs into the run, after `expansions`
// expansions: those of the timed search, counted from the ponderhit.
RunLimits LimitsAfterPonderHit(const RunLimits& limits, int64_t hitMs, int32_t expansions);

// The state of one search run.
// A run works for one engine session: it grows its tree in the session's node pool, runs its
// probes on the session's worker slots and obeys the session's signals.
struct BStarSearch {
  SearchTree& tree;
  CSlotManager& slots;
  SearchSignals& signals;
  const Tablebases& tables;
  CDiagrama board;  // the expansion's working board
  SearchRequest request;
  int32_t bestFoundAt;
  int32_t expansions;
  // The session's runClock: a test's or the bench's own clock, null for the real ones. The
  // run's clock: CpuMs or WallMs as SearchRun chooses, or that one.
  int64_t (*const& ownClock)();
  int64_t (*clock)();
  intptr_t startMs;  // on the run's clock
  RunLimits limits;  // the request's limits as the run keeps them (LimitsOfRun, LimitsAfterPonderHit)
  int32_t childBudget;
  double threshold;
  int32_t target;
  BStarNode* best;
  int32_t rootSide;
  int32_t phaseExpansions;
  int32_t explorePhaseCap;
  int32_t bestLinePhaseCap;
  bool outOfNodes;           // the pool could not supply an expansion: the run ends as on time
  bool interrupted = false;  // "stop" or the deadline undid an expansion: the run ends at once
  SearchEnd end = SearchEnd::NoMoves;
  // A search that answers only on "stop" prints its last info lines then, with the time at
  // which the run ended.
  bool elapsedFrozen = false;
  int64_t frozenElapsedMs = 0;
  int64_t lastInfoWallMs = 0;  // wall clock of the last info line of a search without a work cap
  // The words of the last info line's first line before its counts and the expansions it
  // counted: what a long batch of probes prints again (SpeakKeptLine).
  char keptHead[REPORT_BUFFER] = "";
  int32_t keptExpansions = 0;
  int64_t nodesAtStart = 0;  // the slots' probe nodes when the run began
  // The driver's own: the probabilities kept per target; whether the Opt values still unset are
  // known (once RefillOpt has walked the whole tree and the run goes on, every Opt is set; after
  // that only expansions leave new ones unset, and they are marked); the probes RefillOpt made.
  KeptProbabilities kept;
  bool unsetOptKnown = false;
  int64_t refillProbes = 0;

  explicit BStarSearch(EngineSession& session);
  BStarSearch(const BStarSearch&) = delete;
  BStarSearch& operator=(const BStarSearch&) = delete;

  bool Stopped() const { return signals.stop.Raised(); }
};

// Once a ponderhit has come, a pondering run takes the limits of its timed search, counted from
// the ponderhit; otherwise nothing changes.
void FollowPonderHit(BStarSearch& search);

inline u32 RootMoveKey(CJugada m) { return m.Word() & 0x7FFF; }

// Expansion and backup.
void Expand(BStarSearch& search, BStarNode* n);
bool IsRepetition(const BStarSearch& search, const BStarNode* n);
BStarNode* BestByReal(const BStarNode* n, int* value = nullptr);
BStarNode* BestByOpt(const BStarNode* n, int* value = nullptr);
BStarNode* BestByPess(const BStarNode* n, int* value = nullptr);
int MateStep(int v);
void BackUp(BStarNode* a);
void BackUpPath(BStarNode* n);
void LeafProbability(const BStarSearch& search, BStarNode* n);
double LeafProbabilityOf(const BStarSearch& search, const BStarNode* n);  // the Prb LeafProbability sets

// The driver.
void RunBStar(BStarSearch& search);
void TreeProbability(const BStarSearch& search, BStarNode* n);
BStarNode* FavouriteChild(const BStarNode* n);
BStarNode* Descend(BStarNode* n, bool byReal);
int RunnerUpReal(const BStarSearch& search);
void RefillOpt(BStarSearch& search, BStarNode* n);
int64_t ElapsedMs(const BStarSearch& search);
bool LimitReached(const BStarSearch& search);

// Reporting and the search run. FormatReport writes the info line that Report prints.
// PrincipalLine writes the moves of the line by Real from the root, each followed by a space,
// as far as they fit in size bytes; returns their number.
int PrincipalLine(const BStarNode* root, char* out, int size);
void FormatReport(const BStarSearch& search, char* out, int size);
void Report(const BStarSearch& search);
// A run without a work cap keeps its last info line (KeepReportedLine, after Report); while a
// batch of probes runs longer than INFO_INTERVAL_MS, the probes print it again with the time
// then (SpeakKeptLine, on the run's cut-off), so that the tree's last whole state is shown.
void KeepReportedLine(BStarSearch& search);
void SpeakKeptLine(const void* run);
// With ShowBounds on, the best few root moves as the search ranks them (by Real for the side to
// move at the root, the first of equals first) with their values, as "info string" lines.
void ReportBounds(const BStarSearch& search);
// The root's children in that order, the first min(k, count) of them into ranked (room for
// MAX_MOVES); returns how many.
int RankRootMoves(const BStarNode* root, const BStarNode** ranked, int k);
// The credit a run with `threads` threads uses for a base credit of creditNps when the credit
// scales with the threads: creditNps itself at one thread, more at two or more (the extra
// threads pay for deeper probes, not for more expansions of shallow leaves).
int32_t ThreadCredit(int32_t creditNps, int threads);
// One search run of the request on the working state `search`; prints its info lines and, unless
// quiet, the bestmove.
SearchResult SearchRun(BStarSearch& search, SearchRequest request);
// Playing below full strength. The ratings "UCI_Elo" offers, the weakest and the full one.
constexpr int STRENGTH_MIN_ELO = 1000;
constexpr int STRENGTH_FULL_ELO = 1600;
// The request's probe credit and expansion cap held to what its strengthElo plays with, the
// credit of one thread at any thread count; a request at full strength is left as it is.
void LimitStrength(SearchRequest& request);
// The root move a run at its strengthElo plays: the best one, or one of the moves whose values
// come close to it, drawn with weights that fall with the loss; the draw is seeded by the
// position and the rating, so that the same search answers the same move.
const BStarNode* StrengthChoice(const SearchRequest& request, const BStarNode* root, const BStarNode* best);
// A run that answers on "stop" or "ponderhit" waits for them here once its work is done.
void AwaitStop(const BStarSearch& search);
// The root answered from the loaded tablebases (on a run whose request is set): the result, the
// info line and, unless quiet, the bestmove. False, with nothing printed, when the tables do not
// hold the root.
bool AnswerFromTables(BStarSearch& search, SearchResult& result);
