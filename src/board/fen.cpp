#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/board.h"

namespace {

int KindOfLetter(char c) {
  switch (c) {
    case 'P':
    case 'p': return PAWN;
    case 'N':
    case 'n': return KNIGHT;
    case 'B':
    case 'b': return BISHOP;
    case 'R':
    case 'r': return ROOK;
    case 'Q':
    case 'q': return QUEEN;
    case 'K':
    case 'k': return KING;
    default: return NO_KIND;
  }
}

constexpr int KING_BIT[2] = {CASTLE_WHITE_KING, CASTLE_BLACK_KING};
constexpr int ROOK_BIT[2][2] = {{CASTLE_WHITE_A_ROOK, CASTLE_WHITE_H_ROOK}, {CASTLE_BLACK_A_ROOK, CASTLE_BLACK_H_ROOK}};
constexpr u64 BACK_RANK[2] = {0xFFull, 0xFFull << 56};

bool IsXFenLetter(char c) { return c == 'K' || c == 'Q' || c == 'k' || c == 'q'; }

// Under Chess960 rules, one letter of the castling field: K, Q, k, q name the outermost rook on
// that side of the king (X-FEN), A to H and a to h the rook on that file (Shredder-FEN, and
// X-FEN's inner rooks). The right stands only with the king of the colour on its back rank and
// a rook of the colour on the square named; otherwise the letter grants nothing.
void GrantRight960(CDiagrama& b, char letter, int mirror) {
  int colour, file = -1, side = CASTLE_SHORT;
  if (IsXFenLetter(letter)) {
    colour = letter == 'K' || letter == 'Q' ? WHITE : BLACK;
    side = letter == 'K' || letter == 'k' ? CASTLE_SHORT : CASTLE_LONG;
  } else if (letter >= 'A' && letter <= 'H') {
    colour = WHITE;
    file = letter - 'A';
  } else if (letter >= 'a' && letter <= 'h') {
    colour = BLACK;
    file = letter - 'a';
  } else {
    return;
  }
  if (mirror) colour ^= 1;
  const u64 kings = b.pieces[KING][colour] & BACK_RANK[colour];
  if (!kings) return;
  const int king = __builtin_ctzll(kings), base = king & 56, kingFile = FileOf(king);
  const u64 rooks = b.pieces[ROOK][colour];
  int rook = -1;
  if (file >= 0) {
    if (file == kingFile || !(rooks & squareBit[base + file])) return;
    rook = base + file;
    side = file > kingFile ? CASTLE_SHORT : CASTLE_LONG;
  } else if (side == CASTLE_SHORT) {
    for (int f = 7; f > kingFile && rook < 0; --f)
      if (rooks & squareBit[base + f]) rook = base + f;
  } else {
    for (int f = 0; f < kingFile && rook < 0; ++f)
      if (rooks & squareBit[base + f]) rook = base + f;
  }
  if (rook < 0) return;
  b.castleRook[colour][side] = rook;
  b.castleFlags &= ~(KING_BIT[colour] | ROOK_BIT[colour][side]);
}

// The letter WriteFen gives a Chess960 right: the rook's file, or K or Q (k, q) in X-FEN for
// the outermost rook of its side.
char RightLetter960(const CDiagrama& b, int colour, int side) {
  const int rook = b.castleRook[colour][side];
  const char upper = colour == WHITE ? 'A' : 'a';
  if (b.shredderFen) return char(upper + FileOf(rook));
  const u64 rooks = b.pieces[ROOK][colour] & BACK_RANK[colour];
  const u64 beyond = side == CASTLE_SHORT ? rooks & ~((squareBit[rook] << 1) - 1) : rooks & (squareBit[rook] - 1);
  if (beyond) return char(upper + FileOf(rook));
  const char outer = side == CASTLE_SHORT ? 'K' : 'Q';
  return colour == WHITE ? outer : char(outer - 'A' + 'a');
}

// A right stands only while its king is on e1 or e8 and its rook on the corner: a text may grant
// one that the pieces do not bear out, and a rook that came to the corner later would castle.
void DropUnfoundedRights(CDiagrama& b) {
  const u64 whiteRooks = b.pieces[ROOK][WHITE], blackRooks = b.pieces[ROOK][BLACK];
  if (!(b.pieces[KING][WHITE] & squareBit[4])) b.castleFlags |= CASTLE_WHITE_KING;
  if (!(whiteRooks & squareBit[7])) b.castleFlags |= CASTLE_WHITE_H_ROOK;
  if (!(whiteRooks & squareBit[0])) b.castleFlags |= CASTLE_WHITE_A_ROOK;
  if (!(b.pieces[KING][BLACK] & squareBit[60])) b.castleFlags |= CASTLE_BLACK_KING;
  if (!(blackRooks & squareBit[63])) b.castleFlags |= CASTLE_BLACK_H_ROOK;
  if (!(blackRooks & squareBit[56])) b.castleFlags |= CASTLE_BLACK_A_ROOK;
}

}  // namespace

const char* FenFault(const char* text) {
  static char reason[64];
  const char* p = text;
  for (; *p && *p != ' '; ++p) {
    const char c = *p;
    if (c >= '1' && c <= '8') continue;
    if (c == '/' || KindOfLetter(c) != NO_KIND) continue;
    if (c >= '0' && c <= '9') std::snprintf(reason, sizeof reason, "digit %c in the placement", c);
    else std::snprintf(reason, sizeof reason, "unknown piece letter %c", c);
    return reason;
  }
  if (!*p || !p[1]) return nullptr;  // no side field: the side stays as it was
  ++p;
  if ((*p == 'w' || *p == 'b') && (!p[1] || p[1] == ' ')) return nullptr;
  int n = 0;
  while (p[n] && p[n] != ' ' && n < 16) ++n;
  std::snprintf(reason, sizeof reason, "side to move %.*s is not w or b", n, p);
  return reason;
}

namespace {

// Reads placement, side, castling and en passant; everything after them (counters, EPD
// operations) is ignored. Reading stops at the end of the text whatever is missing.
void ReadFields(CDiagrama& b, const char* text, int mirror) {
  b.lastMove.word = 0;
  b.epSquare = 0;
  b.castleFlags = 0;
  for (auto& k : b.pieces) k[0] = k[1] = 0;
  b.occupied[0] = b.occupied[1] = 0;
  b.score = 0;
  b.moveCount = 0;
  // The corners unless a Chess960 castling field names other squares.
  const bool chess960Rules = Chess960();
  b.castleRook[WHITE][CASTLE_LONG] = chess960Rules ? -1 : 0;
  b.castleRook[WHITE][CASTLE_SHORT] = chess960Rules ? -1 : 7;
  b.castleRook[BLACK][CASTLE_LONG] = chess960Rules ? -1 : 56;
  b.castleRook[BLACK][CASTLE_SHORT] = chess960Rules ? -1 : 63;
  b.shredderFen = true;

  const char* p = text;
  // Piece placement from a8.
  int sq = 56;
  for (; *p && *p != ' '; ++p) {
    const char c = *p;
    if (c >= '1' && c <= '8') {
      sq += c - '0';
      if (sq > 64) sq = 64;
    } else if (c == '/') {
      sq -= 9;
      sq = sq >= 0 ? sq & ~7 : 0;
    } else if (const int kind = KindOfLetter(c)) {
      int colour = (c >= 'a') ? BLACK : WHITE;
      int at = sq;
      if (mirror) {
        colour ^= 1;
        at ^= 56;
      }
      // A piece beyond h8 has no square; one on a square that an overlong rank has filled
      // already is dropped, so that no square holds two pieces.
      if (sq < 64 && !((b.occupied[WHITE] | b.occupied[BLACK]) & squareBit[at])) {
        PutPiece(b, kind, colour, at);
        if (kind == KING) b.kingSquare[colour] = at;
      }
      if (sq < 64) ++sq;
    }
  }
  if (!*p) return;
  // Side to move, the character after the space.
  ++p;
  if (!*p) return;
  if (*p == 'w') b.side = mirror ? BLACK : WHITE;
  else if (*p == 'b') b.side = mirror ? WHITE : BLACK;
  // Castling, two characters after the side letter.
  if (!p[1] || !p[2]) return;
  p += 2;
  b.castleFlags = CASTLE_NONE;
  if (*p == '-') {
    ++p;
  } else if (Chess960()) {
    for (; *p && *p != ' '; ++p) {
      GrantRight960(b, *p, mirror);
      if (IsXFenLetter(*p)) b.shredderFen = false;
    }
  } else {
    for (; *p && *p != ' '; ++p) {
      const bool k = *p == 'K', q = *p == 'Q', bk = *p == 'k', bq = *p == 'q';
      if (!(k || q || bk || bq)) continue;
      const bool white = (k || q) != bool(mirror);
      const bool shortSide = k || bk;
      if (white) b.castleFlags &= ~(CASTLE_WHITE_KING | (shortSide ? CASTLE_WHITE_H_ROOK : CASTLE_WHITE_A_ROOK));
      else b.castleFlags &= ~(CASTLE_BLACK_KING | (shortSide ? CASTLE_BLACK_H_ROOK : CASTLE_BLACK_A_ROOK));
    }
  }
  // En passant after the spaces.
  while (*p == ' ') ++p;
  if (!*p || *p == '-' || !p[1]) return;
  b.epSquare = (p[0] - 'a') + 8 * (p[1] - '1');
  if (mirror) b.epSquare ^= 56;
}

}  // namespace

void ReadFen(CDiagrama& b, const char* text, int mirror) {
  ReadFields(b, text, mirror);
  b.castleRookSquares = 0;
  for (const auto& colour : b.castleRook)
    for (const int rook : colour)
      if (rook >= 0) b.castleRookSquares |= squareBit[rook];
  if (Chess960()) b.castleFlags = CastlingRights960(b);
  else DropUnfoundedRights(b);
}

bool CastlingLetterGrants960(const CDiagrama& b, char letter) {
  CDiagrama scratch;
  std::memcpy(scratch.pieces, b.pieces, sizeof scratch.pieces);
  scratch.castleFlags = CASTLE_NONE;
  GrantRight960(scratch, letter, 0);
  return scratch.castleFlags != CASTLE_NONE;
}

int CastlingRights960(const CDiagrama& b) {
  int flags = CASTLE_NONE;
  for (int colour = WHITE; colour <= BLACK; ++colour)
    for (int side = CASTLE_LONG; side <= CASTLE_SHORT; ++side) {
      const int rook = b.castleRook[colour][side], bits = KING_BIT[colour] | ROOK_BIT[colour][side];
      if (rook >= 0 && !(b.castleFlags & bits) && (b.pieces[ROOK][colour] & squareBit[rook])) flags &= ~bits;
    }
  return flags;
}

void WriteFen(const CDiagrama& b, char* out) {
  static const char letters[2][7] = {{' ', 'P', 'N', 'B', 'R', 'Q', 'K'}, {' ', 'p', 'n', 'b', 'r', 'q', 'k'}};
  // The letter on every square, from the piece sets. A square in several sets (no legal board
  // has one) shows the first of them in the order pawn to king, White before Black: the sets are
  // walked in the reverse order, so that the first one writes last.
  char board[64] = {};
  for (int k = KING; k >= PAWN; --k)
    for (int colour = BLACK; colour >= WHITE; --colour)
      for (u64 set = b.pieces[k][colour]; set; set &= set - 1) board[__builtin_ctzll(set)] = letters[colour][k];
  char* o = out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char letter = board[MakeSquare(file, rank)];
      if (!letter) {
        ++empty;
        continue;
      }
      if (empty) {
        *o++ = char('0' + empty);
        empty = 0;
      }
      *o++ = letter;
    }
    if (empty) *o++ = char('0' + empty);
    if (rank) *o++ = '/';
  }
  *o++ = ' ';
  *o++ = b.side == WHITE ? 'w' : 'b';
  *o++ = ' ';
  const char* start = o;
  const int f = b.castleFlags;
  if (Chess960()) {
    const int rights = CastlingRights960(b);
    for (int colour = WHITE; colour <= BLACK; ++colour)
      for (int side : {CASTLE_SHORT, CASTLE_LONG})
        if (!(rights & ROOK_BIT[colour][side])) *o++ = RightLetter960(b, colour, side);
  } else {
    if (!(f & (CASTLE_WHITE_KING | CASTLE_WHITE_H_ROOK)) && (b.pieces[ROOK][WHITE] & squareBit[7])) *o++ = 'K';
    if (!(f & (CASTLE_WHITE_KING | CASTLE_WHITE_A_ROOK)) && (b.pieces[ROOK][WHITE] & squareBit[0])) *o++ = 'Q';
    if (!(f & (CASTLE_BLACK_KING | CASTLE_BLACK_H_ROOK)) && (b.pieces[ROOK][BLACK] & squareBit[63])) *o++ = 'k';
    if (!(f & (CASTLE_BLACK_KING | CASTLE_BLACK_A_ROOK)) && (b.pieces[ROOK][BLACK] & squareBit[56])) *o++ = 'q';
  }
  if (o == start) *o++ = '-';
  *o++ = ' ';
  if (b.epSquare) {
    *o++ = char('a' + b.epSquare % 8);
    *o++ = char('1' + b.epSquare / 8);
  } else {
    *o++ = '-';
  }
  *o++ = ' ';
  *o = 0;
}
