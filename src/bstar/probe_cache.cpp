/*
 * Keeps the results of finished leaf probes in a fixed table that the probing threads share.
 * ProbeKey folds a position and its probe settings into one word, whose low bits pick the entry
 * and whose full value is tested against it. ProbeFromClearedKillers asks Find first and calls
 * Store only after a probe that was not cut short. If the mapping fails, Find misses and Store
 * does nothing.
 */
#include "bstar/probe_cache.h"

#include <sys/mman.h>

#include <type_traits>

namespace {

constexpr size_t TABLE_BYTES = ProbeCache::CACHE_ENTRIES * 16;

// A full avalanche of 64 bits (every input bit changes every output bit with even odds).
inline uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

ProbeCache::ProbeCache() {
  static_assert(sizeof(Entry) == 16 && std::is_trivially_destructible_v<Entry>, "fresh pages are empty entries");
  void* p = mmap(nullptr, TABLE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  entries = p == MAP_FAILED ? nullptr : static_cast<Entry*>(p);
}

ProbeCache::~ProbeCache() {
  if (entries) munmap(entries, TABLE_BYTES);
}

bool ProbeCache::Find(uint64_t key, int& value, int& nodes) const {
  if (!entries || !enabled.load(std::memory_order_relaxed)) return false;
  const Entry& e = entries[key & (CACHE_ENTRIES - 1)];
  const uint64_t data = e.data.load(std::memory_order_relaxed);
  // An entry never written gives 0 ^ 0 = 0, which equals no key, so no separate occupied flag is
  // needed.
  if ((e.check.load(std::memory_order_relaxed) ^ data) != key) return false;
  value = int(uint32_t(data));
  nodes = int(uint32_t(data >> 32));
  return true;
}

void ProbeCache::Store(uint64_t key, int value, int nodes) {
  if (!entries || !enabled.load(std::memory_order_relaxed)) return;
  Entry& e = entries[key & (CACHE_ENTRIES - 1)];
  // The 32-bit casts stop a negative value from sign-extending over the node count: -5 is kept as
  // 0xFFFFFFFB, and Find's cast to int restores it.
  const uint64_t data = uint64_t(uint32_t(value)) | uint64_t(uint32_t(nodes)) << 32;
  e.data.store(data, std::memory_order_relaxed);
  e.check.store(key ^ data, std::memory_order_relaxed);
}

uint64_t ProbeKey(const CDiagrama& b, int budget, int kind, int level) {
  uint64_t h = Mix(uint64_t(uint32_t(budget)) | uint64_t(kind) << 32 | uint64_t(uint32_t(level)) << 40);
  // Each step mixes the hash so far, so the order counts: swapping two piece sets changes the
  // input of the chain.
  for (int k = PAWN; k <= KING; ++k)
    for (int c = 0; c < 2; ++c) h = Mix(h ^ b.pieces[k][c]) + 0x9E3779B97F4A7C15ull;
  h = Mix(h ^
          (uint64_t(uint32_t(b.side)) | uint64_t(uint32_t(b.castleFlags)) << 8 | uint64_t(uint32_t(b.epSquare)) << 16 |
           uint64_t(uint32_t(b.kingSquare[0])) << 32 | uint64_t(uint32_t(b.kingSquare[1])) << 48));
  // The castling rooks' squares (-1 for a right not granted) and the rules they are read by.
  uint64_t rooks = Chess960() ? 1 : 0;
  // Each square takes 8 bits, -1 becoming 0xFF, so four shifts leave the Chess960 flag at bit 32,
  // clear of them.
  for (int c = 0; c < 2; ++c)
    for (int side = 0; side < 2; ++side) rooks = rooks << 8 | uint64_t(uint8_t(b.castleRook[c][side]));
  h = Mix(h ^ rooks);
  return h ? h : 1;
}
