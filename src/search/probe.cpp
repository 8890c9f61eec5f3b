#include <cstring>

#include "base/io.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tb/tb.h"

namespace {

inline bool KingAttacked(const CDiagrama& b, int colour) { return SquareAttacked(b, b.kingSquare[colour], colour); }

// Search with the check of the side to move known (0 or 1), or -1 when it is not known.
int SearchNode(CPartida& c, int depth, int alpha, int beta, int knownCheck);

inline bool IsMateScore(int r) { return (r > -MATE && r < -MATE_BOUND) || (r > MATE_BOUND && r < MATE); }

// Root move generation: every legal move in the staged order, with a node count of 0.
void GenerateRootMoves(CPartida& c) {
  CDiagrama& b = c.board;
  PLY ply;
  TakeSorter(c, ply);
  ply.Setup(b, 0);
  // The king guard answers for the moves that cannot uncover the king; the others are made
  // and tested.
  const KingGuard guard(b, KingAttacked(b, b.side));
  for (CJugada m = ply.NextMove(); !m.IsEmpty(); m = ply.NextMove()) {
    // A king capture, which only an illegal root offers, counts when the mover is not in check.
    if ((!guard.NeedsTest(m) || MoveIsLegal(b, m)) && c.rootCount < MAX_MOVES) {
      c.rootMoves[c.rootCount] = m;
      c.rootNodes[c.rootCount++] = 0;
    }
  }
  ReleaseSorter(c);
}

// Search(c, 0, alpha, beta) without the call, for a caller that knows whether the side to move
// is in check: a node at the horizon that is not in check counts itself, polls and takes its
// sorter as Search would, and is a quiescence node (QuiesceNode with the check known, in line).
// Quiescence would count the node once more at the same count, after the search took its count
// back: the polls and the time look at that count have been made and have not stopped the probe.
inline int HorizonSearch(CPartida& c, int alpha, int beta, bool inCheck) {
  CDiagrama& b = c.board;
  if (inCheck) return SearchNode(c, 0, alpha, beta, 1);
  if (c.ply - MATE > alpha) alpha = c.ply - MATE;
  if (MATE - c.ply < beta) beta = MATE - c.ply;
  if (c.Aborted()) return alpha;
  if (!SorterAvailable(c)) return StaticScore(b);
  QUORVANE_ASSERT(ProperEntry(c, alpha, beta));
  CountNode(c, true);
  // Quiescence one sorter up: the ply limit (and an exhausted row) end the line uncounted.
  if (c.ply >= MAX_PLY || c.Aborted() || c.sorterLevel + 1 >= SORTERS_PER_ROW) {
    --c.nodes;
    return StaticScore(b);
  }
  const int eval = StaticScore(b);
  if (eval >= beta) {
    PassPly(c);
    return eval;
  }
  ++c.sorterLevel;
  const int r = QuiesceMoves(c, alpha, beta, eval, 0);
  --c.sorterLevel;
  return r;
}

// A child of a node `depth` plies from the horizon, whose side to move is in check or not.
inline int SearchChild(CPartida& c, int depth, int alpha, int beta, bool childInCheck) {
  return depth <= 1 ? HorizonSearch(c, alpha, beta, childInCheck) : SearchNode(c, depth - 1, alpha, beta, childInCheck);
}

// A horizon child out of check that would stand pat at once, judged without making its move:
// the move is legal and gives no check for all that its square tells (suspects: those of the
// node's UncoverGuard and CheckOfMove), it is no promotion, en passant, castling or king
// capture (their squares are suspects, or a king capture), and the static score after it, at
// or above the child's beta, ends the child. The child's count, polls and ply are those the
// made move's child leaves (HorizonSearch), and `score` is the node's view of its value. The
// node is out of check, not stopped, below the ply limit with a sorter for the child's
// quiescence (HorizonPassable), and the child's beta is -alpha, not the mate distance's:
// -alpha is at most `mate`, the mate score at the node's ply.
inline bool StandsPatUnmade(CPartida& c, CJugada m, u64 suspects, int alpha, int mate, int& score) {
  const CDiagrama& b = c.board;
  const int from = m.From(), to = m.To(), kind = m.Kind(), cap = m.Captured();
  if ((suspects & squareBit[from]) || m.GivesCheck() || cap == KING || -alpha > mate) return false;
  const int s = b.side, o = s ^ 1;
  int after = b.score - b.pieceSquare[kind][s][from] + b.pieceSquare[kind][s][to];
  if (cap) after -= b.pieceSquare[cap][o][to];
  const int eval = o == WHITE ? after : -after;
  if (eval < -alpha) return false;
  CountNode(c, true);
  if (c.Aborted()) --c.nodes;
  else PassPly(c);
  score = -eval;
  return true;
}

// Whether a step of the king from a square of `kingSteps` leaves it attacked on `to`: where an
// enemy piece attacks the square with the king lifted off its own (a quiet move changes no other
// square). The squares of kingSteps hold the king of the side to move, and a move from there is
// suspect of nothing else (see SearchMoves).
inline bool KingStepAttacked(const CDiagrama& b, u64 kingSteps, int from, int to) {
  return (kingSteps & squareBit[from]) &&
         SquareAttackedAcross(b, to, b.side, (b.occupied[0] | b.occupied[1]) ^ squareBit[from]);
}

// StandsPatUnmade for a plain quiet move (key KEY_QUIET: no capture, promotion or check bit),
// the child's beta within the mate distance: the tests those leave, with a king step from a square
// of `kingSteps` tested for its legality unmade. Returns 1 for a move judged so, 0 for one to make,
// -1 for an illegal king step (made, it would be taken back uncounted).
inline int QuietStandsPatUnmade(CPartida& c, CJugada m, u64 suspects, u64 kingSteps, int alpha, int& score) {
  const CDiagrama& b = c.board;
  const int from = m.From(), to = m.To(), kind = m.Kind();
  if (suspects & squareBit[from]) return 0;
  const int s = b.side;
  const int after = b.score - b.pieceSquare[kind][s][from] + b.pieceSquare[kind][s][to];
  const int eval = s == BLACK ? after : -after;
  if (eval < -alpha) return 0;
  if (KingStepAttacked(b, kingSteps, from, to)) return -1;
  CountNode(c, true);
  if (c.Aborted()) --c.nodes;
  else PassPly(c);
  score = -eval;
  return 1;
}

// The plain quiet moves that the picker hands out next in their order, past the killers (see
// PLY::NextMove; a quiet check in their way changes places with the next one, as SelectRest
// changes them), as long as each one's child stands pat unmade (QuietStandsPatUnmade, the
// child's beta -alpha within the mate distance), for a node whose last move's child did so:
// taken in one pass, each counted as its child would be (the ply's selective depth is set
// already). None of them changes the node's alpha (the child's value is at most alpha), so the
// pass ends where a move must be made or handed out otherwise; an illegal king step is passed over
// uncounted. Returns how many moves it counted. A probe stopped by a count ends the pass after the
// move whose count stopped it, as the move loop would.
inline int PassQuietStandPats(CPartida& c, CSort& s, u64 suspects, u64 kingSteps, int alpha) {
  if (s.stage != STAGE_REST || s.current < s.killersEnd) return 0;
  const CDiagrama& b = c.board;
  const int side = b.side;
  const int* const squares = &b.pieceSquare[0][side][0];  // kind k's values from squares[128 * k]
  // The child's static score (the enemy's view) is at least -alpha when the move's change of the
  // score, from the mover's view, is at most `most`.
  const int most = side == WHITE ? alpha - b.score : alpha + b.score;
  CJugada* const moves = s.moves;
  int p = s.current, counted = 0;
  for (const int n = s.count; p < n; ++p) {
    uintptr_t w = moves[p].word;
    if ((w >> 23) != uintptr_t(KEY_QUIET)) {
      // A quiet check: the picker takes the first plain quiet move after it in its place
      // (SelectRest), or the check when none is left.
      int i = p + 1;
      while (i < n && (moves[i].word >> 23) != uintptr_t(KEY_QUIET)) ++i;
      if (i == n) break;
      moves[p].word = moves[i].word;
      moves[i].word = w;
      w = moves[p].word;
    }
    const int from = int(w & 63), to = int((w >> 6) & 63), row = int((w >> 20) & 7) * 128;
    if (suspects & squareBit[from]) break;
    const int change = squares[row + to] - squares[row + from];
    if ((side == WHITE ? change : -change) > most) break;
    if (KingStepAttacked(b, kingSteps, from, to)) continue;
    ++counted;
    CountNode(c, true);
    if (c.Aborted()) {
      --c.nodes;
      ++p;
      break;
    }
  }
  s.current = p;
  return counted;
}

// Whether a horizon child of the node may be judged unmade: below the ply limit, with a sorter
// for its quiescence. Neither the ply nor the sorter level changes from one move of a node to
// the next while the node is not stopped (and a stopped node searches no further move).
inline bool HorizonPassable(const CPartida& c) { return c.ply < MAX_PLY && c.sorterLevel + 1 < SORTERS_PER_ROW; }

// The moves of a search node in picker order, principal variation search: a null window after
// the first move that raised alpha; a quiet cut-off move becomes a killer. Returns the node's
// value: the cut-off score, or alpha, or the mate or draw score without a legal move.
// In check, a move of another piece than the king that reaches none of the evasion squares is
// illegal without being made (en passant is made and tested), and every move made is tested;
// out of check only the moves the guard suspects are.
template <bool inCheck>
inline int SearchMoves(CPartida& c, PLY& ply, int depth, int alpha, int beta) {
  CDiagrama& b = c.board;
  [[maybe_unused]] u64 evasions = 0;
  [[maybe_unused]] int mover = b.side;
  [[maybe_unused]] u64 suspects = 0;
  if constexpr (inCheck) {
    evasions = EvasionSquares(b);
  } else {
    suspects = UncoverGuard(b).suspects;
  }
  // The children's check comes from the moves' check bits where they tell it.
  const CheckOfMove checks(b);
  const bool unmade = !inCheck && depth <= 1 && HorizonPassable(c);
  // A plain quiet king step from a square suspect of no check is judged unmade with a test of its
  // square instead of the attack test after the move (not with more than one king: all suspect).
  const u64 kingSteps = suspects == ~u64(0) ? 0 : squareBit[b.kingSquare[mover]] & ~checks.suspects;
  const u64 unmadeSuspects = suspects | checks.suspects;
  const u64 quietSuspects = unmadeSuspects & ~kingSteps;
  const int mate = MATE - c.ply;
  bool raised = false;
  int legal = 0;
  // In check the moves passed over unsearched need not be handed out.
  const auto next = [&ply, evasions]() { return inCheck ? ply.NextMoveTo(evasions) : ply.NextMove(); };
  for (CJugada m = next(); !m.IsEmpty(); m = next()) {
    if (c.Aborted()) break;
    if constexpr (inCheck) {
      if (!(evasions & squareBit[m.To()]) && m.Kind() != KING && !m.EnPassant()) continue;
    }
    int score;
    const bool quietUnmade = unmade && (m.word >> 23) == uintptr_t(KEY_QUIET) && -alpha <= mate;
    const int judged = quietUnmade ? QuietStandsPatUnmade(c, m, quietSuspects, kingSteps, alpha, score)
                                   : unmade && StandsPatUnmade(c, m, unmadeSuspects, alpha, mate, score);
    if (judged < 0) continue;
    if (judged) {
      ++legal;
      // The plain quiet moves after it whose children stand pat as well, in one pass: with the
      // child's value below beta none of them cuts off or raises alpha.
      if (quietUnmade && score < beta && !c.Aborted()) {
        legal += PassQuietStandPats(c, *ply.sorter, quietSuspects, kingSteps, alpha);
        continue;
      }
    } else {
      PlyMake(ply, m);
      if ((inCheck || (suspects & squareBit[m.From()])) && SquareAttacked(b, b.kingSquare[mover], mover)) {
        PlyUnmake(ply, m);
        continue;
      }
      ++legal;
      const bool childInCheck = checks.InCheck(b, m);
      if (!raised) {
        score = -SearchChild(c, depth, -beta, -alpha, childInCheck);
      } else {
        score = -SearchChild(c, depth, -alpha - 1, -alpha, childInCheck);
        if (alpha < score && score < beta) score = -SearchChild(c, depth, -beta, -alpha, childInCheck);
      }
      PlyUnmake(ply, m);
    }
    if (score >= beta) {
      if (m.IsQuiet() && !m.GivesCheck()) StoreKiller(*ply.sorter, m);
      return score;
    }
    if (score > alpha) {
      raised = true;
      alpha = score;
    }
  }
  // No legal move.
  if (legal == 0) alpha = inCheck ? MateScore(c, -1) : 0;
  return alpha;
}

}  // namespace

void Probe(CPartida& c) {
  // Clear the counters, the result and the root moves of an earlier probe.
  c.result = c.nodes = c.lastCheckNodes = c.seldepth = 0;
  c.abortFlag = 0;
  c.startMs = c.timeLimit != 0 ? CpuMs() : 0;  // read only by the time checks (a system call, shared by all threads)
  c.bestText[0] = 0;
  c.rootCount = 0;
  c.tablePieces = c.tables ? c.tables->PieceLimit() : 0;
  // The evaluation tables of this position; the ply counts start at 0.
  PrepareEval(c.board);
  ResetPly(c);
  // The first iteration. The root moves are put in order for an iteration only when it is
  // about to run: the last one's order would be for nothing.
  c.depth = 1;
  bool orderPending = false;
  int r = RootIteration(c, 1, orderPending);
  c.depth = 2;
  // Deepen until a limit holds.
  int mateIterations = 0;
  for (;;) {
    if (c.Aborted()) break;
    if (c.nodeLimit != 0 && c.nodes > c.nodeLimit) break;
    if (c.timeLimit != 0 && CpuMs() - c.startMs > c.timeLimit) break;
    if ((c.depthLimit != 0 && c.depth > c.depthLimit) || c.depth > MAX_PROBE_DEPTH) break;
    c.seldepth = 0;
    ResetPly(c);
    if (orderPending) OrderRootMoves(c);
    r = RootIteration(c, c.depth, orderPending);
    if (c.Aborted()) break;
    if (r == MATE || r == -MATE) {
      std::strcpy(c.bestText, "resign");
      break;
    }
    if (IsMateScore(r) && ++mateIterations >= 2 && c.timeLimit != 0) break;
    ++c.depth;
  }
  // The value of the last iteration searched.
  c.result = r;
}

int SearchRoot(CPartida& c, int depth) {
  bool searched = false;
  const int r = RootIteration(c, depth, searched);
  if (searched) OrderRootMoves(c);
  return r;
}

int RootIteration(CPartida& c, int depth, bool& searched) {
  CDiagrama& b = c.board;
  searched = false;
  // The iteration's sorters from the bottom of the context's row, above those the caller holds.
  AttachSorterRow(c);
  // The root moves, generated once per probe.
  if (c.rootCount == 0) {
    GenerateRootMoves(c);
    if (c.rootCount == 0) return InCheck(b) ? -MATE : 0;
  }
  // Count the root as a node and enter its ply.
  CountNode(c, true);
  EnterPly(c);
  int best = -INF, bestIndex = 0, legal = 0;
  bool raised = false;
  BoardPosition rootPosition;
  SavePosition(b, rootPosition);
  // Every legal root move: a window open above the best until a move sets it, then a null
  // window, and a full re-search of a move that beats the best.
  for (int i = 0; i < c.rootCount && !c.Aborted(); ++i) {
    const CJugada m = c.rootMoves[i];
    if (m.Captured() == KING) {
      // A mate given, scored at the ply of the move: 29999.
      std::strcpy(c.bestText, MoveToText(m));
      const int mate = MateScore(c, 1);
      LeavePly(c);
      return mate;
    }
    // Every root move passed the legality test on this board when the list was made.
    MakeMove(b, m);
    ++legal;
    intptr_t before = c.nodes;
    int score;
    if (!raised) {
      score = -Search(c, depth - 1, -INF, -best);
    } else {
      score = -Search(c, depth - 1, -best - 1, -best);
      if (best < score && score < INF) {
        before = c.nodes;
        score = -Search(c, depth - 1, -INF, -best);
      }
    }
    c.rootNodes[i] = c.nodes - before;
    RestorePosition(b, rootPosition);
    if (score > best) {
      raised = true;
      bestIndex = i;
      best = score;
    }
  }
  // No legal move searched: a draw score.
  if (legal == 0) best = 0;
  // The best move goes first.
  if (bestIndex != 0) {
    const CJugada t = c.rootMoves[0];
    c.rootMoves[0] = c.rootMoves[bestIndex];
    c.rootMoves[bestIndex] = t;
    c.rootNodes[bestIndex] = c.rootNodes[0];
    c.rootNodes[0] = 999999999;
  }
  // The best move's text.
  std::strcpy(c.bestText, MoveToText(c.rootMoves[0]));
  // Leave the root ply; the others wait for OrderRootMoves.
  LeavePly(c);
  searched = true;
  return best;
}

void OrderRootMoves(CPartida& c) {
  // The moves after the best by the size of their subtrees.
  for (int i = 1; i <= c.rootCount - 2; ++i) {
    int j = i;
    for (int k = i + 1; k < c.rootCount; ++k)
      if (c.rootNodes[k] > c.rootNodes[j]) j = k;
    const CJugada t = c.rootMoves[i];
    c.rootMoves[i] = c.rootMoves[j];
    c.rootMoves[j] = t;
    c.rootNodes[j] = c.rootNodes[i];
    c.rootNodes[i] = 0;
  }
}

int Search(CPartida& c, int depth, int alpha, int beta) { return SearchNode(c, depth, alpha, beta, -1); }

namespace {

int SearchNode(CPartida& c, int depth, int alpha, int beta, int knownCheck) {
  QUORVANE_ASSERT(ProperEntry(c, alpha, beta));
  CDiagrama& b = c.board;
  // Mate-distance bounds.
  if (c.ply - MATE > alpha) alpha = c.ply - MATE;
  if (MATE - c.ply < beta) beta = MATE - c.ply;
  // A stopped search returns at once; nesting deeper than the sorter row scores statically.
  if (c.Aborted()) return alpha;
  if (!SorterAvailable(c)) return StaticScore(b);  // nesting deeper than the sorter row
  // A position of the loaded tables takes its value from them. Below a probe's root, which is
  // no table position, only a capture or a promotion brings the pieces into their range.
  if (TbMayCover(b, c.tablePieces)) [[unlikely]] {
    TbResult t;
    if (c.tables->Probe(b, t)) {
      CountNode(c, true);
      return TbScore(t, c.ply + 1);  // scored as a mate found at this node would be
    }
  }
  // Take a sorter and count the node.
  PLY ply;
  TakeSorter(c, ply);
  CountNode(c, true);
  // Check extension.
  const bool inCheck = knownCheck >= 0 ? knownCheck != 0 : KingAttacked(b, b.side);
  if (inCheck) ++depth;
  // The horizon.
  if (depth <= 0 || c.ply > MAX_PROBE_DEPTH) {
    --c.nodes;
    const int r = Quiesce(c, alpha, beta, inCheck);
    ReleaseSorter(c);
    return r;
  }
  // Null move, whenever not in check. The side that moves after it is the side that did not
  // move here, which is never in check below a probe's root (the root's moves and every move
  // below them are legal), so its horizon child is not in check either.
  if (!inCheck) {
    FlipSide(b);
    const int score =
        depth <= 2 ? -HorizonSearch(c, -beta, -beta + 1, false) : -SearchNode(c, depth - 2, -beta, -beta + 1, 0);
    FlipSide(b);
    if (score < MATE_BOUND && score >= beta) {
      ReleaseSorter(c);
      return beta;
    }
  }
  // Enter the ply and set up the staged move picker.
  EnterPly(c);
  ply.Setup(b, 0);
  const int r =
      inCheck ? SearchMoves<true>(c, ply, depth, alpha, beta) : SearchMoves<false>(c, ply, depth, alpha, beta);
  // Give the ply and the sorter back.
  LeavePly(c);
  ReleaseSorter(c);
  return r;
}

}  // namespace
