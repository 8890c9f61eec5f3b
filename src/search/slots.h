// Worker slots: each owns a board and a search context; the slot manager hands leaf-bound
// requests to idle slots. With one slot (the default) no worker runs and LeafBounds does the
// work in the caller's thread on slot 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "search/search.h"

struct BStarNode;

constexpr int WORKER_SLOTS = 256;

struct WorkerSlot {
  BStarNode* node;             // request: the node to bound
  std::atomic<u8> wantOpt;     // request: also compute the optimistic value
  std::atomic<int> budget;     // request: node limit of each probe
  int number;                  // slot index + 1: the sorter row of the slot's context
  CDiagrama board;
  CPartida context;
  std::atomic<u8> alive;
  std::atomic<u8> idle;
  std::atomic<u8> posted;
  int index;
  std::atomic<u8> quit;

  WorkerSlot();
};

extern WorkerSlot workerSlots[WORKER_SLOTS];

class CSlotManager {
 public:
  std::atomic<u8> started{0};
  std::atomic<int> count{1};

  void SetWorkerCount(int n);
  bool AllAlive() const;
  bool AllIdle() const;
  bool NoneAlive() const;
  void QuitAll();
  // Fills the node's Real, ProbeReal and (when wantOpt) Opt from probes.
  void LeafBounds(BStarNode* node, bool wantOpt, int budget);
  // Waits until every slot is idle (returns at once with one slot).
  void WaitAllIdle() const;
};

extern CSlotManager slotManager;

// Optimistic value of the slot's position (White's view): the side to move passes and the
// opponent is probed; in check a static estimate of the attack replaces the probe.
int OptimisticBound(WorkerSlot& slot);
int CheckOptimisticBound(WorkerSlot& slot);
// The single-slot work of LeafBounds on a given slot (also what a worker thread runs).
void ComputeLeafBounds(WorkerSlot& slot, BStarNode* node, bool wantOpt, int budget);
// Yield the processor inside a wait loop.
void YieldProcessor();
