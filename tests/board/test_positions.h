// Helpers shared by the board, move generation and engine tests: the EPD suites of tests/data
// read into memory, and a board set up from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"

namespace test_positions {

inline std::string DataPath(const char* name) { return std::string(QUORVANE_TEST_DATA) + "/" + name; }

// The lines of an EPD file, empty lines skipped. A missing or empty file fails the test that
// reads it: a loop over no positions would check nothing.
inline std::vector<std::string> ReadLines(const char* name) {
  std::ifstream in(DataPath(name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) ADD_FAILURE() << "no positions in " << DataPath(name);
  return lines;
}

// The first four fields of an EPD or FEN line, each followed by one space: the text WriteFen
// gives back for a position read from it.
inline std::string FourFields(const std::string& line) {
  std::istringstream in(line);
  std::string out, field;
  for (int i = 0; i < 4 && in >> field; ++i) out += field + " ";
  return out;
}

// One line of perftsuite.epd: the FEN and the leaf counts of depths 1 to 6.
struct PerftCase {
  std::string fen;
  std::vector<int64_t> counts;  // counts[d - 1] for depth d
};

inline std::vector<PerftCase> PerftSuite() {
  std::vector<PerftCase> cases;
  for (const std::string& line : ReadLines("perftsuite.epd")) {
    PerftCase c;
    const size_t semi = line.find(';');
    c.fen = line.substr(0, semi);
    for (size_t p = semi; p != std::string::npos; p = line.find(';', p + 1)) {
      int depth = 0;
      long long count = 0;
      if (std::sscanf(line.c_str() + p, ";D%d %lld", &depth, &count) == 2 && depth == int(c.counts.size()) + 1)
        c.counts.push_back(count);
    }
    cases.push_back(c);
  }
  return cases;
}

// A board set up from FEN text, tables prepared, so that its score is meaningful.
inline CDiagrama Board(const std::string& fen) {
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, fen.c_str(), 0);
  PrepareEval(b);
  return b;
}

}  // namespace test_positions
