// B* tree search: the static node pool with its free list, node expansion with leaf bounds
// from probes (computed on the worker slots of slots.h), backup of values, the two-phase
// driver, the search run with tree reuse and its info lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/history.h"
#include "base/io.h"
#include "board/board.h"
#include "search/search.h"

class CSlotManager;
class EngineSession;

// The node pool's size when "Hash" is left at its default (DEFAULT_HASH_MB).
constexpr int NODE_POOL_SIZE = 700000;
// Target values whose probabilities the driver keeps at once, one array of Prb each.
constexpr int PRB_SLOTS = 4;
constexpr int MAX_EXPANSIONS = 8000;
// Expansions of one exploration phase and of one best-line phase before the other gets its turn.
constexpr int EXPLORE_PHASE_CAP = 72;
constexpr int BEST_LINE_PHASE_CAP = 40;
// An info line: the principal variation's buffer and the line's fixed words.
constexpr int REPORT_BUFFER = 1280;
constexpr int PV_BUFFER = 1032;
constexpr int NODE_FEN = 92;  // a node's position text: the longest FEN and a little over
// The longest a search without a work cap goes without an info line while it works.
constexpr int INFO_INTERVAL_MS = 2000;

// One position of the tree, reached from its parent by Move. Values are centipawns from
// White's point of view; 999999 marks an unset Opt or Pess.
struct BStarNode {
  BStarNode* Parent;
  BStarNode* FirstChild;
  BStarNode* Next;  // next sibling; on the free list, the next free node
  int32_t Side;     // side to move in the node's position
  int32_t Opt;
  int32_t Real;
  int32_t Pess;
  double Prb;         // probability of reaching the current target
  int32_t ProbeReal;  // the node's own probe value; 999999 until probed
  int32_t Children;   // legal moves found by the expansion; -1 for a repetition
  CJugada Move;
  char Fen[NODE_FEN];
  char MoveText[8];
  int32_t SubtreeSize;  // expanded nodes below and including this one; 0 until expanded
  int64_t ProbeNodes;   // nodes of every probe run for this node's own values (the tree dump shows them)
};

// The pool is one block of memory, reserved at its size and touched only as nodes are handed
// out: the nodes, then per node one Prb for each of the driver's PRB_SLOTS targets and one byte
// of the driver's marks.
constexpr size_t NODE_FOOTPRINT = sizeof(BStarNode) + PRB_SLOTS * sizeof(double) + 1;
// "Hash" in MB. The default is the size of NODE_POOL_SIZE nodes rounded up to whole MB (the
// same number on every build); N MB hold NODE_POOL_SIZE x N / DEFAULT_HASH_MB nodes (5000 a MB),
// so the default holds exactly NODE_POOL_SIZE.
constexpr int DEFAULT_HASH_MB = 140;
static_assert(uint64_t(NODE_POOL_SIZE) * NODE_FOOTPRINT <= uint64_t(DEFAULT_HASH_MB) << 20);
static_assert(uint64_t(NODE_POOL_SIZE) * NODE_FOOTPRINT > uint64_t(DEFAULT_HASH_MB - 1) << 20 || sizeof(void*) != 8);
constexpr int MAX_HASH_MB = sizeof(void*) == 8 ? 65536 : 2048;
constexpr int HashNodes(int mb) { return int(int64_t(NODE_POOL_SIZE) * mb / DEFAULT_HASH_MB); }

// The node pool and the tree of the last search grown in it. The engine's session owns the one
// its searches use and hands it to each run (one search at a time uses a tree); a run reaches
// it as BStarSearch::tree. The pool's block is reserved by Init or Resize and given back by the
// destructor.
struct SearchTree {
  BStarNode* nodes = nullptr;  // size nodes
  int size = 0;
  double* slotPrb[PRB_SLOTS] = {};  // per pool node, indexed like nodes
  uint8_t* marks = nullptr;         // per pool node
  BStarNode* freeList = nullptr;    // freed nodes, last freed first
  int unusedFrom = 0;               // nodes[unusedFrom..] have not been handed out since Init
  BStarNode* root = nullptr;        // the tree of the last search; null for none
  int freeCount = 0;                // free nodes: the free list and the never-used tail

  SearchTree() = default;
  ~SearchTree();
  SearchTree(const SearchTree&) = delete;
  SearchTree& operator=(const SearchTree&) = delete;

  int Index(const BStarNode* n) const { return int(n - nodes); }
  // Reserves the pool of the default size when there is none yet (false when that memory
  // cannot be had), and frees every node: nodes handed out so far are given back to the system,
  // and the tree is gone.
  bool Init();
  // A pool of `count` nodes in place of the current one, empty; false, with the current pool
  // and its tree kept, when the memory cannot be had. Only between searches.
  bool Resize(int count);
  // A free node: the freed ones, last freed first, then the never-used tail in index order;
  // null only when every node is in use.
  BStarNode* Alloc();
  // A node, its siblings after it and everything below them go back to the free list; the root
  // found inside becomes a tree of its own.
  void FreeSubtree(BStarNode* n);

 private:
  struct Block {
    char* base = nullptr;
    size_t bytes = 0;
    int nodes = 0;
  };
  Block block;

  static bool Map(int count, Block& b);
  void Use(const Block& b);
  void Empty();
  void FreeNodes(BStarNode* n);
  void Detach(BStarNode* kept);
  void PushFree(BStarNode* n);
  int FreeListLength() const;
};

BStarNode* FindByFen(BStarNode* n, const char* text);

// What one search is asked to do, built by "go" and by the tools and handed to SearchRun by
// value: the position with the game that led to it, the limits and the options that shape it.
struct SearchRequest {
  char fen[NODE_FEN] = {};  // the root position
  GameHistory history;      // the positions of the game before it (the repetition test)
  // Limits.
  int32_t budgetMs = 0;  // the time budget; 0 for the default of a search without a clock
  int32_t clockMs = 0;   // the side to move's clock and increment, which "go" makes the budget of
  int32_t incrementMs = 0;
  int32_t depthLimit = 0;  // "go depth N": N; "go mate N": 2N - 1 plies (no search reads it)
  // The clock the run measures its limit and its info lines' time on. A search that answers a
  // clock (a game clock, a movetime, pondering, analysis until "stop") measures the wall clock,
  // as the clock it answers does. Otherwise the run measures the process's CPU time, so that a
  // tool's time per position buys the same work at any load, except while worker threads run:
  // their CPU time adds up faster than the wall, and those runs measure the wall clock too.
  bool wallClock = false;
  // "go infinite": the run's last info line and the bestmove are printed only once "stop"
  // arrives.
  bool infinite = false;
  int32_t expansionCap = MAX_EXPANSIONS;  // the run ends once it has made more expansions
  // No work cap ("go infinite"): neither the expansion cap nor a time limit; the run ends on
  // "stop", a mate at the root, a tree that no longer changes or a full pool, and gives an info
  // line at least every INFO_INTERVAL_MS meanwhile.
  bool noWorkCap = false;
  // "go ponder": the run has no work cap and keeps its answer until "ponderhit" makes it the
  // timed search of its budget, with the limit and the expansion cap counted from the
  // ponderhit, or "stop" ends it.
  bool ponder = false;
  // "go nodes": the run ends after the expansion during which its probes' nodes, counted from
  // its start, reached this; 0 for none. Looked at between expansions only. Without a budget
  // (no clock, no movetime) such a run has no time limit.
  int64_t nodeLimit = 0;
  // "go searchmoves": when not 0, the root gets children only for these moves (their from, to
  // and promotion bits, RootMoveKey); the run then starts a new tree.
  int32_t rootMoveCount = 0;
  u32 rootMoves[MAX_MOVES] = {};
  // Options.
  int32_t creditNps = 2800000;  // "credit_nps": sets the probe credit of each expansion
  // "Scale Credit With Threads": with worker threads the run's credit is ThreadCredit's.
  bool scaleCredit = false;
  int32_t probeDepth = 4;        // the info lines' depth; the node limit of every probe when fixed
  bool fixedProbeDepth = false;  // after a "go depth": every probe gets probeDepth nodes
  bool showBounds = false;       // "ShowBounds"
  int32_t multiPv = 1;           // "MultiPV": info lines for this many root moves
  bool ponderMove = false;       // "Ponder": the bestmove line also names the expected reply
  bool quiet = false;            // no info or bestmove lines (bench)
  // "UCI_Elo" while "UCI_LimitStrength" is on: the rating the run plays at; 0 for full strength.
  int32_t strengthElo = 0;
};

// Why a search run ended.
enum class SearchEnd : uint8_t {
  NoMoves,     // the root has no legal move
  RootMate,    // a mate at the root
  Expansions,  // past the expansion cap
  Stop,        // "stop"
  OutOfNodes,  // the pool could not supply an expansion
  TimeLimit,   // the time limit, or the probes' deadline a little past it
  Stationary,  // the best line ends in the same draw with nothing new in the tree
  NodeLimit,   // the probes' nodes reached the node limit
  Tables,      // the endgame tablebases answered the root
};

// What a search run gives back.
struct SearchResult {
  char bestMove[12] = {};               // coordinate text of the best root move; "" without one
  char line[PV_BUFFER] = {};            // the principal variation, each move followed by a space
  int32_t real = 0, opt = 0, pess = 0;  // the best root move's values, White's view
  int32_t expansions = 0;
  int32_t bestFoundAt = 0;  // expansion at which the best move came on top
  int64_t probeNodes = 0;   // nodes of the run's probes, all slots together
  int32_t budgetMs = 0;     // the time budget the run had (the default in place of 0)
  SearchEnd end = SearchEnd::NoMoves;
};

// A ponderhit for the running search: raised by the command thread with the wall-clock time of
// its arrival, taken over by the search thread between expansions.
struct PonderHitSignal {
  std::atomic<bool> hit{false};
  std::atomic<int64_t> atWallMs{0};  // on WallMs
};

// What the command thread tells a running search: "stop" (also "quit" during a tool) and
// "ponderhit". The engine's session holds the signals of its searches.
struct SearchSignals {
  SearchStop stop;
  PonderHitSignal ponderHit;
  ProbeCutoff cutoff;  // armed by a run (or a tool) for the probes it runs
};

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
constexpr int STRENGTH_MIN_ELO = 1100;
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
