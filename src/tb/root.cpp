// Table results as search scores, and the root's table move.
#include "board/attacks.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tb/tb.h"

int TbScore(const TbResult& result, int ply) {
  if (result.wdl == 0) return 0;
  const int mate = MATE - ply - result.plies;
  return result.wdl > 0 ? mate : -mate;
}

namespace {

// The mover's view of a result after its move: better is a win before a draw before a loss, a
// nearer win, a farther loss.
int Rank(const TbResult& r) { return r.wdl > 0 ? 2 * MATE - r.plies : r.wdl < 0 ? r.plies - 2 * MATE : 0; }

}  // namespace

bool TbRootMove(const Tablebases& tables, const CDiagrama& position, bool (*allowed)(CJugada, const void*),
                const void* context, TbRootChoice& choice) {
  if (!TbMayCover(position, tables.PieceLimit())) return false;
  CDiagrama b = position;
  PrepareEval(b);
  BuildMoveList(b);
  bool found = false;
  int bestRank = 0, bestEval = 0;
  for (int i = 0; i < b.moveCount; ++i) {
    const CJugada m = b.moves[i];
    if (m.Captured() == KING || !MoveIsLegal(b, m) || (allowed && !allowed(m, context))) continue;
    const int ep = b.epSquare, castle = b.castleFlags, score = b.score;
    MakeMove(b, m);
    TbResult child;
    const bool known = tables.Probe(b, child);
    const int eval = -StaticScore(b);
    UnmakeRestoring(b, m, score, castle, ep);
    // A move into a position no table holds (a promotion to a piece set that is missing) makes
    // the whole root unknown: the search decides then.
    if (!known) return false;
    const TbResult mine = {-child.wdl, child.wdl == 0 ? 0 : child.plies + 1};
    const int rank = Rank(mine);
    if (!found || rank > bestRank || (rank == bestRank && eval > bestEval)) {
      found = true;
      bestRank = rank;
      bestEval = eval;
      choice.move = m;
      choice.after = mine;
    }
  }
  return found;
}
