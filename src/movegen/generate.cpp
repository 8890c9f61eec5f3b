#include "movegen/movegen.h"

namespace {

// What the generators write besides the move itself (see GenMode in movegen.h).
constexpr bool WritesCheckBits(int mode) { return mode == GEN_PLAIN || mode == GEN_STAGED; }

// StagedKey for a sorter whose killers are quiet moves without a check bit (or empty), as the
// search stores them: no capture, promotion or checking move can be one of them. Each move keyed
// as a killer is counted in killersEnd.
inline int PlainKillerKey(CSort& s, CJugada m) {
  if (!m.IsQuiet()) {
    const int v = kStagedValue[m.Captured()] - kStagedValue[m.Kind()] + m.Promo();
    return v >= 0 ? KEY_GOOD_CAPTURES + v : KEY_CAPTURES + v;
  }
  if (m.GivesCheck()) return KEY_QUIET_CHECK;
  const u32 low = m.Low23();
  if (low != s.killers[0] && low != s.killers[1]) return KEY_QUIET;
  ++s.killersEnd;
  return KEY_KILLER;
}

// The killers are quiet moves without a check bit, or empty.
inline bool PlainKillers(const CSort& s) { return ((s.killers[0] | s.killers[1]) & 0xFF000) == 0; }

// Appends a move word, keeping room for the terminating empty entry, with the key of the mode.
// A counting generator (perft's last ply) only counts the moves from the squares of
// s.countFree, except en passant; a counted move takes the place in the list that it would have
// taken.
template <int mode>
inline void Push(CSort& s, int& n, u32 w) {
  if constexpr (mode == GEN_COUNTING) {
    if (n + s.counted >= MAX_GENERATED_MOVES - 1) return;
    if ((s.countFree & squareBit[w & 63]) && !(w & (1u << 15))) {
      ++s.counted;
      return;
    }
  }
  if constexpr (mode == GEN_STAGED) w |= u32(PlainKillerKey(s, CJugada::Make(w))) << 23;
  if constexpr (mode == GEN_CAPTURE_KEYS) w |= u32(CaptureModeKey(CJugada::Make(w))) << 23;
  if (n < MAX_GENERATED_MOVES - 1) s.moves[n++].word = w;
}

// Counts the moves to every square of a set at once, as Push would count them one by one.
inline void CountAll(CSort& s, int n, u64 set) {
  int k = 0;
  for (; set; set &= set - 1) ++k;  // sets are small; the builtin is a library call without popcnt
  const int room = MAX_GENERATED_MOVES - 1 - n - s.counted;
  s.counted += k < room ? k : (room > 0 ? room : 0);
}

// The kind of the enemy's piece on a capture's square (only the enemy's pieces stand on its
// targets), NO_KIND on an empty square.
inline int CapturedKind(const CSort& s, int sq) {
  const u64* const sets = &s.board->pieces[0][s.side ^ 1];  // kind k's set at sets[2 * k]
  for (int k = PAWN; k <= KING; ++k)
    if ((sets[2 * k] >> sq) & 1) return k;
  return NO_KIND;
}

// The lines from the enemy king, taken by the first check bit of a slider.
inline void TakeRaysToKing(CSort& s) {
  const u64 occ = s.occupied[0] | s.occupied[1];
  const int e = s.kingSquare[s.side ^ 1];
  if (e >= 0 && e < 64) {
    s.rookRaysToKing = RookAttacks(e, occ);
    s.bishopRaysToKing = BishopAttacks(e, occ);
  }
  s.raysReady = true;
}

// Direct check by a piece of `kind` arriving on t (pawns: not promoting).
inline bool DirectCheck(CSort& s, int kind, int t) {
  const u64 bit = squareBit[t];
  if (kind >= BISHOP && kind <= QUEEN && !s.raysReady) TakeRaysToKing(s);
  switch (kind) {
    case KNIGHT: return (pieceAttacks[2][t] & s.Pieces(KING, s.side ^ 1)) != 0;
    case BISHOP: return (s.bishopRaysToKing & bit) != 0;
    case ROOK: return (s.rookRaysToKing & bit) != 0;
    case QUEEN: return ((s.rookRaysToKing | s.bishopRaysToKing) & bit) != 0;
    case PAWN: return (pieceAttacks[s.side == WHITE ? 7 : 1][t] & s.Pieces(KING, s.side ^ 1)) != 0;
    default: return false;
  }
}

// The check bit of the move, in the modes that write one.
template <int mode>
inline bool Checks(CSort& s, int kind, int t) {
  if constexpr (WritesCheckBits(mode)) return DirectCheck(s, kind, t);
  return false;
}

constexpr u64 NOT_FILE_A = 0xFEFEFEFEFEFEFEFEull;
constexpr u64 NOT_FILE_H = 0x7F7F7F7F7F7F7F7Full;
constexpr u64 RANK_OF_A1 = 0xFFull;
constexpr u64 FILE_OF_A1 = 0x0101010101010101ull;

// The squares inside `targets` that a piece of `kind` on sq attacks. A line without a target
// square is not looked up: the capture generator passes the enemy's pieces, which most lines
// of most pieces do not reach.
template <int kind>
inline u64 TargetsOf(int sq, u64 occ, u64 targets) {
  u64 a = 0;
  if constexpr (kind == KNIGHT) return pieceAttacks[2][sq] & targets;
#if QUORVANE_MAGIC_SLIDERS
  if constexpr (kind == ROOK || kind == QUEEN) {
    if (targets & pieceAttacks[4][sq]) a |= RookAttacks(sq, occ);
  }
  if constexpr (kind == BISHOP || kind == QUEEN) {
    if (targets & pieceAttacks[3][sq]) a |= BishopAttacks(sq, occ);
  }
  return a & targets;
#endif
  if constexpr (kind == ROOK || kind == QUEEN) {
    if (targets & (RANK_OF_A1 << (sq & 56))) a |= RankAttacks(sq, occ);
    if (targets & (FILE_OF_A1 << (sq & 7))) a |= FileAttacks(sq, occ);
  }
  if constexpr (kind == BISHOP || kind == QUEEN) {
    if (targets & diagonalMask[sq]) a |= DiagonalAttacks(sq, occ);
    if (targets & antidiagMask[sq]) a |= AntiDiagonalAttacks(sq, occ);
  }
  return a & targets;
}

// The squares on which a piece of `kind` of the side to move gives a direct check: where
// DirectCheck is true.
template <int kind>
inline u64 CheckSquares(CSort& s) {
  if constexpr (kind == KNIGHT) {
    u64 kings = s.Pieces(KING, s.side ^ 1), a = 0;
    while (kings) a |= pieceAttacks[2][PopLowestSquare(kings)];
    return a;
  } else {
    if (!s.raysReady) TakeRaysToKing(s);
    if constexpr (kind == BISHOP) return s.bishopRaysToKing;
    if constexpr (kind == ROOK) return s.rookRaysToKing;
    return s.rookRaysToKing | s.bishopRaysToKing;
  }
}

// The most moves a piece of a kind has (a queen in the middle of an empty board: 27).
template <int kind>
constexpr int MostMoves() {
  return kind == KNIGHT ? 8 : kind == BISHOP ? 13 : kind == ROOK ? 14 : 27;
}

// The picker's quiet moves of a knight, bishop, rook or queen, with their check bits and keys
// (the sorter's killers are plain, see PlainKillerKey). A piece whose moves surely fit the list
// and that no killer moves writes its moves from the checking squares without the key's tests;
// the others go through Push.
template <int kind>
inline void StagedQuietMoves(CSort& s, int& n, u64 targets, u64 pieces) {
  const u64 occ = s.occupied[0] | s.occupied[1];
  const u64 checks = CheckSquares<kind>(s);
  u64 killerSquares = 0;  // where the killers of this kind start
  for (const u32 k : s.killers)
    if (int((k >> 20) & 7) == kind) killerSquares |= squareBit[k & 63];
  constexpr uintptr_t quiet = uintptr_t(KEY_QUIET) << 23;
  constexpr uintptr_t toCheck = quiet ^ (uintptr_t(KEY_QUIET_CHECK) << 23 | uintptr_t(1) << 19);
  for (int i = 0; pieces && i < MAX_PIECES_OF_KIND; ++i) {
    const int from = PopLowestSquare(pieces);
    u64 set = TargetsOf<kind>(from, occ, targets);
    if ((killerSquares & squareBit[from]) || n + MostMoves<kind>() >= MAX_GENERATED_MOVES - 1) {
      while (set) {
        const int to = PopLowestSquare(set);
        Push<GEN_STAGED>(s, n, CJugada::Encode(from, to, kind, 0, 0, false, (checks & squareBit[to]) != 0));
      }
      continue;
    }
    const uintptr_t base = CJugada::Encode(from, 0, kind, 0, 0, false, false) | quiet;
    CJugada* out = s.moves + n;
    if (set & checks) {
      while (set) {
        const int to = PopLowestSquare(set);
        (out++)->word = (base | uintptr_t(to) << 6) ^ ((uintptr_t(0) - ((checks >> to) & 1)) & toCheck);
      }
    } else {
      while (set) (out++)->word = base | uintptr_t(PopLowestSquare(set)) << 6;
    }
    n = int(out - s.moves);
  }
}

// The picker's pawn steps of `colour` in the order of the plain generator, for a list with room
// for all of them: a pawn that no killer moves writes its steps from the checking squares
// without the key's tests.
template <int colour>
inline void StagedPawnSteps(CSort& s, int& n, u64 pawns, u64 occ) {
  constexpr int forward = colour == WHITE ? 8 : -8;
  constexpr u64 steppers = colour == WHITE ? 0x0000FFFFFFFFFF00ull : 0x00FFFFFFFFFF0000ull;  // ranks 2-6, 3-7
  constexpr u64 home = colour == WHITE ? 0xFF00ull : 0x00FF000000000000ull;
  u64 kings = s.Pieces(KING, colour ^ 1), checks = 0;
  while (kings) checks |= pieceAttacks[colour == WHITE ? 1 : 7][PopLowestSquare(kings)];
  u64 killerSquares = 0;
  for (const u32 k : s.killers)
    if (int((k >> 20) & 7) == PAWN) killerSquares |= squareBit[k & 63];
  constexpr uintptr_t quiet = uintptr_t(KEY_QUIET) << 23;
  constexpr uintptr_t toCheck = quiet ^ (uintptr_t(KEY_QUIET_CHECK) << 23 | uintptr_t(1) << 19);
  const uintptr_t pawn = CJugada::Encode(0, 0, PAWN, 0, 0, false, false) | quiet;
  // The pawns whose step or double step may land on a checking square.
  const u64 checkFrom = colour == WHITE ? (checks >> 8) | (checks >> 16) : (checks << 8) | (checks << 16);
  u64 set = pawns & steppers;
  while (set) {
    const int from = PopLowestSquare(set), to = from + forward;
    if (occ & squareBit[to]) continue;
    const bool twice = (home & squareBit[from]) && !(occ & squareBit[to + forward]);
    if ((killerSquares | checkFrom) & squareBit[from]) {
      if (killerSquares & squareBit[from]) {
        Push<GEN_STAGED>(s, n, CJugada::Encode(from, to, PAWN, 0, 0, false, (checks & squareBit[to]) != 0));
        if (twice)
          Push<GEN_STAGED>(
              s, n, CJugada::Encode(from, to + forward, PAWN, 0, 0, false, (checks & squareBit[to + forward]) != 0));
        continue;
      }
      s.moves[n++].word =
          (pawn | uintptr_t(from) | uintptr_t(to) << 6) ^ ((uintptr_t(0) - ((checks >> to) & 1)) & toCheck);
      if (twice)
        s.moves[n++].word = (pawn | uintptr_t(from) | uintptr_t(to + forward) << 6) ^
                            ((uintptr_t(0) - ((checks >> (to + forward)) & 1)) & toCheck);
      continue;
    }
    s.moves[n++].word = pawn | uintptr_t(from) | uintptr_t(to) << 6;
    if (twice) s.moves[n++].word = pawn | uintptr_t(from) | uintptr_t(to + forward) << 6;
  }
}

// The kind of the enemy's piece on a capture's square that holds one of at least `lowest`.
inline int CapturedKindFrom(const CSort& s, int sq, int lowest) {
  const u64* const sets = &s.board->pieces[0][s.side ^ 1];
  for (int k = lowest; k < KING; ++k)
    if ((sets[2 * k] >> sq) & 1) return k;
  return KING;
}

// Capture mode's captures of a knight, bishop, rook or queen, in the order of the plain
// generator. A capture of a kind below the mover's has a capture-mode key below
// KEY_GOOD_CAPTURES, and quiescence searches none of those: it is written as its squares and
// kind with key 0 and no captured kind, a place holder that selection passes over as it would
// pass over the capture (every other entry's key is higher) and swaps as it would swap it.
// `keeps` holds the enemy's pieces of the mover's kind and above.
template <int kind>
inline void CaptureModeMoves(CSort& s, int& n, u64 enemy, u64 keeps) {
  const u64 occ = s.occupied[0] | s.occupied[1];
  u64 pieces = s.Pieces(kind, s.side);
  for (int i = 0; pieces && i < MAX_PIECES_OF_KIND; ++i) {
    const int from = PopLowestSquare(pieces);
    u64 set = TargetsOf<kind>(from, occ, enemy);
    const u32 base = CJugada::Encode(from, 0, kind, 0, 0, false, false);
    while (set) {
      const int to = PopLowestSquare(set);
      u32 w = base | u32(to) << 6;
      if (keeps & squareBit[to]) {
        const int cap = CapturedKindFrom(s, to, kind);
        w |= u32(cap) << 16 | u32(KEY_GOOD_CAPTURES + cap - kind) << 23;
      }
      if (n < MAX_GENERATED_MOVES - 1) s.moves[n++].word = w;
    }
  }
}

// The picker's captures of a knight, bishop, rook or queen, with their check bits and keys: a
// capture is never a killer (see PlainKillerKey), so its key is the captured kind's staged value
// against the mover's, and its check bit whether the checking squares of the kind hold its square.
template <int kind>
inline void StagedCaptureMoves(CSort& s, int& n, u64 targets, u64 pieces) {
  const u64 occ = s.occupied[0] | s.occupied[1];
  const u64 checks = CheckSquares<kind>(s);
  for (int i = 0; pieces && i < MAX_PIECES_OF_KIND; ++i) {
    const int from = PopLowestSquare(pieces);
    const u32 base = CJugada::Encode(from, 0, kind, 0, 0, false, false);
    for (u64 set = TargetsOf<kind>(from, occ, targets); set;) {
      const int to = PopLowestSquare(set), cap = CapturedKind(s, to);
      const int v = kStagedValue[cap] - kStagedValue[kind];
      const u32 w = base | u32(to) << 6 | u32(cap) << 16 | u32((checks >> to) & 1) << 19 |
                    u32(v >= 0 ? KEY_GOOD_CAPTURES + v : KEY_CAPTURES + v) << 23;
      if (n < MAX_GENERATED_MOVES - 1) s.moves[n++].word = w;
    }
  }
}

// Moves of the first MAX_PIECES_OF_KIND pieces of one kind, in ascending square order, to the
// squares of their attack sets inside `targets`.
template <int kind, bool captures, int mode>
inline void PieceMoves(CSort& s, int& n, u64 targets) {
  const u64 occ = s.occupied[0] | s.occupied[1];
  u64 pieces = s.Pieces(kind, s.side);
  if constexpr (mode == GEN_STAGED) {
    if (!pieces) return;
    if constexpr (captures) return StagedCaptureMoves<kind>(s, n, targets, pieces);
    else return StagedQuietMoves<kind>(s, n, targets, pieces);
  }
  for (int i = 0; pieces && i < MAX_PIECES_OF_KIND; ++i) {
    const int from = PopLowestSquare(pieces);
    u64 set = TargetsOf<kind>(from, occ, targets);
    if constexpr (mode == GEN_COUNTING) {
      if (s.countFree & squareBit[from]) {
        CountAll(s, n, set);
        continue;
      }
    }
    while (set) {
      const int to = PopLowestSquare(set);
      Push<mode>(
          s, n,
          CJugada::Encode(from, to, kind, captures ? CapturedKind(s, to) : 0, 0, false, Checks<mode>(s, kind, to)));
    }
  }
}

// The four promotions of a pawn move, queen first.
template <int mode>
inline void Promotions(CSort& s, int& n, int from, int to, int captured) {
  for (int promo = QUEEN; promo >= KNIGHT; --promo)
    Push<mode>(s, n, CJugada::Encode(from, to, PAWN, captured, promo, false, Checks<mode>(s, promo, to)));
}

template <int mode>
int Captures(CSort& s) {
  int n = s.current;
  const int c = s.side, e = c ^ 1;
  const u64 enemy = s.occupied[e];
  const u64 occ = s.occupied[0] | s.occupied[1];

  // Capture mode: the enemy's pieces of each kind and above (see CaptureModeMoves).
  [[maybe_unused]] u64 kings = 0, queensUp = 0, rooksUp = 0, bishopsUp = 0, knightsUp = 0;
  if constexpr (mode == GEN_CAPTURE_KEYS) {
    kings = s.Pieces(KING, e);
    queensUp = s.Pieces(QUEEN, e) | kings;
    rooksUp = s.Pieces(ROOK, e) | queensUp;
    bishopsUp = s.Pieces(BISHOP, e) | rooksUp;
    knightsUp = s.Pieces(KNIGHT, e) | bishopsUp;
  }
  // Knights.
  if constexpr (mode == GEN_CAPTURE_KEYS) CaptureModeMoves<KNIGHT>(s, n, enemy, knightsUp);
  else PieceMoves<KNIGHT, true, mode>(s, n, enemy);
  // The king, not onto squares the enemy's pieces attack.
  if (s.Pieces(KING, c) && (pieceAttacks[6][s.kingSquare[c]] & enemy)) {
    if (!s.enemyAttacksReady) TakeEnemyAttacks(s);
    const int from = s.kingSquare[c];
    u64 set = pieceAttacks[6][from] & enemy & ~s.enemyAttacks;
    while (set) {
      const int to = PopLowestSquare(set);
      if constexpr (mode == GEN_CAPTURE_KEYS) {
        // Only a king capture keeps material; the others are place holders.
        u32 w = CJugada::Encode(from, to, KING, 0, 0, false, false);
        if (kings & squareBit[to]) w |= u32(KING) << 16 | u32(KEY_GOOD_CAPTURES) << 23;
        if (n < MAX_GENERATED_MOVES - 1) s.moves[n++].word = w;
      } else {
        Push<mode>(s, n, CJugada::Encode(from, to, KING, CapturedKind(s, to), 0, false, false));
      }
    }
  }
  // Pawn captures, en passant, promotions.
  const u64 pawns = s.Pieces(PAWN, c);
  const int captureRow = c == WHITE ? 7 : 1;
  const int lastRank = c == WHITE ? 7 : 0;
  // Only the pawns with an enemy piece on a capture square, still in ascending order.
  const u64 leftTargets = enemy & NOT_FILE_H, rightTargets = enemy & NOT_FILE_A;
  u64 set = pawns & (c == WHITE ? (leftTargets >> 7) | (rightTargets >> 9) : (leftTargets << 9) | (rightTargets << 7));
  while (set) {
    const int from = PopLowestSquare(set);
    u64 targets = pieceAttacks[captureRow][from] & enemy;
    while (targets) {
      const int to = PopLowestSquare(targets);
      const int cap = CapturedKind(s, to);
      if (RankOf(to) == lastRank) Promotions<mode>(s, n, from, to, cap);
      else Push<mode>(s, n, CJugada::Encode(from, to, PAWN, cap, 0, false, Checks<mode>(s, PAWN, to)));
    }
  }
  const int ep = s.epSquare;
  if (c == WHITE) {
    // Only onto an empty square behind a pawn that did pass: a FEN may name any square.
    if (ep >= 40 && ep <= 47 && (s.Pieces(PAWN, BLACK) & squareBit[ep - 8]) && !(occ & squareBit[ep])) {
      if (FileOf(ep) != 0 && (pawns & squareBit[ep - 9]))
        Push<mode>(s, n, CJugada::Encode(ep - 9, ep, PAWN, PAWN, 0, true, Checks<mode>(s, PAWN, ep)));
      if (FileOf(ep) != 7 && (pawns & squareBit[ep - 7]))
        Push<mode>(s, n, CJugada::Encode(ep - 7, ep, PAWN, PAWN, 0, true, Checks<mode>(s, PAWN, ep)));
    }
    u64 seventh = pawns & 0x00FF000000000000ull;
    while (seventh) {
      const int from = PopLowestSquare(seventh);
      if (!(occ & squareBit[from + 8])) Promotions<mode>(s, n, from, from + 8, 0);
    }
  } else {
    if (ep >= 16 && ep <= 23 && (s.Pieces(PAWN, WHITE) & squareBit[ep + 8]) && !(occ & squareBit[ep])) {
      if (FileOf(ep) != 0 && (pawns & squareBit[ep + 7]))
        Push<mode>(s, n, CJugada::Encode(ep + 7, ep, PAWN, PAWN, 0, true, Checks<mode>(s, PAWN, ep)));
      if (FileOf(ep) != 7 && (pawns & squareBit[ep + 9]))
        Push<mode>(s, n, CJugada::Encode(ep + 9, ep, PAWN, PAWN, 0, true, Checks<mode>(s, PAWN, ep)));
    }
    u64 second = pawns & 0x000000000000FF00ull;
    while (second) {
      const int from = PopLowestSquare(second);
      if (!(occ & squareBit[from - 8])) Promotions<mode>(s, n, from, from - 8, 0);
    }
  }
  // Queens, rooks, bishops.
  if constexpr (mode == GEN_CAPTURE_KEYS) {
    CaptureModeMoves<QUEEN>(s, n, enemy, queensUp);
    CaptureModeMoves<ROOK>(s, n, enemy, rooksUp);
    CaptureModeMoves<BISHOP>(s, n, enemy, bishopsUp);
  } else {
    PieceMoves<QUEEN, true, mode>(s, n, enemy);
    PieceMoves<ROOK, true, mode>(s, n, enemy);
    PieceMoves<BISHOP, true, mode>(s, n, enemy);
  }
  return n;
}

// The squares from one square to another of the same rank, both included.
inline u64 RankSpan(int a, int b) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return (squareBit[hi] << 1) - squareBit[lo];
}

// Castling under Chess960 rules: the king takes its own rook (the move's target square, the
// move marked by the en-passant bit). Every square between each piece and its destination,
// destinations included, is empty but for the two pieces themselves, and no square the king
// stands on or crosses, destination included, is attacked. That the king's destination is
// attacked once the rook has left its square (a slider behind the rook on the rank) is left to
// the legality test after the move, as for every king move.
template <int mode>
[[gnu::cold, gnu::noinline]] void Castles960(CSort& s, int& n) {
  const int c = s.side, f = s.castleFlags;
  if (f & (c == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING)) return;
  const int king = s.kingSquare[c];
  if (!(s.Pieces(KING, c) & squareBit[king])) return;
  if (!s.enemyAttacksReady) TakeEnemyAttacks(s);
  const u64 attacked = s.enemyAttacks | SnapshotPawnAttacks(s, c ^ 1);
  if (attacked & squareBit[king]) return;
  const u64 occ = s.occupied[0] | s.occupied[1], rooks = s.Pieces(ROOK, c);
  for (const int side : {CASTLE_SHORT, CASTLE_LONG}) {
    const int bit = c == WHITE ? (side == CASTLE_SHORT ? CASTLE_WHITE_H_ROOK : CASTLE_WHITE_A_ROOK)
                               : (side == CASTLE_SHORT ? CASTLE_BLACK_H_ROOK : CASTLE_BLACK_A_ROOK);
    const int rook = s.board->castleRook[c][side];
    if ((f & bit) || rook < 0 || !(rooks & squareBit[rook])) continue;
    const u64 kingPath = RankSpan(king, CastlingKingTo960(king, rook));
    const u64 rookPath = RankSpan(rook, CastlingRookTo960(king, rook));
    if ((kingPath | rookPath) & occ & ~(squareBit[king] | squareBit[rook])) continue;
    if (attacked & kingPath) continue;
    Push<mode>(s, n, CJugada::Encode(king, rook, KING, 0, 0, true, false));
  }
}

// The standard castlings of the side to move, never out of, through or into an attacked square.
template <int mode>
inline __attribute__((always_inline)) void StandardCastles(CSort& s, int& n, u64 occ) {
  const int c = s.side, e = c ^ 1;
  const int f = s.castleFlags;
  const bool mayCastle = c == WHITE ? !(f & CASTLE_WHITE_KING) && s.kingSquare[WHITE] == 4
                                    : !(f & CASTLE_BLACK_KING) && s.kingSquare[BLACK] == 60;
  if (!mayCastle) return;
  if (!s.enemyAttacksReady) TakeEnemyAttacks(s);
  const u64 attacked = s.enemyAttacks | SnapshotPawnAttacks(s, e);
  if (attacked & squareBit[s.kingSquare[c]]) return;
  // The king must stand on its home square too: a FEN may grant rights it has lost.
  if (c == WHITE) {
    const u64 rooks = s.Pieces(ROOK, WHITE);
    if (!(f & CASTLE_WHITE_H_ROOK) && !(occ & 0x60ull) && (rooks & squareBit[7]) && !(attacked & 0x60ull))
      Push<mode>(s, n, CJugada::Encode(4, 6, KING, 0, 0, false, false));
    if (!(f & CASTLE_WHITE_A_ROOK) && !(occ & 0x0Eull) && (rooks & squareBit[0]) && !(attacked & 0x0Cull))
      Push<mode>(s, n, CJugada::Encode(4, 2, KING, 0, 0, false, false));
  } else {
    const u64 rooks = s.Pieces(ROOK, BLACK);
    if (!(f & CASTLE_BLACK_H_ROOK) && !(occ & (0x60ull << 56)) && (rooks & squareBit[63]) &&
        !(attacked & (0x60ull << 56)))
      Push<mode>(s, n, CJugada::Encode(60, 62, KING, 0, 0, false, false));
    if (!(f & CASTLE_BLACK_A_ROOK) && !(occ & (0x0Eull << 56)) && (rooks & squareBit[56]) &&
        !(attacked & (0x0Cull << 56)))
      Push<mode>(s, n, CJugada::Encode(60, 58, KING, 0, 0, false, false));
  }
}

template <int mode>
void Quiets(CSort& s) {
  int n = s.count;
  const int c = s.side;
  const u64 occ = s.occupied[0] | s.occupied[1];
  const u64 empty = ~occ;
  if (s.Pieces(KING, c) && !s.enemyAttacksReady) TakeEnemyAttacks(s);

  // Castling, never out of, through or into an attacked square.
  if (Chess960()) [[unlikely]]
    Castles960<mode>(s, n);
  else StandardCastles<mode>(s, n, occ);
  // Knights, bishops, rooks, queens.
  PieceMoves<KNIGHT, false, mode>(s, n, empty);
  PieceMoves<BISHOP, false, mode>(s, n, empty);
  PieceMoves<ROOK, false, mode>(s, n, empty);
  PieceMoves<QUEEN, false, mode>(s, n, empty);
  // Pawn steps.
  u64 pawns = s.Pieces(PAWN, c);
  if constexpr (mode == GEN_COUNTING) {
    // The steps of the pawns that are counted, all at once; the others are written below.
    const u64 counted = pawns & s.countFree;
    const u64 rank3 = c == WHITE ? 0xFF0000ull : 0xFF0000000000ull;
    const u64 single =
        (c == WHITE ? (counted & 0x0000FFFFFFFFFF00ull) << 8 : (counted & 0x00FFFFFFFFFF0000ull) >> 8) & empty;
    const u64 twice = (c == WHITE ? (single & rank3) << 8 : (single & rank3) >> 8) & empty;
    CountAll(s, n, single);
    CountAll(s, n, twice);
    pawns &= ~counted;
  }
  if constexpr (mode == GEN_STAGED) {
    if (n + 56 < MAX_GENERATED_MOVES - 1) {  // 48 steps and 8 double steps at most
      if (c == WHITE) StagedPawnSteps<WHITE>(s, n, pawns, occ);
      else StagedPawnSteps<BLACK>(s, n, pawns, occ);
      pawns = 0;
    }
  }
  if (c == WHITE) {
    u64 set = pawns & 0x0000FFFFFFFFFF00ull;  // ranks 2 to 6
    while (set) {
      const int from = PopLowestSquare(set);
      if (occ & squareBit[from + 8]) continue;
      Push<mode>(s, n, CJugada::Encode(from, from + 8, PAWN, 0, 0, false, Checks<mode>(s, PAWN, from + 8)));
      if (RankOf(from) == 1 && !(occ & squareBit[from + 16]))
        Push<mode>(s, n, CJugada::Encode(from, from + 16, PAWN, 0, 0, false, Checks<mode>(s, PAWN, from + 16)));
    }
  } else {
    u64 set = pawns & 0x00FFFFFFFFFF0000ull;  // ranks 3 to 7
    while (set) {
      const int from = PopLowestSquare(set);
      if (occ & squareBit[from - 8]) continue;
      Push<mode>(s, n, CJugada::Encode(from, from - 8, PAWN, 0, 0, false, Checks<mode>(s, PAWN, from - 8)));
      if (RankOf(from) == 6 && !(occ & squareBit[from - 16]))
        Push<mode>(s, n, CJugada::Encode(from, from - 16, PAWN, 0, 0, false, Checks<mode>(s, PAWN, from - 16)));
    }
  }
  // King steps, not onto squares the enemy's pieces attack.
  if (s.Pieces(KING, c)) {
    const int from = s.kingSquare[c];
    u64 set = pieceAttacks[6][from] & empty & ~s.enemyAttacks;
    while (set) {
      const int to = PopLowestSquare(set);
      Push<mode>(s, n, CJugada::Encode(from, to, KING, 0, 0, false, false));
    }
  }
  s.count = n;
}

}  // namespace

int GenerateCaptures(CSort& s) { return Captures<GEN_PLAIN>(s); }
void GenerateQuiets(CSort& s) { Quiets<GEN_PLAIN>(s); }
// Other killers than the search's take the plain moves keyed one by one.
int GenerateKeyedCaptures(CSort& s) {
  if (PlainKillers(s)) return Captures<GEN_STAGED>(s);
  const int n = Captures<GEN_PLAIN>(s);
  KeyMoves(s, s.current, n - s.current);
  return n;
}
// The quiet moves start at the index SelectRest reads; other killers than the search's may key
// captures and checks as killers, and SelectRest then takes every move by the full selection.
void GenerateKeyedQuiets(CSort& s) {
  if (PlainKillers(s)) {
    s.quietFrom = s.killersEnd = s.count;
    return Quiets<GEN_STAGED>(s);
  }
  const int first = s.count;
  s.quietFrom = s.killersEnd = MAX_GENERATED_MOVES;
  Quiets<GEN_PLAIN>(s);
  KeyMoves(s, first, s.count - first);
}

namespace {

// The captures that keep material of capture mode, gathered with their keys in the generator's
// order (`seen` holds each key's bit above KEY_GOOD_CAPTURES, `tied` those of keys seen twice).
struct GoodCaptures {
  static constexpr int CAPACITY = 16;
  u32 words[CAPACITY];
  int n = 0;
  u32 seen = 0, tied = 0;

  // False when the list is full.
  bool Add(u32 w, int v) {
    if (n == CAPACITY) return false;
    tied |= seen & (1u << v);
    seen |= 1u << v;
    words[n++] = w | u32(KEY_GOOD_CAPTURES + v) << 23;
    return true;
  }
  // Whether every key but the highest is a key of one capture.
  bool TiedAtTheTopOnly() const { return (tied & ~(0x80000000u >> __builtin_clz(seen | 1))) == 0; }
};

// The kind of the enemy's piece (of at least `lowest`) on a capture's square.
inline int VictimFrom(const CDiagrama& b, int sq, int lowest) {
  const u64* const sets = &b.pieces[0][b.side ^ 1];
  for (int k = lowest; k < KING; ++k)
    if ((sets[2 * k] >> sq) & 1) return k;
  return KING;
}

// The captures of a knight, bishop, rook or queen that keep material: those of the enemy's
// pieces of its kind and above (`keeps`).
template <int kind>
inline bool AddPieceCaptures(const CDiagrama& b, GoodCaptures& g, u64 occ, u64 keeps) {
  u64 pieces = b.pieces[kind][b.side];
  for (int i = 0; pieces && i < MAX_PIECES_OF_KIND; ++i) {
    const int from = PopLowestSquare(pieces);
    for (u64 set = TargetsOf<kind>(from, occ, keeps); set;) {
      const int to = PopLowestSquare(set), cap = VictimFrom(b, to, kind);
      if (!g.Add(CJugada::Encode(from, to, kind, cap, 0, false, false), cap - kind)) return false;
    }
  }
  return true;
}

}  // namespace

int GoodCapturesBestFirst(const CDiagrama& b, CJugada* out) {
  const int c = b.side, e = c ^ 1;
  const u64 enemy = b.occupied[e], occ = b.occupied[0] | b.occupied[1];
  const u64 kings = b.pieces[KING][e], queensUp = b.pieces[QUEEN][e] | kings;
  const u64 rooksUp = b.pieces[ROOK][e] | queensUp, bishopsUp = b.pieces[BISHOP][e] | rooksUp;
  const u64 knightsUp = b.pieces[KNIGHT][e] | bishopsUp;
  // The king stands on the highest square of its set, as the sorter takes it.
  const u64 ownKings = b.pieces[KING][c];
  if (ownKings && (pieceAttacks[6][63 - __builtin_clzll(ownKings)] & kings)) return -1;
  GoodCaptures g;
  if (!AddPieceCaptures<KNIGHT>(b, g, occ, knightsUp)) return -1;
  // Every pawn capture, en passant and promotion keeps material.
  const u64 pawns = b.pieces[PAWN][c];
  const int captureRow = c == WHITE ? 7 : 1, lastRank = c == WHITE ? 7 : 0;
  const u64 leftTargets = enemy & NOT_FILE_H, rightTargets = enemy & NOT_FILE_A;
  for (u64 set =
           pawns & (c == WHITE ? (leftTargets >> 7) | (rightTargets >> 9) : (leftTargets << 9) | (rightTargets << 7));
       set;) {
    const int from = PopLowestSquare(set);
    for (u64 targets = pieceAttacks[captureRow][from] & enemy; targets;) {
      const int to = PopLowestSquare(targets), cap = VictimFrom(b, to, PAWN);
      if (RankOf(to) == lastRank) {
        for (int promo = QUEEN; promo >= KNIGHT; --promo)
          if (!g.Add(CJugada::Encode(from, to, PAWN, cap, promo, false, false), cap - PAWN + promo)) return -1;
      } else if (!g.Add(CJugada::Encode(from, to, PAWN, cap, 0, false, false), cap - PAWN)) {
        return -1;
      }
    }
  }
  const int ep = b.epSquare;
  const int forward = c == WHITE ? 8 : -8;
  if (c == WHITE ? ep >= 40 && ep <= 47 : ep >= 16 && ep <= 23) {
    if ((b.pieces[PAWN][e] & squareBit[ep - forward]) && !(occ & squareBit[ep])) {
      const int left = ep - forward - 1, right = ep - forward + 1;  // the takers' squares, in order
      if (FileOf(ep) != 0 && (pawns & squareBit[left]) &&
          !g.Add(CJugada::Encode(left, ep, PAWN, PAWN, 0, true, false), 0))
        return -1;
      if (FileOf(ep) != 7 && (pawns & squareBit[right]) &&
          !g.Add(CJugada::Encode(right, ep, PAWN, PAWN, 0, true, false), 0))
        return -1;
    }
  }
  for (u64 set = pawns & (c == WHITE ? 0x00FF000000000000ull : 0x000000000000FF00ull); set;) {
    const int from = PopLowestSquare(set);
    if (occ & squareBit[from + forward]) continue;
    for (int promo = QUEEN; promo >= KNIGHT; --promo)
      if (!g.Add(CJugada::Encode(from, from + forward, PAWN, 0, promo, false, false), promo - PAWN)) return -1;
  }
  if (!AddPieceCaptures<QUEEN>(b, g, occ, queensUp) || !AddPieceCaptures<ROOK>(b, g, occ, rooksUp) ||
      !AddPieceCaptures<BISHOP>(b, g, occ, bishopsUp) || !g.TiedAtTheTopOnly())
    return -1;
  // Best first, the captures of the highest key in the generator's order (the order of their
  // places in the whole list, which none of them leaves before selection takes it).
  for (int i = 0; i < g.n; ++i) {
    int j = i;
    const uintptr_t w = g.words[i];
    for (; j > 0 && (out[j - 1].word >> 23) < (w >> 23); --j) out[j] = out[j - 1];
    out[j].word = w;
  }
  return g.n;
}

int GenerateCaptureModeCaptures(CSort& s) { return Captures<GEN_CAPTURE_KEYS>(s); }

namespace {

// Where the quiet generator writes a move among the others: by kind in the order of Quiets
// (castling aside), then by square, a pawn's single step before its double step.
inline int QuietOrder(int kind, int from, int to) {
  constexpr int kindRank[8] = {0, 4, 0, 1, 2, 3, 5, 0};
  return kindRank[kind] << 12 | from << 6 | (kind == PAWN ? (to - from == 16 || from - to == 16) : to);
}

// Whether the quiet generator writes the move of a plain killer (a quiet move without a check
// bit, not castling) keyed as a killer: the mover is one of the first MAX_PIECES_OF_KIND of its
// kind and reaches the empty square as the generator moves it, and the move gives no direct
// check (a checking move's word differs from the killer's in its check bit). The list has room
// for every move of a side of at most sixteen pieces, as in every position a search runs on
// (the killers come from the searches only), so no move of it is left out for want of room.
bool WritesKiller(CSort& s, u32 k) {
  const int from = int(k & 63), to = int((k >> 6) & 63), kind = int((k >> 20) & 7);
  const int c = s.side;
  const u64 occ = s.occupied[0] | s.occupied[1], toBit = squareBit[to], pieces = s.Pieces(kind, c);
  if (!(pieces & squareBit[from]) || (occ & toBit)) return false;
  switch (kind) {
    case PAWN: {
      // Every pawn steps; a pawn of colour c on `to` attacks the king from where the king attacks it.
      const int forward = c == WHITE ? 8 : -8;
      const u64 steppers = c == WHITE ? 0x0000FFFFFFFFFF00ull : 0x00FFFFFFFFFF0000ull;
      const u64 home = c == WHITE ? 0xFF00ull : 0x00FF000000000000ull;
      if (!(steppers & squareBit[from])) return false;
      if (to != from + forward &&
          !(to == from + 2 * forward && (home & squareBit[from]) && !(occ & squareBit[from + forward])))
        return false;
      return !(pieceAttacks[c == WHITE ? 7 : 1][to] & s.Pieces(KING, c ^ 1));
    }
    case KING:
      if (from != s.kingSquare[c] || !(pieceAttacks[6][from] & toBit)) return false;
      if (!s.enemyAttacksReady) TakeEnemyAttacks(s);
      return !(s.enemyAttacks & toBit);
    default: break;
  }
  int below = 0;
  for (u64 rest = pieces & (squareBit[from] - 1); rest; rest &= rest - 1)
    if (++below >= MAX_PIECES_OF_KIND) return false;
  switch (kind) {
    case KNIGHT: return (pieceAttacks[2][from] & toBit) && !(pieceAttacks[2][to] & s.Pieces(KING, c ^ 1));
    case BISHOP: return (BishopAttacks(from, occ) & toBit) && !(CheckSquares<BISHOP>(s) & toBit);
    case ROOK: return (RookAttacks(from, occ) & toBit) && !(CheckSquares<ROOK>(s) & toBit);
    case QUEEN:
      return ((RookAttacks(from, occ) | BishopAttacks(from, occ)) & toBit) && !(CheckSquares<QUEEN>(s) & toBit);
    default: return false;
  }
}

}  // namespace

int KillersAhead(CSort& s) {
  if (!PlainKillers(s) || Chess960()) return -1;
  int n = 0, order[2];
  for (const u32 k : s.killers) {
    if (!k) continue;
    const int from = int(k & 63), to = int((k >> 6) & 63);
    if (int((k >> 20) & 7) == KING && (to - from == 2 || from - to == 2)) return -1;  // castling
    if (!WritesKiller(s, k)) continue;
    order[n] = QuietOrder(int((k >> 20) & 7), from, to);
    s.killersAhead[n++] = k;
  }
  if (n == 2 && order[1] < order[0]) {
    const u32 t = s.killersAhead[0];
    s.killersAhead[0] = s.killersAhead[1];
    s.killersAhead[1] = t;
  }
  return n;
}

int GenerateBareCaptures(CSort& s) { return Captures<GEN_BARE>(s); }
void GenerateBareQuiets(CSort& s) { Quiets<GEN_BARE>(s); }
int CountingCaptures(CSort& s) { return Captures<GEN_COUNTING>(s); }
void CountingQuiets(CSort& s) { Quiets<GEN_COUNTING>(s); }
