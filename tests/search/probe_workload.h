// The fixed probe workload behind the node-count signature test and the probe benchmark:
// 30 positions of the WAC suite (lines 1, 11, 21, ... 291), each probed to depth 5 with no node
// or time limit. The killers of the sorter row are cleared once at the start and then carry
// over from probe to probe, as they do in the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "search/search.h"

struct ProbeWorkloadResult {
  int64_t nodes = 0;  // nodes of all probes
  uint64_t hash = 0;  // FNV-1a over every probe's best move text, result and node count
  int positions = 0;
  std::string detail;  // one line per position: best move, result, nodes
};

constexpr int WORKLOAD_DEPTH = 5;
constexpr int WORKLOAD_ROW = 200;  // a sorter row no other test uses

// The sorters of a context that has none of its own.
inline SorterPool& WorkloadSorters() {
  static SorterPool pool;
  return pool;
}

// Every tenth line of an EPD file, starting with the first; empty when the file is missing.
inline std::vector<std::string> LoadWorkloadPositions(const char* path, int count = 30) {
  std::vector<std::string> fens;
  FILE* f = std::fopen(path, "r");
  if (!f) return fens;
  char line[512];
  for (int n = 0; std::fgets(line, sizeof line, f) && int(fens.size()) < count; ++n)
    if (n % 10 == 0) fens.emplace_back(line);
  std::fclose(f);
  return fens;
}

inline void HashBytes(uint64_t& h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
}

// Little-endian bytes, so that the hash is the same on every platform.
inline void HashInt(uint64_t& h, int64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
  HashBytes(h, b, 8);
}

// Probes every position on one context; the context's limits are depth only. Kept out of line,
// also by link-time optimisation, so that callgrind can collect exactly this call.
__attribute__((noinline)) inline ProbeWorkloadResult RunProbeWorkload(CPartida& c, const std::vector<std::string>& fens,
                                                                      int depth = WORKLOAD_DEPTH,
                                                                      int row = WORKLOAD_ROW) {
  if (!c.sorterPool) c.sorterPool = &WorkloadSorters();
  c.sorterPool->ClearKillers(row);
  ProbeWorkloadResult r;
  r.hash = 0xCBF29CE484222325ull;
  for (const std::string& fen : fens) {
    ReadFen(c.board, fen.c_str(), 0);
    c.sorterRow = row;
    c.nodeLimit = 0;
    c.timeLimit = 0;
    c.depthLimit = depth;
    Probe(c);
    r.nodes += c.nodes;
    HashBytes(r.hash, c.bestText, std::strlen(c.bestText) + 1);
    HashInt(r.hash, c.result);
    HashInt(r.hash, c.nodes);
    ++r.positions;
    char line[64];
    std::snprintf(line, sizeof line, "%2d %-6s %6d %8d\n", r.positions, c.bestText, c.result, c.nodes);
    r.detail += line;
  }
  return r;
}
