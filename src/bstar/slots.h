// Worker slots: each owns a board and a search context; the slot manager hands leaf-bound
// requests to idle slots, one worker thread per slot. With one slot (the default) no worker
// runs and LeafBounds does the work in the caller's thread on slot 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "search/search.h"

struct BStarNode;

constexpr int WORKER_SLOTS = 256;
// Slot j probes in sorter row j + 1, and the pool has rows 0 to 255.
constexpr int MAX_WORKER_COUNT = SORTER_ROWS - 1;

// One slot: the request fields are written by the manager before it raises `posted`
// (release); the node's values are written by the worker before it raises `idle` (release).
struct WorkerSlot {
  BStarNode* node;          // request: the node to bound
  std::atomic<u8> wantOpt;  // request: also compute the optimistic value
  std::atomic<int> budget;  // request: node limit of each probe
  int number;               // slot index + 1: the sorter row of the slot's context
  CDiagrama board;
  CPartida context;
  std::atomic<u8> alive;   // set by the worker while it runs
  std::atomic<u8> idle;    // 1 while the slot can take a request
  std::atomic<u8> posted;  // a request waits; the worker clears it when it takes it
  int index;
  std::atomic<u8> quit;
  int64_t probeNodes = 0;  // nodes of every probe the slot has run (the slot's thread only)

  WorkerSlot();
};

extern WorkerSlot workerSlots[WORKER_SLOTS];

// The slots in use and their worker threads. Written by the command thread (the option),
// read by the search thread; the count changes only while no search runs.
class CSlotManager {
 public:
  std::atomic<u8> started{0};
  std::atomic<int> count{1};

  // Stops the running workers, then sets the count (0 counts as 1, above 255 as 255) and,
  // for more than one slot, starts one worker per slot and waits until all are alive.
  void SetWorkerCount(int n);
  bool AllAlive() const;
  bool AllIdle() const;
  bool NoneAlive() const;
  void QuitAll();
  // Fills the node's Real, ProbeReal and (when wantOpt) Opt from probes: at once on slot 0
  // with one slot, otherwise by handing the request to the lowest idle slot.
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
