// Arbitrary text through ReadFen (plain and mirrored), WriteFen and the board's move list.
// Checks: the written text fits its buffer, reading the written text back gives the same text,
// and making then unmaking every move of the list restores the position.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board.h"
#include "movegen/movegen.h"

namespace {

CDiagrama board;
bool initialised = false;

// The written text is the position's identity only for a board that holds at most one piece
// per square (a text with more than eight ranks piles pieces up on a1) and whose en-passant
// field is a real square.
bool WellFormed(const CDiagrama& b) {
  if (b.epSquare < 0 || b.epSquare >= 64) return false;
  int pieces = 0;
  u64 all = 0;
  for (int k = PAWN; k <= KING; ++k)
    for (int c = WHITE; c <= BLACK; ++c) {
      pieces += __builtin_popcountll(b.pieces[k][c]);
      all |= b.pieces[k][c];
    }
  return pieces == __builtin_popcountll(all);
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void RoundTrip(const char* text, int mirror) {
  char first[FEN_BUFFER + 8], second[FEN_BUFFER + 8];
  std::memset(first, 0x7f, sizeof first);
  ReadFen(board, text, mirror);
  WriteFen(board, first);
  Check(std::memchr(first, 0, FEN_BUFFER) != nullptr);  // NUL inside the 88 bytes callers give
  if (!WellFormed(board)) return;
  ReadFen(board, first, 0);
  WriteFen(board, second);
  Check(std::strcmp(first, second) == 0);

  // Make and unmake every pseudo-legal move of the list on a board with both kings.
  if (board.pieces[KING][WHITE] == 0 || board.pieces[KING][BLACK] == 0) return;
  BuildMoveList(board);
  Check(board.moveCount >= 0 && board.moveCount < MAX_GENERATED_MOVES);
  const int count = board.moveCount;
  CJugada moves[MAX_GENERATED_MOVES];
  std::memcpy(moves, board.moves, sizeof moves);
  const int castle = board.castleFlags, ep = board.epSquare;
  for (int i = 0; i < count; ++i) {
    if (!MakeMove(board, moves[i])) continue;
    UnmakeMove(board, moves[i]);
    board.castleFlags = castle;
    board.epSquare = ep;
    WriteFen(board, second);
    Check(std::strcmp(first, second) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!initialised) {
    InitBoard(board);
    initialised = true;
  }
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL
  RoundTrip(text.c_str(), 0);
  RoundTrip(text.c_str(), 1);
  return 0;
}
