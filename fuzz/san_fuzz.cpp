// Move texts through FindSanMove and PlaySanMove. The first byte picks a position, the rest is
// the text. Checks: finding leaves the board as it was, a found entry is inside the move list
// and legal, and playing it gives the position of making that entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board.h"
#include "movegen/movegen.h"
#include "movegen/san.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - ",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - ",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - ",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 ",
    "1k6/8/8/8/8/8/8/R3K2R w KQ - ",       // two rooks that reach d1
    "4k3/8/8/2N1N3/8/2N1N3/8/4K3 w - - ",  // four knights that reach d4
};

CDiagrama board;
bool initialised = false;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!initialised) {
    InitBoard(board);
    initialised = true;
  }
  if (size < 1 || size > 1024) return 0;
  const char* fen = POSITIONS[data[0] % (sizeof POSITIONS / sizeof *POSITIONS)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ReadFen(board, fen, 0);
  BuildMoveList(board);
  char before[FEN_BUFFER], after[FEN_BUFFER];
  WriteFen(board, before);

  const int found = FindSanMove(board, text.c_str());
  WriteFen(board, after);
  Check(std::strcmp(before, after) == 0);
  Check(found >= 0 && found <= board.moveCount);
  if (!found) return 0;
  const CJugada move = board.moves[found - 1];
  Check(MoveIsLegal(board, move) == 1);

  CDiagrama made = board;
  MakeMove(made, move);
  WriteFen(made, before);
  Check(PlaySanMove(board, text.c_str()) == found);
  WriteFen(board, after);
  Check(std::strcmp(before, after) == 0);
  return 0;
}
