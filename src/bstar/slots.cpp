#include "bstar/slots.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/io.h"
#include "bstar/run.h"

namespace {

// A thread out of work first watches its flag for SPIN_TIME, then for YIELD_TIME more, yielding
// its processor between looks to any other thread that wants it, and only then blocks. During a
// search the next batch, or the last probe of the current one, nearly always comes within that
// time, and a blocked thread takes far longer to wake than a watching one (tens to hundreds of
// microseconds, against batches of a millisecond or two). A yield that took GIVEN_AWAY or longer
// let other work run: on a processor that other work wants, a blocked thread is woken sooner
// than a yielding one gets its turn back, and leaves the processor to that work meanwhile, so
// the thread blocks at once. Once a search has ended the workers block after SPIN_TIME, and an
// engine between searches uses no processor time.
constexpr auto SPIN_TIME = std::chrono::microseconds(50);
constexpr auto YIELD_TIME = std::chrono::milliseconds(10);
constexpr auto GIVEN_AWAY = std::chrono::microseconds(50);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `flag` no longer holds `old`: watches it, then (unless `rest` is set) yields
// between looks while no other work takes the processor, then blocks.
template <typename T>
void AwaitChange(const std::atomic<T>& flag, T old, const std::atomic<bool>& rest) {
  const auto start = std::chrono::steady_clock::now();
  unsigned looks = 0;
  for (;;) {
    if (flag.load(std::memory_order_acquire) != old) return;
    if (++looks % 64 == 0 && std::chrono::steady_clock::now() - start >= SPIN_TIME) break;
    CpuRelax();
  }
  while (!rest.load(std::memory_order_relaxed)) {
    if (flag.load(std::memory_order_acquire) != old) return;
    const auto before = std::chrono::steady_clock::now();
    if (before - start >= SPIN_TIME + YIELD_TIME) break;
    std::this_thread::yield();
    if (std::chrono::steady_clock::now() - before >= GIVEN_AWAY) break;
  }
  while (flag.load(std::memory_order_acquire) == old) flag.wait(old, std::memory_order_acquire);
}

// One request of the queued batch and what its probes found. The caller's thread writes the
// request before it publishes the batch; each probe's thread writes its own result fields.
struct Request {
  BStarNode* node;
  int budget;
  bool wantReal;  // the node has no probe value yet
  bool wantOpt;
  int real, opt;
  int64_t realNodes, optNodes;
  bool realCut, optCut;  // "stop" or the deadline cut the probe short (or it never ran)
};

}  // namespace

// The batch: its requests, its probes in the order in which they are handed out, and a cursor
// holding the batch's number, its probe count and the next probe to take, so that a probe is
// taken only by a thread that knows which batch it belongs to.
struct SlotBatch {
  Request requests[MAX_MOVES];
  int queued = 0;  // caller's thread only
  BatchProbe probes[MAX_BATCH_PROBES];
  int total = 0;
  // Each on a cache line of its own: every thread changes the cursor and the count of probes
  // done once a probe, and the workers watch the number while they wait.
  alignas(64) std::atomic<uint64_t> cursor{0};  // number << 32 | total << 16 | next
  alignas(64) std::atomic<uint32_t> number{0};  // the workers wait on it
  std::atomic<bool> resting{false};             // no search runs: the workers block at once
  alignas(64) std::atomic<int> done{0};         // probes finished; the caller waits on it
};

// The threads of the running workers (slots 1 to running); joined when the count changes and
// when the slots end.
struct SlotThreads {
  pthread_t id[WORKER_SLOTS];
  int running = 0;
};

// What a slot manager owns: the slots, their batch and the workers' threads.
struct SlotStorage {
  WorkerSlot slots[WORKER_SLOTS];
  SlotBatch batch;
  SlotThreads threads;
};

namespace {

inline uint64_t Cursor(uint32_t number, int total, int next) {
  return uint64_t(number) << 32 | uint64_t(total) << 16 | uint64_t(next);
}

}  // namespace

// Takes the next probe of batch `number` and gives the batch's probe count, or returns -1 when
// the batch has no probe left (or has ended).
int CSlotManager::TakeProbe(uint32_t number, int& total) {
  uint64_t c = batch.cursor.load(std::memory_order_acquire);
  for (;;) {
    const int next = int(c & 0xFFFF);
    total = int((c >> 16) & 0xFFFF);
    if (uint32_t(c >> 32) != number || next >= total) return -1;
    if (batch.cursor.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return next;
  }
}

namespace {

// Sets up a request for the node's probes. A node whose probe value is a mate takes it as its
// optimistic value too, without a probe (unless the cut-off of the caller's context holds).
void FillRequest(Request& r, BStarNode* node, bool wantOpt, int budget, const CPartida& caller) {
  r.node = node;
  r.budget = budget;
  r.wantReal = node->ProbeReal == INF;
  const bool mate = !r.wantReal && (node->Real < -MATE_BOUND || node->Real > MATE_BOUND);
  r.wantOpt = wantOpt;
  r.real = r.opt = 0;
  r.realNodes = r.optNodes = 0;
  r.realCut = false;
  r.optCut = false;
  if (wantOpt && mate) {
    r.wantOpt = false;
    if (!ProbesCut(caller)) node->Opt = node->Real;
  }
}

// Runs the realistic or the optimistic probe of a request on the slot. A probe that "stop" or
// the deadline cuts short, or that would start after them, counts as cut: its node keeps the
// values it had.
void RunProbe(WorkerSlot& slot, Request& r, bool optimistic) {
  slot.node = r.node;
  slot.wantOpt.store(r.wantOpt, std::memory_order_relaxed);
  slot.budget.store(r.budget, std::memory_order_relaxed);
  const int64_t before = slot.probeNodes;
  bool cut = ProbesCut(slot.context);
  int v = 0;
  if (!cut) {
    v = optimistic ? OptimisticProbe(slot, r.node, r.budget) : RealisticProbe(slot, r.node, r.budget);
    cut = ProbesCut(slot.context);
  }
  if (optimistic) {
    r.opt = v;
    r.optNodes = slot.probeNodes - before;
    r.optCut = cut;
  } else {
    r.real = v;
    r.realNodes = slot.probeNodes - before;
    r.realCut = cut;
  }
}

// Writes what a request's probes found into its node: the work is the node's whatever came of
// it, and the values are written only when every probe of the request was whole.
void WriteResult(const Request& r) {
  BStarNode* n = r.node;
  n->ProbeNodes += r.realNodes + r.optNodes;
  if (r.realCut || r.optCut) return;
  const int real = r.wantReal ? r.real : n->Real;
  if (r.wantReal) n->Real = n->ProbeReal = real;
  if (r.wantOpt) n->Opt = (real >= -MATE_BOUND && real <= MATE_BOUND) ? r.opt : real;
}

}  // namespace

void CSlotManager::RunBatchProbe(WorkerSlot& slot, const BatchProbe& p) {
  RunProbe(slot, batch.requests[p.request], p.optimistic);
}

// Takes and runs the probes of batch `number` until none is left (a worker told to quit takes
// no more; the caller runs what it leaves).
void CSlotManager::RunProbes(WorkerSlot& slot, uint32_t number) {
  int total = 0;
  for (int i = TakeProbe(number, total); i >= 0; i = TakeProbe(number, total)) {
    RunBatchProbe(slot, batch.probes[i]);
    if (batch.done.fetch_add(1, std::memory_order_acq_rel) + 1 == total) batch.done.notify_one();
    if (slot.quit.load(std::memory_order_relaxed) && &slot != &workerSlots[0]) break;
  }
}

namespace {

// The start routine of a slot's worker thread.
void* WorkerMain(void* arg) {
  WorkerSlot& s = *static_cast<WorkerSlot*>(arg);
  s.manager->WorkerLoop(s);
  return nullptr;
}

}  // namespace

// The worker of one slot: waits for a batch, takes its probes until none is left, and waits
// for the next one.
void CSlotManager::WorkerLoop(WorkerSlot& s) {
  uint32_t seen = batch.number.load(std::memory_order_acquire);
  s.alive.store(1, std::memory_order_release);
  // `quit` is raised before the number changes, so a worker that has seen a number also sees a
  // quit raised before it.
  while (!s.quit.load(std::memory_order_acquire)) {
    AwaitChange(batch.number, seen, batch.resting);
    seen = batch.number.load(std::memory_order_acquire);
    if (s.quit.load(std::memory_order_acquire)) break;
    RunProbes(s, seen);
  }
  s.alive.store(0, std::memory_order_release);
}

void CSlotManager::StopWorkers() {
  const int running = workerThreads.running;
  for (int j = 1; j <= running; ++j) workerSlots[j].quit.store(1, std::memory_order_release);
  if (running) {
    batch.number.fetch_add(1, std::memory_order_acq_rel);
    batch.number.notify_all();
  }
  for (int j = 1; j <= running; ++j) pthread_join(workerThreads.id[j], nullptr);
  workerThreads.running = 0;
}

namespace {

// Start-up state of a slot: what a count of 1 leaves behind.
void ResetSlot(WorkerSlot& s) {
  s.node = nullptr;
  s.number = 0;
  s.index = 0;
  s.alive.store(0, std::memory_order_relaxed);
  s.quit.store(0, std::memory_order_relaxed);
}

void SingleSlot(CSlotManager& m) { m.count.store(1); }

}  // namespace

// The probes of the queued requests, in the order in which they are handed out.
int CSlotManager::PlanProbes() {
  int n = 0;
  for (int i = 0; i < batch.queued; ++i) {
    const Request& r = batch.requests[i];
    if (r.wantReal) batch.probes[n++] = {i, false};
    if (r.wantOpt) batch.probes[n++] = {i, true};
  }
  return n;
}

void CSlotManager::LogBatch(bool shared) {
  static BatchRecord record;
  record.probes = batch.total;
  record.shared = shared;
  for (int i = 0; i < batch.total; ++i) {
    const BatchProbe& p = batch.probes[i];
    const Request& r = batch.requests[p.request];
    record.nodes[i] = p.optimistic ? r.optNodes : r.realNodes;
    record.optimistic[i] = p.optimistic;
    record.request[i] = p.request;
  }
  batchLog(record);
}

WorkerSlot::WorkerSlot() : node(nullptr), wantOpt(0), budget(0), number(0), board{}, alive(0), index(0), quit(0) {
  InitBoard(board);
}

void YieldProcessor() { std::this_thread::yield(); }

CSlotManager::CSlotManager()
    : storage(std::make_unique<SlotStorage>()),
      workerSlots(storage->slots),
      batch(storage->batch),
      workerThreads(storage->threads) {
  for (int j = 0; j < WORKER_SLOTS; ++j) {
    workerSlots[j].manager = this;
    workerSlots[j].context.sorterPool = &sorters;
  }
}

CSlotManager::~CSlotManager() { StopWorkers(); }

void CSlotManager::SetCutoff(const ProbeCutoff* cutoff) {
  for (int j = 0; j < WORKER_SLOTS; ++j) workerSlots[j].context.cutoff = cutoff;
}

void CSlotManager::SetTables(const Tablebases* tables) {
  for (int j = 0; j < WORKER_SLOTS; ++j) workerSlots[j].context.tables = tables;
}

int64_t CSlotManager::ProbeNodes() const {
  int64_t total = 0;
  for (int j = 0; j < WORKER_SLOTS; ++j) total += workerSlots[j].probeNodes;
  return total;
}

void CSlotManager::SetWorkerCount(int n) {
  if (n < 1) n = 1;
  if (n > MAX_WORKER_COUNT) n = MAX_WORKER_COUNT;
  // The old workers end first; their slots go back to the start-up state.
  const int old = workerThreads.running + 1 > count.load() ? workerThreads.running + 1 : count.load();
  StopWorkers();
  for (int j = 0; j < old; ++j) ResetSlot(workerSlots[j]);
  started.store(0, std::memory_order_release);
  if (n == 1) {
    // One slot: no worker, slot 0 in the caller's thread with sorter row 0.
    SingleSlot(*this);
    return;
  }
  // Number the slots: slot 0 is the caller's, each other one gets a worker thread.
  for (int j = 0; j < n; ++j) {
    workerSlots[j].number = j + 1;
    workerSlots[j].index = j;
  }
  // The workers' stacks have the size of every other thread's (only the part a thread uses is
  // ever touched): a stack that a worker gives back is then one the search thread can reuse.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int made = 0, error = 0;
  while (made + 1 < n) {
    error = pthread_create(&workerThreads.id[made + 1], &attr, WorkerMain, &workerSlots[made + 1]);
    if (error != 0) break;
    ++made;
  }
  pthread_attr_destroy(&attr);
  // The system ran out of threads: the last worker gives its thread back, so that the next
  // "go" can still start its search thread.
  const int failed = made + 2;  // the caller is thread 1, slot j's worker thread j + 1
  if (made + 1 < n && made > 0) {
    workerSlots[made].quit.store(1, std::memory_order_release);
    batch.number.fetch_add(1, std::memory_order_acq_rel);
    batch.number.notify_all();
    pthread_join(workerThreads.id[made], nullptr);
    --made;
  }
  workerThreads.running = made;
  if (made + 1 < n) {
    Print("info string cannot start thread %d of %d: %s; searching with %d thread%s\n", failed, n, std::strerror(error),
          made + 1, made ? "s" : "");
    for (int j = made + 1; j < n; ++j) ResetSlot(workerSlots[j]);
  }
  if (made == 0) {
    ResetSlot(workerSlots[0]);
    SingleSlot(*this);
    return;
  }
  count.store(made + 1);
  // Wait until every worker runs.
  for (int j = 1; j <= made; ++j)
    while (!workerSlots[j].alive.load(std::memory_order_acquire)) YieldProcessor();
  started.store(1, std::memory_order_release);
}

bool CSlotManager::AllAlive() const {
  const int n = count.load();
  for (int j = 1; j < n; ++j)
    if (!workerSlots[j].alive.load(std::memory_order_acquire)) return false;
  return true;
}

bool CSlotManager::AllIdle() const { return batch.queued == 0; }

void CSlotManager::Rest() { batch.resting.store(true, std::memory_order_relaxed); }

bool CSlotManager::NoneAlive() const {
  for (int j = 1; j < WORKER_SLOTS; ++j)
    if (workerSlots[j].alive.load(std::memory_order_acquire) == 1) return false;
  return true;
}

void CSlotManager::QuitAll() {
  const int n = count.load();
  for (int j = 0; j < n; ++j) workerSlots[j].quit.store(1, std::memory_order_release);
  StopWorkers();
}

void CSlotManager::LeafBounds(BStarNode* node, bool wantOpt, int budget) {
  const int n = count.load();
  if (n == 1) {
    ComputeLeafBounds(workerSlots[0], node, wantOpt, budget);
    return;
  }
  // Workers not started yet (the count was set before): start them now.
  if (!started.load(std::memory_order_acquire)) SetWorkerCount(n);
  if (batch.queued == MAX_MOVES) WaitAllIdle();
  FillRequest(batch.requests[batch.queued++], node, wantOpt, budget, workerSlots[0].context);
}

void CSlotManager::WaitAllIdle() {
  if (batch.queued == 0) return;
  WorkerSlot& own = workerSlots[0];
  const int total = PlanProbes();
  // Publish the batch: the requests and probes are written before the cursor that hands them out.
  const uint32_t number = batch.number.load(std::memory_order_relaxed) + 1;
  batch.total = total;
  batch.done.store(0, std::memory_order_relaxed);
  // This thread keeps the first probe for itself and takes its share of the others, then waits
  // for the probes still running elsewhere.
  batch.resting.store(false, std::memory_order_relaxed);
  batch.cursor.store(Cursor(number, total, total > 0 ? 1 : 0), std::memory_order_release);
  batch.number.store(number, std::memory_order_release);
  // A lone probe is the caller's: no worker needs to wake for it.
  const bool shared = total > 1;
  if (shared) batch.number.notify_all();
  if (total > 0) {
    RunBatchProbe(own, batch.probes[0]);
    batch.done.fetch_add(1, std::memory_order_acq_rel);
  }
  RunProbes(own, number);
  for (int d = batch.done.load(std::memory_order_acquire); d != total; d = batch.done.load(std::memory_order_acquire))
    AwaitChange(batch.done, d, batch.resting);
  if (batchLog) LogBatch(shared);
  for (int i = 0; i < batch.queued; ++i) WriteResult(batch.requests[i]);
  batch.queued = 0;
}
