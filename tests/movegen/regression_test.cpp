// Inputs found by fuzzing the board readers and the command loop, kept as regression tests.
#include <gtest/gtest.h>

#include <string>

#include "../board/test_positions.h"
#include "movegen/movegen.h"

namespace {

using test_positions::Board;

std::string Fen(const CDiagrama& b) {
  char text[FEN_BUFFER];
  WriteFen(b, text);
  return text;
}

// Castling rights that the king has lost by standing elsewhere: a FEN may still grant them
// (or leave them granted by stopping before its castling field). No castling move may come out,
// and every move of the list must make and unmake back to the same position.
TEST(FuzzRegression, CastlingRightsWithoutTheKingOnItsSquare) {
  const char* cases[] = {
      "4k3/8/8/8/8/8/8/3K3R w K - 0 1",
      "4k3/8/8/8/8/8/8/R4K2 w Q - 0 1",
      "r5k1/8/8/8/8/8/8/4K3 b q - 0 1",
      "1k5r/8/8/8/8/8/8/4K3 b k - 0 1",
      "r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1",  // placement only: every right granted
  };
  for (const char* fen : cases) {
    for (int side : {WHITE, BLACK}) {
      CDiagrama b = Board(fen);
      if (std::string(fen).find(' ') == std::string::npos) b.side = side;
      const std::string before = Fen(b);
      BuildMoveList(b);
      const int castle = b.castleFlags, ep = b.epSquare;
      for (int i = 0; i < b.moveCount; ++i) {
        const CJugada m = b.moves[i];
        const int step = m.To() - m.From();
        EXPECT_FALSE(m.Kind() == KING && (step == 2 || step == -2)) << fen << ": " << MoveToText(m);
        if (!MakeMove(b, m)) continue;
        UnmakeMove(b, m);
        b.castleFlags = castle;
        b.epSquare = ep;
        EXPECT_EQ(Fen(b), before) << fen << " after " << MoveToText(m);
      }
    }
  }
}

// The same rights with the king at home still castle.
TEST(FuzzRegression, CastlingWithTheKingAtHomeStillGenerated) {
  CDiagrama b = Board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  BuildMoveList(b);
  int castles = 0;
  for (int i = 0; i < b.moveCount; ++i)
    if (b.moves[i].Kind() == KING &&
        (b.moves[i].To() - b.moves[i].From() == 2 || b.moves[i].From() - b.moves[i].To() == 2))
      ++castles;
  EXPECT_EQ(castles, 2);
}

// An en-passant field with no pawn behind it: capturing "en passant" there would take away
// whatever stands on that square and put a pawn back on unmake.
TEST(FuzzRegression, EnPassantOnlyBehindAPawnThatPassed) {
  struct Case {
    const char* fen;
    int epCaptures;
  } cases[] = {
      {"1b6/1P6/8/2KB4/pk6/8/8/8 b - b3 0 1", 0},  // the Black king stands behind b3
      {"4k3/8/8/8/1p6/8/8/4K3 b - c3 0 1", 0},     // c4 is empty
      {"4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1", 0},    // e5 holds a White pawn
      {"4k3/8/8/8/1Pp5/1p6/8/4K3 b - b3 0 1", 0},  // b3 itself is taken
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},     // no Black pawn on e5 to take
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 1},
      {"4k3/8/8/8/1pP5/8/8/4K3 b - c3 0 1", 1},
  };
  for (const Case& c : cases) {
    CDiagrama b = Board(c.fen);
    const std::string before = Fen(b);
    BuildMoveList(b);
    const int castle = b.castleFlags, ep = b.epSquare;
    int epCaptures = 0;
    for (int i = 0; i < b.moveCount; ++i) {
      const CJugada m = b.moves[i];
      epCaptures += m.EnPassant();
      if (!MakeMove(b, m)) continue;
      UnmakeMove(b, m);
      b.castleFlags = castle;
      b.epSquare = ep;
      EXPECT_EQ(Fen(b), before) << c.fen << " after " << MoveToText(m);
    }
    EXPECT_EQ(epCaptures, c.epCaptures) << c.fen;
  }
}

// The same with a pawn that could take: 6 legal moves (five king moves and d6, no d5xe6), and
// counting two plies leaves the board as it was.
TEST(FuzzRegression, EnPassantSquareWithNoPawnBehindIsNoCapture) {
  CDiagrama b = Board("4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1");
  const std::string before = Fen(b);
  EXPECT_EQ(PerftCount(b, 1), 6);
  EXPECT_EQ(Fen(b), before);
  PerftCount(b, 2);
  EXPECT_EQ(Fen(b), before);
}

}  // namespace
