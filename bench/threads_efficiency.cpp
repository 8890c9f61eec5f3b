// Parallel efficiency without a clock. Runs the bench (its fixed-work searches) with two
// threads, records the node count of every probe of every batch in the order in which the
// engine hands the probes out, and replays each batch on an ideal machine with N threads: each
// thread that is free takes the next probe (the caller the first), and a probe costs its node
// count. Work between batches (the tree's own work, a few per cent of a search) and the time a
// thread takes to wake are left out. The figures depend on no clock and no load, so two builds
// can be compared on any machine.
//
// A probe's node count does not depend on the thread that runs it, so the same probes also give
// the figures of other dispatch rules:
//   earlier rule  - the rule before the search thread took probes: a node's realistic and
//                   optimistic probe as one piece of work, N worker threads, the search thread
//                   only waiting (its speed-up is over the work of one thread);
//   longest first - the probes of each batch sorted by their actual node counts, largest first:
//                   a bound that no rule knowing the counts only afterwards can pass.
//
// usage: build/bench/bench/threads_efficiency [CREDIT_NPS]
// (default: the bench's own credit; a larger credit gives larger probes, as in games)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <vector>

#include "bstar/bstar.h"
#include "bstar/session.h"
#include "bstar/slots.h"
#include "tools/bench.h"

namespace {

struct Batch {
  bool shared;
  std::vector<int64_t> nodes;
  std::vector<int> request;
};

std::vector<Batch> batches;

void Record(const BatchRecord& r) {
  Batch b;
  b.shared = r.shared;
  b.nodes.assign(r.nodes, r.nodes + r.probes);
  b.request.assign(r.request, r.request + r.probes);
  batches.push_back(std::move(b));
}

// Time to run the pieces of work in order on `threads` threads, each free thread taking the next.
int64_t Makespan(const std::vector<int64_t>& work, int threads) {
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> freeAt;
  for (int t = 0; t < threads; ++t) freeAt.push(0);
  int64_t end = 0;
  for (int64_t w : work) {
    const int64_t start = freeAt.top();
    freeAt.pop();
    freeAt.push(start + w);
    end = std::max(end, start + w);
  }
  return end;
}

enum Rule { ENGINE, EARLIER, LONGEST_FIRST };

// The pieces of work of one batch under a rule, in the order in which they are handed out.
std::vector<int64_t> Pieces(const Batch& b, Rule rule) {
  std::vector<int64_t> w;
  if (rule == EARLIER) {
    for (size_t i = 0; i < b.nodes.size(); ++i) {
      if (i > 0 && b.request[i] == b.request[i - 1]) w.back() += b.nodes[i];
      else w.push_back(b.nodes[i]);
    }
    return w;
  }
  w = b.nodes;
  if (rule == LONGEST_FIRST) std::sort(w.begin(), w.end(), std::greater<int64_t>());
  return w;
}

double SpeedUp(Rule rule, int threads) {
  int64_t serial = 0, parallel = 0;
  for (const Batch& b : batches) {
    const std::vector<int64_t> w = Pieces(b, rule);
    for (int64_t x : w) serial += x;
    parallel += Makespan(w, threads);
  }
  return parallel ? double(serial) / double(parallel) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int credit = argc > 1 ? std::atoi(argv[1]) : 0;
  EngineSession session;
  if (!session.tree.Init()) {
    std::fprintf(stderr, "threads_efficiency: cannot reserve the node pool\n");
    return 1;
  }
  session.slots.SetWorkerCount(2);
  session.scaleCredit = false;  // the credit asked for, as a search at any thread count would use it
  session.slots.batchLog = Record;
  const BenchTotals totals = RunBench(session, credit);
  session.slots.batchLog = nullptr;
  session.slots.SetWorkerCount(1);

  int64_t probes = 0, shared = 0;
  for (const Batch& b : batches) {
    probes += int64_t(b.nodes.size());
    shared += b.shared;
  }
  std::printf(
      "\n%zu batches (%" PRId64 " given to the workers), %" PRId64 " probes, %.1f per batch, %" PRId64 " nodes\n",
      batches.size(), shared, probes, batches.empty() ? 0.0 : double(probes) / double(batches.size()), totals.nodes);
  std::printf("threads   engine speed-up  efficiency   earlier rule  efficiency   longest first  efficiency\n");
  for (int threads : {2, 4, 8, 16}) {
    const double e = SpeedUp(ENGINE, threads), o = SpeedUp(EARLIER, threads), l = SpeedUp(LONGEST_FIRST, threads);
    std::printf("%7d   %15.2f  %10.2f   %12.2f  %10.2f   %13.2f  %10.2f\n", threads, e, e / threads, o, o / threads, l,
                l / threads);
  }
  return 0;
}
