#include "board/board.h"

#include <cstring>

#include "board/attacks.h"
#include "board/board_check.h"

void InitBoard(CDiagrama& board) {
  std::memcpy(board.pieceLetters, " PCATDR", 8);
  BuildAttackTables();
}

int KindOn(const CDiagrama& board, int square) {
  const u64 bit = squareBit[square];
  if (!((board.occupied[0] | board.occupied[1]) & bit)) return NO_KIND;
  for (int k = PAWN; k <= KING; ++k)
    if ((board.pieces[k][0] | board.pieces[k][1]) & bit) return k;
  return NO_KIND;
}

int ColourOn(const CDiagrama& board, int square) {
  const u64 bit = squareBit[square];
  for (int c = 0; c < 2; ++c)
    for (int k = PAWN; k <= KING; ++k)
      if (board.pieces[k][c] & bit) return c;
  return 2;
}

void PutPiece(CDiagrama& board, int kind, int colour, int square) {
  board.pieces[kind][colour] |= squareBit[square];
  board.occupied[colour] |= squareBit[square];
  board.score += board.pieceSquare[kind][colour][square];
}

void RemovePiece(CDiagrama& board, int kind, int colour, int square) {
  board.pieces[kind][colour] &= squareClear[square];
  board.occupied[colour] &= squareClear[square];
  board.score -= board.pieceSquare[kind][colour][square];
}

namespace {

// A king's two-square step from e1 or e8 is castling; its rook goes from the corner to the
// square the king passed over.
inline bool IsCastling(int from, int to) { return (from == 4 || from == 60) && (to - from == 2 || from - to == 2); }
inline int CastlingRookFrom(int from, int to) { return to > from ? from + 3 : from - 4; }
inline int CastlingRookTo(int from, int to) { return to > from ? from + 1 : from - 1; }

}  // namespace

// Make and unmake work on local copies of the mover's sets and the score and write each back
// once, so the running sum is not stored and reloaded for every piece that moves.
int MakeMove(CDiagrama& b, const CJugada& move) {
  const int cap = move.Captured();
  if (cap == KING) return 0;
  const int s = b.side, o = s ^ 1, from = move.From(), to = move.To();
  const int kind = move.Kind(), promo = move.Promo();
  const int arriving = promo ? promo : kind;
  const u64 fromBit = squareBit[from], toBit = squareBit[to];

  // The mover leaves from and arrives on to (as the promoted piece).
  int score = b.score - b.pieceSquare[kind][s][from] + b.pieceSquare[arriving][s][to];
  b.pieces[kind][s] &= ~fromBit;
  b.pieces[arriving][s] |= toBit;
  b.occupied[s] = (b.occupied[s] & ~fromBit) | toBit;

  // The captured piece, or the rook of a castling king.
  if (cap) {
    const bool ep = move.EnPassant();
    const int at = ep ? (s == WHITE ? to - 8 : to + 8) : to, taken = ep ? PAWN : cap;
    const u64 atClear = squareClear[at];
    b.pieces[taken][o] &= atClear;
    b.occupied[o] &= atClear;
    score -= b.pieceSquare[taken][o][at];
  } else if (kind == KING) {
    if (IsCastling(from, to)) {
      const int rf = CastlingRookFrom(from, to), rt = CastlingRookTo(from, to), rc = from == 4 ? WHITE : BLACK;
      b.pieces[ROOK][rc] = (b.pieces[ROOK][rc] & squareClear[rf]) | squareBit[rt];
      b.occupied[rc] = (b.occupied[rc] & squareClear[rf]) | squareBit[rt];
      score += b.pieceSquare[ROOK][rc][rt] - b.pieceSquare[ROOK][rc][rf];
    }
  }
  b.score = score;

  // Castling state and en-passant square by the moving kind.
  switch (kind) {
    case KING:
      b.epSquare = 0;
      b.kingSquare[s] = to;
      b.castleFlags |= s == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
      break;
    case ROOK:
      b.epSquare = 0;
      if (from == 0) b.castleFlags |= CASTLE_WHITE_A_ROOK;
      else if (from == 7) b.castleFlags |= CASTLE_WHITE_H_ROOK;
      else if (from == 56) b.castleFlags |= CASTLE_BLACK_A_ROOK;
      else if (from == 63) b.castleFlags |= CASTLE_BLACK_H_ROOK;
      break;
    case PAWN:
      if (to - from == 16) b.epSquare = from + 8;
      else if (from - to == 16) b.epSquare = from - 8;
      else b.epSquare = 0;
      break;
    default:
      b.epSquare = 0;
      break;
  }
  b.side = o;
  QUORVANE_CHECK_BOARD(b);
  return 1;
}

void UnmakeMove(CDiagrama& b, const CJugada& move) {
  const int cap = move.Captured();
  if (cap == KING) return;
  const int o = b.side, s = o ^ 1, from = move.From(), to = move.To();
  const int kind = move.Kind(), promo = move.Promo();
  const int arriving = promo ? promo : kind;
  const u64 fromBit = squareBit[from], toBit = squareBit[to];

  // The arriving piece leaves to, the mover returns to from.
  int score = b.score - b.pieceSquare[arriving][s][to] + b.pieceSquare[kind][s][from];
  b.pieces[arriving][s] &= ~toBit;
  b.pieces[kind][s] |= fromBit;
  b.occupied[s] = (b.occupied[s] & ~toBit) | fromBit;

  // The captured piece comes back, or the castling rook returns to its corner.
  if (cap) {
    const bool ep = move.EnPassant();
    const int at = ep ? (s == WHITE ? to - 8 : to + 8) : to, taken = ep ? PAWN : cap;
    const u64 atBit = squareBit[at];
    b.pieces[taken][o] |= atBit;
    b.occupied[o] |= atBit;
    score += b.pieceSquare[taken][o][at];
  } else if (kind == KING) {
    if (IsCastling(from, to)) {
      const int rf = CastlingRookFrom(from, to), rt = CastlingRookTo(from, to), rc = from == 4 ? WHITE : BLACK;
      b.pieces[ROOK][rc] = (b.pieces[ROOK][rc] | squareBit[rf]) & squareClear[rt];
      b.occupied[rc] = (b.occupied[rc] | squareBit[rf]) & squareClear[rt];
      score += b.pieceSquare[ROOK][rc][rf] - b.pieceSquare[ROOK][rc][rt];
    }
  }
  b.score = score;
  b.side = s;
  if (kind == KING) b.kingSquare[s] = from;
  QUORVANE_CHECK_BOARD(b);
}
