#include "base/io.h"
#include "search/search.h"

CPartida game;
CSort sorterPool[SORTER_ROWS][SORTERS_PER_ROW];
SorterLevels sorterLevel;

CPartida::CPartida()
    : depth(0), seldepth(0), nodes(0), lastCheckNodes(0), nodeLimit(0), startMs(0), abortFlag(0),
      depthLimit(0), timeLeft(0), increment(0), timeLimit(500000), ply(0), board{}, sorterRow(0),
      rootMoves{}, rootNodes{}, rootCount(0), bestText{}, result(0) {
  InitBoard(board);
}

void CountNode(CPartida& c, bool testBudget) {
  ++c.nodes;
  if (c.timeLimit != 0 && c.nodes - c.lastCheckNodes > 5000) {
    if (CpuMs() - c.startMs > c.timeLimit) c.Abort();
    else c.lastCheckNodes = c.nodes;
    if (testBudget && c.nodeLimit != 0 && c.nodes > c.nodeLimit) c.Abort();
  }
}

void ResetGame(CPartida& g) {
  g.board.side = WHITE;
  ReadFen(g.board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm 1;id 1;", 0);
  BuildMoveList(g.board);
}

void SetGameFromFen(CPartida& g, const char* text) { ReadFen(g.board, text, 0); }
