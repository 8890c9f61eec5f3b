#include "eval/eval.h"
#include "search/search.h"

// Captures and promotions that do not lose material at first sight, over a stand-pat score.
int Quiesce(CPartida& c, int alpha, int beta) { return QuiesceNode(c, alpha, beta, -1); }

int Quiesce(CPartida& c, int alpha, int beta, int inCheck) { return QuiesceNode(c, alpha, beta, inCheck); }

int QuiesceMoves(CPartida& c, int alpha, int beta, int eval, int inCheck) {
  CDiagrama& b = c.board;
  bool checkKnown = inCheck >= 0;
  // Without a capture that keeps material there is nothing to search: the node leaves what
  // entering and leaving its ply leave.
  if (!MayCaptureWell(b)) {
    PassPly(c);
    return eval;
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
  // A best-first list holds only such captures, in their order; nothing else changes it.
  const bool bestFirst = s.bestFirst;
  while (s.current < s.count) {
    if (!bestFirst) SelectBest(s);
    const CJugada m = s.moves[s.current++];
    // Selection is best first: every later key is below too.
    if (!bestFirst && m.Key() < KEY_GOOD_CAPTURES) break;
    bool tested = guard.NeedsTest(m);
    if (!checkKnown && !tested) {
      guard.inCheck = tested = SquareAttacked(b, b.kingSquare[b.side], b.side);
      checkKnown = true;
    }
    PlyMake(ply, m);
    if (tested && SquareAttacked(b, b.kingSquare[guard.mover], guard.mover)) {
      PlyUnmake(ply, m);
      continue;
    }
    ++legal;
    const int score = -QuiesceNode(c, -beta, legal == 1 ? -alpha : -best, -1);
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
