// The board CDiagrama: one position as square sets per piece kind and colour, with side to
// move, castling state, en-passant square, the running evaluation sum and the position's move
// list. Also make/unmake, FEN text, the attack tables and check tests (attacks.h) and the board
// diagram.
#pragma once

#include <cstdio>

#include "board/types.h"

// castleFlags bits: a set bit means the piece has moved (or the right is gone).
constexpr int CASTLE_WHITE_A_ROOK = 1;
constexpr int CASTLE_WHITE_H_ROOK = 2;
constexpr int CASTLE_WHITE_KING = 4;
constexpr int CASTLE_BLACK_KING = 8;
constexpr int CASTLE_BLACK_A_ROOK = 16;
constexpr int CASTLE_BLACK_H_ROOK = 32;
constexpr int CASTLE_NONE = 63;

// One chess position. Boards are plain values: the game board, each search context's board,
// each worker slot's board, the boards of the tools. A board holds a position only after
// ReadFen; pieceSquare is filled by the evaluation setup (PrepareEval).
struct CDiagrama {
  int side;                       // 0 White, 1 Black to move
  u64 occupied[2];                // squares of each colour
  u64 pieces[7][2];               // [kind 1..6][colour]
  int kingSquare[2];
  int castleFlags;                // has-moved bits, see above
  int epSquare;                   // square passed over by the last double step; 0 = none
  int score;                      // running sum of pieceSquare over all pieces (White's view)
  int pieceSquare[7][2][64];      // material + square bonus, positive for White
  CJugada lastMove;               // always empty
  CJugada moves[MAX_MOVES];       // pseudo-legal moves of the position (BuildMoveList)
  int moveCount;
  char pieceLetters[8];           // " PCATDR": letters of the diagram
};

// Construction: writes pieceLetters and makes sure the attack tables exist.
void InitBoard(CDiagrama& board);
// Piece kind 1..6 on a square, 0 when empty.
int KindOn(const CDiagrama& board, int square);
// 0 for a White piece, 1 for a Black piece, 2 for an empty square.
int ColourOn(const CDiagrama& board, int square);

// The two primitives of make and unmake; neither touches kingSquare.
void PutPiece(CDiagrama& board, int kind, int colour, int square);
void RemovePiece(CDiagrama& board, int kind, int colour, int square);
// Makes a move; returns 0 (and changes nothing) for a move that captures a king.
int MakeMove(CDiagrama& board, const CJugada& move);
// Takes back the last move made; the caller restores castleFlags and epSquare.
void UnmakeMove(CDiagrama& board, const CJugada& move);

// FEN text. WriteFen writes placement, side, castling and en passant, each followed by one
// space, no move counters: the identity of a position everywhere in the engine.
void ReadFen(CDiagrama& board, const char* text, int mirror);
void WriteFen(const CDiagrama& board, char* out);

// What makes the position one that no game reaches: two pieces on one square, a side without
// exactly one king, a pawn on the first or last rank, or the side not to move in check. Null for
// a position that passes; the searches run only on such positions.
const char* PositionFault(const CDiagrama& board);

// The side to move passes; nothing else changes.
inline void FlipSide(CDiagrama& board) { board.side ^= 1; }
