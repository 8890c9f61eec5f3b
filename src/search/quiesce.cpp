#include "eval/eval.h"
#include "search/search.h"

// Captures and promotions that do not lose material at first sight, over a stand-pat score.
int Quiesce(CPartida& c, int alpha, int beta) { return Quiesce(c, alpha, beta, -1); }

int Quiesce(CPartida& c, int alpha, int beta, int inCheck) {
  QUORVANE_ASSERT(ProperEntry(c, alpha, beta));
  CDiagrama& b = c.board;
  // Mate-distance bounds.
  if (c.ply - MATE > alpha) alpha = c.ply - MATE;
  if (MATE - c.ply < beta) beta = MATE - c.ply;
  // The ply limit (and an exhausted sorter row) end the line at the static score.
  if (c.ply >= MAX_PLY || c.Aborted() || !SorterAvailable(c)) return StaticScore(b);
  // Count the node.
  CountNode(c, false);
  // Stand pat, except in check. The check test matters only for a static score at or above
  // beta, and a node that stands pat needs no moves and no sorter: it only leaves what
  // entering and leaving its ply leave (the selective depth, or one ply less once stopped).
  const int eval = StaticScore(b);
  bool checkKnown = inCheck >= 0;
  if (eval >= beta) {
    if (!checkKnown) inCheck = SquareAttacked(b, b.kingSquare[b.side], b.side);
    if (!inCheck) {
      if (!c.Aborted()) {
        if (c.ply + 1 > c.seldepth) c.seldepth = c.ply + 1;
      } else {
        LeavePly(c);
      }
      return eval;
    }
    checkKnown = true;
  }
  // Take a sorter for the moves and enter the ply.
  PLY ply;
  TakeSorter(c, ply);
  EnterPly(c);
  // Capture-mode sorter, keys already written.
  CSort& s = *ply.sorter;
  s.Setup(b, 1);
  // Captures best first while their keys say they do not lose material; the first legal one
  // gets the window (alpha, beta), the later ones (best, beta). The guard's check test is made
  // once, by the first move that needs it.
  KingGuard guard(b, inCheck > 0);
  int best = eval;
  int legal = 0;
  while (s.current < s.count) {
    SelectBest(s);
    const CJugada m = s.moves[s.current++];
    if (m.Key() < KEY_GOOD_CAPTURES) break;  // selection is best first: every later key is below too
    if (!checkKnown && !guard.NeedsTest(m)) {
      guard.inCheck = SquareAttacked(b, b.kingSquare[b.side], b.side);
      checkKnown = true;
    }
    PlyMake(ply, m);
    if (guard.Illegal(b, m)) {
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
  // Give the ply and the sorter back.
  LeavePly(c);
  ReleaseSorter(c);
  return best;
}
