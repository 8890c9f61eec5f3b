// EPD suite runs: the test runner CEpd (a B* search per position, solved and failed files,
// a summary), the probe-bound statistics CEpdMudo and the evaluation symmetry test
// CTestSimetria, which reuse its reading loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "tools/output.h"

class EngineSession;
struct CPartida;

constexpr int EPD_LINE = 768;       // a suite line: at most 767 characters
constexpr int EPD_MOVE_TEXT = 8;    // coordinate text of one expected move ("e7e8q")
constexpr int EPD_MAX_MOVES = 256;  // expected moves of a line: each operand takes two characters

// The "bm" or "am" moves of a suite line, as coordinate text; "a1a1" (the empty move) stands
// for an operand that fits no legal move.
struct EpdMoves {
  int32_t count = 0;
  char text[EPD_MAX_MOVES][EPD_MOVE_TEXT] = {};

  bool Holds(const char* move) const;
};

// Runs an EPD test suite: for every position a full B* search whose move is compared with
// the "bm" moves (solved when it is one of them) or the "am" moves (solved when it is none of
// them). Writes "./testepd.txt" (header and summary), "./si.txt" (solved lines) and
// "./no.txt" (failed lines). The creator sets searchDepth, timeMs and fileName. The positions go
// on the session's game board; the searches take the session's settings.
class CEpd {
 public:
  EngineSession& session;
  CPartida& game;
  int32_t solvedResult = 0;
  intptr_t nodesResult = 0;
  int32_t searchDepth = 0;  // probe depth when 1..24
  int32_t timeMs = 0;       // budget of each search, 0 for none
  const char* fileName = nullptr;
  time_t startTime = 0;
  time_t endTime = 0;
  intptr_t expansionsTotal = 0;
  char line[EPD_LINE] = {};
  char fen[EPD_LINE] = {};
  EpdMoves bestMoves;   // the "bm" operands of the line
  EpdMoves avoidMoves;  // the "am" operands of the line
  double branchSum = 0;
  int32_t bestMode = 0;  // 1 when the line has a "bm" operation
  int32_t solved = 0;
  int32_t failed = 0;
  FILE* input = nullptr;
  ToolOutput logFile;
  ToolOutput solvedFile;
  ToolOutput failedFile;
  int32_t lastFoundAt = 0;      // expansion at which the last search's move came on top
  int32_t suiteScore = 0;       // sum of 500 - lastFoundAt over the solved positions
  bool diagramsLogged = false;  // the run appends board diagrams to the diagram log
  ToolOutput diagramLog;        // the diagram log, once a diagram went there

  explicit CEpd(EngineSession& s);
  virtual ~CEpd() = default;
  virtual void Run();
  // Opens the suite and the outputs; false (said so) when one of them cannot be opened.
  virtual bool Open();
  // Writes the summary and closes the files; false (said so) when an output failed.
  virtual bool Close();
  virtual bool TestPosition();

  // Reads `line` as EPD: the position fields (and the move counters some files add) into
  // `fen`, then the operations, each an opcode and its operands up to a ";" outside quoted
  // strings. Every "bm" and "am" operand becomes an expected move and the position goes on
  // the game board. The line keeps its text without its line ending. Returns false, touching
  // nothing else, for a line with neither a "bm" nor an "am" operation.
  bool ReadEpdLine();

 protected:
  // The engine's move, already cut at a check mark, against the expected moves: one of the
  // "bm" moves when there are any, and none of the "am" moves.
  bool MatchesExpected(const char* played) const;
  // A position on the game board that no game reaches is not searched: says why, true.
  bool IllegalPosition() const;
};

// a / b, or 0 over no positions at all.
inline double Ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

// CEpdMudo: the bound statistics.
// How often the null-move bound of the B* leaves is a lower bound of a depth-3 probe, with a
// depth-2 root search per position for the move. Prints a progress line every 1000 counted
// positions and a final percentage. The counts go on from one run to the next
// (EngineSession::boundCounts).
class CEpdMudo : public CEpd {
 public:
  using CEpd::CEpd;
  int32_t tested = 0;
  int32_t rangeStart = 0;
  int32_t rangeCount = 0;
  int32_t lineIndex = 0;

  void Run() override;
  bool Open() override;
  bool Close() override;
  bool TestPosition() override;
};

// Colour symmetry of the static evaluation: a position is solved when it and its mirror
// image score the same; the boards of a failed one go to "c:/test/log.txt". A log that cannot
// be opened is said once and left out, and the run goes on.
class CTestSimetria : public CEpd {
 public:
  explicit CTestSimetria(EngineSession& s) : CEpd(s) { diagramsLogged = true; }
  bool TestPosition() override;

 protected:
  void LogDiagram(CDiagrama& board);

 private:
  bool diagramLogTried = false;  // the log was opened at the first diagram, or could not be
};

// The tool runs return the time budget that they leave for "debug bstar": the budget of their
// searches (0 for the default), 0 for those without.
// A suite run: n of 24 or less is the probe depth, n of 25 or more the time budget in ms.
int RunEpdSuite(EngineSession& session, int n, const char* file);
// The bound statistics over a file at depth 1 without a time budget.
int RunBoundStats(EngineSession& session, const char* file);
// The symmetry test over a file.
int RunSymmetryTest(EngineSession& session, const char* file);
