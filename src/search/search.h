// Probe search: the search context CPartida and the sorter pool it takes its sorters from, the
// node-limited alpha-beta probe with null move, check extension and quiescence.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

constexpr int SORTER_ROWS = 256;
constexpr int SORTERS_PER_ROW = 70;
// The deepest a probe line goes: quiescence scores statically from ply MAX_PLY on, and the search
// hands a node over to quiescence past ply MAX_PROBE_DEPTH, which also bounds the iterations.
constexpr int MAX_PLY = 64;
constexpr int MAX_PROBE_DEPTH = MAX_PLY + 1;

struct ProbeCutoff;
class SorterPool;
class Tablebases;

// CPartida ("game"): the probe context.
// The context of one probe search: its own board, limits, counters, root move list and result.
// The engine's session holds the one of the game.
struct CPartida {
  int depth;     // iteration being searched
  int seldepth;  // largest ply reached in the iteration
  int nodes;
  int lastCheckNodes;
  int nodeLimit;  // 0 = none; tested between iterations and at time checks, and
                  // within an iteration against ProbeNodeCap
  int64_t startMs;
  int abortFlag;   // raised by the context's own limit and cut-off checks (its own thread only)
  int depthLimit;  // 0 = none
  int timeLeft;
  int increment;
  int timeLimit;  // ms, 0 = none
  int ply;
  CDiagrama board;
  SorterPool* sorterPool;     // the pool of its searches' sorters (its owner's); null until attached
  int sorterRow;              // the row of that pool that the context's searches take sorters from
  CSort* sorters;             // that row's sorters (AttachSorterRow)
  int sorterLevel;            // the row's next free sorter while the context searches
  const ProbeCutoff* cutoff;  // the cut-off its probes obey (that of the run they work for); null = none
  const Tablebases* tables;   // the tables its probes consult (its owner's); null = none
  int tablePieces;            // their piece limit as the probe started (0 = none); they change between searches only
  CJugada rootMoves[MAX_MOVES];
  intptr_t rootNodes[MAX_MOVES];
  int rootCount;
  char bestText[12];
  int result;

  CPartida();

  bool Aborted() const { return abortFlag != 0; }
  void Abort() { abortFlag = 1; }
};

// The stop of a search: raised by "stop", and by "quit" during a tool; cleared when a search or
// a tool starts. The engine's session holds the one that the commands raise; the run, its driver
// and, through the armed cut-off, its probes look at it.
class SearchStop {
 public:
  void Raise() { raised.store(true, std::memory_order_relaxed); }
  void Clear() { raised.store(false, std::memory_order_relaxed); }
  bool Raised() const { return raised.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> raised{false};
};

// Probes of a B* run end early in two ways, both looked at every PROBE_POLL_NODES nodes:
// - a probe with a node limit ends once its count passes ProbeNodeCap of the limit, far above
//   anything a normal probe reaches (an iteration seldom costs 60 times the limit), so that no
//   position can make one iteration run unbounded;
// - while the run has armed the cut-off that its probes' contexts point to, every probe ends at
//   once when the run's stop has been raised or a deadline of the run has passed. The caller
//   then finds the cut-off Cut() and drops the probe's result.
// While shortCap is set, it replaces the cap of every probe (the run's last short probes). The
// engine's session holds the cut-off of its searches, next to their stop.
constexpr int PROBE_POLL_NODES = 1024;
int ProbeNodeCap(int nodeLimit);
struct ProbeCutoff {
  std::atomic<bool> armed{false};
  std::atomic<const SearchStop*> stop{nullptr};  // the stop of the run that armed it; null = none
  std::atomic<int64_t> deadline{0};              // on CpuMs; 0 = none
  std::atomic<int64_t> wallDeadline{0};          // on WallMs; 0 = none
  std::atomic<int> shortCap{0};                  // 0 = none
  // A run without a work cap promises an info line every few seconds, also while its probes
  // work through one long batch: once the wall clock passes speakAtMs (0 = never), the first
  // probe to see it moves that time on by speakEveryMs and calls speak(speaker).
  mutable std::atomic<int64_t> speakAtMs{0};
  std::atomic<int64_t> speakEveryMs{0};
  std::atomic<void (*)(const void*)> speak{nullptr};
  std::atomic<const void*> speaker{nullptr};

  bool Cut() const;
  void SpeakIfDue() const;
};
// The cut-off of a context's probes has cut (false without one).
inline bool ProbesCut(const CPartida& c) { return c.cutoff && c.cutoff->Cut(); }

// Puts the standard start position on a game's board.
void ResetGame(CPartida& g);
void SetGameFromFen(CPartida& g, const char* text);

// The sorter pool: one row per thread of search work, used as a stack. A context searching in a
// row keeps the stack's level itself (CPartida::sorterLevel, from `held` on when its probe
// starts); `held` counts the sorters that a caller outside the probes holds at the bottom of the
// row (the expansion's own, below the probes it runs on the same row).
struct SorterRow {
  CSort sorters[SORTERS_PER_ROW];
  int held;
};
// SORTER_ROWS rows, reserved when the pool is made and touched only as rows are used. The worker
// slots own the pool of a session's searches; without its memory the engine cannot search at
// all, so the constructor says so and ends the process.
class SorterPool {
 public:
  SorterPool();
  ~SorterPool();
  SorterPool(const SorterPool&) = delete;
  SorterPool& operator=(const SorterPool&) = delete;

  SorterRow& operator[](int row) const { return rows[row]; }
  // Every sorter of the row forgets its killer moves.
  void ClearKillers(int row) const;

 private:
  SorterRow* rows;
};

// Points the context at the sorters of its row (sorterRow) and starts its stack above the held ones.
inline void AttachSorterRow(CPartida& c) {
  QUORVANE_ASSERT(c.sorterPool && c.sorterRow >= 0 && c.sorterRow < SORTER_ROWS);
  SorterRow& row = (*c.sorterPool)[c.sorterRow];
  c.sorters = row.sorters;
  c.sorterLevel = row.held;
}
// A sorter of a row for a caller outside the probes, and giving it back.
inline void TakeRowSorter(SorterRow& row, PLY& ply) {
  QUORVANE_ASSERT(row.held < SORTERS_PER_ROW);
  ply.sorter = &row.sorters[row.held++];
}
inline void ReleaseRowSorter(SorterRow& row) { --row.held; }

inline void ResetPly(CPartida& c) { c.ply = 0; }
inline void EnterPly(CPartida& c) {
  if (!c.Aborted()) {
    ++c.ply;
    if (c.ply > c.seldepth) c.seldepth = c.ply;
  }
}
inline void LeavePly(CPartida& c) { c.ply = c.ply > 0 ? c.ply - 1 : 0; }
// What entering and leaving a ply leave without a search in between: the selective depth, or
// one ply less once stopped.
inline void PassPly(CPartida& c) {
  if (!c.Aborted()) {
    if (c.ply + 1 > c.seldepth) c.seldepth = c.ply + 1;
  } else {
    LeavePly(c);
  }
}
inline int MateScore(const CPartida& c, int sign) { return sign > 0 ? MATE - c.ply : c.ply - MATE; }
// Node counting with the time check every 5000 nodes; the node budget is tested only there,
// and only when testBudget is set (root and alpha-beta search, not quiescence). Every
// PROBE_POLL_NODES nodes, in every search, the node cap and the run's cut-off are looked at.
// The count is inline; those two looks are out of line.
void PollProbeCutoff(CPartida& c);
void CheckProbeTime(CPartida& c, bool testBudget);
inline void CountNode(CPartida& c, bool testBudget) {
  ++c.nodes;
  if ((c.nodes & (PROBE_POLL_NODES - 1)) == 0) PollProbeCutoff(c);
  if (c.timeLimit != 0 && c.nodes - c.lastCheckNodes > 5000) CheckProbeTime(c, testBudget);
}
inline bool SorterAvailable(const CPartida& c) { return c.sorterLevel < SORTERS_PER_ROW; }
inline void TakeSorter(CPartida& c, PLY& ply) {
  QUORVANE_ASSERT(c.sorterPool && c.sorters == (*c.sorterPool)[c.sorterRow].sorters && SorterAvailable(c));
  ply.sorter = &c.sorters[c.sorterLevel++];
}
inline void ReleaseSorter(CPartida& c) { --c.sorterLevel; }

// The probe: iterative deepening on the context's board. Afterwards `result` holds the score
// (side to move's view) and `bestText` the best root move, or "resign".
// After a probe the best root move is first and the others are as its last iteration left them.
void Probe(CPartida& c);
// One root iteration; afterwards the best move is first and the others are ordered by the size
// of their subtrees, best-first among equals as selection leaves them (OrderRootMoves).
int SearchRoot(CPartida& c, int depth);
// The same without the ordering of the moves after the best; `searched` tells whether the moves
// were searched (no mate was found at once and the list was not empty), so that the order
// should follow before another iteration.
int RootIteration(CPartida& c, int depth, bool& searched);
void OrderRootMoves(CPartida& c);
int Search(CPartida& c, int depth, int alpha, int beta);
int Quiesce(CPartida& c, int alpha, int beta);
// The same, for a caller that has tested the check already: inCheck is 0 or 1, or -1 when unknown.
int Quiesce(CPartida& c, int alpha, int beta, int inCheck);
// The rest of a quiescence node that did not stand pat, after QuiesceNode: the window as
// clipped by the mate distance, the static score and the check as far as it is known.
int QuiesceMoves(CPartida& c, int alpha, int beta, int eval, int inCheck);
// What the search and quiescence expect on entry: a window of scores (mate-distance bounds may
// leave it empty) and a ply that the sorter row can hold.
inline bool ProperEntry(const CPartida& c, int alpha, int beta) {
  return alpha >= -INF && alpha <= INF && beta >= -INF && beta <= INF && c.ply >= 0 && c.ply <= SORTERS_PER_ROW + 1 &&
         c.sorterPool && c.sorters == (*c.sorterPool)[c.sorterRow].sorters;
}

// Quiesce inline: the mate-distance bounds, the ply limit, the node count and the stand pat,
// which most quiescence nodes end with, so that the search and quiescence pay no call for them.
// The check test matters only for a static score at or above beta, and a node that stands pat
// needs no moves and no sorter: it only leaves what entering and leaving its ply leave (the
// selective depth, or one ply less once stopped).
inline int QuiesceNode(CPartida& c, int alpha, int beta, int inCheck) {
  QUORVANE_ASSERT(ProperEntry(c, alpha, beta));
  CDiagrama& b = c.board;
  // Mate-distance bounds.
  if (c.ply - MATE > alpha) alpha = c.ply - MATE;
  if (MATE - c.ply < beta) beta = MATE - c.ply;
  // The ply limit (and an exhausted sorter row) end the line at the static score.
  if (c.ply >= MAX_PLY || c.Aborted() || !SorterAvailable(c)) return StaticScore(b);
  CountNode(c, false);
  // Stand pat, except in check.
  const int eval = StaticScore(b);
  if (eval >= beta) {
    if (inCheck < 0) inCheck = SquareAttacked(b, b.kingSquare[b.side], b.side);
    if (!inCheck) {
      PassPly(c);
      return eval;
    }
  }
  return QuiesceMoves(c, alpha, beta, eval, inCheck);
}

// Leaf bounds: a mate score of the optimistic probe (White's view) mapped to a large but finite
// advantage; other scores pass unchanged. White's mapped value grows as the mate gets farther,
// Black's shrinks.
int MapOptimistic(int v);
