#include "movegen/san.h"

#include <gtest/gtest.h>

#include <string>

#include "movegen/movegen.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

CDiagrama BoardOf(const char* fen) {
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, fen, 0);
  BuildMoveList(b);
  return b;
}

// The coordinate text of the move the reader finds, "" when it finds none.
std::string Found(const char* fen, const char* text) {
  CDiagrama b = BoardOf(fen);
  const int r = FindSanMove(b, text);
  return r ? MoveToText(b.moves[r - 1]) : "";
}

struct SanCase {
  const char* fen;
  const char* text;
  const char* expected;
};

TEST(SanReading, FindsTheFittingLegalMove) {
  constexpr const char* KNIGHTS = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
  constexpr const char* CASTLE_W = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  constexpr const char* CASTLE_B = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
  constexpr const char* PROMO = "3r3k/4P3/8/8/8/8/8/4K3 w - -";
  const SanCase cases[] = {
      {START, "e4", "e2e4"},
      {START, "e2e4", "e2e4"},
      {START, "Nf3", "g1f3"},
      {START, "Nh3", "g1h3"},
      {START, "Ne5", ""},
      {START, "g1f3", "g1f3"},
      // check and mate marks from the 4th character on are ignored; in e4+ it stays
      {START, "Nf3+", "g1f3"},
      {START, "Nf3#", "g1f3"},
      {START, "e4+", "e2e4"},
      // disambiguation by file, by rank, by both (then only the rank counts)
      {KNIGHTS, "Nbd2", "b1d2"},
      {KNIGHTS, "Nfd2", "f3d2"},
      {KNIGHTS, "N1d2", "b1d2"},
      {KNIGHTS, "N3d2", "f3d2"},
      {KNIGHTS, "Nf3d2", "f3d2"},
      {KNIGHTS, "Nb1xd2", "b1d2"},
      {KNIGHTS, "Nd2", "b1d2"},
      // castling in every spelling, for both colours
      {CASTLE_W, "O-O", "e1g1"},
      {CASTLE_W, "0-0", "e1g1"},
      {CASTLE_W, "OO", "e1g1"},
      {CASTLE_W, "O-O-O", "e1c1"},
      {CASTLE_W, "000", "e1c1"},
      {CASTLE_B, "OOO", "e8c8"},
      {CASTLE_B, "O-O", "e8g8"},
      {CASTLE_W, "O-O-O-O", ""},
      // promotions pick the kind asked for
      {PROMO, "exd8=Q", "e7d8q"},
      {PROMO, "exd8=N", "e7d8n"},
      {PROMO, "e8=R", "e7e8r"},
      {PROMO, "e8=B+", "e7e8b"},
      {PROMO, "e7e8Q", "e7e8q"},
      {PROMO, "e7xd8N", "e7d8n"},
      {PROMO, "exd8", ""},  // a capture with an origin file must match the promotion exactly
  };
  for (const SanCase& c : cases) EXPECT_EQ(Found(c.fen, c.text), c.expected) << c.fen << " " << c.text;
}

TEST(SanReading, NeverReturnsAMoveThatLeavesTheKingAttacked) {
  // The e2 knight is pinned; the king may not step next to the rook's file.
  constexpr const char* PINNED = "4k3/4r3/8/8/8/8/4N3/4K3 w - -";
  for (const char* text : {"Nc3", "Nd4", "Ng3", "e2c3"}) EXPECT_EQ(Found(PINNED, text), "") << text;
  EXPECT_EQ(Found(PINNED, "Kd1"), "e1d1");
  // Only one knight can legally reach d2: the pinned b1 one is skipped although its entry
  // comes first in the list.
  constexpr const char* TWO_KNIGHTS = "4k3/8/8/8/8/5N2/8/rNK5 w - -";
  CDiagrama b = BoardOf(TWO_KNIGHTS);
  int pinned = -1, free = -1;
  for (int i = 0; i < b.moveCount; ++i) {
    if (b.moves[i].To() != 11) continue;
    (b.moves[i].From() == 1 ? pinned : free) = i;
  }
  ASSERT_GE(pinned, 0);
  ASSERT_LT(pinned, free);
  EXPECT_EQ(Found(TWO_KNIGHTS, "Nd2"), "f3d2");
  EXPECT_EQ(Found(TWO_KNIGHTS, "Nbd2"), "");
  // Castling through an attacked square is never returned.
  EXPECT_EQ(Found("r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "O-O"), "");
}

TEST(SanReading, MalformedTextsGiveNoMoveAndLeaveTheBoard) {
  const std::string longText(200, 'N');
  for (const char* text : {"", "x", "e9e4", "z0z0", "Zf3", "N", "Nf", "Kxxxxxx", longText.c_str()}) {
    CDiagrama b = BoardOf(START);
    char before[FEN_BUFFER], after[FEN_BUFFER];
    WriteFen(b, before);
    EXPECT_EQ(FindSanMove(b, text), 0) << text;
    WriteFen(b, after);
    EXPECT_STREQ(before, after);
  }
}

TEST(SanReading, PlayMakesTheMoveAndRebuildsTheList) {
  CDiagrama b = BoardOf(START);
  EXPECT_GT(PlaySanMove(b, "e4"), 0);
  EXPECT_GT(PlaySanMove(b, "c5"), 0);
  EXPECT_EQ(PlaySanMove(b, "Qe5"), 0);  // unreadable: nothing changes
  EXPECT_GT(PlaySanMove(b, "Nf3"), 0);
  char fen[FEN_BUFFER];
  WriteFen(b, fen);
  EXPECT_STREQ(fen, "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - ");
  EXPECT_EQ(b.moveCount, 22);  // Black's pseudo-legal replies, no check
}

TEST(SanReading, MoveIsLegalRestoresTheBoard) {
  CDiagrama b = BoardOf("4k3/4r3/8/8/8/8/4N3/4K3 w - -");
  char before[FEN_BUFFER], after[FEN_BUFFER];
  WriteFen(b, before);
  int legal = 0;
  for (int i = 0; i < b.moveCount; ++i) legal += MoveIsLegal(b, b.moves[i]);
  WriteFen(b, after);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(legal, 4);  // Kd1 Kf1 Kd2 Kf2; the pinned knight has none
}

}  // namespace
