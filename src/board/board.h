// The board CDiagrama: one position as square sets per piece kind and colour, with side to
// move, castling state, en-passant square, the running evaluation sum and the position's move
// list. Also make/unmake, FEN text, the attack tables and check tests (attacks.h) and the board
// diagram.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "board/board_check.h"
#include "board/types.h"

// castleFlags bits: a set bit means the piece has moved (or the right is gone).
constexpr int CASTLE_WHITE_A_ROOK = 1;
constexpr int CASTLE_WHITE_H_ROOK = 2;
constexpr int CASTLE_WHITE_KING = 4;
constexpr int CASTLE_BLACK_KING = 8;
constexpr int CASTLE_BLACK_A_ROOK = 16;
constexpr int CASTLE_BLACK_H_ROOK = 32;
constexpr int CASTLE_NONE = 63;

// Chess960 rules (the UCI_Chess960 option): a castling rook may stand on any file of the back
// rank, castling fields are read as Shredder-FEN or X-FEN, and a castling move is the king
// taking its own rook (e1h1), marked by the en-passant bit on a king move. Set between
// searches only.
extern std::atomic<bool> chess960;
inline bool Chess960() { return chess960.load(std::memory_order_relaxed); }
// The squares a castling king stands on: e1 and e8, under Chess960 rules both back ranks.
extern std::atomic<u64> castlingKingSquares;
void SetChess960Rules(bool on);
inline bool IsCastling960(const CJugada& m) { return m.Kind() == KING && m.EnPassant(); }
// The castling rook squares under Chess960 rules: castleRook[colour][0] the rook of the long
// side (bits 1 and 16), [1] the short side's (bits 2 and 32).
constexpr int CASTLE_LONG = 0, CASTLE_SHORT = 1;

// CDiagrama ("diagram"): the board.
// One chess position. Boards are plain values: the game board, each search context's board,
// each worker slot's board, the boards of the tools. A board holds a position only after
// ReadFen; pieceSquare is filled by the evaluation setup (PrepareEval).
struct CDiagrama {
  u64 pieces[7][2];                    // [kind 1..6][colour]; kind 0's sets stay empty
  u64 occupied[2];                     // squares of each colour
  int side;                            // 0 White, 1 Black to move
  int16_t kingSquare[2];               // (short fields, so that the position takes 128 bytes)
  int16_t castleFlags;                 // has-moved bits, see above
  int16_t epSquare;                    // square passed over by the last double step; 0 = none
  int score;                           // running sum of pieceSquare over all pieces (White's view)
  int pieceSquare[7][2][64];           // material + square bonus, positive for White
  CJugada lastMove;                    // always empty
  CJugada moves[MAX_GENERATED_MOVES];  // pseudo-legal moves of the position (BuildMoveList)
  int moveCount;
  char pieceLetters[8];  // " PCATDR": letters of the diagram
  // The squares of the castling rooks, set as the castling field is read: the corners, under
  // Chess960 rules the squares the field names (-1 for a right it does not grant), and their
  // set. Under Chess960 rules also whether the field named files (Shredder-FEN) rather than
  // KQkq (X-FEN), the form WriteFen writes back.
  int castleRook[2][2];
  u64 castleRookSquares;
  bool shredderFen;
};

// The position part of a board: its fields from the pawns' sets to the score, as bytes in the
// board's own layout (the empty sets of kind 0 come before them). A search node saves them once
// before its moves and writes them back after each move, in place of taking the move back.
constexpr std::size_t POSITION_START = offsetof(CDiagrama, pieces[PAWN]);
struct BoardPosition {
  alignas(8) unsigned char bytes[offsetof(CDiagrama, pieceSquare) - POSITION_START];
};
inline void SavePosition(const CDiagrama& b, BoardPosition& to) {
  std::memcpy(to.bytes, reinterpret_cast<const unsigned char*>(&b) + POSITION_START, sizeof to.bytes);
}
inline void RestorePosition(CDiagrama& b, const BoardPosition& from) {
  std::memcpy(reinterpret_cast<unsigned char*>(&b) + POSITION_START, from.bytes, sizeof from.bytes);
  QUORVANE_CHECK_BOARD(b);
}

// Construction: writes pieceLetters and makes sure the attack tables exist.
void InitBoard(CDiagrama& board);
// Piece kind 1..6 on a square, 0 when empty.
int KindOn(const CDiagrama& board, int square);
// 0 for a White piece, 1 for a Black piece, 2 for an empty square.
int ColourOn(const CDiagrama& board, int square);

// FEN text. WriteFen writes placement, side, castling and en passant, each followed by one
// space, no move counters: the identity of a position everywhere in the engine. ReadFen drops a
// castling right whose king is not on e1 (e8) or whose rook is not on its corner.
void ReadFen(CDiagrama& board, const char* text, int mirror);
void WriteFen(const CDiagrama& board, char* out);
// Why ReadFen cannot read the text as written, or null: a placement character that is neither a
// piece letter, a digit 1 to 8 nor "/", or a side field other than w or b. Texts that ReadFen
// makes a board of (short or overfull ranks, missing fields) have no fault here. The reason
// lives in a buffer that the next call overwrites.
const char* FenFault(const char* text);

// Sets `to` to the position on `from` as ReadFen of WriteFen's text of `from` would, without the
// text: pieces, side, en passant, the castling state of the written rights, the king squares of
// the colours that have a king (the other keeps its square), the score summed with `to`'s own
// pieceSquare, an empty move list. `from`'s king squares must be those ReadFen finds (true of
// any board that ReadFen or make and unmake set up).
void CopyPosition(CDiagrama& to, const CDiagrama& from);

// Under Chess960 rules: whether one letter of a castling field grants a right on the board's
// pieces (its king on the back rank, a rook of its colour on the file it names or implies).
bool CastlingLetterGrants960(const CDiagrama& board, char letter);
// Under Chess960 rules: the castling flags of the rights that the text of the board keeps, each
// right's king and rook bits clear and its rook of the colour on its square.
int CastlingRights960(const CDiagrama& board);

// What makes the position one that no game reaches: a side without exactly one king, with more
// than 16 pieces or with more than 10 of one kind, a pawn on the first or last rank, or the side
// not to move in check. Null for a position that passes;
// the searches run only on such positions.
const char* PositionFault(const CDiagrama& board);

// The side to move passes; nothing else changes.
inline void FlipSide(CDiagrama& board) { board.side ^= 1; }

// Make and unmake follow, inline: the searches call them at every node.

// The two primitives of make and unmake; neither touches kingSquare.
inline void PutPiece(CDiagrama& board, int kind, int colour, int square) {
  board.pieces[kind][colour] |= squareBit[square];
  board.occupied[colour] |= squareBit[square];
  board.score += board.pieceSquare[kind][colour][square];
}

inline void RemovePiece(CDiagrama& board, int kind, int colour, int square) {
  board.pieces[kind][colour] &= squareClear[square];
  board.occupied[colour] &= squareClear[square];
  board.score -= board.pieceSquare[kind][colour][square];
}

// A king's two-square step from e1 or e8 is castling; its rook goes from the corner to the
// square the king passed over.
inline bool IsCastling(int from, int to) { return (from == 4 || from == 60) && (to - from == 2 || from - to == 2); }
inline int CastlingRookFrom(int from, int to) { return to > from ? from + 3 : from - 4; }
inline int CastlingRookTo(int from, int to) { return to > from ? from + 1 : from - 1; }

// Chess960 castling of colour s, the king from `from` taking its rook on `rook`: the squares
// both end on (g and f files for the short side, c and d for the long one).
inline int CastlingKingTo960(int from, int rook) { return (from & 56) + (rook > from ? 6 : 2); }
inline int CastlingRookTo960(int from, int rook) { return (from & 56) + (rook > from ? 5 : 3); }

// A rook move from or onto a castling rook's square ends that right: the rook leaves it, or
// another rook of the colour arrives there (the right's own was taken on its square). Called
// before the side to move changes.
[[gnu::cold]] void MarkCastlingRooks(CDiagrama& b, int from, int to);

// The Chess960 parts of make and unmake, out of line: the standard moves pay only for their tests.
// The rest of a castling after MakeMove moved the king from `from` onto its rook's square `rook`
// as an ordinary move (which took the rook off the occupancy): the king goes on to its square,
// the rook to its own, then the state as for any king move.
[[gnu::cold]] void FinishCastling960(CDiagrama& b, int s, int from, int rook);
// Takes back the pieces of a castling after UnmakeMove moved the king from `rook` back to `from`
// as an ordinary move: the king and rook stood on their castled squares. Adds the change of the
// running score to `score` (left out when the caller restores the score itself).
[[gnu::cold]] void UndoCastling960(CDiagrama& b, int s, int from, int rook, int* score);

// Makes a move; returns 0 (and changes nothing) for a move that captures a king.
// Make and unmake keep the score in a local and write it back once, so the running sum is not
// stored and reloaded for every piece that moves. Each set a move changes is flipped at the
// move's squares (in its own sets the mover stands on `from` and not on `to`, the victim on its
// square), so that unmake flips the same bits back; an en-passant capture lands on the third or sixth
// rank and its victim stands one rank nearer the middle, on `to` ^ 8.
[[gnu::always_inline]] inline int MakeMove(CDiagrama& b, const CJugada& move) {
  const int cap = move.Captured();
  if (cap == KING) return 0;
  const int s = b.side, o = s ^ 1, from = move.From(), to = move.To();
  const int kind = move.Kind(), promo = move.Promo();
  const int arriving = promo ? promo : kind;
  const u64 fromBit = squareBit[from], toBit = squareBit[to];

  // The mover leaves from and arrives on to (as the promoted piece).
  int score = b.score - b.pieceSquare[kind][s][from] + b.pieceSquare[arriving][s][to];
  b.pieces[kind][s] ^= fromBit;
  b.pieces[arriving][s] ^= toBit;
  b.occupied[s] ^= fromBit | toBit;

  // The captured piece, or the rook of a castling king.
  if (cap) {
    const bool ep = move.EnPassant();
    const int at = ep ? to ^ 8 : to, taken = ep ? PAWN : cap;
    const u64 atBit = squareBit[at];
    b.pieces[taken][o] ^= atBit;
    b.occupied[o] ^= atBit;
    score -= b.pieceSquare[taken][o][at];
  } else if (kind == KING) {
    if (IsCastling(from, to) && !move.EnPassant()) {
      const int rf = CastlingRookFrom(from, to), rt = CastlingRookTo(from, to);
      const int rc = from == 4 ? WHITE : BLACK;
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
      if (move.EnPassant()) [[unlikely]]
        FinishCastling960(b, s, from, to);
      break;
    case ROOK:
      b.epSquare = 0;
      if ((fromBit | toBit) & b.castleRookSquares) [[unlikely]]
        MarkCastlingRooks(b, from, to);
      break;
    case PAWN:
      if (to - from == 16) b.epSquare = from + 8;
      else if (from - to == 16) b.epSquare = from - 8;
      else b.epSquare = 0;
      break;
    default: b.epSquare = 0; break;
  }
  b.side = o;
  QUORVANE_CHECK_BOARD(b);
  return 1;
}

// Takes back the last move made; the caller restores castleFlags and epSquare. Without
// updateScore the running score is left as it is, for a caller that kept it (UnmakeRestoring).
template <bool updateScore = true>
inline void UnmakeMove(CDiagrama& b, const CJugada& move) {
  const int cap = move.Captured();
  if (cap == KING) return;
  const int o = b.side, s = o ^ 1, from = move.From(), to = move.To();
  const int kind = move.Kind(), promo = move.Promo();
  const int arriving = promo ? promo : kind;
  const u64 fromBit = squareBit[from], toBit = squareBit[to];

  // The arriving piece leaves to, the mover returns to from.
  int score = 0;
  if constexpr (updateScore) score = b.score - b.pieceSquare[arriving][s][to] + b.pieceSquare[kind][s][from];
  b.pieces[arriving][s] ^= toBit;
  b.pieces[kind][s] ^= fromBit;
  b.occupied[s] ^= fromBit | toBit;

  // The captured piece comes back, or the castling rook returns to its corner.
  if (cap) {
    const bool ep = move.EnPassant();
    const int at = ep ? to ^ 8 : to, taken = ep ? PAWN : cap;
    const u64 atBit = squareBit[at];
    b.pieces[taken][o] ^= atBit;
    b.occupied[o] ^= atBit;
    if constexpr (updateScore) score += b.pieceSquare[taken][o][at];
  } else if (kind == KING) {
    if (move.EnPassant()) [[unlikely]] {
      UndoCastling960(b, s, from, to, updateScore ? &score : nullptr);
    } else if (IsCastling(from, to)) {
      const int rf = CastlingRookFrom(from, to), rt = CastlingRookTo(from, to);
      const int rc = from == 4 ? WHITE : BLACK;
      b.pieces[ROOK][rc] = (b.pieces[ROOK][rc] | squareBit[rf]) & squareClear[rt];
      b.occupied[rc] = (b.occupied[rc] | squareBit[rf]) & squareClear[rt];
      if constexpr (updateScore) score += b.pieceSquare[ROOK][rc][rf] - b.pieceSquare[ROOK][rc][rt];
    }
  }
  b.side = s;
  if (kind == KING) b.kingSquare[s] = from;
  if constexpr (updateScore) {
    b.score = score;
    QUORVANE_CHECK_BOARD(b);
  }
}

// Takes back the last move made and puts back the score, castling state and en-passant square
// that the board had before it.
inline void UnmakeRestoring(CDiagrama& b, const CJugada& move, int score, int castleFlags, int epSquare) {
  UnmakeMove<false>(b, move);
  b.score = score;
  b.castleFlags = castleFlags;
  b.epSquare = epSquare;
  QUORVANE_CHECK_BOARD(b);
}
