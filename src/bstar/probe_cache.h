// The probe cache: the whole results of leaf probes that start from cleared killers, so that a
// probe asked for again costs a look-up. Such a probe depends on nothing but its position (the
// pieces, side, castling state with the castling rooks' squares and the rules they follow,
// en-passant square and king squares), its node budget, its kind
// (realistic or optimistic) and the sorter level it starts at; the key is a 64-bit hash of
// these, and an entry holds the value the probe gave and the nodes it counted, which the run
// adds to its count as the probe would have. A fixed table of CACHE_ENTRIES entries beside the
// node pool ("Hash" sizes the pool alone), one entry per index, the newer result replacing the
// older. Shared by the threads of a run without locks: each entry's two words are atomics, and
// an entry whose words come from two different stores fails the key test and counts as empty.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

// The kinds of probe the cache tells apart.
enum ProbeKind : int { PROBE_REALISTIC = 1, PROBE_OPTIMISTIC = 2 };

class ProbeCache {
 public:
  static constexpr int ENTRY_BITS = 17;
  static constexpr uint64_t CACHE_ENTRIES = uint64_t(1) << ENTRY_BITS;  // 16 bytes each: 2 MB

  // The table's memory is reserved here and touched only as entries are written; without it
  // the cache stays empty and every probe runs.
  ProbeCache();
  ~ProbeCache();
  ProbeCache(const ProbeCache&) = delete;
  ProbeCache& operator=(const ProbeCache&) = delete;

  // The value and node count stored under the key, or false.
  bool Find(uint64_t key, int& value, int& nodes) const;
  void Store(uint64_t key, int value, int nodes);

  // Off, every probe runs and nothing is stored: the searches give the same output either way.
  std::atomic<bool> enabled{true};

 private:
  struct Entry {
    std::atomic<uint64_t> check;  // key ^ data
    std::atomic<uint64_t> data;   // value in the low half, nodes in the high half
  };
  Entry* entries;
};

// The key of a probe of kind `kind` with node budget `budget` of the position on `board`,
// starting at sorter level `level` of its row; never 0.
uint64_t ProbeKey(const CDiagrama& board, int budget, int kind, int level);
