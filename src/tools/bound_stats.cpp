#include <cstring>

#include "base/io.h"
#include "board/attacks.h"
#include "bstar/session.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr int RANGE_ALL = 1000000;
constexpr int NON_MATE = 29949;

inline bool NonMate(int v) { return v >= -NON_MATE && v <= NON_MATE; }

}  // namespace

void CEpdMudo::Run() {
  // Reset the counters and the game's limits; without a file there is nothing to do.
  rangeCount = RANGE_ALL;
  startTime = endTime = 0;
  expansionsTotal = 0;
  branchSum = 0;
  rangeStart = 0;
  logEnabled = 0;
  solved = failed = tested = 0;
  if (!fileName) return;
  startTime = time_t(CpuMs());
  game.timeLimit = game.depthLimit = 0;
  lineIndex = 0;
  if (!Open()) return;  // said so already: no summary
  // The positions of the range, up to the first empty line.
  ReadEpdLines(input, line, [&] {
    if (!ReadEpdLine()) return true;
    if (!line[0]) return false;
    if (rangeStart <= lineIndex && lineIndex < rangeStart + rangeCount) {
      if (TestPosition()) ++solved;
      else ++failed;
      ++tested;
    }
    ++lineIndex;
    return lineIndex <= rangeStart + rangeCount;
  });
  // Close the file and print the share of positions whose bound held.
  Close();
  endTime = time_t(CpuMs());
  const BoundCounts& counts = session.boundCounts;
  Print("Percent lowerbound ok %2.2lf\n", 100.0 * Ratio(double(counts.ok), double(counts.total)));
}

bool CEpdMudo::Open() {
  input = OpenToolInput(fileName, {});  // writes no file
  return input != nullptr;
}

bool CEpdMudo::Close() {
  solvedResult = solved;
  nodesResult = expansionsTotal;
  if (input) {
    std::fclose(input);
    input = nullptr;
  }
  return true;
}

bool CEpdMudo::TestPosition() {
  if (IllegalPosition()) return false;
  CDiagrama& b = game.board;
  // Is the null-move bound (the opponent probed at depth 1 after a pass) below the
  // depth-3 score?
  game.nodeLimit = 0;
  game.depthLimit = 3;
  Probe(game);
  const int a = game.result;
  FlipSide(b);
  game.depthLimit = 1;
  Probe(game);
  const int bound = -game.result;
  FlipSide(b);
  BoundCounts& counts = session.boundCounts;
  if (NonMate(a) && NonMate(bound) && !InCheck(b)) {
    ++counts.total;
    if (a >= bound) {
      ++counts.ok;
      counts.gap += a - bound;
    }
  }
  if (counts.total % 1000 == 0)
    Print("after %ld position Percent lowerbound ok %2.2lf dif %lf\n", long(counts.total),
          100.0 * Ratio(double(counts.ok), double(counts.total)), Ratio(double(counts.gap), double(counts.ok)));
  // A depth-2 root search of the whole line for the move.
  ReadFen(b, line, 0);
  game.bestText[0] = 0;
  PrepareEval(b);
  RecomputeScore(b);
  game.timeLimit = 0;
  game.abortFlag = 0;
  ResetPly(game);
  game.rootCount = 0;
  SearchRoot(game, 1);
  ResetPly(game);
  game.abortFlag = 0;
  const int s = SearchRoot(game, 2);
  if (s == MATE || s == -MATE) std::strcpy(game.bestText, "resign");
  // Count the nodes; the move found, without a check mark, against the expected ones.
  expansionsTotal += game.nodes;
  if (char* plus = std::strchr(game.bestText, '+')) *plus = 0;
  return MatchesExpected(game.bestText);
}

int RunBoundStats(EngineSession& session, const char* file) {
  CEpdMudo run(session);
  run.fileName = file;
  // The run's probes end at once on "quit", as a search's do: the cut-off armed without deadlines.
  ProbeCutoff& cutoff = session.signals.cutoff;
  cutoff.deadline.store(0);
  cutoff.wallDeadline.store(0);
  cutoff.stop.store(&session.signals.stop);
  cutoff.armed.store(true);
  session.game.cutoff = &cutoff;
  run.Run();
  session.game.cutoff = nullptr;
  cutoff.armed.store(false);
  cutoff.stop.store(nullptr);
  return 0;
}
