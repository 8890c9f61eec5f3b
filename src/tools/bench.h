// The bench: a fixed-work B* search over a fixed set of positions whose node count and tree
// hash are the signature of the whole search.
#pragma once

#include <cstdint>

struct BenchTotals {
  int64_t expansions = 0;
  int64_t nodes = 0;  // probe nodes of all positions
  uint64_t hash = 0;  // FNV-1a over every position's final tree
};

// Runs the bench with its own fixed settings, prints one line per position and the totals,
// and puts the engine's settings back.
BenchTotals RunBench();
