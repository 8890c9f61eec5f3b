#include "board/diagram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DiagramLines(const char* fen) {
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, fen, 0);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  PrintBoard(b, f);
  // Closing the stream brings text and size up to date; the buffer is then the caller's to free,
  // once copied.
  std::fclose(f);
  std::vector<std::string> lines;
  std::string all(text, size), cur;
  std::free(text);
  for (char c : all) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  EXPECT_TRUE(cur.empty()) << "the diagram ends with a line feed";
  return lines;
}

TEST(Diagram, StartPosition) {
  const auto lines = DiagramLines("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  ASSERT_EQ(lines.size(), 20u);  // the leading empty line and 19 more
  EXPECT_EQ(lines[0], "");
  const std::string border = "       +---+---+---+---+---+---+---+---+";
  for (int i = 1; i <= 17; i += 2) EXPECT_EQ(lines[i], border);
  EXPECT_EQ(lines[2], "    8  |-T-|-C-|-A-|-D-|-R-|-A-|-C-|-T-|");
  EXPECT_EQ(lines[4], "    7  |-P-|-P-|-P-|-P-|-P-|-P-|-P-|-P-|");
  EXPECT_EQ(lines[6], "    6  | . |   | . |   | . |   | . |   |");
  EXPECT_EQ(lines[8], "    5  |   | . |   | . |   | . |   | . |");
  EXPECT_EQ(lines[14], "    2  |<P>|<P>|<P>|<P>|<P>|<P>|<P>|<P>|");
  EXPECT_EQ(lines[16], "    1  |<T>|<C>|<A>|<D>|<R>|<A>|<C>|<T>|");
  EXPECT_EQ(lines[18], "         a   b   c   d   e   f   g   h");
  EXPECT_EQ(lines[19], "");
}

TEST(Diagram, EmptyBoardDotsTheLightSquares) {
  const auto lines = DiagramLines("8/8/8/8/8/8/8/8 w - -");
  ASSERT_EQ(lines.size(), 20u);
  for (int rank = 0; rank < 8; ++rank) {
    const std::string& row = lines[2 + 2 * (7 - rank)];
    for (int file = 0; file < 8; ++file) {
      const char mark = row[size_t(7 + 4 * file + 2)];
      EXPECT_EQ(mark, (file + rank) % 2 ? '.' : ' ') << "file " << file << " rank " << rank;
      EXPECT_EQ(SquareShade(MakeSquare(file, rank)), (file + rank) % 2);
    }
  }
}

}  // namespace
