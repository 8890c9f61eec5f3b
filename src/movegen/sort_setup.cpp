#include "movegen/movegen.h"

namespace {

constexpr u64 NOT_FILE_A = 0xFEFEFEFEFEFEFEFEull;
constexpr u64 NOT_FILE_H = 0x7F7F7F7F7F7F7F7Full;

// Attack sets of the pieces of one kind and colour into their slots; returns how many.
template <typename Attacks>
inline int SnapshotKind(CSort& s, int colour, int kind, u64& unionSet, Attacks attacksOf) {
  u64 set = s.Pieces(kind, colour);
  int i = 0;
  while (set && i < MAX_PIECES_OF_KIND) {
    const int sq = PopLowestSquare(set);
    const u64 a = attacksOf(sq);
    s.attacks[colour][SlotBase(kind) + i] = a;
    s.squares[colour][SlotBase(kind) + i] = sq;
    unionSet |= a;
    ++i;
  }
  return i;
}

}  // namespace

void CSort::Setup(CDiagrama& b, int captureMode) {
  // Copy the position.
  board = &b;
  occupied[0] = b.occupied[0];
  occupied[1] = b.occupied[1];
  for (int k = PAWN; k <= KING; ++k) {
    pieces[k - 1][0] = b.pieces[k][0];
    pieces[k - 1][1] = b.pieces[k][1];
  }
  side = b.side;
  castleFlags = b.castleFlags;
  epSquare = b.epSquare;
  // A colour without a king keeps the board's square (always on the board).
  kingSquare[0] = b.kingSquare[0];
  kingSquare[1] = b.kingSquare[1];

  // Empty the move list and the attack snapshot.
  current = count = 0;
  // The union, the piece slots and the king slot; no other entry is ever written or read.
  for (auto& row : attacks) {
    row[SLOT_UNION] = 0;
    for (int i = SlotBase(KNIGHT); i <= SLOT_KING; ++i) row[i] = 0;
  }
  for (int c = 0; c < 2; ++c) queenCount[c] = rookCount[c] = knightCount[c] = bishopCount[c] = 0;

  // Pawn attacks.
  const u64 wp = Pieces(PAWN, WHITE), bp = Pieces(PAWN, BLACK);
  pawnAttacks[0] = ((wp & NOT_FILE_A) << 7) | ((wp & NOT_FILE_H) << 9);
  pawnAttacks[1] = ((bp & NOT_FILE_H) >> 7) | ((bp & NOT_FILE_A) >> 9);

  // Kings.
  for (int c = 0; c < 2; ++c) {
    u64 set = Pieces(KING, c);
    while (set) {
      const int sq = PopLowestSquare(set);
      attacks[c][SLOT_KING] = pieceAttacks[6][sq];
      squares[c][SLOT_KING] = sq;
      kingSquare[c] = sq;
    }
  }

  // The lines from the enemy king.
  const u64 occ = occupied[0] | occupied[1];
  const int e = kingSquare[side ^ 1];
  if (e >= 0 && e < 64) {
    rookRaysToKing = RookAttacks(e, occ);
    bishopRaysToKing = BishopAttacks(e, occ);
  }

  // The attack set of every piece, and each colour's union.
  for (int c = 0; c < 2; ++c) {
    u64 u = attacks[c][SLOT_KING];
    knightCount[c] = SnapshotKind(*this, c, KNIGHT, u, [](int sq) { return pieceAttacks[2][sq]; });
    rookCount[c] = SnapshotKind(*this, c, ROOK, u, [occ](int sq) { return RookAttacks(sq, occ); });
    bishopCount[c] = SnapshotKind(*this, c, BISHOP, u, [occ](int sq) { return BishopAttacks(sq, occ); });
    queenCount[c] = SnapshotKind(*this, c, QUEEN, u,
                                 [occ](int sq) { return RookAttacks(sq, occ) | BishopAttacks(sq, occ); });
    attacks[c][SLOT_UNION] = u;
  }

  // A normal sorter starts with the staged generation; a capture-mode one (quiescence)
  // generates and keys its captures now.
  if (!captureMode) {
    stage = STAGE_START;
    return;
  }
  stage = STAGE_CAPTURE_MODE;
  moves[current].word = 0;
  count = GenerateCaptures(*this);
  moves[count].word = 0;
  for (int i = current; i < count; ++i) moves[i].SetKey(CaptureModeKey(moves[i]));
  stage = STAGE_GOOD_CAPTURES;
}
