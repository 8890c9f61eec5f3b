// Move generation: the per-node move sorter CSort (a snapshot of the position),
// staged pseudo-legal generation with check bits, ordering keys and best-first selection with
// killer moves, the board's move list, the perft counter and SAN reading (san.h).
#pragma once

#include "board/attacks.h"
#include "board/board.h"

// Generation stages of a sorter.
enum SortStage : int {
  STAGE_START = 0,          // nothing generated yet
  STAGE_CAPTURES = 1,       // generating the captures
  STAGE_GOOD_CAPTURES = 2,  // handing out the captures and promotions with a key above 256
  STAGE_REST = 3,           // handing out everything else
  STAGE_CAPTURE_MODE = 4,   // capture generation during a capture-mode setup
  STAGE_KILLERS = 5,        // the losing captures, then the killers, before the quiet moves exist
};

// A legal position has at most ten pieces of a kind per colour (two plus eight promoted pawns;
// nine queens); the sorter gives moves to that many of each kind.
constexpr int MAX_PIECES_OF_KIND = 10;

// CSort: the move picker and saved position.
// The move sorter of one node. Setup takes a snapshot of the board's side, occupancy, castling,
// en passant and king squares; the piece sets it reads from the board, which the node's
// make and unmake put back before each next generation step. The generators look up the attack sets of the mover's
// pieces as they go, the lines from the enemy king when a check bit needs them, and the union of the enemy's attacks
// when a king move or the check test does, all from the snapshot. The killer slots belong to the object and survive
// setups: a sorter reused at the same depth carries its killers from node to node.
// Setup also saves the board's whole position, which PlyUnmake writes back.
struct CSort {
  CDiagrama* board;
  int stage;
  int count;       // index one past the last move
  int current;     // index of the next move to hand out
  u32 killers[2];  // low 23 bits of killer move words; 0 = empty
  int killerSlot;  // slot written last
  int side;
  int castleFlags;  // the board's values at setup
  int epSquare;
  int kingSquare[2];
  bool raysReady;          // rookRaysToKing and bishopRaysToKing hold their values
  bool enemyAttacksReady;  // enemyAttacks holds the union
  u64 enemyAttacks;        // squares the enemy's knights, sliders and king attack (no pawns)
  u64 rookRaysToKing;      // a rook or queen landing here gives check
  u64 bishopRaysToKing;    // a bishop or queen landing here gives check
  u64 occupied[2];
  u64 countFree;          // the counting generators count the moves from these squares
  int counted;            // and how many they counted
  int quietFrom;          // in STAGE_REST: the index of the first quiet move (SelectRest)
  int killersEnd;         // and that index plus the number of quiet moves keyed as killers
  u32 killersAhead[2];    // in STAGE_KILLERS: the killers that the quiet moves will hold, in their order,
  int killersAheadCount;  // how many
  int killersOut;         // and how many of them have been handed out
  bool bestFirst;         // capture mode: the list holds only captures that keep material, best first
                          // (then the setup took nothing else: the list is handed out by selection)
  BoardPosition saved;    // the board's position at setup, written back by PlyUnmake
  CJugada moves[MAX_GENERATED_MOVES];

  // A new sorter (not one of the pool) starts with no killers.
  void ClearKillers() {
    killers[0] = killers[1] = 0;
    killerSlot = 0;
  }
  void Setup(CDiagrama& b, int captureMode);
  // The piece sets are read from the board: whenever the sorter generates, the board below
  // the node is back on the position of the setup.
  u64 Pieces(int kind, int colour) const { return board->pieces[kind][colour]; }
};

// The union of the enemy's attack sets (see CSort).
void TakeEnemyAttacks(CSort& s);
// Squares the pawns of a colour attack, from the snapshot.
u64 SnapshotPawnAttacks(const CSort& s, int colour);
// True when the side to move was in check as the position stood at setup.
bool SnapshotInCheck(CSort& s);

// PLY: a search node's sorter holder, through which it uses one sorter of the sorter pool.
struct PLY {
  CSort* sorter;

  void Setup(CDiagrama& b, int captureMode) { sorter->Setup(b, captureMode); }
  CJugada NextMove();
  // NextMove, passing over the plain quiet moves that neither land on a square of `targets`
  // nor move the king: the moves that a node in check leaves unsearched.
  CJugada NextMoveTo(u64 targets);
};

// Tactical moves (captures, en passant, every promotion) written from `current`; returns the
// index one past the last. Quiet moves (castling, the rest) appended at `count`. These write the
// check bits and key 0.
int GenerateCaptures(CSort& s);
void GenerateQuiets(CSort& s);
// The same moves in the same order, with the variations their users need:
enum GenMode : int {
  GEN_PLAIN,         // check bits, key 0
  GEN_STAGED,        // check bits and the staged key (the picker)
  GEN_CAPTURE_KEYS,  // the capture-mode key, no check bits (quiescence reads none)
  GEN_BARE,          // no check bits, key 0 (perft)
  GEN_COUNTING,      // as GEN_BARE, and a move from a square of s.countFree (en passant
                     // excepted) is counted in s.counted instead of written (perft's last ply)
};
int GenerateKeyedCaptures(CSort& s);
void GenerateKeyedQuiets(CSort& s);
// The plain killers that GenerateKeyedQuiets will write keyed as killers, in the order it will
// write them, into s.killersAhead; -1 when that is not known without generating (killers that
// are not plain, a castling killer, Chess960 rules).
int KillersAhead(CSort& s);
// The whole capture-mode list: every capture, those that lose material as place holders (see
// Setup).
int GenerateCaptureModeCaptures(CSort& s);
// Capture mode's list when no two captures that keep material have the same key, but for the
// highest: then selection hands them out by their keys alone, best first, whatever else the
// list holds and wherever each stands in it (those of the highest key in their order in it, as
// no other entry is swapped past them), and the list is only those, written best first to
// `out`. Returns their number, or -1 (the whole list decides) when two keys below the highest
// are equal, there are more than 16 of them, or the side's king stands next to the enemy's (its
// capture of a king would keep material).
int GoodCapturesBestFirst(const CDiagrama& b, CJugada* out);
// False when the capture-mode generator surely writes no capture or promotion with a key from
// KEY_GOOD_CAPTURES up (quiescence would search none of its moves); true when it may.
inline bool MayCaptureWell(const CDiagrama& b) {
  constexpr u64 notFileA = 0xFEFEFEFEFEFEFEFEull, notFileH = 0x7F7F7F7F7F7F7F7Full;
  const int c = b.side, e = c ^ 1;
  const u64 enemy = b.occupied[e], occ = b.occupied[0] | b.occupied[1], pawns = b.pieces[PAWN][c];
  // Every pawn capture, en passant and promotion keeps material.
  const u64 leftTargets = enemy & notFileH, rightTargets = enemy & notFileA;
  if (pawns & (c == WHITE ? (leftTargets >> 7) | (rightTargets >> 9) | 0x00FF000000000000ull
                          : (leftTargets << 9) | (rightTargets << 7) | 0x000000000000FF00ull))
    return true;
  const int ep = b.epSquare;
  if (ep >= 16 && ep <= 47 && (pawns & pieceAttacks[c == WHITE ? 1 : 7][ep])) return true;
  // A piece keeps material taking a kind at least its own (kinds in the order of their numbers).
  const u64 kings = b.pieces[KING][e], queens = b.pieces[QUEEN][e] | kings, rooks = b.pieces[ROOK][e] | queens;
  const u64 bishops = b.pieces[BISHOP][e] | rooks, knights = b.pieces[KNIGHT][e] | bishops;
  const u64 ownKings = b.pieces[KING][c];
  if (ownKings && (pieceAttacks[6][63 - __builtin_clzll(ownKings)] & kings)) return true;
  for (u64 set = b.pieces[KNIGHT][c]; set;)
    if (pieceAttacks[2][PopLowestSquare(set)] & knights) return true;
  for (u64 set = b.pieces[QUEEN][c]; set;) {
    const int sq = PopLowestSquare(set);
    if ((pieceAttacks[4][sq] & queens) && (RookAttacks(sq, occ) & queens)) return true;
    if ((pieceAttacks[3][sq] & queens) && (BishopAttacks(sq, occ) & queens)) return true;
  }
  for (u64 set = b.pieces[ROOK][c]; set;) {
    const int sq = PopLowestSquare(set);
    if ((pieceAttacks[4][sq] & rooks) && (RookAttacks(sq, occ) & rooks)) return true;
  }
  for (u64 set = b.pieces[BISHOP][c]; set;) {
    const int sq = PopLowestSquare(set);
    if ((pieceAttacks[3][sq] & bishops) && (BishopAttacks(sq, occ) & bishops)) return true;
  }
  return false;
}
int GenerateBareCaptures(CSort& s);
void GenerateBareQuiets(CSort& s);
int CountingCaptures(CSort& s);
void CountingQuiets(CSort& s);

// Staged picker: the next move best key first, or the empty move when the node is done.
CJugada NextMove(CSort& s);
void KeyMoves(CSort& s, int first, int n);
void StoreKiller(CSort& s, CJugada move);
// Keys of the two orderings (staged, and capture mode for quiescence). In the staged key a
// bishop counts as a knight. The bands, best first: captures and promotions that gain or keep
// material from KEY_GOOD_CAPTURES up (quiescence searches only these), losing ones from
// KEY_CAPTURES up (the picker hands out every capture above KEY_CAPTURES before the quiet moves),
// the killers, the quiet moves, the quiet checks.
constexpr int KEY_GOOD_CAPTURES = 320;
constexpr int KEY_CAPTURES = 256;
constexpr int KEY_KILLER = 240;
constexpr int KEY_QUIET = 64;
constexpr int KEY_QUIET_CHECK = 16;
inline constexpr int kStagedValue[8] = {0, 1, 2, 2, 4, 5, 6, 0};
inline int StagedKey(const CSort& s, CJugada m) {
  const u32 low = m.Low23();
  if (low == s.killers[0] || low == s.killers[1]) return KEY_KILLER;
  if (m.IsQuiet()) return m.GivesCheck() ? KEY_QUIET_CHECK : KEY_QUIET;
  const int v = kStagedValue[m.Captured()] - kStagedValue[m.Kind()] + m.Promo();
  return v >= 0 ? KEY_GOOD_CAPTURES + v : KEY_CAPTURES + v;
}
inline int CaptureModeKey(CJugada m) {
  const int v = m.Captured() - m.Kind() + m.Promo();
  return v >= 0 ? KEY_GOOD_CAPTURES + v : KEY_CAPTURES + v;
}

// The scan of SelectBest over the entries from `current` up to `end`, past the key handed out last.
inline void SelectBestBefore(CSort& s, int end, int lastKey) {
  const int p = s.current;
  // The key is the top of the move word (the bits above 31 are zero), so a word above
  // `beat` holds a higher key than the best so far.
  int best = p;
  uintptr_t beat = s.moves[p].word | 0x7FFFFF;
  const CJugada* const moves = s.moves;
  for (int i = p + 1; i < end; ++i) {
    const uintptr_t w = moves[i].word;
    if (w > beat) {
      best = i;
      beat = w | 0x7FFFFF;
      if (int(w >> 23) == lastKey) break;
    }
  }
  if (best != p) {
    const CJugada t = s.moves[p];
    s.moves[p] = s.moves[best];
    s.moves[best] = t;
  }
}

// Moves the best remaining entry (highest key, lowest index among equals) to `current`.
// Keys are handed out in non-increasing order, so an entry whose key equals the key handed out
// last is already the best: the scan takes it at once or stops at the first such entry.
inline void SelectBest(CSort& s) {
  const int p = s.current;
  if (p >= s.count) return;
  const int lastKey = p > 0 ? s.moves[p - 1].Key() : -1;
  if (s.moves[p].Key() == lastKey) return;
  SelectBestBefore(s, s.count, lastKey);
}

// SelectBest for STAGE_REST, the same choice. The moves left there are the losing captures
// before the quiet moves' index, then the quiet moves: killers, the other quiet moves, the quiet
// checks. The captures go out first, and a capture chosen changes places with another one, so
// while `current` is below the quiet moves' index the best is among the entries below it. Then
// the killers go out, so once `current` has passed the captures and as many moves as there are
// killers the best left is the first quiet move of the highest key left: a killer while killers
// are left, then the first plain quiet move, and when none is left the quiet check at
// `current`. The scan then stops at the first move of that key.
inline void SelectRest(CSort& s) {
  const int p = s.current;
  if (p >= s.count) return;
  const int lastKey = p > 0 ? s.moves[p - 1].Key() : -1;
  if (s.moves[p].Key() == lastKey) return;
  if (p < s.quietFrom) {
    SelectBestBefore(s, s.quietFrom < s.count ? s.quietFrom : s.count, lastKey);
    return;
  }
  const uintptr_t want = uintptr_t(p < s.killersEnd ? KEY_KILLER : KEY_QUIET);
  CJugada* const moves = s.moves;
  if ((moves[p].word >> 23) == want) return;
  for (int i = p + 1, n = s.count; i < n; ++i) {
    if ((moves[i].word >> 23) == want) {
      const CJugada t = moves[p];
      moves[p] = moves[i];
      moves[i] = t;
      return;
    }
  }
}

[[gnu::always_inline]] inline void CSort::Setup(CDiagrama& b, int captureMode) {
  board = &b;
  SavePosition(b, saved);
  // Capture mode with a best-first list: its selection needs nothing else of the sorter (the
  // list is handed out by selection alone, no generation follows).
  if (captureMode) {
    current = 0;
    const int n = GoodCapturesBestFirst(b, moves);
    if (n >= 0) {
      count = n;
      bestFirst = true;
      moves[count].word = 0;
      stage = STAGE_GOOD_CAPTURES;
      return;
    }
  }
  // Copy the position.
  occupied[0] = b.occupied[0];
  occupied[1] = b.occupied[1];
  side = b.side;
  castleFlags = b.castleFlags;
  epSquare = b.epSquare;
  // A colour without a king keeps the board's square (always on the board); with several kings
  // the highest one counts.
  for (int c = 0; c < 2; ++c) {
    const u64 kings = Pieces(KING, c);
    kingSquare[c] = kings ? 63 - __builtin_clzll(kings) : b.kingSquare[c];
  }
  current = count = 0;
  raysReady = enemyAttacksReady = false;
  countFree = 0;
  counted = 0;

  if (!captureMode) {
    stage = STAGE_START;
    return;
  }
  // Capture mode: the captures at once, with their keys.
  stage = STAGE_CAPTURE_MODE;
  bestFirst = false;
  moves[current].word = 0;
  count = GenerateCaptureModeCaptures(*this);
  moves[count].word = 0;
  stage = STAGE_GOOD_CAPTURES;
}

// The last stage's step inline, the others through NextMove. Past the killers a plain quiet
// move at `current` is the one SelectRest takes (the first quiet move of the highest key left),
// without its tests.
inline CJugada PLY::NextMove() {
  CSort& s = *sorter;
  if (s.stage == STAGE_REST && s.current < s.count) {
    const int p = s.current;
    if (!(p >= s.killersEnd && (s.moves[p].word >> 23) == uintptr_t(KEY_QUIET))) SelectRest(s);
    return s.moves[s.current++];
  }
  return ::NextMove(s);
}

// The plain quiet moves past the killers are taken in their order without a swap (see
// PLY::NextMove), so those passed over leave the list as handing them out would.
inline CJugada PLY::NextMoveTo(u64 targets) {
  CSort& s = *sorter;
  if (s.stage == STAGE_REST && s.current >= s.killersEnd) {
    int p = s.current;
    for (const int n = s.count; p < n; ++p) {
      const uintptr_t w = s.moves[p].word;
      if ((w >> 23) != uintptr_t(KEY_QUIET) || (targets & squareBit[(w >> 6) & 63]) || ((w >> 20) & 7) == KING) break;
    }
    s.current = p;
  }
  return NextMove();
}

// Make and unmake of the probe searches, on the board the ply's sorter was set up from;
// PlyUnmake writes back the position the sorter saved at its setup (every move of the node is
// made on that position), whatever the move.
inline void PlyMake(PLY& ply, CJugada move) { MakeMove(*ply.sorter->board, move); }
inline void PlyUnmake(PLY& ply, CJugada) { RestorePosition(*ply.sorter->board, ply.sorter->saved); }

// The pieces that stand alone between square k and a slider of `colour` that moves along their
// line (either colour's pieces), and the sliders that reach k already: only a move from one of
// these squares can open such a line to k, or leave it open (a slider moving away along it).
inline u64 SoleBlockers(const CDiagrama& b, int k, int colour) {
  const u64 occ = b.occupied[0] | b.occupied[1];
  const u64 queens = b.pieces[QUEEN][colour];
  u64 out = 0;
  for (u64 sliders = ((b.pieces[ROOK][colour] | queens) & pieceAttacks[4][k]) |
                     ((b.pieces[BISHOP][colour] | queens) & pieceAttacks[3][k]);
       sliders;) {
    const int sq = PopLowestSquare(sliders);
    const u64 between = kBetween[size_t(k)][size_t(sq)] & occ;
    if (!(between & (between - 1))) out |= between ? between : squareBit[sq];
  }
  return out;
}

// Which moves of a position whose side to move is not in check may leave its king attacked:
// those from the squares of `suspects`, the pieces that stand alone between the king and an
// enemy slider of their line (a move from there may uncover the king), the king's own square
// and the pawns that may take en passant. A move from elsewhere cannot, and needs no attack test. A king capture
// (not made) leaves the position as it stands, out of check. With more than one king of the
// mover every move is suspect.
struct UncoverGuard {
  u64 suspects;
  int mover;

  explicit UncoverGuard(const CDiagrama& b) : mover(b.side) {
    const int k = b.kingSquare[mover], ep = b.epSquare;
    const u64 takers = ep >= 0 && ep < 64 ? pieceAttacks[mover == WHITE ? 1 : 7][ep] : ~u64(0);
    suspects = SoleBlockers(b, k, mover ^ 1) | squareBit[k] | (b.pieces[PAWN][mover] & takers);
    if (b.pieces[KING][mover] != squareBit[k]) suspects = ~u64(0);
  }

  bool NeedsTest(CJugada m) const { return (suspects & squareBit[m.From()]) != 0; }
  // The move made on `after` left the mover's king attacked.
  bool Illegal(const CDiagrama& after, CJugada m) const {
    return NeedsTest(m) && SquareAttacked(after, after.kingSquare[mover], mover);
  }
};

// Whether a move made on the board left the opponent in check, for moves generated with check
// bits. The bit is exact for a check by the arriving piece: a slider's lines were looked along
// with the pieces as they stood before the move, and the move only empties its square (a piece
// moving away from the king along its line was checking it already, and stands on a line
// below). A king capture is not made and gives no check, as its bit says. The moves from the
// squares of `suspects` take the attack test instead: the pieces that stand alone between the
// enemy king and one of the mover's sliders of their line (a move from there may uncover the
// king), the pawns that may promote or take en passant, and the kings' home squares (castling
// moves a rook; under Chess960 rules every square of the back ranks). Without exactly one enemy king, on its square,
// every move takes the test. The position must not have the opponent in check already, as no search node below a
// probe's root has: the root's moves and every move below them are legal.
struct CheckOfMove {
  u64 suspects;

  explicit CheckOfMove(const CDiagrama& b) {
    const int side = b.side, e = side ^ 1, k = b.kingSquare[e], ep = b.epSquare;
    const u64 pawns = b.pieces[PAWN][side];
    const u64 takers = ep >= 0 && ep < 64 ? pieceAttacks[side == WHITE ? 1 : 7][ep] : ~u64(0);
    suspects = SoleBlockers(b, k, side) | (pawns & (side == WHITE ? 0x00FF000000000000ull : 0x000000000000FF00ull)) |
               (pawns & takers) | castlingKingSquares.load(std::memory_order_relaxed);
    if (b.pieces[KING][e] != squareBit[k]) suspects = ~u64(0);
  }

  bool InCheck(const CDiagrama& after, CJugada m) const {
    if (suspects & squareBit[m.From()]) return SquareAttacked(after, after.kingSquare[after.side], after.side);
    return m.GivesCheck();
  }
};

// The board's own move list, in picker order, pseudo-legal.
void BuildMoveList(CDiagrama& board);
// Perft count: the legal leaf positions at a depth below the board (0 for depth 0).
int64_t PerftCount(CDiagrama& board, int depth);
