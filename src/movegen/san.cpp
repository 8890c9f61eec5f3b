#include "movegen/san.h"

#include <cstring>

#include "board/attacks.h"
#include "movegen/movegen.h"

namespace {

constexpr int NONE = -1000;   // no square, file or rank has this value
constexpr int SAN_COPY = 56;  // the working copy: at most 55 characters of the text

// Square of a file letter and a rank digit; characters off the board give squares off the
// board, which no move reaches.
inline int Sq(char f, char r) { return (f - 'a') + 8 * (r - '1'); }

inline int PromotionLetter(char c) {
  switch (c) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    default: return NO_KIND;
  }
}

inline int PieceLetter(char c) {
  switch (c) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return NO_KIND;
  }
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the text says about the move it stands for.
struct SanPattern {
  int kind = NO_KIND;
  int origin = NONE;  // origin square (coordinate forms; never compared itself)
  int originFile = NONE;
  int originRank = NONE;
  int promo = NO_KIND;
  int target = NONE;
};

void ReadPawnMove(const char* c, int n, SanPattern& p) {
  p.kind = PAWN;
  if (c[1] == 'x') {  // exd5, exd8=Q
    p.originFile = c[0] - 'a';
    p.target = Sq(c[2], c[3]);
    if (c[4] == '=') p.promo = PromotionLetter(c[5]);
  } else if (n == 4) {
    if (c[2] == '=') {  // e8=Q
      p.target = Sq(c[0], c[1]);
      p.promo = PromotionLetter(c[3]);
    } else {  // e2e4
      p.origin = Sq(c[0], c[1]);
      p.target = Sq(c[2], c[3]);
    }
  } else if (n == 5) {
    p.origin = Sq(c[0], c[1]);
    if (c[2] == 'x') {  // e4xd5
      p.target = Sq(c[3], c[4]);
    } else {  // e7e8Q
      p.target = Sq(c[2], c[3]);
      p.promo = PromotionLetter(c[4]);
    }
  } else if (n == 6 && c[2] == 'x') {  // e7xd8Q
    p.origin = Sq(c[0], c[1]);
    p.target = Sq(c[3], c[4]);
    p.promo = PromotionLetter(c[5]);
  } else {  // e4, e8=Q with a check mark left in
    p.target = Sq(c[0], c[1]);
    if (c[2] == '=') p.promo = PromotionLetter(c[3]);
  }
}

// Under Chess960 rules castling is the king taking its own rook of that side.
void ReadCastling(const char* c, const CDiagrama& board, SanPattern& p) {
  p.kind = KING;
  const CastlingWord word = ReadCastlingWord(c);
  if (word == CastlingWord::None) return;
  const int side = board.side;
  if (Chess960()) {
    p.origin = board.kingSquare[side];
    const int rook = board.castleRook[side][word == CastlingWord::Short ? CASTLE_SHORT : CASTLE_LONG];
    if (rook >= 0) p.target = rook;
    return;
  }
  p.origin = side == WHITE ? 4 : 60;
  p.target = word == CastlingWord::Short ? p.origin + 2 : p.origin - 2;
}

void ReadPieceMove(const char* c, int n, SanPattern& p) {
  p.kind = PieceLetter(c[0]);
  if (n == 3) {  // Nf3
    p.target = Sq(c[1], c[2]);
  } else if (n == 4) {  // Nxf3, N1f3, Nbd2
    p.target = Sq(c[2], c[3]);
    if (c[1] == 'x') {
    } else if (IsDigit(c[1])) {
      p.originRank = c[1] - '1';
    } else {
      p.originFile = c[1] - 'a';
    }
  } else if (n == 5) {
    p.target = Sq(c[3], c[4]);
    if (c[2] == 'x') {  // Nbxd2, N1xf3
      if (IsDigit(c[1])) p.originRank = c[1] - '1';
      else p.originFile = c[1] - 'a';
    } else {  // Ng1f3
      p.originFile = c[1] - 'a';
      p.originRank = c[2] - '1';
    }
  } else if (n == 6 && c[3] == 'x') {  // Ng1xf3
    p.target = Sq(c[4], c[5]);
    p.originFile = c[1] - 'a';
    p.originRank = c[2] - '1';
  }
}

bool Fits(const CDiagrama& board, const CJugada& m, const SanPattern& p) {
  if (m.To() != p.target) return false;
  // A Chess960 castling (the king onto its own rook) is written as O-O, O-O-O or the move's
  // squares, never as a king's step such as Kh1.
  if (IsCastling960(m) && p.origin == NONE) return false;
  if (KindOn(board, m.From()) != p.kind) return false;
  if (p.originRank != NONE) return RankOf(m.From()) == p.originRank;
  if (p.originFile != NONE) return FileOf(m.From()) == p.originFile && m.Promo() == p.promo;
  if (p.kind == PAWN && p.promo != NO_KIND) return m.Promo() == p.promo;
  return true;
}

}  // namespace

CastlingWord ReadCastlingWord(const char* text) {
  for (const char* form : {"O-O", "0-0", "OO", "00"})
    if (!std::strcmp(text, form)) return CastlingWord::Short;
  for (const char* form : {"O-O-O", "0-0-0", "OOO", "000"})
    if (!std::strcmp(text, form)) return CastlingWord::Long;
  return CastlingWord::None;
}

int FindSanMove(CDiagrama& board, const char* text) {
  // The working copy, cut before a check or mate mark in its 4th to 7th character.
  char c[SAN_COPY] = {};
  std::strncpy(c, text, SAN_COPY - 1);
  for (int i = 3; i < 7 && c[i]; ++i)
    if (c[i] == '+' || c[i] == '#') {
      c[i] = 0;
      break;
    }
  const int n = int(std::strlen(c));
  // Pawn move, castling or piece move, by the first character.
  SanPattern p;
  if (c[0] >= 'a' && c[0] <= 'z') ReadPawnMove(c, n, p);
  else if (c[0] == 'O' || c[0] == '0') ReadCastling(c, board, p);
  else ReadPieceMove(c, n, p);
  // A coordinate form moves whatever stands on its origin square; an origin off the
  // board holds no piece.
  if (p.kind == PAWN && p.origin != NONE) p.kind = p.origin >= 0 && p.origin < 64 ? KindOn(board, p.origin) : NO_KIND;
  // The first fitting legal entry.
  for (int i = 0; i < board.moveCount; ++i)
    if (Fits(board, board.moves[i], p) && MoveIsLegal(board, board.moves[i])) return i + 1;
  return 0;
}

int PlaySanMove(CDiagrama& board, const char* text) {
  const int r = FindSanMove(board, text);
  if (r != 0) {
    const CJugada m = board.moves[r - 1];
    MakeMove(board, m);
    BuildMoveList(board);
  }
  return r;
}
