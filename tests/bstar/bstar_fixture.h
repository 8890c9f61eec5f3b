// Shared set-up of the B* tests: a session with a clean node pool and game, the search settings saved and
// put back, a clock the test controls, and a search run whose output is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/history.h"
#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/session.h"
#include "search/search.h"

namespace bstar_test {

// The fake clock: a fixed time, or one that jumps far ahead once the watched search has made
// `jumpAt` expansions.
inline int64_t fakeNow = 0;
inline const BStarSearch* watched = nullptr;
inline int jumpAt = -1;
// What the last Run gave back.
inline SearchResult lastResult;
inline int64_t FakeClock() {
  if (watched && jumpAt >= 0 && watched->expansions >= jumpAt) return fakeNow + 10000000;
  return fakeNow;
}

// A fresh leaf of the position: no probe value yet, every bound unset.
inline BStarNode LeafFor(const char* fen) {
  BStarNode node{};
  std::strncpy(node.Fen, fen, sizeof node.Fen - 1);
  node.ProbeReal = INF;
  node.Real = node.Opt = node.Pess = INF;
  return node;
}

class BStarTest : public ::testing::Test {
 protected:
  // The settings and the game history that Run's requests take.
  EngineSession session;
  SearchTree& tree = session.tree;
  CSlotManager& slots = session.slots;

  void SetUp() override {
    ASSERT_TRUE(tree.Init());
    fakeNow = 0;
    watched = nullptr;
    jumpAt = -1;
  }
  void TearDown() override { session.runClock = nullptr; }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Fixes the probe depth of a search that the test drives itself.
  static void FixProbeDepth(BStarSearch& search, int depth) {
    search.request.probeDepth = depth;
    search.request.fixedProbeDepth = true;
  }

  // One search run of the text with the given time budget and the session's settings; the
  // output lines. The result is kept in lastResult.
  std::vector<std::string> Run(BStarSearch& search, const char* fen, int budget) {
    SearchRequest request;
    session.FillRequest(request, fen);
    request.budgetMs = budget;
    testing::internal::CaptureStdout();
    lastResult = SearchRun(search, request);
    return Lines(testing::internal::GetCapturedStdout());
  }

  static int CountInfo(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind("info ", 0) == 0;
    return n;
  }

  // The word after `key` in an info line.
  static std::string Field(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    for (std::string w; in >> w;)
      if (w == key && in >> w) return w;
    return "";
  }
};

}  // namespace bstar_test
