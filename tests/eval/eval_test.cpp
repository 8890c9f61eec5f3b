#include "eval/eval.h"

#include <gtest/gtest.h>

#include <string>

#include "../board/test_positions.h"
#include "movegen/movegen.h"

namespace {

using test_positions::Board;

// The contribution of the one piece on `square` (a board holding only kings adds theirs).
int Entry(const CDiagrama& b, int kind, int colour, int square) { return b.pieceSquare[kind][colour][square]; }

TEST(Eval, StartPositionIsLevel) {
  CDiagrama b = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(b.score, 0);
  EXPECT_EQ(StaticScore(b), 0);
  b.side = BLACK;
  EXPECT_EQ(StaticScore(b), 0);
  // The middlegame king table: g1 is worth 30 for White.
  EXPECT_EQ(Entry(b, KING, WHITE, 6), 30);
  EXPECT_EQ(Entry(b, KING, BLACK, 62), -30);
  EXPECT_EQ(Entry(b, PAWN, WHITE, 12), 80);   // e2: 100 - 20
  EXPECT_EQ(Entry(b, PAWN, BLACK, 52), -80);  // e7 mirrors e2
  EXPECT_EQ(Entry(b, KNIGHT, WHITE, 1), 280);
  EXPECT_EQ(Entry(b, BISHOP, BLACK, 58), -320);
  EXPECT_EQ(Entry(b, ROOK, WHITE, 7), 495);  // h1: the rook table is not symmetric
  EXPECT_EQ(Entry(b, ROOK, WHITE, 0), 500);
  EXPECT_EQ(Entry(b, ROOK, BLACK, 63), -495);
  EXPECT_EQ(Entry(b, QUEEN, WHITE, 3), 895);
  EXPECT_EQ(Entry(b, QUEEN, WHITE, 7), 870);
  EXPECT_EQ(Entry(b, PAWN, WHITE, 48), 150);  // the seventh rank
}

TEST(Eval, PhaseRuleChoosesTheKingTable) {
  struct Case {
    const char* fen;
    bool endgame;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/6K1 w - -", true},                // kings alone
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/6K1 w - -", true},  // kings and pawns
      {"4k3/8/8/8/8/8/8/RNB3K1 w - -", true},             // no queen on either side
      {"3qkr2/8/8/8/8/8/8/3QKN2 w - -", false},           // Black has a queen and a rook
      {"3qkb2/8/8/8/8/8/8/3QKN2 w - -", true},            // queen and one minor each
      {"3qk3/8/8/8/8/8/8/2BQKN2 w - -", false},           // queen, knight and bishop
      {"3qk3/8/8/8/8/8/8/2QQK3 w - -", true},             // the number of queens does not matter
  };
  for (const Case& c : cases) {
    const CDiagrama b = Board(c.fen);
    EXPECT_EQ(Entry(b, KING, WHITE, 6), c.endgame ? -30 : 30) << c.fen;
    EXPECT_EQ(Entry(b, KING, WHITE, 27), c.endgame ? 40 : -40) << c.fen;
    EXPECT_EQ(Entry(b, KING, WHITE, 7), c.endgame ? -80 : 20) << c.fen;
    EXPECT_EQ(Entry(b, KING, BLACK, 7 ^ 56), c.endgame ? 80 : -20) << c.fen;
  }
  // Kings g1 and e8 in the endgame: -30 for White, -(-30) for the Black king on e8 (e1's value).
  EXPECT_EQ(Board("4k3/8/8/8/8/8/8/6K1 w - -").score, -30 + 30);
}

// Black's entries mirror White's by rank; one value of each table spelled out.
TEST(Eval, TablesFollowTheMirrorRule) {
  const CDiagrama b = Board("4k3/8/8/8/8/8/8/4K3 w - -");
  for (int kind = PAWN; kind <= KING; ++kind)
    for (int s = 0; s < 64; ++s)
      EXPECT_EQ(Entry(b, kind, BLACK, s), -Entry(b, kind, WHITE, s ^ 56)) << kind << " " << s;
  EXPECT_EQ(Entry(b, PAWN, WHITE, 35), 125);    // d5
  EXPECT_EQ(Entry(b, KNIGHT, WHITE, 36), 340);  // e5
  EXPECT_EQ(Entry(b, BISHOP, WHITE, 9), 335);   // b2
  EXPECT_EQ(Entry(b, ROOK, WHITE, 47), 505);    // h6
  EXPECT_EQ(Entry(b, QUEEN, WHITE, 63), 900);   // h8
  EXPECT_EQ(Entry(b, KING, WHITE, 63), 0);      // endgame table, h8
  EXPECT_EQ(Entry(b, KING, WHITE, 0), -50);
}

TEST(Eval, SideToMoveAndFenReading) {
  for (const std::string& line : test_positions::ReadLines("wac.epd")) {
    CDiagrama on = Board(line);
    const int s = StaticScore(on);
    on.side ^= 1;
    EXPECT_EQ(StaticScore(on), -s) << line;
    // Reading a FEN into prepared tables gives the same sum as RecomputeScore.
    ReadFen(on, line.c_str(), 0);
    const int read = on.score;
    RecomputeScore(on);
    EXPECT_EQ(read, on.score) << line;
  }
}

// The phase chosen at PrepareEval holds while material changes: makes and unmakes keep the
// running score equal to a fresh sum over the same tables.
TEST(Eval, RunningScoreThroughAGame) {
  CDiagrama b = Board("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -");
  const int tableKingG1 = Entry(b, KING, WHITE, 6);
  BuildMoveList(b);
  for (int i = 0; i < b.moveCount; ++i) {
    if (std::string(MoveToText(b.moves[i])) != "h5f7") continue;
    MakeMove(b, b.moves[i]);  // Qxf7 mate takes a pawn
    break;
  }
  EXPECT_EQ(b.pieces[QUEEN][WHITE], squareBit[53]);
  const int running = b.score;
  RecomputeScore(b);
  EXPECT_EQ(running, b.score);
  EXPECT_EQ(Entry(b, KING, WHITE, 6), tableKingG1);
}

}  // namespace
