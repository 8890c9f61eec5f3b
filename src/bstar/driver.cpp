#include <cmath>
#include <cstring>

#include "base/io.h"
#include "bstar/run.h"
#include "bstar/slots.h"

namespace {

// Where a walk reads and writes probabilities: the nodes' own Prb (the driver's public
// functions and the tree after a run), or one of the driver's slot arrays (during a run).
struct FieldPrb {
  double& operator()(BStarNode* n) const { return n->Prb; }
};
struct SlotPrb {
  double* prb;
  const BStarNode* nodes;  // the pool's first node: prb is indexed like the pool
  double& operator()(const BStarNode* n) const { return prb[n - nodes]; }
};

// Prb over the square root of the work spent below the node.
template <class Prb>
inline double Weight(BStarNode* n, Prb prb) {
  return n->SubtreeSize == 0 ? prb(n) : prb(n) / std::sqrt(double(n->SubtreeSize));
}

// The child of largest weight, the running best starting at `start`; null if none beats it.
template <class Prb>
BStarNode* HeaviestChild(const BStarNode* n, double start, Prb prb) {
  double best = start;
  BStarNode* chosen = nullptr;
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    const double w = Weight(ch, prb);
    if (w > best) {
      best = w;
      chosen = ch;
    }
  }
  return chosen;
}

template <class Prb>
BStarNode* DescendBy(BStarNode* n, bool byReal, Prb prb) {
  for (;;) {
    BStarNode* next = byReal ? BestByReal(n) : HeaviestChild(n, 0.0, prb);
    byReal = !byReal;
    if (!next) return n;
    n = next;
  }
}

// Prb of an inner node from its children's: the root side takes the best, the opponent's
// choices multiply.
template <class Prb>
void CombineChildren(const BStarSearch& search, BStarNode* n, Prb prb) {
  if (n->Side == search.rootSide) {
    double best = -1.0;
    for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) best = prb(ch) > best ? prb(ch) : best;
    prb(n) = best;
  } else {
    double product = 1.0;
    for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) product *= prb(ch);
    prb(n) = product;
  }
}

template <class Prb>
void WalkTree(const BStarSearch& search, BStarNode* n, Prb prb) {
  if (!n->FirstChild) {
    prb(n) = LeafProbabilityOf(search, n);
    return;
  }
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) WalkTree(search, ch, prb);
  CombineChildren(search, n, prb);
}

inline bool Better(int rootSide, int a, int b) { return rootSide == WHITE ? a > b : a < b; }

// The root child other than b with the best Real (ties broken by the better Opt).
BStarNode* RunnerUp(const BStarSearch& search, const BStarNode* b) {
  int best = search.rootSide == WHITE ? -INF : INF;
  BStarNode* chosen = nullptr;
  for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next) {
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
  const int nps = search.limits.creditNps;
  if (nps == 0) return 0;
  return int64_t(search.limits.creditBudget) * 10000 / nps;
}

void ReportNow(BStarSearch& search) {
  Report(search);
  if (!search.limits.noWorkCap) return;
  search.lastInfoWallMs = WallMs();
  KeepReportedLine(search);
  if (!search.request.quiet)
    search.signals.cutoff.speakAtMs.store(search.lastInfoWallMs + INFO_INTERVAL_MS, std::memory_order_relaxed);
}

// A new best root child is reported (and remembered) at the top of both phases; a search without
// a work cap also reports when it has gone INFO_INTERVAL_MS without a line.
void NoteBest(BStarSearch& search, BStarNode*& prevBest) {
  BStarNode* b = BestByReal(search.tree.root);
  search.best = b;
  if (b != prevBest) {
    prevBest = b;
    search.bestFoundAt = search.expansions;
    ReportNow(search);
  } else if (search.limits.noWorkCap && WallMs() - search.lastInfoWallMs >= INFO_INTERVAL_MS) {
    ReportNow(search);
  }
}

// "go nodes": the probes of the run have reached its node limit. Looked at only between
// expansions, when every slot is idle, so the point does not depend on the threads' timing.
bool NodeLimitReached(const BStarSearch& search) {
  return search.request.nodeLimit > 0 && search.slots.ProbeNodes() - search.nodesAtStart >= search.request.nodeLimit;
}

// The rules that end a run right after an expansion: the expansion cap, a stop request (which
// ends the run at once, without the best-line phase's extra expansions), an exhausted pool and
// the node limit.
bool EndsAfterExpansion(const BStarSearch& search) {
  return search.expansions > search.limits.expansionCap || search.Stopped() || search.outOfNodes ||
         NodeLimitReached(search);
}

// Which of the rules of EndsAfterExpansion or LimitReached holds, the first first.
SearchEnd EndReason(const BStarSearch& search) {
  if (search.expansions > search.limits.expansionCap) return SearchEnd::Expansions;
  if (search.Stopped()) return SearchEnd::Stop;
  if (search.outOfNodes) return SearchEnd::OutOfNodes;
  if (NodeLimitReached(search)) return SearchEnd::NodeLimit;
  return SearchEnd::TimeLimit;
}

// The driver's marks, one byte per pool node: bit s for a node whose Prb at slot s's target
// may have changed since that slot's last walk, UNSET_OPT for a node with an unset Opt at or
// below it. A node marked with a bit has its ancestors marked with it too.
constexpr uint8_t ALL_SLOTS = (1u << PRB_SLOTS) - 1;
constexpr uint8_t UNSET_OPT = 1u << PRB_SLOTS;

inline uint8_t& Marks(const SearchTree& tree, const BStarNode* n) { return tree.marks[tree.Index(n)]; }

void MarkUp(const SearchTree& tree, const BStarNode* n, uint8_t bits) {
  for (; n && (Marks(tree, n) & bits) != bits; n = n->Parent) Marks(tree, n) |= bits;
}

// Only nodes handed out since the pool was emptied can carry marks.
void ClearMarks(const SearchTree& tree, uint8_t bits) {
  for (int i = 0; i < tree.unusedFrom; ++i) tree.marks[i] &= uint8_t(~bits);
}

// The slot arrays of the run's kept probabilities (KeptProbabilities).
SlotPrb SlotOf(const SearchTree& tree, int s) { return SlotPrb{tree.slotPrb[s], tree.nodes}; }
SlotPrb Now(const BStarSearch& search) { return SlotOf(search.tree, search.kept.current); }

void StartProbabilities(BStarSearch& search) {
  search.kept = KeptProbabilities{};
  search.unsetOptKnown = false;
  ClearMarks(search.tree, 0xFF);
}

// A node whose values or children changed.
void NoteChanged(const BStarSearch& search, const BStarNode* n) { MarkUp(search.tree, n, ALL_SLOTS); }

// After an expansion: the node and its new children, and the children whose Opt is unset. The
// expansion gave the children (and a node that became a repetition) their Prb at the current
// target.
void NoteExpanded(const BStarSearch& search, BStarNode* n) {
  const SlotPrb now = Now(search);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    Marks(search.tree, ch) |= ALL_SLOTS;
    now(ch) = ch->Prb;
    if (ch->Opt == INF) MarkUp(search.tree, ch, UNSET_OPT);
  }
  if (n->Children == -1) now(n) = n->Prb;
  NoteChanged(search, n);
}

// The part of the subtree of a marked node marked for slot s, bottom up.
void RefreshMarked(const BStarSearch& search, BStarNode* n, int s) {
  const uint8_t bit = uint8_t(1u << s);
  const SlotPrb prb = SlotOf(search.tree, s);
  Marks(search.tree, n) &= uint8_t(~bit);
  if (!n->FirstChild) {
    prb(n) = LeafProbabilityOf(search, n);
    return;
  }
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next)
    if (Marks(search.tree, ch) & bit) RefreshMarked(search, ch, s);
  CombineChildren(search, n, prb);
}

// The Prb of every node below the root for the current target, as TreeProbability on each root
// child gives it, in the slot that the run then reads.
void RootChildrenProbability(BStarSearch& search) {
  KeptProbabilities& kept = search.kept;
  int s = -1;
  for (int i = 0; i < PRB_SLOTS; ++i)
    if (kept.slots[i].valid && kept.slots[i].target == search.target) s = i;
  if (s >= 0) {
    for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next)
      if (Marks(search.tree, ch) & (1u << s)) RefreshMarked(search, ch, s);
  } else {
    s = 0;
    for (int i = 1; i < PRB_SLOTS; ++i)
      if (kept.slots[i].used < kept.slots[s].used) s = i;
    for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next) WalkTree(search, ch, SlotOf(search.tree, s));
    ClearMarks(search.tree, uint8_t(1u << s));
    kept.slots[s].valid = true;
    kept.slots[s].target = search.target;
  }
  Marks(search.tree, search.tree.root) &= uint8_t(~(1u << s));
  kept.slots[s].used = ++kept.clock;
  kept.current = s;
}

// The tree's own Prb from the slot of the last walk.
void WriteBack(BStarNode* n, SlotPrb prb) {
  for (; n; n = n->Next) {
    n->Prb = prb(n);
    WriteBack(n->FirstChild, prb);
  }
}

// Every way out of the run gives one last info line: printed now, or kept for a search that
// answers only on "stop" or "ponderhit".
void EndRun(BStarSearch& search, SearchEnd end) {
  search.end = end;
  if (search.kept.current >= 0) WriteBack(search.tree.root, Now(search));
  if (search.request.infinite || search.limits.pondering) {
    search.frozenElapsedMs = ElapsedMs(search);
    search.elapsedFrozen = true;
  } else {
    Report(search);
  }
}

}  // namespace

void TreeProbability(const BStarSearch& search, BStarNode* n) { WalkTree(search, n, FieldPrb{}); }

BStarNode* FavouriteChild(const BStarNode* n) { return HeaviestChild(n, -1.0, FieldPrb{}); }

BStarNode* Descend(BStarNode* n, bool byReal) { return DescendBy(n, byReal, FieldPrb{}); }

int RunnerUpReal(const BStarSearch& search) {
  int best = search.rootSide == WHITE ? -INF : INF;
  for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next)
    if (ch != search.best && Better(search.rootSide, ch->Real, best)) best = ch->Real;
  return best;
}

namespace {

// The node's children whose Opt is unset are probed (no more once the limit is reached), and
// the probes handed to worker slots are waited for.
void ProbeUnsetChildren(BStarSearch& search, BStarNode* n) {
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    FollowPonderHit(search);
    if (LimitReached(search)) break;
    if (ch->Opt == INF) {
      search.slots.LeafBounds(ch, true, search.request.probeDepth);
      ++search.refillProbes;
      NoteChanged(search, ch);
    }
  }
  search.slots.WaitAllIdle();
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
  Marks(search.tree, n) &= uint8_t(~UNSET_OPT);
  ProbeUnsetChildren(search, n);
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next)
    if (Marks(search.tree, ch) & UNSET_OPT) RefillMarked(search, ch);
}

void RefillPending(BStarSearch& search) {
  if (search.unsetOptKnown) {
    RefillMarked(search, search.tree.root);
    return;
  }
  RefillOpt(search, search.tree.root);
  ClearMarks(search.tree, UNSET_OPT);
  search.unsetOptKnown = true;
}

}  // namespace

namespace {

// Expansions a best-line phase may still make once the time limit has passed.
constexpr int BEST_LINE_PAST_LIMIT = 3;

// What one expansion of a phase led to.
enum class Expanded {
  EndsRun,  // the run has ended: the expansion was undone, or a rule that ends the run holds
  Drawn,    // the best line's end was a repetition that scores a draw: back to exploration
  Done,
};

// The step both phases share: the leaf is expanded and its values backed up to the root. An
// expansion undone by "stop" or the deadline ends the run at once, and so do the expansion cap,
// a stop request, an exhausted pool and the node limit. On the best line only an expansion
// that found moves is backed up.
Expanded ExpandAndCheck(BStarSearch& search, BStarNode* leaf, bool bestLine) {
  Expand(search, leaf);
  if (search.interrupted) {
    EndRun(search, search.Stopped() ? SearchEnd::Stop : SearchEnd::TimeLimit);
    return Expanded::EndsRun;
  }
  NoteExpanded(search, leaf);
  if (!bestLine || leaf->Children >= 1) BackUpPath(leaf->Parent);
  else if (leaf->Children == -1 && leaf->Real == 0 && leaf->Opt == 0) return Expanded::Drawn;
  if (EndsAfterExpansion(search)) {
    EndRun(search, EndReason(search));
    return Expanded::EndsRun;
  }
  return Expanded::Done;
}

// At the time limit the run ends: true once it has.
bool EndsAtLimit(BStarSearch& search) {
  if (!LimitReached(search)) return false;
  EndRun(search, EndReason(search));
  return true;
}

// After an expansion, whether the phase goes on: up to its cap, and past the time limit up to
// `pastLimit` expansions. A phase that is over starts the next from 0.
bool PhaseGoesOn(BStarSearch& search, int cap, int pastLimit) {
  const bool limit = LimitReached(search);
  if (search.phaseExpansions <= (limit ? pastLimit : cap)) return true;
  search.phaseExpansions = 0;
  return false;
}

// The driver's phases and what a run carries from one turn of the loop to the next.
enum class Phase { Explore, BestLineEntry, BestLine, Ended };
struct DriverState {
  BStarNode* prevBest = nullptr;
  int stationaryExpansions = -1;
  int64_t stationaryProbes = -1;
};

// One turn of exploration; returns the phase of the next turn.
Phase ExploreTurn(BStarSearch& search, DriverState& d) {
  // Exploration: note the best root child; a mate at the root ends the run, and so does a
  // node limit that the last expansion (the root's, or one that led back here) reached.
  NoteBest(search, d.prevBest);
  BStarNode* b = search.best;
  const bool rootMate = search.tree.root->Real > MATE_BOUND || search.tree.root->Real < -MATE_BOUND;
  if (rootMate || NodeLimitReached(search)) {
    EndRun(search, rootMate ? SearchEnd::RootMate : SearchEnd::NodeLimit);
    return Phase::Ended;
  }
  // The target between the best Real and the runner-up's Opt.
  const BStarNode* runnerUp = RunnerUp(search, b);
  const int o = runnerUp ? runnerUp->Opt : 0;
  search.target = (o + b->Real) / 2;
  // Probabilities of reaching the target, and the leaf that the descent from the heaviest
  // root child ends on.
  RootChildrenProbability(search);
  const SlotPrb prb = Now(search);
  CombineChildren(search, search.tree.root, prb);
  BStarNode* r = HeaviestChild(search.tree.root, 0.0, prb);
  BStarNode* e = r ? DescendBy(r, true, prb) : nullptr;
  // Give up when no other root move is likely enough to overtake, or nothing is left to
  // expand there.
  double p = 0.0;
  for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next)
    if (ch != b && prb(ch) > p) p = prb(ch);
  if (!e || search.threshold > p || e->Children != 0) return Phase::BestLineEntry;
  if (ExpandAndCheck(search, e, false) == Expanded::EndsRun) return Phase::Ended;
  // Hand over to the best-line phase with the reserve left; go on exploring until the
  // phase cap, then the run ends at the time limit, else the best line gets its turn.
  if (ElapsedMs(search) >= search.limits.limitMs - Reserve(search)) return Phase::BestLineEntry;
  if (PhaseGoesOn(search, search.explorePhaseCap, 0)) return Phase::Explore;
  if (EndsAtLimit(search)) return Phase::Ended;
  return Phase::BestLineEntry;
}

Phase EnterBestLine(BStarSearch& search) {
  // Entering the best-line phase: the target one point past the runner-up's Real, against
  // the root side, and the Opt values that exploration left unset filled in, unless the
  // time is up.
  search.target = BestLineTarget(search);
  if (EndsAtLimit(search)) return Phase::Ended;
  RefillPending(search);
  if (EndsAtLimit(search)) return Phase::Ended;
  search.phaseExpansions = 0;
  return Phase::BestLine;
}

// One turn of the best-line phase.
Phase BestLineTurn(BStarSearch& search, DriverState& d) {
  // Best line: note the best root child, then the probabilities of the root's children
  // (the root's own is their product).
  NoteBest(search, d.prevBest);
  BStarNode* b = search.best;
  search.target = BestLineTarget(search);
  RootChildrenProbability(search);
  const SlotPrb prb = Now(search);
  double product = 1.0;
  for (BStarNode* ch = search.tree.root->FirstChild; ch; ch = ch->Next) product *= prb(ch);
  prb(search.tree.root) = product;
  // Down the best line.
  BStarNode* g = b;
  while (g->FirstChild) {
    BStarNode* next = g->Side == search.rootSide ? HeaviestChild(g, -1.0, prb) : BestByReal(g);
    if (!next) break;
    g = next;
  }
  // A best line ending in a draw. When it ends here again and nothing was expanded or probed
  // since the last time, the tree is stationary: every further cycle would repeat this one
  // until the time limit, so the run ends now with the answer it would give then.
  if (g->Real == 0 && g->Opt == 0) {
    if (search.expansions == d.stationaryExpansions && search.refillProbes == d.stationaryProbes) {
      EndRun(search, SearchEnd::Stationary);
      return Phase::Ended;
    }
    d.stationaryExpansions = search.expansions;
    d.stationaryProbes = search.refillProbes;
    return Phase::Explore;
  }
  // Expand the end of the best line; a repetition there that scores a draw sends the run
  // back to exploration. The phase goes on until its cap (after the time limit, a few more
  // expansions at most); then the run ends at the time limit, else exploration resumes.
  const Expanded step = ExpandAndCheck(search, g, true);
  if (step == Expanded::EndsRun) return Phase::Ended;
  if (step == Expanded::Drawn) return Phase::Explore;
  if (PhaseGoesOn(search, search.bestLinePhaseCap, BEST_LINE_PAST_LIMIT)) return Phase::BestLine;
  if (EndsAtLimit(search)) return Phase::Ended;
  return Phase::Explore;
}

}  // namespace

void RunBStar(BStarSearch& search) {
  DriverState d;
  search.rootSide = search.tree.root->Side;
  StartProbabilities(search);  // the tree's Prb values belong to another run, or to none
  Phase phase = Phase::Explore;
  while (phase != Phase::Ended) {
    FollowPonderHit(search);
    if (phase == Phase::Explore) phase = ExploreTurn(search, d);
    else if (phase == Phase::BestLineEntry) phase = EnterBestLine(search);
    else phase = BestLineTurn(search, d);
  }
}
