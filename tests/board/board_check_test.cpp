// The board consistency check: each kind of corruption is named, a consistent board passes, and
// in builds with checks a move on a corrupted board or an out-of-range move word aborts.
#include "board/board_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board/attacks.h"
#include "test_positions.h"

namespace {

using test_positions::Board;

constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

TEST(BoardCheck, NamesEachCorruption) {
  const struct {
    const char* fault;
    std::function<void(CDiagrama&)> corrupt;
  } cases[] = {
      {"occupancy", [](CDiagrama& b) { b.occupied[BLACK] |= squareBit[27]; }},  // empty d4
      {"occupancy", [](CDiagrama& b) { b.pieces[KNIGHT][WHITE] &= squareClear[36]; }},
      {"two pieces", [](CDiagrama& b) { b.pieces[QUEEN][WHITE] |= squareBit[8]; }},  // onto the a2 pawn
      {"kind 0", [](CDiagrama& b) { b.pieces[NO_KIND][BLACK] = squareBit[27]; }},
      {"king square", [](CDiagrama& b) { b.kingSquare[BLACK] = 59; }},
      {"side to move", [](CDiagrama& b) { b.side = 2; }},
      {"en-passant", [](CDiagrama& b) { b.epSquare = 28; }},  // e4
      {"running score", [](CDiagrama& b) { b.score += 1; }},
      {"running score", [](CDiagrama& b) { b.pieceSquare[PAWN][WHITE][8] += 5; }},
  };
  CDiagrama good = Board(KIWIPETE);
  ASSERT_EQ(BoardFault(good, true), nullptr);
  good.epSquare = 20;  // e3, after a double step
  ASSERT_EQ(BoardFault(good, true), nullptr);
  for (const auto& c : cases) {
    CDiagrama b = Board(KIWIPETE);
    c.corrupt(b);
    const char* fault = BoardFault(b);
    ASSERT_NE(fault, nullptr) << c.fault;
    EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << fault;
  }
}

TEST(BoardCheck, OneKingASideOnlyForPositionsOfALegalGame) {
  // Test and tool positions may lack a king or have two; a game from the start never does.
  // (The position check itself has its own tests.)
  for (const char* fen : {"8/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/K3K3 w - -"}) {
    const CDiagrama b = Board(fen);
    EXPECT_EQ(BoardFault(b), nullptr) << fen;
    EXPECT_NE(BoardFault(b, true), nullptr) << fen;
  }
}

#if QUORVANE_CHECKS
TEST(BoardCheckDeathTest, MakeAndUnmakeAbortOnACorruptedBoard) {
  CDiagrama b = Board(KIWIPETE);
  const CJugada push = CJugada::Make(CJugada::Encode(8, 16, PAWN, NO_KIND, 0, false, false));  // a2a3
  b.score += 3;
  EXPECT_DEATH(MakeMove(b, push), "running score");
  b.score -= 3;
  MakeMove(b, push);
  b.occupied[WHITE] |= squareBit[27];
  EXPECT_DEATH(UnmakeMove(b, push), "occupancy");
}

TEST(BoardCheckDeathTest, MoveWordFieldsOutOfRange) {
  EXPECT_DEATH(CJugada::Encode(64, 0, PAWN, NO_KIND, 0, false, false), "check failed");
  EXPECT_DEATH(CJugada::Encode(0, -1, PAWN, NO_KIND, 0, false, false), "check failed");
  EXPECT_DEATH(CJugada::Encode(0, 8, 7, NO_KIND, 0, false, false), "check failed");
  EXPECT_DEATH(CJugada::Encode(48, 56, PAWN, NO_KIND, KING, false, false), "check failed");
  EXPECT_DEATH(CJugada::Encode(1, 18, KNIGHT, NO_KIND, QUEEN, false, false), "check failed");
  CJugada m = CJugada::Make(CJugada::Encode(8, 16, PAWN, NO_KIND, 0, false, false));
  EXPECT_DEATH(m.SetKey(512), "check failed");
}
#endif

}  // namespace
