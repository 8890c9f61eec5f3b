// Worker slots: each owns a board and a search context in which leaf-bound probes run.
//
// With one slot (the default) no worker runs and LeafBounds does the work at once in the
// caller's thread on slot 0, whose probes share sorter row 0 with the caller (on top of the
// sorter the expansion holds there) and carry their killer moves from probe to probe and from
// search to search.
//
// With N slots the caller's thread is slot 0 and N - 1 worker threads run slots 1 to N - 1.
// LeafBounds then only queues the request; WaitAllIdle hands the queued probes out (the
// realistic and the optimistic probe of a node are separate pieces of work), runs its share
// on slot 0 and returns once all are done and every node's values are written. A killer chain
// cannot run on several threads at once, so each of these probes starts from cleared killers
// in its slot's own sorter row: its result depends on the position and the budget alone and
// not on which slot runs it, and the tree is the same at every slot count above one (not the
// tree of one slot). Workers without work and a caller waiting for the last probe block
// instead of spinning.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/board.h"
#include "bstar/probe_cache.h"
#include "search/search.h"

struct BStarNode;
class CSlotManager;

constexpr int WORKER_SLOTS = 256;
// Slot j probes in sorter row j + 1, and the pool has rows 0 to 255.
constexpr int MAX_WORKER_COUNT = SORTER_ROWS - 1;
// The most probes one batch holds: a realistic and an optimistic one for every move of a node.
constexpr int MAX_BATCH_PROBES = 2 * MAX_MOVES;

// Each slot starts on a cache line of its own: its thread writes its fields once a probe.
struct alignas(64) WorkerSlot {
  BStarNode* node;          // the last node the slot worked on
  std::atomic<u8> wantOpt;  // its request: also compute the optimistic value
  std::atomic<int> budget;  // its request: node limit of each probe
  int number;               // the sorter row of the slot's context: 0 with one slot, slot index + 1 with more
  CDiagrama board;
  CPartida context;
  std::atomic<u8> alive;  // set by the slot's worker thread while it runs
  int index;
  std::atomic<u8> quit;
  int64_t probeNodes = 0;           // nodes of every probe the slot has run (written by the slot's thread)
  int64_t cacheHits = 0;            // probes of the slot that the probe cache answered (likewise)
  CSlotManager* manager = nullptr;  // the slots this one belongs to

  WorkerSlot();
};

// One probe of a batch: the realistic or the optimistic probe of a queued request.
struct BatchProbe {
  int request;
  bool optimistic;
};

// What the efficiency benchmark learns of each batch with more than one slot: the probes in the
// order in which they are handed out, with the nodes each took and the request each belongs
// to, and whether the workers were called (a small batch runs on the caller alone). Set the
// slot manager's `batchLog` to receive them (called on the caller's thread).
struct BatchRecord {
  int probes;
  bool shared;
  int64_t nodes[MAX_BATCH_PROBES];
  int request[MAX_BATCH_PROBES];
  bool optimistic[MAX_BATCH_PROBES];
};

struct SlotBatch;
struct SlotThreads;
struct SlotStorage;

// The worker slots, the batch of probes they share and the slots in use with their worker
// threads. The engine's session owns one; its searches reach it as BStarSearch::slots. Written
// by the command thread (the option), read by the search thread; the count changes only while
// no search runs. The destructor ends and joins the workers.
class CSlotManager {
 public:
  std::atomic<u8> started{0};
  std::atomic<int> count{1};
  void (*batchLog)(const BatchRecord& batch) = nullptr;
  // The results of the probes from cleared killers (RealisticProbe, OptimisticProbe).
  ProbeCache probeCache;
  // The sorters of every probe on the slots, a row for each (WorkerSlot::number), and of the
  // searches' own sorters in row 0 (the expansion's, the tools' probes on the game).
  SorterPool sorters;

  CSlotManager();
  ~CSlotManager();
  CSlotManager(const CSlotManager&) = delete;
  CSlotManager& operator=(const CSlotManager&) = delete;

  WorkerSlot& Slot(int j) { return workerSlots[j]; }
  // Nodes of every probe the slots have run (read between expansions, with every slot idle).
  int64_t ProbeNodes() const;
  // Points every slot's probe context at the cut-off it obeys (null for none).
  void SetCutoff(const ProbeCutoff* cutoff);
  // Points every slot's probe context at the tables its probes consult (null for none).
  void SetTables(const Tablebases* tables);

  // Stops the running workers, then sets the count (0 counts as 1, above 255 as 255) and,
  // for more than one slot, starts the N - 1 workers and waits until all are alive. When the
  // system gives fewer threads, it says so in an info line and searches with those it gave.
  void SetWorkerCount(int n);
  bool AllAlive() const;
  // No queued probe is waiting for WaitAllIdle.
  bool AllIdle() const;
  // The search has ended: workers out of work block at once instead of watching for the next
  // batch (the next batch wakes them).
  void Rest();
  bool NoneAlive() const;
  void QuitAll();
  // Fills the node's Real, ProbeReal and (when wantOpt) Opt from probes: at once on slot 0
  // with one slot, otherwise once WaitAllIdle has run the queued batch.
  void LeafBounds(BStarNode* node, bool wantOpt, int budget);
  // Runs the queued probes on every slot, this thread being slot 0, and returns when all
  // nodes' values are written (at once with one slot or nothing queued).
  void WaitAllIdle();
  // The loop of a slot's worker thread.
  void WorkerLoop(WorkerSlot& s);

 private:
  std::unique_ptr<SlotStorage> storage;
  WorkerSlot* const workerSlots;  // WORKER_SLOTS of them
  SlotBatch& batch;
  SlotThreads& workerThreads;

  int TakeProbe(uint32_t number, int& total);
  void RunBatchProbe(WorkerSlot& slot, const BatchProbe& p);
  void RunProbes(WorkerSlot& slot, uint32_t number);
  void StopWorkers();
  int PlanProbes();
  void LogBatch(bool shared);
};

// Optimistic value of the slot's position (White's view): the side to move passes and the
// opponent is probed; in check a static estimate of the attack replaces the probe.
int OptimisticBound(WorkerSlot& slot);
int CheckOptimisticBound(WorkerSlot& slot);
// The one-slot work of LeafBounds on a given slot: the probes run in the slot's row with the
// killer moves that row's sorters hold, and the optimistic probe only when the realistic value
// is no mate and no cut-off has come.
void ComputeLeafBounds(WorkerSlot& slot, BStarNode* node, bool wantOpt, int budget);
// The two halves of that work for a batch, on the slot's own row from cleared killers: the
// probe value (White's view) of the node's position, and its optimistic value.
int RealisticProbe(WorkerSlot& slot, const BStarNode* node, int budget);
int OptimisticProbe(WorkerSlot& slot, const BStarNode* node, int budget);
// Yield the processor inside a wait loop.
void YieldProcessor();
