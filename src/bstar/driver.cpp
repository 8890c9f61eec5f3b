#include <cmath>
#include <cstring>

#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"

namespace {

// Prb over the square root of the work spent below the node.
inline double Weight(const BStarNode* n) {
  return n->SubtreeSize == 0 ? n->Prb : n->Prb / std::sqrt(double(n->SubtreeSize));
}

// The child of largest weight, the running best starting at `start`; null if none beats it.
BStarNode* HeaviestChild(const BStarNode* n, double start) {
  double best = start;
  BStarNode* chosen = nullptr;
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    const double w = Weight(ch);
    if (w > best) {
      best = w;
      chosen = ch;
    }
  }
  return chosen;
}

inline bool Better(int rootSide, int a, int b) { return rootSide == WHITE ? a > b : a < b; }

// The root child other than b with the best Real (ties broken by the better Opt).
BStarNode* RunnerUp(const BStarSearch& search, const BStarNode* b) {
  int best = search.rootSide == WHITE ? -INF : INF;
  BStarNode* chosen = nullptr;
  for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next) {
    if (ch == b) continue;
    if (Better(search.rootSide, ch->Real, best) ||
        (chosen && ch->Real == best && Better(search.rootSide, ch->Opt, chosen->Opt))) {
      best = ch->Real;
      chosen = ch;
    }
  }
  return chosen;
}

int BestLineTarget(const BStarSearch& search) {
  return search.rootSide == WHITE ? RunnerUpReal(search) - 1 : RunnerUpReal(search) + 1;
}

// The reserve handed to the best-line phase before the limit.
int64_t Reserve(const BStarSearch& search) {
  const int nps = creditNps.load();
  if (nps == 0) return 0;
  return int64_t(search.creditBudget) * 10000 / nps;
}

// A new best root child is reported (and remembered) at the top of both phases.
void NoteBest(BStarSearch& search, BStarNode*& prevBest) {
  BStarNode* b = BestByReal(treeRoot);
  search.best = b;
  if (b != prevBest) {
    prevBest = b;
    search.bestFoundAt = search.expansions;
    Report(search);
  }
}

// The rules that end a run right after an expansion: the expansion cap, a stop request (which
// ends the run at once, without the best-line phase's extra expansions) and an exhausted pool.
bool EndsAfterExpansion(const BStarSearch& search) {
  return search.expansions > search.expansionCap || stopRequested.load(std::memory_order_relaxed) || search.outOfNodes;
}

// Every way out of the run gives one last info line: printed now, or kept for a search that
// answers only on "stop".
void EndRun(BStarSearch& search) {
  if (search.waitForStop) FormatReport(search, search.finalInfo, REPORT_BUFFER);
  else Report(search);
}

// Probes made by RefillOpt; one search run at a time uses it.
int64_t refillProbes = 0;

// Prb of an inner node from its children's: the root side takes the best, the opponent's
// choices multiply.
void CombineChildren(const BStarSearch& search, BStarNode* n) {
  if (n->Side == search.rootSide) {
    double best = -1.0;
    for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) best = ch->Prb > best ? ch->Prb : best;
    n->Prb = best;
  } else {
    double product = 1.0;
    for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) product *= ch->Prb;
    n->Prb = product;
  }
}

// One bit per node of the pool, for the parts of the tree that the walks before a choice must
// visit. A marked node's ancestors are marked too.
class NodeMarks {
 public:
  bool Marked(const BStarNode* n) const { return (bits_[Index(n) / 64] >> (Index(n) % 64)) & 1; }
  void Mark(const BStarNode* n) { bits_[Index(n) / 64] |= uint64_t(1) << (Index(n) % 64); }
  void Unmark(const BStarNode* n) { bits_[Index(n) / 64] &= ~(uint64_t(1) << (Index(n) % 64)); }
  // The node and every node above it.
  void MarkUp(const BStarNode* n) {
    for (; n && !Marked(n); n = n->Parent) Mark(n);
  }
  void Clear() { std::memset(bits_, 0, sizeof bits_); }

 private:
  static size_t Index(const BStarNode* n) { return size_t(n - NodePool); }
  uint64_t bits_[(NODE_POOL_SIZE + 63) / 64];
};

// The probabilities kept from one choice to the next. A node's Prb depends only on the target,
// its own values (a leaf) or its children's Prb (an inner node), so after a walk over the whole
// tree only the nodes changed since, and the nodes above them, can hold a Prb that another walk
// would change; they are marked. While the target stays, a walk visits only marked nodes and
// gives every node the same Prb as a walk over all of them.
struct KeptProbabilities {
  bool valid = false;  // a walk at `target` has been made in this run
  int target = 0;
  NodeMarks changed;
};
KeptProbabilities kept;

// The Opt values still unset. Once RefillOpt has walked the whole tree and the run goes on,
// every Opt is set; after that only expansions leave new ones unset, and they are marked.
struct PendingOpt {
  bool known = false;  // a whole-tree refill has been made in this run
  NodeMarks unset;
};
PendingOpt pending;

// A node whose values or children changed.
void NoteChanged(const BStarNode* n) { kept.changed.MarkUp(n); }

// After an expansion: the node and its new children, and the children whose Opt is unset.
void NoteExpanded(const BStarNode* n) {
  for (const BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    kept.changed.Mark(ch);
    if (ch->Opt == INF) pending.unset.MarkUp(ch);
  }
  NoteChanged(n);
}

// The marked part of the subtree of a marked node, bottom up.
void RefreshMarked(const BStarSearch& search, BStarNode* n) {
  kept.changed.Unmark(n);
  if (!n->FirstChild) {
    LeafProbability(search, n);
    return;
  }
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next)
    if (kept.changed.Marked(ch)) RefreshMarked(search, ch);
  CombineChildren(search, n);
}

// The Prb of every node below the root for the current target, as TreeProbability on each root
// child gives it.
void RootChildrenProbability(const BStarSearch& search) {
  if (!kept.valid || kept.target != search.target) {
    for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next) TreeProbability(search, ch);
    kept.changed.Clear();
    kept.valid = true;
    kept.target = search.target;
    return;
  }
  for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next)
    if (kept.changed.Marked(ch)) RefreshMarked(search, ch);
  kept.changed.Unmark(treeRoot);
}

}  // namespace

int64_t (*searchClock)() = ActiveMs;

int64_t ElapsedMs(const BStarSearch& search) { return searchClock() - search.startMs; }

// The limit holds on the search clock and, in a search on a game clock, on the wall clock as
// well: on a loaded machine the process gets less than a core, its CPU time runs slower than
// the game clock, and a CPU-time limit alone would lose on time.
bool LimitReached(const BStarSearch& search) {
  const bool wallOver =
      search.wallStartMs != 0 && searchClock == ActiveMs && WallMs() - search.wallStartMs >= search.limitMs;
  return ElapsedMs(search) >= search.limitMs || wallOver || search.outOfNodes ||
         stopRequested.load(std::memory_order_relaxed);
}

void TreeProbability(const BStarSearch& search, BStarNode* n) {
  if (!n->FirstChild) {
    LeafProbability(search, n);
    return;
  }
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) TreeProbability(search, ch);
  CombineChildren(search, n);
}

BStarNode* FavouriteChild(const BStarNode* n) { return HeaviestChild(n, -1.0); }

BStarNode* Descend(BStarNode* n, bool byReal) {
  for (;;) {
    BStarNode* next = byReal ? BestByReal(n) : HeaviestChild(n, 0.0);
    byReal = !byReal;
    if (!next) return n;
    n = next;
  }
}

int RunnerUpReal(const BStarSearch& search) {
  int best = search.rootSide == WHITE ? -INF : INF;
  for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next)
    if (ch != search.best && Better(search.rootSide, ch->Real, best)) best = ch->Real;
  return best;
}

namespace {

// The node's children whose Opt is unset are probed (no more once the limit is reached), and
// the probes handed to worker slots are waited for.
void ProbeUnsetChildren(BStarSearch& search, BStarNode* n) {
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    if (LimitReached(search)) break;
    if (ch->Opt == INF) {
      slotManager.LeafBounds(ch, true, fixedDepth.load());
      ++refillProbes;
      NoteChanged(ch);
    }
  }
  slotManager.WaitAllIdle();
}

}  // namespace

void RefillOpt(BStarSearch& search, BStarNode* n) {
  // The node's children first, then their subtrees.
  ProbeUnsetChildren(search, n);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) RefillOpt(search, ch);
}

namespace {

// RefillOpt over the marked part of the tree only: the same probes in the same order.
void RefillMarked(BStarSearch& search, BStarNode* n) {
  pending.unset.Unmark(n);
  ProbeUnsetChildren(search, n);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next)
    if (pending.unset.Marked(ch)) RefillMarked(search, ch);
}

void RefillPending(BStarSearch& search) {
  if (pending.known) {
    RefillMarked(search, treeRoot);
    return;
  }
  RefillOpt(search, treeRoot);
  pending.unset.Clear();
  pending.known = true;
}

}  // namespace

void RunBStar(BStarSearch& search) {
  BStarNode* prevBest = nullptr;
  int stationaryExpansions = -1;
  int64_t stationaryProbes = -1;
  search.rootSide = treeRoot->Side;
  kept.valid = false;  // the tree's Prb values belong to another run, or to none
  pending.known = false;

  enum { EXPLORE, BEST_LINE_ENTRY, BEST_LINE } phase = EXPLORE;
  for (;;) {
    if (phase == EXPLORE) {
      // Exploration: note the best root child; a mate at the root ends the run.
      NoteBest(search, prevBest);
      BStarNode* b = search.best;
      if (treeRoot->Real > MATE_BOUND || treeRoot->Real < -MATE_BOUND) {
        EndRun(search);
        return;
      }
      // The target between the best Real and the runner-up's Opt.
      const BStarNode* runnerUp = RunnerUp(search, b);
      const int o = runnerUp ? runnerUp->Opt : 0;
      search.target = (o + b->Real) / 2;
      // Probabilities of reaching the target, and the leaf that the descent from the heaviest
      // root child ends on.
      RootChildrenProbability(search);
      CombineChildren(search, treeRoot);
      BStarNode* r = HeaviestChild(treeRoot, 0.0);
      if (!r) {
        phase = BEST_LINE_ENTRY;
        continue;
      }
      BStarNode* e = Descend(r, true);
      // Give up when no other root move is likely enough to overtake.
      double p = 0.0;
      for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next)
        if (ch != b && ch->Prb > p) p = ch->Prb;
      if (search.threshold > p || e->Children != 0) {  // nothing to expand there
        phase = BEST_LINE_ENTRY;
        continue;
      }
      // Expand the leaf and back its values up to the root.
      Expand(search, e);
      if (search.interrupted) {
        EndRun(search);
        return;
      }
      NoteExpanded(e);
      BackUpPath(e->Parent);
      // The expansion cap, a stop request or an exhausted pool ends the run.
      if (EndsAfterExpansion(search)) {
        EndRun(search);
        return;
      }
      // Hand over to the best-line phase with the reserve left.
      if (ElapsedMs(search) >= search.limitMs - Reserve(search)) {
        phase = BEST_LINE_ENTRY;
        continue;
      }
      // Go on exploring until the phase cap; at the time limit the run ends, else the best
      // line gets its turn.
      if (!LimitReached(search) && search.phaseExpansions <= search.explorePhaseCap) continue;
      search.phaseExpansions = 0;
      if (LimitReached(search)) {
        EndRun(search);
        return;
      }
      phase = BEST_LINE_ENTRY;
      continue;
    }

    if (phase == BEST_LINE_ENTRY) {
      // Entering the best-line phase: the target one point past the runner-up's Real, against
      // the root side, and the Opt values that exploration left unset filled in, unless the
      // time is up.
      search.target = BestLineTarget(search);
      if (LimitReached(search)) {
        EndRun(search);
        return;
      }
      RefillPending(search);
      if (LimitReached(search)) {
        EndRun(search);
        return;
      }
      search.phaseExpansions = 0;
      phase = BEST_LINE;
      continue;
    }

    // Best line: note the best root child, then the probabilities of the root's children
    // (the root's own is their product).
    NoteBest(search, prevBest);
    BStarNode* b = search.best;
    search.target = BestLineTarget(search);
    RootChildrenProbability(search);
    double product = 1.0;
    for (BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next) product *= ch->Prb;
    treeRoot->Prb = product;
    // Down the best line.
    BStarNode* g = b;
    while (g->FirstChild) {
      BStarNode* next = g->Side == search.rootSide ? FavouriteChild(g) : BestByReal(g);
      if (!next) break;
      g = next;
    }
    // A best line ending in a draw. When it ends here again and nothing was expanded or probed
    // since the last time, the tree is stationary: every further cycle would repeat this one
    // until the time limit, so the run ends now with the answer it would give then.
    if (g->Real == 0 && g->Opt == 0) {
      if (search.expansions == stationaryExpansions && refillProbes == stationaryProbes) {
        EndRun(search);
        return;
      }
      stationaryExpansions = search.expansions;
      stationaryProbes = refillProbes;
      phase = EXPLORE;
      continue;
    }
    // Expand the end of the best line; a repetition there that scores a draw sends the run
    // back to exploration.
    Expand(search, g);
    if (search.interrupted) {
      EndRun(search);
      return;
    }
    NoteExpanded(g);
    if (g->Children >= 1) {
      BackUpPath(g->Parent);
    } else if (g->Children == -1 && g->Real == 0 && g->Opt == 0) {
      phase = EXPLORE;
      continue;
    }
    // The expansion cap, a stop request or an exhausted pool ends the run.
    if (EndsAfterExpansion(search)) {
      EndRun(search);
      return;
    }
    // Go on along the best line until the phase cap (after the time limit, three more
    // expansions at most).
    const bool limit = LimitReached(search);
    if ((!limit && search.phaseExpansions <= search.bestLinePhaseCap) || (limit && search.phaseExpansions <= 3))
      continue;
    // The phase is over: the run ends at the time limit, else exploration resumes.
    search.phaseExpansions = 0;
    if (LimitReached(search)) {
      EndRun(search);
      return;
    }
    phase = EXPLORE;
  }
}
