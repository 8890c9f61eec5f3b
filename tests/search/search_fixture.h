// Small helpers of the probe search tests: a context set up from FEN text with no limits, and
// clearing a sorter row's killers so that a test does not depend on the tests run before it.
#pragma once

#include <memory>

#include "eval/eval.h"
#include "search/search.h"

// Sorter rows of the search tests, apart from the rows the engine itself uses.
constexpr int TEST_ROW = 201;
constexpr int TEST_ROW_B = 202;

// The sorter pool of the contexts that the tests set up themselves.
inline SorterPool& TestSorters() {
  static SorterPool pool;
  return pool;
}

inline void ClearRowKillers(int row) { TestSorters().ClearKillers(row); }

// A context on its own board, row TEST_ROW with cleared killers, no node, depth or time limit.
inline std::unique_ptr<CPartida> ContextFor(const char* fen, int row = TEST_ROW) {
  auto c = std::make_unique<CPartida>();
  ReadFen(c->board, fen, 0);
  PrepareEval(c->board);
  c->sorterPool = &TestSorters();
  c->sorterRow = row;
  AttachSorterRow(*c);
  c->nodeLimit = 0;
  c->depthLimit = 0;
  c->timeLimit = 0;
  ClearRowKillers(row);
  return c;
}
