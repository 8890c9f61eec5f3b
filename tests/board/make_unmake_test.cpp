#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "test_positions.h"

namespace {

using test_positions::Board;

// Every field that make and unmake may touch, the move list and the tables included.
::testing::AssertionResult SameBoard(const CDiagrama& a, const CDiagrama& b) {
  if (a.side != b.side) return ::testing::AssertionFailure() << "side";
  for (int c = 0; c < 2; ++c) {
    if (a.occupied[c] != b.occupied[c]) return ::testing::AssertionFailure() << "occupied " << c;
    if (a.kingSquare[c] != b.kingSquare[c]) return ::testing::AssertionFailure() << "kingSquare " << c;
    for (int k = 0; k < 7; ++k)
      if (a.pieces[k][c] != b.pieces[k][c]) return ::testing::AssertionFailure() << "pieces " << k << " " << c;
  }
  if (a.castleFlags != b.castleFlags) return ::testing::AssertionFailure() << "castleFlags";
  if (a.epSquare != b.epSquare) return ::testing::AssertionFailure() << "epSquare";
  if (a.score != b.score) return ::testing::AssertionFailure() << "score " << a.score << " " << b.score;
  if (a.lastMove.word != b.lastMove.word) return ::testing::AssertionFailure() << "lastMove";
  if (a.moveCount != b.moveCount || std::memcmp(a.moves, b.moves, sizeof a.moves))
    return ::testing::AssertionFailure() << "move list";
  if (std::memcmp(a.pieceSquare, b.pieceSquare, sizeof a.pieceSquare)) return ::testing::AssertionFailure() << "tables";
  return ::testing::AssertionSuccess();
}

// The board invariants: occupancy is the union of the piece sets, each square in one set only,
// the king squares hold the kings, the running score is the sum of the tables.
::testing::AssertionResult Consistent(const CDiagrama& b) {
  u64 seen = 0;
  for (int c = 0; c < 2; ++c) {
    u64 all = 0;
    for (int k = PAWN; k <= KING; ++k) {
      if (b.pieces[k][c] & seen) return ::testing::AssertionFailure() << "square in two sets";
      seen |= b.pieces[k][c];
      all |= b.pieces[k][c];
    }
    if (all != b.occupied[c]) return ::testing::AssertionFailure() << "occupied " << c;
    if (b.pieces[KING][c] && !(b.pieces[KING][c] & squareBit[b.kingSquare[c]]))
      return ::testing::AssertionFailure() << "kingSquare " << c;
  }
  CDiagrama fresh = b;
  RecomputeScore(fresh);
  if (fresh.score != b.score) return ::testing::AssertionFailure() << "score " << b.score << " != " << fresh.score;
  return ::testing::AssertionSuccess();
}

// The move of the board's list with these squares (and promotion kind).
CJugada Find(CDiagrama& b, int from, int to, int promo = 0) {
  BuildMoveList(b);
  for (int i = 0; i < b.moveCount; ++i)
    if (b.moves[i].From() == from && b.moves[i].To() == to && b.moves[i].Promo() == promo) return b.moves[i];
  ADD_FAILURE() << "no move " << from << "-" << to;
  return CJugada{0};
}

// From every perft-suite position every pseudo-legal move two plies deep is made and taken back
// (with MakeMove/UnmakeMove and with the ply pair); every field comes back, and the running
// score always equals a fresh sum of the tables.
TEST(MakeUnmake, TwoPliesFromEverySuitePositionRestoreEveryField) {
  CSort plySorter;
  plySorter.ClearKillers();
  PLY ply{&plySorter};
  long made = 0;
  for (const auto& pc : test_positions::PerftSuite()) {
    CDiagrama b = Board(pc.fen);
    ASSERT_TRUE(Consistent(b)) << pc.fen;
    const CDiagrama before = b;
    CSort s1;
    s1.ClearKillers();
    s1.Setup(b, 0);
    for (CJugada m1 = NextMove(s1); !m1.IsEmpty(); m1 = NextMove(s1)) {
      const std::string text = MoveToText(m1);
      ASSERT_EQ(MakeMove(b, m1), m1.Captured() == KING ? 0 : 1);
      ASSERT_TRUE(Consistent(b)) << pc.fen << " " << text;
      const CDiagrama after1 = b;
      CSort s2;
      s2.ClearKillers();
      s2.Setup(b, 0);
      for (CJugada m2 = NextMove(s2); !m2.IsEmpty(); m2 = NextMove(s2)) {
        const int castle = b.castleFlags, ep = b.epSquare;
        MakeMove(b, m2);
        ASSERT_TRUE(Consistent(b)) << pc.fen << " " << text << " " << MoveToText(m2);
        UnmakeMove(b, m2);
        b.castleFlags = castle;
        b.epSquare = ep;
        ASSERT_TRUE(SameBoard(b, after1)) << pc.fen << " " << text << " " << MoveToText(m2);
        ++made;
      }
      UnmakeMove(b, m1);
      b.castleFlags = before.castleFlags;
      b.epSquare = before.epSquare;
      ASSERT_TRUE(SameBoard(b, before)) << pc.fen << " " << text;

      // The ply pair does the same and restores the flags itself.
      plySorter.Setup(b, 0);
      PlyMake(ply, m1);
      ASSERT_TRUE(SameBoard(b, after1)) << pc.fen << " " << text;
      PlyUnmake(ply, m1);
      ASSERT_TRUE(SameBoard(b, before)) << pc.fen << " " << text;
    }
  }
  EXPECT_GT(made, 20000);
}

TEST(MakeUnmake, SpecialMoves) {
  // Double step, then a knight move clears the en-passant square again.
  CDiagrama b = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  ASSERT_EQ(MakeMove(b, Find(b, 12, 28)), 1);
  EXPECT_EQ(b.epSquare, 20);
  EXPECT_EQ(b.side, BLACK);
  MakeMove(b, Find(b, 62, 45));
  EXPECT_EQ(b.epSquare, 0);
  MakeMove(b, Find(b, 28, 36));  // a single step clears it too
  MakeMove(b, Find(b, 51, 35));
  EXPECT_EQ(b.epSquare, 43);

  // En passant e5xd6 removes the pawn from d5; unmake puts it back.
  b = Board("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  const CJugada exd6 = Find(b, 36, 43);
  const CDiagrama ep = b;
  EXPECT_TRUE(exd6.EnPassant());
  EXPECT_EQ(exd6.Captured(), PAWN);
  MakeMove(b, exd6);
  EXPECT_EQ(b.pieces[PAWN][BLACK], 0ull);
  EXPECT_EQ(b.pieces[PAWN][WHITE], squareBit[43]);
  EXPECT_TRUE(Consistent(b));
  UnmakeMove(b, exd6);
  b.epSquare = ep.epSquare;
  EXPECT_TRUE(SameBoard(b, ep));

  // Castling moves the rook and sets the king's bit; unmake puts the rook back.
  b = Board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  const CJugada oo = Find(b, 4, 6);
  const CDiagrama castle = b;
  MakeMove(b, oo);
  EXPECT_EQ(b.pieces[ROOK][WHITE], squareBit[0] | squareBit[5]);
  EXPECT_EQ(b.kingSquare[WHITE], 6);
  EXPECT_EQ(b.castleFlags, CASTLE_WHITE_KING);
  UnmakeMove(b, oo);
  b.castleFlags = castle.castleFlags;
  EXPECT_TRUE(SameBoard(b, castle));
  b.side = BLACK;
  const CJugada ooo = Find(b, 60, 58);
  MakeMove(b, ooo);
  EXPECT_EQ(b.pieces[ROOK][BLACK], squareBit[59] | squareBit[63]);
  EXPECT_EQ(b.castleFlags, CASTLE_BLACK_KING);
  EXPECT_TRUE(Consistent(b));

  // A rook leaving its corner sets that corner's bit; capturing a rook in its corner does not.
  b = Board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  MakeMove(b, Find(b, 7, 63));
  EXPECT_EQ(b.castleFlags, CASTLE_WHITE_H_ROOK);
  char fen[FEN_BUFFER];
  WriteFen(b, fen);
  EXPECT_STREQ(fen, "r3k2R/8/8/8/8/8/8/R3K3 b Qq - ");

  // Promotion to a queen, and back.
  b = Board("8/4P3/8/8/8/8/8/k3K3 w - -");
  const CJugada e8q = Find(b, 52, 60, QUEEN);
  const CDiagrama promo = b;
  MakeMove(b, e8q);
  EXPECT_EQ(b.pieces[QUEEN][WHITE], squareBit[60]);
  EXPECT_EQ(b.pieces[PAWN][WHITE], 0ull);
  EXPECT_TRUE(Consistent(b));
  UnmakeMove(b, e8q);
  b.epSquare = promo.epSquare;
  EXPECT_TRUE(SameBoard(b, promo));
}

TEST(MakeUnmake, CapturingAKingIsRefused) {
  // White to move with the Black king en prise on the e-file.
  CDiagrama b = Board("4k3/8/8/8/8/8/8/4Q1K1 w - -");
  const CJugada takeKing = Find(b, 4, 60);
  const CDiagrama before = b;
  EXPECT_EQ(takeKing.Captured(), KING);
  EXPECT_EQ(MakeMove(b, takeKing), 0);
  EXPECT_TRUE(SameBoard(b, before));
  UnmakeMove(b, takeKing);
  EXPECT_TRUE(SameBoard(b, before));
}

// A probe's board is set from a worker's board without FEN text: the copy must leave exactly the
// board that reading the written text leaves, over a target that held another position.
TEST(CopyPosition, EqualsReadingTheWrittenText) {
  std::vector<std::string> fens;
  for (const auto& pc : test_positions::PerftSuite()) fens.push_back(pc.fen);
  // Rights without their rook or king, which the text drops; a king missing.
  fens.push_back("r3k3/8/8/8/8/8/8/4K2R w KQkq -");
  fens.push_back("4k2r/8/8/8/8/8/8/R3K3 b KQkq -");
  fens.push_back("8/8/8/8/8/8/8/R3K2R w KQ -");
  for (const std::string& fen : fens) {
    CDiagrama from = Board(fen);
    // Boards reached by make as well as by reading.
    BuildMoveList(from);
    std::vector<CJugada> moves(from.moves, from.moves + from.moveCount);
    moves.insert(moves.begin(), CJugada{0});
    for (const CJugada m : moves) {
      const int castle = from.castleFlags, ep = from.epSquare;
      if (!m.IsEmpty() && !MakeMove(from, m)) continue;
      CDiagrama viaText = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
      PrepareEval(viaText);
      CDiagrama direct = viaText;
      char text[FEN_BUFFER];
      WriteFen(from, text);
      ReadFen(viaText, text, 0);
      CopyPosition(direct, from);
      EXPECT_TRUE(SameBoard(direct, viaText)) << fen << " " << (m.IsEmpty() ? "" : MoveToText(m));
      if (!m.IsEmpty()) {
        UnmakeMove(from, m);
        from.castleFlags = castle;
        from.epSquare = ep;
      }
    }
  }
}

}  // namespace

namespace {

// Chess960 rules for one test, off again at its end.
struct Chess960Rules {
  Chess960Rules() { SetChess960Rules(true); }
  ~Chess960Rules() { SetChess960Rules(false); }
};

}  // namespace

// Every Chess960 castling of a table of positions (the king or the rook already on its square,
// the two swapping, a long castling to the right): make puts king and rook on their squares
// with a consistent board, the text after it is the expected one, and unmake gives back the
// board exactly.
TEST(MakeUnmake, Chess960Castling) {
  const Chess960Rules rules;
  const struct {
    const char* fen;
    int from, rook;
    const char* after;
  } cases[] = {
      {"1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb -", 6, 7, "1r3kr1/5pp1/8/8/8/8/5PP1/R4RK1 b gb - "},
      {"1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb -", 6, 0, "1r3kr1/5pp1/8/8/8/8/5PP1/2KR3R b gb - "},
      {"1r3kr1/5pp1/8/8/8/8/5PP1/R5KR b HAgb -", 61, 62, "1r3rk1/5pp1/8/8/8/8/5PP1/R5KR w HA - "},
      {"1r3kr1/5pp1/8/8/8/8/5PP1/R5KR b HAgb -", 61, 57, "2kr2r1/5pp1/8/8/8/8/5PP1/R5KR w HA - "},
      {"4k3/8/8/8/8/8/8/3RKR2 w FD -", 4, 5, "4k3/8/8/8/8/8/8/3R1RK1 b - - "},
      {"4k3/8/8/8/8/8/8/3RKR2 w FD -", 4, 3, "4k3/8/8/8/8/8/8/2KR1R2 b - - "},
      {"4k3/8/8/8/8/8/8/RK5R w HA -", 1, 0, "4k3/8/8/8/8/8/8/2KR3R b - - "},
      {"4k3/8/8/8/8/8/8/RK5R w KQ -", 1, 7, "4k3/8/8/8/8/8/8/R4RK1 b - - "},
  };
  for (const auto& c : cases) {
    CDiagrama b = Board(c.fen);
    const CJugada m = Find(b, c.from, c.rook);
    ASSERT_TRUE(IsCastling960(m)) << c.fen << " " << c.from << " " << c.rook;
    BuildMoveList(b);
    const CDiagrama before = b;
    MakeMove(b, m);
    EXPECT_TRUE(Consistent(b)) << c.fen;
    char fen[FEN_BUFFER];
    WriteFen(b, fen);
    EXPECT_STREQ(fen, c.after) << c.fen;
    UnmakeMove(b, m);
    b.castleFlags = before.castleFlags;
    b.epSquare = before.epSquare;
    EXPECT_TRUE(SameBoard(b, before)) << c.fen;
  }
}
