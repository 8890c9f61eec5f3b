#include <array>

#include "movegen/movegen.h"

namespace {

// Perft's legality test of one move. Every move but a king capture gets the king guard's answer,
// which is the full attack test's; the guard lets most of them be counted without being made.
// A king capture (only an illegal position offers one) is not made by MakeMove, and perft has
// always tested the capturer's opponent's king on the unchanged board, except for a capture by a
// piece off every line through its own king while out of check: that one it counts.
struct PerftGuard {
  KingGuard guard;
  u64 allLines;  // every square on a rank, file or diagonal through the mover's king

  explicit PerftGuard(const CDiagrama& b)
      : guard(b, SquareAttacked(b, b.kingSquare[b.side], b.side)), allLines(LinesThrough(b.kingSquare[b.side])) {}

  bool KingCaptureCounts(const CDiagrama& b, CJugada m) const {
    if (!guard.inCheck && m.Kind() != KING && !m.EnPassant() && !(allLines & squareBit[m.From()])) return true;
    return !SquareAttacked(b, b.kingSquare[b.side ^ 1], b.side ^ 1);
  }
};

// The mover's pieces that stand alone between its king and an enemy slider that moves along
// that line: only they can uncover the king. The squares strictly between two squares of one
// line are where the attack sets from each, with only the other square occupied, meet.
u64 PinnedPieces(const CDiagrama& b) {
  const int side = b.side, e = side ^ 1, k = b.kingSquare[side];
  const u64 occ = b.occupied[0] | b.occupied[1], kingBit = squareBit[k];
  u64 pinned = 0;
  u64 snipers = pieceAttacks[4][k] & (b.pieces[ROOK][e] | b.pieces[QUEEN][e]);
  while (snipers) {
    const int sq = PopLowestSquare(snipers);
    const u64 between = RookAttacks(k, squareBit[sq]) & RookAttacks(sq, kingBit) & occ;
    if (between && !(between & (between - 1))) pinned |= between & b.occupied[side];
  }
  snipers = pieceAttacks[3][k] & (b.pieces[BISHOP][e] | b.pieces[QUEEN][e]);
  while (snipers) {
    const int sq = PopLowestSquare(snipers);
    const u64 between = BishopAttacks(k, squareBit[sq]) & BishopAttacks(sq, kingBit) & occ;
    if (between && !(between & (between - 1))) pinned |= between & b.occupied[side];
  }
  return pinned;
}

// Every generated move of the position, unordered: perft counts, so the picker's keys and
// selection would change nothing but the work done.
void GenerateAll(CSort& sort, CDiagrama& board) {
  sort.ClearKillers();
  sort.Setup(board, 0);
  sort.count = GenerateBareCaptures(sort);
  GenerateBareQuiets(sort);
}

// The legal moves of the position. A move the guard needs no test for is counted unmade; out
// of check, in a position where no move can capture a king (the other side has one, on its
// square, and it is not attacked), the generators count the moves of every piece but the king
// and the pinned ones without writing them (all of them are legal, en passant aside), and only
// the others are written and tested.
int64_t CountLegalMoves(CDiagrama& board) {
  CSort sort;
  const PerftGuard safety(board);
  const int mover = board.side, e = mover ^ 1;
  const u64 enemyKings = board.pieces[KING][e];
  sort.ClearKillers();
  sort.Setup(board, 0);
  if (!safety.guard.inCheck && enemyKings == squareBit[board.kingSquare[e]] &&
      !SquareAttacked(board, board.kingSquare[e], e)) {
    sort.countFree = ~PinnedPieces(board) & ~squareBit[board.kingSquare[mover]] & ~board.pieces[KING][mover];
    sort.count = CountingCaptures(sort);
    CountingQuiets(sort);
  } else {
    sort.count = GenerateBareCaptures(sort);
    GenerateBareQuiets(sort);
  }
  const int castle = board.castleFlags, ep = board.epSquare, score = board.score;
  int64_t leaves = sort.counted;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      leaves += safety.KingCaptureCounts(board, m);
    } else if (!safety.guard.NeedsTest(m)) {
      ++leaves;
    } else {
      MakeMove(board, m);
      leaves += !safety.guard.Illegal(board, m);
      UnmakeRestoring(board, m, score, castle, ep);
    }
  }
  return leaves;
}

// The pseudo-legal counter, for the boards the legal counter below does not take (Chess960
// castling, positions no game reaches): every generated move is made and the king guard decides.
int64_t GuardedPerft(CDiagrama& board, int depth) {
  if (depth <= 0) return 0;
  if (depth == 1) return CountLegalMoves(board);
  CSort sort;
  GenerateAll(sort, board);
  const PerftGuard safety(board);
  const int castle = board.castleFlags, ep = board.epSquare, score = board.score;
  int64_t leaves = 0;
  for (int i = 0; i < sort.count; ++i) {
    const CJugada m = sort.moves[i];
    if (m.Captured() == KING) {
      if (safety.KingCaptureCounts(board, m)) leaves += GuardedPerft(board, depth - 1);
      continue;
    }
    MakeMove(board, m);
    if (!safety.guard.Illegal(board, m)) leaves += GuardedPerft(board, depth - 1);
    UnmakeRestoring(board, m, score, castle, ep);
  }
  return leaves;
}

// The legal counter, for the positions a game can reach: one king a side on its square, the side
// not to move not in check, no pawn on a first or last rank, standard castling, and no kind that
// could pass the generators' limit of pieces (so that the pseudo-legal counter above, which
// moves at most that many, would count the same). Only legal moves are generated: the pieces
// that stand alone between the king and an enemy slider move along that line, in check only the
// moves onto the checker's square or between it and the king count, the king steps only onto
// squares nobody attacks. Below a legal move the position is again one of these, so the count
// stays here to its last ply, where the moves are counted a target set at a time and not made.

// The number of squares of a set: the processor's instruction where the build may use it, else
// the bit-parallel sum (the library's builtin is a call).
inline int SquareCount(u64 x) {
#if defined(__POPCNT__)
  return __builtin_popcountll(x);
#elif UINTPTR_MAX > 0xFFFFFFFFu
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
#else
  u32 lo = u32(x), hi = u32(x >> 32);
  lo -= (lo >> 1) & 0x55555555u;
  hi -= (hi >> 1) & 0x55555555u;
  lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
  hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
  const u32 sum = (lo & 0x0F0F0F0Fu) + ((lo >> 4) & 0x0F0F0F0Fu) + (hi & 0x0F0F0F0Fu) + ((hi >> 4) & 0x0F0F0F0Fu);
  return int((sum * 0x01010101u) >> 24);
#endif
}

// A set moved `shift` squares up the board (down for a negative shift).
template <int shift>
constexpr u64 Shifted(u64 set) {
  if constexpr (shift >= 0) return set << shift;
  else return set >> -shift;
}

// Whether a piece of the colour `us` does not own attacks square s, the board's pieces standing
// on the squares of `occ` (the mover's king lifted off for its own steps).
template <int us>
inline bool AttackedThrough(const CDiagrama& b, int s, u64 occ) {
  constexpr int them = us ^ 1;
  if (pieceAttacks[2][s] & b.pieces[KNIGHT][them]) return true;
  if (pieceAttacks[us == WHITE ? 7 : 1][s] & b.pieces[PAWN][them]) return true;
  if (pieceAttacks[6][s] & b.pieces[KING][them]) return true;
  const u64 rq = b.pieces[ROOK][them] | b.pieces[QUEEN][them];
  if ((rq & pieceAttacks[4][s]) && (RookAttacks(s, occ) & rq)) return true;
  const u64 bq = b.pieces[BISHOP][them] | b.pieces[QUEEN][them];
  return (bq & pieceAttacks[3][s]) && (BishopAttacks(s, occ) & bq);
}

// The last ply: legal moves counted, a set of targets at a time. Without the processor's count
// instruction the sets are added up square by square in four bit planes (a square on no plane,
// on the first, the second ... holds a count of 0 to 15 in binary: no square is the target of
// more than the fifteen pieces beside the king, whose steps are counted one by one), and each
// plane is counted once at the end.
struct LeafCount {
  int n = 0;
#if defined(__POPCNT__)
  void Add(u64 set) { n += __builtin_popcountll(set); }
  int Total() const { return n; }
#else
  u64 ones = 0, twos = 0, fours = 0, eights = 0;
  void Add(u64 set) {
    const u64 carry = ones & set;
    ones ^= set;
    const u64 carry2 = twos & carry;
    twos ^= carry;
    eights |= fours & carry2;
    fours ^= carry2;
  }
  int Total() const {
    const int low = n + SquareCount(ones) + 2 * SquareCount(twos);
    return fours ? low + 4 * SquareCount(fours) + 8 * SquareCount(eights) : low;
  }
#endif
  void King(int, u64 steps) {
    for (; steps; steps &= steps - 1) ++n;
  }
  void Piece(int, int, u64 targets) { Add(targets); }
  // The pawns' steps, double steps and captures towards the a-file and the h-file; those onto
  // the last rank promote four ways. Steps land on empty squares and captures on enemy ones,
  // and a double step's square is never a single step's: the first three sets are disjoint.
  template <int up>
  void Pawns(u64 single, u64 twice, u64 left, u64 right, u64 last) {
    if ((single | left | right) & last) [[unlikely]]
      n += 3 * (SquareCount(single & last) + SquareCount(left & last) + SquareCount(right & last));
    Add(single | twice | left);
    Add(right);
  }
  void Move(u32) { ++n; }
};

// Other plies: the legal moves written out, for make and unmake.
struct MoveWriter {
  const CDiagrama& b;
  int them;
  CJugada* out;

  // The kind of the enemy's piece on a target square (a legal position has no king to capture).
  int VictimOn(int sq) const {
    for (int k = PAWN; k < KING; ++k)
      if (b.pieces[k][them] & squareBit[sq]) return k;
    return NO_KIND;
  }
  void Piece(int kind, int from, u64 targets) {
    while (targets) {
      const int to = PopLowestSquare(targets);
      (out++)->word = CJugada::Encode(from, to, kind, VictimOn(to), 0, false, false);
    }
  }
  void King(int from, u64 steps) { Piece(KING, from, steps); }
  template <int up>
  void Pawns(u64 single, u64 twice, u64 left, u64 right, u64 last) {
    PawnsFrom<up>(single, last);
    PawnsFrom<2 * up>(twice, 0);
    PawnsFrom<up - 1>(left, last);
    PawnsFrom<up + 1>(right, last);
  }
  // Pawn moves onto a set of squares, each from `offset` squares back.
  template <int offset>
  void PawnsFrom(u64 targets, u64 last) {
    while (targets) {
      const int to = PopLowestSquare(targets), from = to - offset, victim = VictimOn(to);
      if (!(squareBit[to] & last)) {
        (out++)->word = CJugada::Encode(from, to, PAWN, victim, 0, false, false);
        continue;
      }
      for (int promo = QUEEN; promo >= KNIGHT; --promo)
        (out++)->word = CJugada::Encode(from, to, PAWN, victim, promo, false, false);
    }
  }
  void Move(u32 word) { (out++)->word = word; }
};

// The steps, double steps and captures of a set of pawns of `us` onto the squares of `allowed`
// (en passant apart).
template <int us, class Out>
inline void PawnMoves(const CDiagrama& b, Out& out, u64 pawns, u64 allowed) {
  constexpr int up = us == WHITE ? 8 : -8;
  constexpr u64 thirdRank = us == WHITE ? 0x0000000000FF0000ull : 0x0000FF0000000000ull;
  constexpr u64 lastRank = us == WHITE ? 0xFF00000000000000ull : 0x00000000000000FFull;
  constexpr u64 notFileA = 0xFEFEFEFEFEFEFEFEull, notFileH = 0x7F7F7F7F7F7F7F7Full;
  const u64 empty = ~(b.occupied[0] | b.occupied[1]), enemy = b.occupied[us ^ 1];
  const u64 single = Shifted<up>(pawns) & empty;
  out.template Pawns<up>(single & allowed, Shifted<up>(single & thirdRank) & empty & allowed,
                         Shifted<up - 1>(pawns & notFileA) & enemy & allowed,
                         Shifted<up + 1>(pawns & notFileH) & enemy & allowed, lastRank);
}

// The legal moves of the position (`us` to move) into `out`.
template <int us, class Out>
inline void LegalMoves(const CDiagrama& b, Out& out) {
  constexpr int them = us ^ 1;
  const u64 own = b.occupied[us], occ = own | b.occupied[them];
  const int k = b.kingSquare[us];
  const u64 rq = b.pieces[ROOK][them] | b.pieces[QUEEN][them], bq = b.pieces[BISHOP][them] | b.pieces[QUEEN][them];

  // The checkers, and the pieces pinned to the king with the line each may move on (its squares
  // up to the pinner, which it may take).
  const u64 closeCheckers =
      (pieceAttacks[2][k] & b.pieces[KNIGHT][them]) | (pieceAttacks[us == WHITE ? 7 : 1][k] & b.pieces[PAWN][them]);
  u64 checkers = closeCheckers, pinned = 0;
  int pinSquare[8], pins = 0;
  u64 pinLine[8];
  for (u64 snipers = (pieceAttacks[4][k] & rq) | (pieceAttacks[3][k] & bq); snipers;) {
    const int s = PopLowestSquare(snipers);
    const u64 between = kBetween[size_t(k)][size_t(s)] & occ;
    if (!between) {
      checkers |= squareBit[s];
    } else if (!(between & (between - 1)) && (between & own)) {
      pinned |= between;
      pinSquare[pins] = __builtin_ctzll(between);
      pinLine[pins++] = kBetween[size_t(k)][size_t(s)] | squareBit[s];
    }
  }

  // The king's steps onto squares that stay unattacked once it has left its own.
  u64 steps = 0;
  for (u64 set = pieceAttacks[6][k] & ~own; set;) {
    const int to = PopLowestSquare(set);
    if (!AttackedThrough<us>(b, to, occ ^ squareBit[k])) steps |= squareBit[to];
  }
  out.King(k, steps);

  // En passant, the one move whose legality the lines above do not settle (two pawns leave a
  // rank at once): the king is tested as the position stands after it.
  const int ep = b.epSquare;
  constexpr int epLow = us == WHITE ? 40 : 16, back = us == WHITE ? -8 : 8;
  if (ep >= epLow && ep < epLow + 8 && (b.pieces[PAWN][them] & squareBit[ep + back]) && !(occ & squareBit[ep])) {
    const u64 victim = squareBit[ep + back];
    u64 takers = pieceAttacks[us == WHITE ? 1 : 7][ep] & b.pieces[PAWN][us];
    while (takers) {
      const int from = PopLowestSquare(takers);
      const u64 after = occ ^ squareBit[from] ^ victim ^ squareBit[ep];
      if (!(closeCheckers & ~victim) && !(RookAttacks(k, after) & rq) && !(BishopAttacks(k, after) & bq))
        out.Move(CJugada::Encode(from, ep, PAWN, PAWN, 0, true, false));
    }
  }

  if (checkers & (checkers - 1)) return;  // double check: only the king moves
  u64 allowed = ~own;
  if (checkers) {
    allowed &= checkers | kBetween[size_t(k)][size_t(__builtin_ctzll(checkers))];
  } else {
    // Castling, never out of, through or into an attacked square.
    const int f = b.castleFlags;
    constexpr int home = us == WHITE ? 4 : 60;
    constexpr int kingBit = us == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
    constexpr int shortBit = us == WHITE ? CASTLE_WHITE_H_ROOK : CASTLE_BLACK_H_ROOK;
    constexpr int longBit = us == WHITE ? CASTLE_WHITE_A_ROOK : CASTLE_BLACK_A_ROOK;
    if (!(f & kingBit) && k == home) {
      const u64 rooks = b.pieces[ROOK][us];
      if (!(f & shortBit) && !(occ & (u64(0x60) << (home - 4))) && (rooks & squareBit[home + 3]) &&
          !AttackedThrough<us>(b, home + 1, occ) && !AttackedThrough<us>(b, home + 2, occ))
        out.Move(CJugada::Encode(home, home + 2, KING, 0, 0, false, false));
      if (!(f & longBit) && !(occ & (u64(0x0E) << (home - 4))) && (rooks & squareBit[home - 4]) &&
          !AttackedThrough<us>(b, home - 1, occ) && !AttackedThrough<us>(b, home - 2, occ))
        out.Move(CJugada::Encode(home, home - 2, KING, 0, 0, false, false));
    }
    // The pinned pieces, along their lines (a pinned knight cannot move; in check no pinned
    // piece can answer).
    for (int i = 0; i < pins; ++i) {
      const int sq = pinSquare[i];
      const u64 bit = squareBit[sq], line = pinLine[i];
      if (b.pieces[PAWN][us] & bit) PawnMoves<us>(b, out, bit, line);
      else if (b.pieces[BISHOP][us] & bit) out.Piece(BISHOP, sq, BishopAttacks(sq, occ) & line);
      else if (b.pieces[ROOK][us] & bit) out.Piece(ROOK, sq, RookAttacks(sq, occ) & line);
      else if (b.pieces[QUEEN][us] & bit) out.Piece(QUEEN, sq, (RookAttacks(sq, occ) | BishopAttacks(sq, occ)) & line);
    }
  }

  const u64 free = ~pinned;
  for (u64 set = b.pieces[KNIGHT][us] & free; set;) {
    const int sq = PopLowestSquare(set);
    out.Piece(KNIGHT, sq, pieceAttacks[2][sq] & allowed);
  }
  for (u64 set = b.pieces[BISHOP][us] & free; set;) {
    const int sq = PopLowestSquare(set);
    out.Piece(BISHOP, sq, BishopAttacks(sq, occ) & allowed);
  }
  for (u64 set = b.pieces[ROOK][us] & free; set;) {
    const int sq = PopLowestSquare(set);
    out.Piece(ROOK, sq, RookAttacks(sq, occ) & allowed);
  }
  for (u64 set = b.pieces[QUEEN][us] & free; set;) {
    const int sq = PopLowestSquare(set);
    out.Piece(QUEEN, sq, (RookAttacks(sq, occ) | BishopAttacks(sq, occ)) & allowed);
  }
  PawnMoves<us>(b, out, b.pieces[PAWN][us] & free, allowed);
}

// The legal leaves `depth` plies (at least 1) below the position, `us` to move.
template <int us>
int64_t LegalPerft(CDiagrama& b, int depth) {
  if (depth == 1) {
    LeafCount count;
    LegalMoves<us>(b, count);
    return count.Total();
  }
  CJugada moves[MAX_MOVES];
  MoveWriter writer{b, us ^ 1, moves};
  LegalMoves<us>(b, writer);
  const int castle = b.castleFlags, ep = b.epSquare, score = b.score;
  int64_t leaves = 0;
  for (const CJugada* m = moves; m != writer.out; ++m) {
    MakeMove(b, *m);
    leaves += LegalPerft<us ^ 1>(b, depth - 1);
    UnmakeRestoring(b, *m, score, castle, ep);
  }
  return leaves;
}

// Whether the legal counter takes the position (see above) for a count of `depth` plies.
bool LegalPerftTakes(const CDiagrama& b, int depth) {
  if (Chess960()) return false;
  for (int c = WHITE; c <= BLACK; ++c) {
    if (b.pieces[KING][c] != squareBit[b.kingSquare[c]]) return false;
    if (CountSquares(b.occupied[c]) > 16) return false;
    const int pawns = CountSquares(b.pieces[PAWN][c]), promotions = depth < pawns ? depth : pawns;
    for (int kind = KNIGHT; kind <= QUEEN; ++kind)
      if (CountSquares(b.pieces[kind][c]) + promotions > MAX_PIECES_OF_KIND) return false;
  }
  if ((b.pieces[PAWN][WHITE] | b.pieces[PAWN][BLACK]) & 0xFF000000000000FFull) return false;
  return !SquareAttacked(b, b.kingSquare[b.side ^ 1], b.side ^ 1);
}

}  // namespace

// Kept out of line, so that a profile of the count (callgrind's --toggle-collect='PerftCount*')
// finds it.
[[gnu::noinline]] int64_t PerftCount(CDiagrama& board, int depth) {
  if (depth <= 0) return 0;
  if (!LegalPerftTakes(board, depth)) return GuardedPerft(board, depth);
  return board.side == WHITE ? LegalPerft<WHITE>(board, depth) : LegalPerft<BLACK>(board, depth);
}
