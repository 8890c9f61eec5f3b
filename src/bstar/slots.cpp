#include "bstar/slots.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "base/io.h"
#include "bstar/bstar.h"

WorkerSlot workerSlots[WORKER_SLOTS];
CSlotManager slotManager;

namespace {

// A worker needs little stack: the probe keeps its move lists in the sorter pool.
constexpr size_t WORKER_STACK_BYTES = size_t(2) << 20;
// The waits of a search spin on their flag with a pause hint and give up the time slice once
// every SPIN_YIELD_EVERY looks: a yield at every look hands the processor to any other busy
// process for a whole time slice, which makes each hand-over cost milliseconds.
constexpr unsigned SPIN_YIELD_EVERY = 256;
// A worker idle for longer than this (between searches) looks at its flag only between
// short sleeps, so that idle workers do not hold a processor each.
constexpr int64_t IDLE_SPIN_MS = 50;
constexpr auto IDLE_SLEEP = std::chrono::microseconds(200);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// One look of a wait.
inline void SpinWait(unsigned& looks) {
  if (++looks % SPIN_YIELD_EVERY == 0) YieldProcessor();
  else CpuRelax();
}

// A slot can take a request: idle, and no request of its own waiting. `posted` is read first:
// once it is seen clear, the worker's clearing of `idle` before it is seen too.
inline bool SlotFree(const WorkerSlot& s) {
  return !s.posted.load(std::memory_order_acquire) && s.idle.load(std::memory_order_acquire);
}

// The threads of the running workers; joined when the count changes and at exit.
struct WorkerThreads {
  pthread_t id[WORKER_SLOTS];
  int running = 0;

  void StopAll();
  ~WorkerThreads() { StopAll(); }
};

WorkerThreads workerThreads;

// The worker of one slot: takes each posted request, computes the node's bounds on the
// slot's own board and context, and is idle again once the values are written.
void* WorkerMain(void* arg) {
  WorkerSlot& s = *static_cast<WorkerSlot*>(arg);
  s.alive.store(1, std::memory_order_release);
  unsigned looks = 0;
  int64_t idleSince = WallMs();
  while (!s.quit.load(std::memory_order_acquire)) {
    if (s.posted.load(std::memory_order_acquire)) {
      BStarNode* node = s.node;
      const bool wantOpt = s.wantOpt.load(std::memory_order_relaxed) != 0;
      const int budget = s.budget.load(std::memory_order_relaxed);
      // Busy before the manager learns that the request was taken.
      s.idle.store(0, std::memory_order_relaxed);
      s.posted.store(0, std::memory_order_release);
      ComputeLeafBounds(s, node, wantOpt, budget);
      s.idle.store(1, std::memory_order_release);
      looks = 0;
      idleSince = WallMs();
      continue;
    }
    if (looks < SPIN_YIELD_EVERY * 64 || WallMs() - idleSince < IDLE_SPIN_MS) {
      SpinWait(looks);
    } else {
      std::this_thread::sleep_for(IDLE_SLEEP);
    }
  }
  s.alive.store(0, std::memory_order_release);
  return nullptr;
}

void WorkerThreads::StopAll() {
  for (int j = 0; j < running; ++j) workerSlots[j].quit.store(1, std::memory_order_release);
  for (int j = 0; j < running; ++j) pthread_join(id[j], nullptr);
  running = 0;
}

// Start-up state of a slot: what a count of 1 leaves behind.
void ResetSlot(WorkerSlot& s) {
  s.node = nullptr;
  s.number = 0;
  s.index = 0;
  s.alive.store(0, std::memory_order_relaxed);
  s.idle.store(0, std::memory_order_relaxed);
  s.posted.store(0, std::memory_order_relaxed);
  s.quit.store(0, std::memory_order_relaxed);
}

}  // namespace

WorkerSlot::WorkerSlot()
    : node(nullptr), wantOpt(0), budget(0), number(0), board{}, alive(0), idle(0), posted(0), index(0), quit(0) {
  InitBoard(board);
}

void YieldProcessor() { std::this_thread::yield(); }

void CSlotManager::SetWorkerCount(int n) {
  if (n < 1) n = 1;
  if (n > MAX_WORKER_COUNT) n = MAX_WORKER_COUNT;
  // The old workers end first; their slots go back to the start-up state.
  const int old = workerThreads.running > count.load() ? workerThreads.running : count.load();
  workerThreads.StopAll();
  for (int j = 0; j < old; ++j) ResetSlot(workerSlots[j]);
  started.store(0, std::memory_order_release);
  if (n == 1) {
    // One slot: no worker, slot 0 in the caller's thread with sorter row 0, process CPU time.
    count.store(1);
    wallClockSearch.store(false);
    return;
  }
  // Number the slots and start one worker thread per slot.
  for (int j = 0; j < n; ++j) {
    WorkerSlot& s = workerSlots[j];
    s.node = nullptr;
    s.number = j + 1;
    s.index = j;
    s.idle.store(1, std::memory_order_relaxed);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, WORKER_STACK_BYTES);
  int made = 0;
  while (made < n && pthread_create(&workerThreads.id[made], &attr, WorkerMain, &workerSlots[made]) == 0) ++made;
  pthread_attr_destroy(&attr);
  workerThreads.running = made;
  if (made < 2) {
    // The system gave no second thread: one slot after all.
    workerThreads.StopAll();
    for (int j = 0; j < n; ++j) ResetSlot(workerSlots[j]);
    count.store(1);
    wallClockSearch.store(false);
    return;
  }
  for (int j = made; j < n; ++j) ResetSlot(workerSlots[j]);
  count.store(made);
  // Wait until every worker runs; from now on the search reads the wall clock.
  for (int j = 0; j < made; ++j)
    while (!workerSlots[j].alive.load(std::memory_order_acquire)) YieldProcessor();
  wallClockSearch.store(true);
  started.store(1, std::memory_order_release);
}

bool CSlotManager::AllAlive() const {
  const int n = count.load();
  for (int j = 0; j < n; ++j)
    if (!workerSlots[j].alive.load(std::memory_order_acquire)) return false;
  return true;
}

bool CSlotManager::AllIdle() const {
  const int n = count.load();
  if (n == 1) return true;
  for (int j = 0; j < n; ++j)
    if (!SlotFree(workerSlots[j])) return false;
  return true;
}

bool CSlotManager::NoneAlive() const {
  const int n = count.load();
  for (int j = 0; j < n; ++j)
    if (workerSlots[j].alive.load(std::memory_order_acquire) == 1) return false;
  return true;
}

void CSlotManager::QuitAll() {
  const int n = count.load();
  for (int j = 0; j < n; ++j) workerSlots[j].quit.store(1, std::memory_order_release);
}

void CSlotManager::WaitAllIdle() const {
  for (unsigned looks = 0; !AllIdle();) SpinWait(looks);
}

void CSlotManager::LeafBounds(BStarNode* node, bool wantOpt, int budget) {
  const int n = count.load();
  if (n == 1) {
    ComputeLeafBounds(workerSlots[0], node, wantOpt, budget);
    return;
  }
  // Workers not started yet (the count was set before): start them now.
  if (!started.load(std::memory_order_acquire)) {
    SetWorkerCount(n);
    while (!AllAlive()) YieldProcessor();
  }
  // The lowest idle slot.
  WorkerSlot* s = nullptr;
  for (unsigned looks = 0;; SpinWait(looks)) {
    for (int j = 0; j < n && !s; ++j)
      if (SlotFree(workerSlots[j])) s = &workerSlots[j];
    if (s) break;
  }
  // The request, published by `posted`. The caller goes on at once: a slot whose
  // request is not taken yet counts as busy, so nothing waits for the worker to wake up.
  s->node = node;
  s->wantOpt.store(wantOpt, std::memory_order_relaxed);
  s->budget.store(budget, std::memory_order_relaxed);
  s->posted.store(1, std::memory_order_release);
}
