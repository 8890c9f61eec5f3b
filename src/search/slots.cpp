/*
 * Queries poll the atomic flags of the first count slots in a fixed global array without a lock,
 * while the bounding itself runs synchronously on slot 0.
 */
#include "search/slots.h"

#include <thread>

#include "bstar/bstar.h"

WorkerSlot workerSlots[WORKER_SLOTS];
CSlotManager slotManager;

WorkerSlot::WorkerSlot()
    : node(nullptr), wantOpt(0), budget(0), number(0), board{}, alive(0), idle(0), posted(0), index(0), quit(0) {
  // Runs for each global slot before main, so InitBoard must not need another source file's
  // dynamically initialised globals.
  InitBoard(board);
}

void YieldProcessor() { std::this_thread::sleep_for(std::chrono::nanoseconds(0)); }

void CSlotManager::SetWorkerCount(int n) {
  // Worker threads are not started yet: every count runs on slot 0 in the caller's thread.
  (void)n;
  count.store(1);
}

bool CSlotManager::AllAlive() const {
  const int n = count.load();
  for (int j = 0; j < n; ++j)
    if (!workerSlots[j].alive.load(std::memory_order_acquire)) return false;
  return true;
}

bool CSlotManager::AllIdle() const {
  const int n = count.load();
  // A lone slot has no worker to raise idle from 0; without this return WaitAllIdle would spin
  // forever.
  if (n == 1) return true;
  for (int j = 0; j < n; ++j)
    if (!workerSlots[j].idle.load(std::memory_order_acquire)) return false;
  return true;
}

// Not the negation of AllAlive: with one of two slots alive, both return false.
bool CSlotManager::NoneAlive() const {
  const int n = count.load();
  for (int j = 0; j < n; ++j)
    if (workerSlots[j].alive.load(std::memory_order_acquire) == 1) return false;
  return true;
}

// Only raises the flags; it does not wait for workers to end.
void CSlotManager::QuitAll() {
  const int n = count.load();
  for (int j = 0; j < n; ++j) workerSlots[j].quit.store(1, std::memory_order_release);
}

void CSlotManager::WaitAllIdle() const {
  while (!AllIdle()) YieldProcessor();
}

void CSlotManager::LeafBounds(BStarNode* node, bool wantOpt, int budget) {
  ComputeLeafBounds(workerSlots[0], node, wantOpt, budget);
}
