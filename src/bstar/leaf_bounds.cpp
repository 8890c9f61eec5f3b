#include "bstar/slots.h"
#include "bstar/tree.h"
#include "eval/eval.h"
#include "tb/tb.h"

namespace {

// Sets the context's board to the slot's position, as its FEN text would.
void CopySlotBoard(WorkerSlot& slot) { CopyPosition(slot.context.board, slot.board); }

// A probe of a batch starts from no killers: what it finds is then the same on every slot.
void ClearSlotKillers(const WorkerSlot& slot) { slot.context.sorterPool->ClearKillers(slot.number); }

// A leaf the tables of the slot's probes hold: its exact value from them for both bounds
// (White's view), the mate of the table's distance, or the draw.
bool TableLeaf(const WorkerSlot& slot, int& value) {
  const CDiagrama& b = slot.board;
  const Tablebases* tables = slot.context.tables;
  TbResult t;
  if (!TbMayCover(tables, b) || !tables->Probe(b, t)) return false;
  value = b.side == WHITE ? TbScore(t, 0) : -TbScore(t, 0);
  return true;
}

// The probe of the slot's position in the slot's row, White's point of view.
int ProbeSlotBoard(WorkerSlot& slot, int budget) {
  if (int v; TableLeaf(slot, v)) [[unlikely]]
    return v;
  CopySlotBoard(slot);
  CPartida& c = slot.context;
  c.sorterRow = slot.number;
  c.nodeLimit = budget;
  c.depthLimit = 0;
  c.timeLimit = 0;
  Probe(c);
  slot.probeNodes += c.nodes;
  return c.board.side == WHITE ? c.result : -c.result;
}

}  // namespace

int MapOptimistic(int v) {
  if (v > MATE_BOUND) return 5000 - 70 * (v - 30001);
  if (v < -MATE_BOUND) return 70 * (v + 29999) - 5000;
  return v;
}

void ComputeLeafBounds(WorkerSlot& slot, BStarNode* node, bool wantOpt, int budget) {
  // Record the request on the slot and put the node's position on the slot's board.
  slot.node = node;
  slot.wantOpt.store(wantOpt, std::memory_order_relaxed);
  slot.budget.store(budget, std::memory_order_relaxed);
  ReadFen(slot.board, node->Fen, 0);
  const int64_t nodesBefore = slot.probeNodes;
  // The realistic value, once per node.
  const bool wantReal = node->ProbeReal == INF;
  const int real = wantReal ? ProbeSlotBoard(slot, budget) : node->Real;
  // The optimistic value, unless the realistic one is a mate.
  int opt = node->Opt;
  if (wantOpt && !ProbesCut(slot.context))
    opt = (real >= -MATE_BOUND && real <= MATE_BOUND) ? OptimisticBound(slot) : real;
  // The work is the node's whatever came of it. A probe cut short by "stop" or the run's
  // deadline leaves the node's values as they were: they are written only when both are whole.
  node->ProbeNodes += slot.probeNodes - nodesBefore;
  if (ProbesCut(slot.context)) return;
  if (wantReal) node->Real = node->ProbeReal = real;
  if (wantOpt) node->Opt = opt;
}

namespace {

// A probe of the node's position from cleared killers, realistic or optimistic: looked up in the
// cache, or run and stored. A probe cut short by "stop" or the deadline, or bounded by the run's
// short cap, is not stored (nor looked up under that cap): its result is not the probe's own.
int ProbeFromClearedKillers(WorkerSlot& slot, const BStarNode* node, int budget, ProbeKind kind) {
  ReadFen(slot.board, node->Fen, 0);
  ProbeCache* cache = slot.manager ? &slot.manager->probeCache : nullptr;
  const ProbeCutoff* cutoff = slot.context.cutoff;
  if (cutoff && cutoff->shortCap.load(std::memory_order_relaxed) != 0) cache = nullptr;
  uint64_t key = cache ? ProbeKey(slot.board, budget, kind, (*slot.context.sorterPool)[slot.number].held) : 0;
  // A probe's value depends on the tablebases loaded when it ran.
  if (const unsigned tag = slot.context.tables ? slot.context.tables->LoadTag() : 0; tag && key)
    key = (key ^ (uint64_t(tag) * 0x9E3779B97F4A7C15ull)) | 1;
  int value, nodes;
  if (cache && cache->Find(key, value, nodes)) {
    slot.probeNodes += nodes;
    ++slot.cacheHits;
    return value;
  }
  ClearSlotKillers(slot);
  const int64_t before = slot.probeNodes;
  if (kind == PROBE_REALISTIC) {
    value = ProbeSlotBoard(slot, budget);
  } else {
    slot.budget.store(budget, std::memory_order_relaxed);
    value = OptimisticBound(slot);
  }
  if (cache && !ProbesCut(slot.context)) cache->Store(key, value, int(slot.probeNodes - before));
  return value;
}

}  // namespace

int RealisticProbe(WorkerSlot& slot, const BStarNode* node, int budget) {
  return ProbeFromClearedKillers(slot, node, budget, PROBE_REALISTIC);
}

int OptimisticProbe(WorkerSlot& slot, const BStarNode* node, int budget) {
  return ProbeFromClearedKillers(slot, node, budget, PROBE_OPTIMISTIC);
}

int OptimisticBound(WorkerSlot& slot) {
  if (int v; TableLeaf(slot, v)) [[unlikely]]
    return v;
  CopySlotBoard(slot);
  CPartida& c = slot.context;
  c.sorterRow = slot.number;
  if (InCheck(c.board)) return CheckOptimisticBound(slot);
  FlipSide(c.board);
  c.nodeLimit = slot.budget.load(std::memory_order_relaxed);
  c.depthLimit = 0;
  c.timeLimit = 0;
  Probe(c);
  slot.probeNodes += c.nodes;
  FlipSide(c.board);
  const int v = c.board.side == BLACK ? c.result : -c.result;
  return MapOptimistic(v);
}

int CheckOptimisticBound(WorkerSlot& slot) {
  CDiagrama& b = slot.context.board;
  // Count the legal replies and whether any is not a king move.
  CSort sort;
  sort.ClearKillers();
  sort.Setup(b, 0);
  int legal = 0;
  bool otherPiece = false;
  for (CJugada m = NextMove(sort); !m.IsEmpty(); m = NextMove(sort)) {
    if (MoveIsLegal(b, m)) {
      ++legal;
      if (m.Kind() != KING) otherPiece = true;
    }
  }
  // The attacker's view: a mate when no reply is legal, otherwise the attacker's material and
  // square score plus a bonus for the attack, larger when only the king can move and has
  // fewer than three moves; never below 0.
  int o;
  if (legal == 0) {
    o = MATE;
  } else {
    PrepareEval(b);
    const int m = b.side == BLACK ? b.score : -b.score;
    o = m + ((!otherPiece && legal < 3) ? 2600 : 2000);
    if (o < 0) o = 0;
  }
  // White's point of view.
  return b.side == BLACK ? o : -o;
}
