// The bench: a fixed-work B* search over a fixed set of positions whose node count and tree
// hash are the signature of the whole search.
#pragma once

#include <cstdint>

struct BStarNode;
class EngineSession;

struct BenchTotals {
  int64_t expansions = 0;
  int64_t nodes = 0;  // probe nodes of all positions
  uint64_t hash = 0;  // FNV-1a over every position's final tree
  int64_t ms = 0;     // wall time of the whole run
};

// Runs the bench with its own fixed settings on the session's node pool (its tree is freed
// first), prints one line per position and the totals, and puts the engine's settings back. A credit other than 0
// replaces the bench's own (larger probes, for the thread-efficiency benchmark; the signature is that of the bench's
// credit).
BenchTotals RunBench(EngineSession& session, int credit = 0);

// Probe nodes per second of wall time of a run.
int64_t BenchNps(const BenchTotals& totals);

// FNV-1a step over the four bytes of a word, low byte first.
void HashWord(uint64_t& h, uint32_t v);
// Hashes a tree in preorder: each node's move, Real, Opt, Pess and child count, and with
// withProbability its Prb as well.
void HashTree(uint64_t& h, const BStarNode* n, bool withProbability = false);
