#include "board/diagram.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tools/tools.h"

bool CTestSimetria::TestPosition() {
  CDiagrama& b = game.board;
  // The score of the position as read.
  PrepareEval(b);
  RecomputeScore(b);
  const int a = StaticScore(b);
  // The score of its mirror image (colours exchanged, board turned).
  char text[FEN_BUFFER];
  WriteFen(b, text);
  ReadFen(b, text, 1);
  PrepareEval(b);
  RecomputeScore(b);
  const int m = StaticScore(b);
  // An asymmetric position leaves both boards in the diagram log.
  if (a == m) return true;
  LogDiagram(b);
  CDiagrama original{};
  InitBoard(original);
  ReadFen(original, text, 0);
  LogDiagram(original);
  return false;
}

void CTestSimetria::LogDiagram(CDiagrama& board) {
  if (!diagramLogTried) {
    diagramLogTried = true;
    diagramLog.OpenOrSkip(DIAGRAM_LOG, "a+");
  }
  if (!diagramLog.file) return;
  PrintBoard(board, diagramLog.file);
  diagramLog.Flush();
}

int RunSymmetryTest(EngineSession& session, const char* file) {
  CTestSimetria test(session);
  test.fileName = file;
  test.searchDepth = 0;
  test.timeMs = 0;
  test.Run();
  return test.timeMs;
}
