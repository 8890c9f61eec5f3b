/*
 * Draws a board as text with rank 8 on top. PrintBoard renders all 64 cells by square number, then
 * prints them rank by rank; ShowBoard and LogBoard only choose the stream.
 */
#include "board/diagram.h"

#include <cstring>

namespace {

constexpr const char* BORDER = "       +---+---+---+---+---+---+---+---+\n";

// The three characters of one square's cell.
void Cell(const CDiagrama& board, int square, char* cell) {
  const int colour = ColourOn(board, square);
  if (colour == WHITE || colour == BLACK) {
    const char edge = colour == WHITE ? '<' : '-';
    cell[0] = edge;
    // Kind 2 gives <C> for White and -C- for Black.
    cell[1] = board.pieceLetters[KindOn(board, square)];
    cell[2] = colour == WHITE ? '>' : '-';
  } else {
    cell[0] = ' ';
    cell[1] = SquareShade(square) == 1 ? '.' : ' ';
    cell[2] = ' ';
  }
  cell[3] = 0;
}

}  // namespace

void PrintBoard(CDiagrama& board, FILE* stream) {
  // Must precede the Cell calls, which read these letters; this write is why the board is not
  // const.
  std::memcpy(board.pieceLetters, " PCATDR", 8);
  char cells[64][4];
  for (int s = 0; s < 64; ++s) Cell(board, s, cells[s]);
  std::fprintf(stream, "\n%s", BORDER);
  for (int rank = 7; rank >= 0; --rank) {
    std::fprintf(stream, "   %2d  ", rank + 1);
    for (int file = 0; file < 8; ++file) std::fprintf(stream, "|%s", cells[MakeSquare(file, rank)]);
    std::fprintf(stream, "|\n%s", BORDER);
  }
  std::fprintf(stream, "         a   b   c   d   e   f   g   h\n\n");
}

void ShowBoard(CDiagrama& board) { PrintBoard(board, stdout); }

void LogBoard(CDiagrama& board) {
  // Append mode creates a missing file and keeps earlier diagrams.
  FILE* f = std::fopen(DIAGRAM_LOG, "a+");
  if (!f) return;
  PrintBoard(board, f);
  std::fclose(f);
}
