#include "eval/eval.h"
#include "search/search.h"

// Captures and promotions that do not lose material at first sight, over a stand-pat score.
int Quiesce(CPartida& c, int alpha, int beta) {
  CDiagrama& b = c.board;
  // Step 1: mate-distance bounds.
  if (c.ply - MATE > alpha) alpha = c.ply - MATE;
  if (MATE - c.ply < beta) beta = MATE - c.ply;
  // Step 2: the ply limit (and an exhausted sorter row) end the line at the static score.
  if (c.ply >= 64 || c.Aborted() || !SorterAvailable(c)) return StaticScore(b);
  // Steps 3 and 4.
  CountNode(c, false);
  PLY ply;
  TakeSorter(c, ply);
  EnterPly(c);
  // Steps 6 and 7: stand pat, except in check. The check test matters only for a static score
  // at or above beta, and a node that stands pat needs no moves: the capture setup of step 5
  // comes after it, which changes nothing but the work done.
  const int eval = StaticScore(b);
  if (eval >= beta && !SquareAttacked(b, b.kingSquare[b.side], b.side)) {
    LeavePly(c);
    ReleaseSorter(ply);
    return eval;
  }
  // Step 5: capture-mode sorter, keys already written.
  CSort& s = *ply.sorter;
  s.Setup(b, 1);
  // Steps 8 and 9.
  int best = eval;
  int legal = 0;
  while (s.current < s.count) {
    SelectBest(s);
    const CJugada m = s.moves[s.current++];
    if (m.Key() < 320) break;  // selection is best first: every later key is below 320 too
    const int mover = b.side;
    PlyMake(ply, m);
    if (SquareAttacked(b, b.kingSquare[mover], mover)) {
      PlyUnmake(ply, m);
      continue;
    }
    ++legal;
    const int score = -Quiesce(c, -beta, legal == 1 ? -alpha : -best);
    PlyUnmake(ply, m);
    if (score > best) {
      best = score;
      if (score >= beta) break;
    }
  }
  // Step 10.
  LeavePly(c);
  ReleaseSorter(ply);
  return best;
}
