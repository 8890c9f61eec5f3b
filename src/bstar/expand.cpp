#include <cmath>
#include <cstring>

#include "base/history.h"
#include "bstar/run.h"
#include "bstar/session.h"
#include "bstar/slots.h"
#include "movegen/movegen.h"
#include "search/search.h"

BStarSearch::BStarSearch(EngineSession& session)
    : tree(session.tree),
      slots(session.slots),
      signals(session.signals),
      tables(session.tables),
      board{},
      bestFoundAt(0),
      expansions(0),
      ownClock(session.runClock),
      clock(session.runClock ? session.runClock : CpuMs),
      startMs(0),
      childBudget(0),
      threshold(0.01),
      target(0),
      best(nullptr),
      rootSide(0),
      phaseExpansions(0),
      explorePhaseCap(EXPLORE_PHASE_CAP),
      bestLinePhaseCap(BEST_LINE_PHASE_CAP),
      outOfNodes(false) {
  InitBoard(board);
}

namespace {

constexpr int SHORT_PROBE_NODES = 1000;

// The child with the best value of one field for the node's side to move; `skipUnset` passes
// over children holding exactly 999999.
BStarNode* BestBy(const BStarNode* n, int32_t BStarNode::*field, bool skipUnset, int* value) {
  const bool white = n->Side == WHITE;
  int best = white ? -INF : INF;
  BStarNode* chosen = nullptr;
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    const int v = ch->*field;
    if (skipUnset && v == INF) continue;
    if (white ? v > best : v < best) {
      best = v;
      chosen = ch;
    }
  }
  if (value) *value = best;
  return chosen;
}

inline bool InRange(int v) { return v >= -MATE && v <= MATE; }

// After a backup every value is a score, or for a bound the unset mark 999999 or its negative.
// (The bounds keep no fixed order against Real: the optimistic value is a probe of its own.)
[[maybe_unused]] bool ValuesAfterBackup(const BStarNode* n) {
  const auto bound = [](int v) { return InRange(v) || v == INF || v == -INF; };
  return InRange(n->Real) && bound(n->Opt) && bound(n->Pess);
}

void MakeRepetition(BStarNode* n) {
  n->Real = n->Opt = n->Pess = 0;
  n->Children = -1;
}

// The tree as it stood before the expansion of n: no children, its old size, the counts back.
void UndoExpansion(BStarSearch& search, BStarNode* n, int oldSize) {
  search.tree.FreeSubtree(n->FirstChild);
  n->FirstChild = nullptr;
  n->Children = 0;
  n->SubtreeSize = oldSize;
  --search.expansions;
  --search.phaseExpansions;
  search.interrupted = true;
}

// The children of a cut root expansion whose bounds were not written get a realistic value from
// the smallest probe, cut at SHORT_PROBE_NODES nodes and by neither "stop" nor the deadline: the
// run ends right after, so they need no optimistic value, and the answer comes at once even in
// a position whose every probe would explode.
void ProbeCutChildren(BStarSearch& search, BStarNode* n) {
  ProbeCutoff& cutoff = search.signals.cutoff;
  cutoff.armed.store(false, std::memory_order_relaxed);
  cutoff.shortCap.store(SHORT_PROBE_NODES, std::memory_order_relaxed);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next)
    if (ch->Children != -1 && ch->ProbeReal == INF) search.slots.LeafBounds(ch, false, 1);
  search.slots.WaitAllIdle();
  cutoff.shortCap.store(0, std::memory_order_relaxed);
  cutoff.armed.store(true, std::memory_order_relaxed);
}

bool RootMoveAllowed(const BStarSearch& search, CJugada m) {
  const SearchRequest& r = search.request;
  if (r.rootMoveCount == 0) return true;
  for (int i = 0; i < r.rootMoveCount; ++i)
    if (r.rootMoves[i] == RootMoveKey(m)) return true;
  return false;
}

}  // namespace

BStarNode* BestByReal(const BStarNode* n, int* value) { return BestBy(n, &BStarNode::Real, false, value); }
BStarNode* BestByOpt(const BStarNode* n, int* value) { return BestBy(n, &BStarNode::Opt, true, value); }
BStarNode* BestByPess(const BStarNode* n, int* value) { return BestBy(n, &BStarNode::Pess, true, value); }

int MateStep(int v) {
  if (v > MATE_BOUND) return v - 1;
  if (v < -MATE_BOUND) return v + 1;
  return v;
}

void BackUp(BStarNode* a) {
  if (BStarNode* b = BestByReal(a)) a->Real = MateStep(b->Real);
  if (BStarNode* b = BestByOpt(a); b && InRange(b->Opt)) a->Pess = MateStep(b->Opt);
  if (BStarNode* b = BestByPess(a); b && InRange(b->Pess)) a->Opt = MateStep(b->Pess);
  QUORVANE_ASSERT(ValuesAfterBackup(a));
}

void BackUpPath(BStarNode* n) {
  for (; n; n = n->Parent) BackUp(n);
}

bool IsRepetition(const BStarSearch& search, const BStarNode* n) {
  for (const BStarNode* a = n->Parent; a; a = a->Parent)
    if (std::strcmp(a->Fen, n->Fen) == 0) return true;
  return search.request.history.Contains(n->Fen);
}

void LeafProbability(const BStarSearch& search, BStarNode* n) { n->Prb = LeafProbabilityOf(search, n); }

double LeafProbabilityOf(const BStarSearch& search, const BStarNode* n) {
  const bool white = search.rootSide == WHITE;
  const int t = search.target;
  const int f = (n->Side == search.rootSide && n->Opt >= INF) ? n->Pess : n->Opt;
  double p;
  if (white ? n->Real > t : n->Real < t) p = 1.0;
  else if (white ? f < t : f > t) p = 0.0;
  else if (f != n->Real) p = double(f - t) / double(f - n->Real);
  else p = 1.0;
  return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
}

namespace {

// One child of the node for each legal move of the working board's position, in picker order
// (at the root only the moves the search is limited to); returns their count.
int AddChildren(BStarSearch& search, BStarNode* n, PLY& ply) {
  CDiagrama& b = search.board;
  const int castle = b.castleFlags, ep = b.epSquare;  // to restore after each move
  BStarNode* tail = nullptr;
  int children = 0;
  for (CJugada m = ply.NextMove(); !m.IsEmpty(); m = ply.NextMove()) {
    if (n == search.tree.root && !RootMoveAllowed(search, m)) continue;
    const int mover = b.side;
    MakeMove(b, m);
    if (!SquareAttacked(b, b.kingSquare[mover], mover)) {
      BStarNode* ch = search.tree.Alloc();
      ch->Side = b.side;
      ch->Move = m;
      std::strcpy(ch->MoveText, MoveToText(m));
      WriteFen(b, ch->Fen);
      ch->Parent = n;
      if (tail) tail->Next = ch;
      else n->FirstChild = ch;
      tail = ch;
      ++children;
    }
    UnmakeMove(b, m);
    b.castleFlags = castle;
    b.epSquare = ep;
  }
  return children;
}

// Leaf bounds of every child: repetitions are draws, the others are probed with an equal share
// of the expansion's credit.
void ProbeChildren(BStarSearch& search, BStarNode* n, int children, bool ourNode) {
  search.childBudget = search.limits.creditBudget / (2 * children);
  // A probe budget of 0 would mean "no limit": a small credit (or credit_nps 0) gets the
  // smallest probe instead of one that never ends.
  const int budget =
      search.request.fixedProbeDepth ? search.request.probeDepth : (search.childBudget > 0 ? search.childBudget : 1);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    if (IsRepetition(search, ch)) {
      MakeRepetition(ch);
      continue;
    }
    ch->Opt = n->Pess;
    ch->Pess = n->Opt;
    ch->ProbeReal = INF;
    ch->Real = ch->Side == WHITE ? -MATE : MATE;
    if (!search.signals.cutoff.Cut()) search.slots.LeafBounds(ch, ourNode, budget);
  }
}

// The expanded node's own values from its children's, or the mate or stalemate of a node without
// moves; then the subtree sizes up to the root.
void SetExpandedValues(BStarNode* n, int children, bool ourNode, CSort& sorter) {
  if (children) {
    int v;
    BestByReal(n, &v);
    n->Real = v;
    if (ourNode) {
      if (BestByOpt(n, &v)) n->Opt = v;
    }
  } else {
    const int value = SnapshotInCheck(sorter) ? (n->Side == WHITE ? -MATE : MATE) : 0;
    n->Real = n->Opt = n->Pess = value;
  }
  for (BStarNode* a = n->Parent; a; a = a->Parent) {
    int size = 1;
    for (BStarNode* ch = a->FirstChild; ch; ch = ch->Next) size += ch->SubtreeSize;
    a->SubtreeSize = size;
  }
}

}  // namespace

void Expand(BStarSearch& search, BStarNode* n) {
  // A sorter of row 0, given back on every path.
  PLY ply;
  SorterRow& row = search.slots.sorters[0];
  TakeRowSorter(row, ply);
  // Every call counts as an expansion, also one that finds a repetition.
  ++search.phaseExpansions;
  ++search.expansions;
  // A repeated position is a draw.
  if (n != search.tree.root && IsRepetition(search, n)) {
    MakeRepetition(n);
    LeafProbability(search, n);
    ReleaseRowSorter(row);
    return;
  }
  // Not enough free nodes for every possible child: the run ends as on its time limit.
  if (search.tree.freeCount < MAX_MOVES) {
    search.outOfNodes = true;
    ReleaseRowSorter(row);
    return;
  }
  // The node's position on the working board; the root gets the widest Opt and Pess.
  CDiagrama& b = search.board;
  ReadFen(b, n->Fen, 0);
  if (n == search.tree.root) {
    n->Side = b.side;
    n->Opt = b.side == WHITE ? INF : -INF;
    n->Pess = b.side == WHITE ? -INF : INF;
  }
  const int oldSize = n->SubtreeSize;
  n->SubtreeSize = 1;
  n->Side = b.side;
  // The staged picker of the position, one child per legal move, and their leaf bounds.
  ply.Setup(b, 0);
  const bool ourNode = n->Side == search.tree.root->Side;
  const int children = AddChildren(search, n, ply);
  n->Children = children;
  if (children) ProbeChildren(search, n, children, ourNode);
  // Wait for the probes handed to worker slots.
  search.slots.WaitAllIdle();
  // "stop" or the run's deadline cut the probes short. Below the root the expansion is undone,
  // so that the tree holds only nodes whose probes are whole; the root needs a value for every
  // move to answer at all.
  if (children && search.signals.cutoff.Cut()) {
    if (n != search.tree.root) {
      UndoExpansion(search, n, oldSize);
      ReleaseRowSorter(row);
      return;
    }
    ProbeCutChildren(search, n);
  }
  // Each child's probability of reaching the target.
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) LeafProbability(search, ch);
  // The node's own values, the subtree sizes above it, and the sorter back.
  SetExpandedValues(n, children, ourNode, *ply.sorter);
  ReleaseRowSorter(row);
}
