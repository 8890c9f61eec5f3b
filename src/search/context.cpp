/*
 * Holds the state a probe runs on and the tests that stop it. A memory mapping supplies the rows
 * of move sorters, and a context starts with its limits and an initialised board. While a probe
 * runs, the poll and the time check compare its counters and clocks with the limits. They only
 * call Abort; the search loops test Aborted and unwind by themselves.
 */
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "base/io.h"
#include "search/search.h"

namespace {

constexpr size_t SORTER_POOL_BYTES = sizeof(SorterRow) * SORTER_ROWS;

}  // namespace

SorterPool::SorterPool() {
  static_assert(std::is_trivially_default_constructible_v<SorterRow> && std::is_trivially_destructible_v<SorterRow>,
                "fresh pages are the sorters' zeroed start");
  // Anonymous pages read as zero and take up memory only once touched, so unused rows cost address
  // space alone.
  void* p = mmap(nullptr, SORTER_POOL_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::fprintf(stderr, "quorvane: cannot reserve the %zu MB of move sorters: not enough memory\n",
                 SORTER_POOL_BYTES >> 20);
    std::_Exit(1);
  }
  rows = static_cast<SorterRow*>(p);
}

SorterPool::~SorterPool() { munmap(rows, SORTER_POOL_BYTES); }

void SorterPool::ClearKillers(int row) const {
  for (CSort& s : rows[row].sorters) s.ClearKillers();
}

namespace {

constexpr int64_t CAP_FACTOR = 256;
constexpr int64_t CAP_SLACK = 65536;
constexpr int64_t CAP_MAX = int64_t(1) << 30;  // the counters are ints

}  // namespace

// A limit of 1000 gives 256000 + 65536 = 321536 nodes; from 4194048 on the result stays at
// CAP_MAX. The 64-bit product cannot overflow before it is clamped.
int ProbeNodeCap(int nodeLimit) {
  const int64_t cap = int64_t(nodeLimit) * CAP_FACTOR + CAP_SLACK;
  return int(cap < CAP_MAX ? cap : CAP_MAX);
}

// A deadline of 0 means none, and its clock is then not read.
bool ProbeCutoff::Cut() const {
  if (!armed.load(std::memory_order_relaxed)) return false;
  const SearchStop* s = stop.load(std::memory_order_relaxed);
  if (s && s->Raised()) return true;
  const int64_t d = deadline.load(std::memory_order_relaxed);
  if (d != 0 && CpuMs() >= d) return true;
  const int64_t w = wallDeadline.load(std::memory_order_relaxed);
  return w != 0 && WallMs() >= w;
}

// Node and depth limits of 0 mean no limit; the time limit is in milliseconds of CPU time.
CPartida::CPartida()
    : depth(0),
      seldepth(0),
      nodes(0),
      lastCheckNodes(0),
      nodeLimit(0),
      startMs(0),
      abortFlag(0),
      depthLimit(0),
      timeLeft(0),
      increment(0),
      timeLimit(500000),
      ply(0),
      board{},
      sorterPool(nullptr),
      sorterRow(0),
      sorters(nullptr),
      sorterLevel(0),
      cutoff(nullptr),
      tables(nullptr),
      tablePieces(0),
      rootMoves{},
      rootNodes{},
      rootCount(0),
      bestText{},
      result(0) {
  InitBoard(board);
}

// The node cap and the run's cut-off, once every PROBE_POLL_NODES nodes.
void ProbeCutoff::SpeakIfDue() const {
  int64_t at = speakAtMs.load(std::memory_order_relaxed);
  if (at == 0) return;
  const int64_t now = WallMs();
  // Of several threads that find the same due time, one wins the exchange and speaks; the others
  // return.
  if (now < at || !speakAtMs.compare_exchange_strong(at, now + speakEveryMs.load(std::memory_order_relaxed))) return;
  if (void (*f)(const void*) = speak.load(std::memory_order_acquire)) f(speaker.load(std::memory_order_acquire));
}

void PollProbeCutoff(CPartida& c) {
  if (c.cutoff) c.cutoff->SpeakIfDue();
  const int shortCap = c.cutoff ? c.cutoff->shortCap.load(std::memory_order_relaxed) : 0;
  // A nonzero shortCap replaces the cap derived from nodeLimit, even where nodeLimit is 0.
  const bool overCap = shortCap != 0 ? c.nodes > shortCap : c.nodeLimit > 0 && c.nodes > ProbeNodeCap(c.nodeLimit);
  if (overCap || ProbesCut(c)) c.Abort();
}

void CheckProbeTime(CPartida& c, bool testBudget) {
  if (CpuMs() - c.startMs > c.timeLimit) c.Abort();
  else c.lastCheckNodes = c.nodes;
  // Compares with nodeLimit itself, not the wider ProbeNodeCap.
  if (testBudget && c.nodeLimit != 0 && c.nodes > c.nodeLimit) c.Abort();
}

void ResetGame(CPartida& g) {
  g.board.side = WHITE;
  ReadFen(g.board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm 1;id 1;", 0);
  BuildMoveList(g.board);
}

void SetGameFromFen(CPartida& g, const char* text) { ReadFen(g.board, text, 0); }
