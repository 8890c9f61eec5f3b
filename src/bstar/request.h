// What a search run is asked and what it gives back: the request with its limits and options,
// the result and why the run ended, and the signals ("stop", "ponderhit", the probes' cut-off)
// that the command thread gives a running search.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/history.h"
#include "board/board.h"
#include "bstar/tree.h"
#include "search/search.h"

constexpr int MAX_EXPANSIONS = 8000;
// The principal variation's buffer of an info line and of a result.
constexpr int PV_BUFFER = 1032;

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
