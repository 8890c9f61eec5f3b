#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/board_check.h"
#include "test_positions.h"

namespace {

using test_positions::Board;
using test_positions::FourFields;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string Fen(const CDiagrama& b) {
  char out[FEN_BUFFER];
  WriteFen(b, out);
  return out;
}

// The FEN of the colour-swapped position on the board turned over: ranks in reverse order,
// letters of the other case, the other side to move, castling letters swapped.
std::string MirrorFen(const std::string& fen) {
  std::string placement, side, castle, ep;
  std::istringstream in(fen);
  in >> placement >> side >> castle >> ep;
  std::vector<std::string> ranks;
  std::istringstream rs(placement);
  for (std::string r; std::getline(rs, r, '/');) ranks.push_back(r);
  std::reverse(ranks.begin(), ranks.end());
  std::string out;
  for (size_t i = 0; i < ranks.size(); ++i) out += (i ? "/" : "") + ranks[i];
  auto swapCase = [](std::string s) {
    for (char& c : s) c = std::isupper(c) ? char(std::tolower(c)) : char(std::toupper(c));
    return s;
  };
  out = swapCase(out);
  std::string c2 = castle == "-" ? "" : swapCase(castle);
  std::string ordered;
  for (char c : std::string("KQkq"))
    if (c2.find(c) != std::string::npos) ordered += c;
  if (ordered.empty()) ordered = "-";
  if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
  return out + (side == "w" ? " b " : " w ") + ordered + " " + ep + " ";
}

TEST(Board, InitAndStartPosition) {
  CDiagrama b{};
  InitBoard(b);
  EXPECT_STREQ(b.pieceLetters, " PCATDR");
  b.moveCount = 17;
  b.lastMove.word = 5;
  ReadFen(b, START, 0);
  EXPECT_EQ(b.side, WHITE);
  EXPECT_EQ(b.occupied[WHITE], 0xFFFFull);
  EXPECT_EQ(b.occupied[BLACK], 0xFFFFull << 48);
  EXPECT_EQ(b.kingSquare[WHITE], 4);
  EXPECT_EQ(b.kingSquare[BLACK], 60);
  EXPECT_EQ(b.castleFlags, 0);
  EXPECT_EQ(b.epSquare, 0);
  EXPECT_EQ(b.moveCount, 0);
  EXPECT_EQ(b.lastMove.word, 0u);
  EXPECT_EQ(b.pieces[PAWN][WHITE], 0xFF00ull);
  EXPECT_EQ(b.pieces[KNIGHT][BLACK], squareBit[57] | squareBit[62]);
  EXPECT_EQ(b.pieces[QUEEN][WHITE], squareBit[3]);

  EXPECT_EQ(KindOn(b, 4), KING);
  EXPECT_EQ(KindOn(b, 59), QUEEN);
  EXPECT_EQ(KindOn(b, 28), NO_KIND);
  EXPECT_EQ(ColourOn(b, 0), WHITE);
  EXPECT_EQ(ColourOn(b, 63), BLACK);
  EXPECT_EQ(ColourOn(b, 28), 2);
  EXPECT_EQ(Fen(b), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ");
}

TEST(Fen, RoundTripOfEverySuitePosition) {
  int positions = 0;
  for (const char* file : {"perftsuite.epd", "wac.epd", "eet.epd", "bratko-kopec.epd"}) {
    for (const std::string& line : test_positions::ReadLines(file)) {
      CDiagrama b = Board(line);
      EXPECT_EQ(Fen(b), FourFields(line)) << file << ": " << line;
      // Read back what was written: the same text again.
      CDiagrama c = Board(Fen(b));
      EXPECT_EQ(Fen(c), Fen(b));
      EXPECT_EQ(c.castleFlags, b.castleFlags) << line;
      ++positions;
    }
  }
  EXPECT_GT(positions, 400);
}

TEST(Fen, MirrorReadingSwapsColoursAndTurnsTheBoard) {
  for (const std::string& line : test_positions::ReadLines("perftsuite.epd")) {
    CDiagrama b{};
    InitBoard(b);
    ReadFen(b, line.c_str(), 1);
    EXPECT_EQ(Fen(b), MirrorFen(FourFields(line))) << line;
    const CDiagrama plain = Board(line);
    EXPECT_EQ(b.kingSquare[WHITE], plain.kingSquare[BLACK] ^ 56);
    EXPECT_EQ(b.kingSquare[BLACK], plain.kingSquare[WHITE] ^ 56);
  }
  CDiagrama b{};
  InitBoard(b);
  ReadFen(b, "4k3/8/8/8/4Pp2/8/8/4K3 b - e3", 0);
  EXPECT_EQ(b.epSquare, 20);
  ReadFen(b, "4k3/8/8/8/4Pp2/8/8/4K3 b - e3", 1);
  EXPECT_EQ(b.epSquare, 44);
  EXPECT_EQ(b.side, WHITE);
}

TEST(Fen, WrittenFields) {
  struct Case {
    const char* in;
    const char* out;
    int castleFlags;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - -", "8/8/8/8/8/8/8/8 w - - ", 63},
      // All four rights granted, but no rook on h1: that right is dropped as the text is read.
      {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq -", "r3k2r/8/8/8/8/8/8/R3K3 w Qkq - ", 2},
      // Rights whose king is off its home square or whose rook is off its corner are dropped:
      // the rook on g1 or b1 may reach the corner later, the king may reach e1.
      {"4k3/8/8/8/8/8/8/4K1R1 w K -", "4k3/8/8/8/8/8/8/4K1R1 w - - ", 63 & ~4},
      {"4k3/8/8/8/8/8/8/1R2K1R1 w KQ -", "4k3/8/8/8/8/8/8/1R2K1R1 w - - ", 63 & ~4},
      {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq -", "r2k3r/8/8/8/8/8/8/R3K2R w KQ - ", 8},
      {"1n2k2r/8/8/8/8/8/8/R2K3R b KQkq -", "1n2k2r/8/8/8/8/8/8/R2K3R b k - ", 4 | 16},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 40", "r3k2r/8/8/8/8/8/8/R3K2R b Kq - ", 1 | 32},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 ", 63},
      // Unknown characters are skipped; a side letter other than w or b keeps the side.
      {"4k3/8/8/8/8/8/8/4K2x w xK -", "4k3/8/8/8/8/8/8/4K3 w - - ", 63 & ~4},
  };
  for (const Case& c : cases) {
    CDiagrama b{};
    InitBoard(b);
    ReadFen(b, c.in, 0);
    EXPECT_EQ(Fen(b), c.out) << c.in;
    EXPECT_EQ(b.castleFlags, c.castleFlags) << c.in;
  }
}

// Texts that end early or put pieces beyond h8: reading stops at the end of the text and never
// places a piece outside the board (the sanitizer builds catch an overrun here).
TEST(Fen, TruncatedAndOverfullTexts) {
  const char* texts[] = {
      "",
      "rnbqkbnr/pppppppp",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e",
      "8888888888/8/8/8/8/8/8/8 w - -",
      "kkkkkkkkkkkkkkkkkkkk/QQQQQQQQQQQQQQQQQQQQQ w - -",
      "////////////////////////k w - -",
      "8/8/8/8/8/8/8/8K/PPPPPPPPPPPP w - -",
  };
  for (const char* t : texts) {
    CDiagrama b{};
    InitBoard(b);
    b.side = BLACK;
    ReadFen(b, t, 0);
    ReadFen(b, t, 1);
    const u64 all = b.occupied[0] | b.occupied[1];
    u64 fromSets = 0;
    for (int k = PAWN; k <= KING; ++k) fromSets |= b.pieces[k][0] | b.pieces[k][1];
    EXPECT_EQ(all, fromSets) << t;
    EXPECT_EQ(BoardFault(b), nullptr) << t;  // an overlong rank runs into pieces already placed
    EXPECT_EQ(b.moveCount, 0) << t;
    Fen(b);  // must be writable
  }
  CDiagrama b{};
  InitBoard(b);
  // A piece after a full eighth rank would stand beyond h8: it is dropped. After a full rank
  // further down the square simply runs on into the next rank.
  ReadFen(b, "8K/8/8/8/8/8/8/4k3 w - -", 0);
  EXPECT_EQ(b.pieces[KING][WHITE], 0ull);
  EXPECT_EQ(b.pieces[KING][BLACK], squareBit[4]);
  ReadFen(b, "4k3/8/8/8/8/8/8/8K w - -", 0);
  EXPECT_EQ(b.pieces[KING][WHITE], squareBit[8]);
  // Without a side field the side stays as it was and castling stays clear, but for the rights
  // whose rooks are missing.
  b.side = BLACK;
  ReadFen(b, "4k3/8/8/8/8/8/8/4K3", 0);
  EXPECT_EQ(b.side, BLACK);
  EXPECT_EQ(b.castleFlags, 1 | 2 | 16 | 32);
  ReadFen(b, "r3k2r/8/8/8/8/8/8/R3K2R", 0);
  EXPECT_EQ(b.castleFlags, 0);
  EXPECT_EQ(b.kingSquare[WHITE], 4);
  ReadFen(b, "4k3/8/8/8/8/8/8/4K3 w - e", 0);
  EXPECT_EQ(b.epSquare, 0);
  EXPECT_EQ(b.side, WHITE);
  EXPECT_EQ(b.castleFlags, 63);
}

// The texts that ReadFen cannot read as written; odd ones that it makes a board of (short and
// overfull ranks, missing fields, EPD operations) have no fault.
TEST(Fen, FaultsOfTextsThatCannotBeRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
      {"r3kb1r/1pp3p1/p3bp1p/5q2/3QN3/1P6/PBP3P1/3RR1K1 w kq - bm Qd7+;", nullptr},
      {"", nullptr},
      {"rnbqkbnr/pppppppp", nullptr},
      {"4k3/8/8/8/8/8/8/4K3 ", nullptr},
      {"4k3/8/8/8/8/8/8/4K3 b", nullptr},
      {"8888888888/8/8/8/8/8/8/8 w - -", nullptr},
      {"////////////////////////k w - -", nullptr},
      {"4k3/8/8/8/8/8/8/4K3 x - -", "side to move x is not w or b"},
      {"4k3/8/8/8/8/8/8/4K3 W - -", "side to move W is not w or b"},
      {"4k3/8/8/8/8/8/8/4K3 wb - -", "side to move wb is not w or b"},
      {"4k3/8/8/8/8/8/8/4K3  w - -", "side to move  is not w or b"},
      {"4k3/9/8/8/8/8/8/4K3 w - -", "digit 9 in the placement"},
      {"4k3/8/8/8/0/8/8/4K3 w - -", "digit 0 in the placement"},
      {"4k3/8/8/8/8/8/8/4KX2 w - -", "unknown piece letter X"},
      {"4k3/8/8/8/8/8/8/4K2.", "unknown piece letter ."},
  };
  for (const auto& [text, fault] : cases) {
    const char* got = FenFault(text);
    if (!fault) EXPECT_EQ(got, nullptr) << text << ": " << got;
    else EXPECT_STREQ(got, fault) << text;
  }
}

TEST(MoveText, CoordinateNotation) {
  struct Case {
    int from, to, kind, promo;
    const char* text;
  };
  const Case cases[] = {
      {12, 28, PAWN, 0, "e2e4"},   {52, 60, PAWN, QUEEN, "e7e8q"}, {52, 60, PAWN, KNIGHT, "e7e8n"},
      {9, 0, PAWN, ROOK, "b2a1r"}, {14, 7, PAWN, BISHOP, "g2h1b"}, {4, 6, KING, 0, "e1g1"},
      {60, 58, KING, 0, "e8c8"},   {0, 63, QUEEN, 0, "a1h8"},
  };
  for (const Case& c : cases) {
    CJugada m = CJugada::Make(CJugada::Encode(c.from, c.to, c.kind, 0, c.promo, false, true));
    m.SetKey(330);
    EXPECT_STREQ(MoveToText(m), c.text);
  }
}

}  // namespace
