#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../board/test_positions.h"
#include "movegen/movegen.h"

namespace {

using test_positions::Board;

struct Generated {
  std::vector<CJugada> captures, quiets;
};

// The raw output of the two generators for a position, in generation order.
Generated Generate(const std::string& fen) {
  CDiagrama b = Board(fen);
  CSort s;
  s.ClearKillers();
  s.Setup(b, 0);
  Generated g;
  s.count = GenerateCaptures(s);
  for (int i = 0; i < s.count; ++i) g.captures.push_back(s.moves[i]);
  const int first = s.count;
  GenerateQuiets(s);
  for (int i = first; i < s.count; ++i) g.quiets.push_back(s.moves[i]);
  return g;
}

std::string Texts(const std::vector<CJugada>& moves) {
  std::string out;
  for (const CJugada m : moves) out += std::string(out.empty() ? "" : " ") + MoveToText(m);
  return out;
}

const CJugada* FindText(const std::vector<CJugada>& moves, const char* text) {
  for (const CJugada& m : moves)
    if (std::string(MoveToText(m)) == text) return &m;
  return nullptr;
}

TEST(Generate, StartPositionOrder) {
  const Generated g = Generate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_TRUE(g.captures.empty());
  EXPECT_EQ(Texts(g.quiets),
            "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 "
            "h2h3 h2h4");
  for (const CJugada m : g.quiets) {
    EXPECT_FALSE(m.GivesCheck());
    EXPECT_EQ(m.Key(), 0);
    EXPECT_EQ(m.Captured(), 0);
  }
  EXPECT_EQ(g.quiets[0].Kind(), KNIGHT);
  EXPECT_EQ(g.quiets[5].Kind(), PAWN);
  // Black's replies after 1. e4, squares in ascending order.
  EXPECT_EQ(Texts(Generate("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3").quiets),
            "b8a6 b8c6 g8f6 g8h6 a7a6 a7a5 b7b6 b7b5 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 "
            "h7h6 h7h5");
}

// Generation order over every perft-suite position: captures by knights, the king, pawns,
// queens, rooks, bishops; quiet moves castling first, then knights, bishops, rooks, queens,
// pawns, the king. Pieces of one kind in ascending square order.
TEST(Generate, KindOrderOfBothStages) {
  const int captureRank[7] = {0, 2, 0, 5, 4, 3, 1};  // by kind: N K P Q R B
  const int quietRank[7] = {0, 5, 1, 2, 3, 4, 6};    // by kind: castling N B R Q P K
  for (const auto& pc : test_positions::PerftSuite()) {
    const Generated g = Generate(pc.fen);
    int last = -1, lastFrom = -1;
    for (const CJugada m : g.captures) {
      const int r = captureRank[m.Kind()];
      EXPECT_GE(r, last) << pc.fen << " " << MoveToText(m);
      if (r == last && m.Kind() != PAWN) {
        EXPECT_GE(m.From(), lastFrom) << pc.fen << " " << MoveToText(m);
      }
      EXPECT_NE(m.Captured() | m.Promo(), 0) << pc.fen << " " << MoveToText(m);
      last = r;
      lastFrom = m.From();
    }
    last = -1;
    lastFrom = -1;
    for (const CJugada m : g.quiets) {
      const bool castling = m.Kind() == KING && (m.To() - m.From() == 2 || m.From() - m.To() == 2);
      const int r = castling ? 0 : quietRank[m.Kind()];
      EXPECT_GE(r, last) << pc.fen << " " << MoveToText(m);
      if (r == last) {
        EXPECT_GE(m.From(), lastFrom) << pc.fen << " " << MoveToText(m);
      }
      EXPECT_TRUE(m.IsQuiet()) << pc.fen << " " << MoveToText(m);
      last = r;
      lastFrom = m.From();
    }
  }
}

// The generator variants of the picker, the capture-mode setup and perft write the plain
// generators' moves in the same order; only the key and the check bit differ, as each promises.
TEST(Generate, VariantsWriteThePlainMovesInOrder) {
  constexpr u32 CHECK_BIT = 1u << 19;
  // The suite, and pawn steps that give check (single and double, each side), which it lacks.
  // En passant from either side of each colour and promotions, with and without a capture, whose
  // keys all differ (capture mode writes those alone).
  std::vector<std::string> fens = {"8/8/8/4k3/8/3P4/8/4K3 w - -",   "8/8/8/4k3/8/8/3P4/4K3 w - -",
                                   "4k3/8/3p4/8/4K3/8/8/8 b - -",   "4k3/3p4/8/8/4K3/8/8/8 b - -",
                                   "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "4k3/8/8/2Pp4/8/8/8/4K3 w - d6",
                                   "4k3/8/8/8/3pP3/8/8/4K3 b - e3", "4k3/8/8/8/4Pp2/8/8/4K3 b - e3",
                                   "r3k3/1P6/8/8/8/8/8/4K3 w - -",  "4k3/8/8/8/8/8/1p6/R3K3 b - -"};
  for (const auto& pc : test_positions::PerftSuite()) fens.push_back(pc.fen);
  for (const std::string& fen : fens) {
    CDiagrama b = test_positions::Board(fen);
    CSort plain, bare;
    for (CSort* s : {&plain, &bare}) {
      s->ClearKillers();
      s->Setup(b, 0);
    }
    plain.count = GenerateCaptures(plain);
    const int captures = plain.count;
    GenerateQuiets(plain);
    bare.count = GenerateBareCaptures(bare);
    GenerateBareQuiets(bare);
    ASSERT_EQ(bare.count, plain.count) << fen;
    for (int i = 0; i < plain.count; ++i)
      EXPECT_EQ(bare.moves[i].word, plain.moves[i].word & ~uintptr_t(CHECK_BIT)) << fen;
    // The staged keys without killers, with one quiet move as a killer (it may give check, which
    // the search's killers never do), and with two quiet moves without a check bit, so that
    // the keys take every branch.
    std::vector<CJugada> quiet, plainQuiet;
    for (int i = captures; i < plain.count; ++i) {
      quiet.push_back(plain.moves[i]);
      if (!plain.moves[i].GivesCheck()) plainQuiet.push_back(plain.moves[i]);
    }
    std::vector<std::vector<CJugada>> killerSets = {{}};
    if (!quiet.empty()) killerSets.push_back({quiet[quiet.size() / 2]});
    if (plainQuiet.size() >= 2)
      killerSets.push_back({plainQuiet[plainQuiet.size() / 3], plainQuiet[plainQuiet.size() * 2 / 3]});
    for (const auto& killers : killerSets) {
      CSort keyed;
      keyed.ClearKillers();
      for (const CJugada k : killers) StoreKiller(keyed, k);
      keyed.Setup(b, 0);
      keyed.count = GenerateKeyedCaptures(keyed);
      GenerateKeyedQuiets(keyed);
      ASSERT_EQ(keyed.count, plain.count) << fen;
      for (int i = 0; i < plain.count; ++i) {
        CJugada want = plain.moves[i];
        want.SetKey(StagedKey(keyed, want));
        EXPECT_EQ(keyed.moves[i].word, want.word) << fen << " " << MoveToText(want) << " killers " << killers.size();
      }
    }
    // Capture mode: either only the captures that keep material, best first, when no two keys
    // but the highest are equal, or every capture with its capture-mode key and no check bit, a capture that loses
    // material holding its place with its squares and kind only, key 0. Either way selection
    // hands out the captures that keep material in the order it gives the list with every capture
    // fully keyed.
    CSort quiesce;
    quiesce.ClearKillers();
    quiesce.Setup(b, 1);
    CSort full = quiesce;
    int good = 0;
    for (int i = 0; i < captures; ++i) {
      full.moves[i] = CJugada::Make(plain.moves[i].Word() & ~CHECK_BIT);
      full.moves[i].SetKey(CaptureModeKey(full.moves[i]));
      good += full.moves[i].Key() >= KEY_GOOD_CAPTURES;
    }
    full.count = captures;
    full.moves[captures].word = 0;
    if (quiesce.count == captures) {
      for (int i = 0; i < captures; ++i) {
        CJugada want = full.moves[i];
        if (want.Key() < KEY_GOOD_CAPTURES) want = CJugada::Make(want.Low23() & ~(7u << 16));
        EXPECT_EQ(quiesce.moves[i].word, want.word) << fen << " " << MoveToText(want);
      }
    } else {
      ASSERT_EQ(quiesce.count, good) << fen;
      for (int i = 1; i < good; ++i) EXPECT_GE(quiesce.moves[i - 1].Key(), quiesce.moves[i].Key()) << fen;
    }
    EXPECT_EQ(quiesce.moves[quiesce.count].word, 0u) << fen;
    int handed = 0;
    while (full.current < full.count) {
      SelectBest(full);
      const CJugada want = full.moves[full.current++];
      if (want.Key() < KEY_GOOD_CAPTURES) break;
      ASSERT_LT(quiesce.current, quiesce.count) << fen;
      SelectBest(quiesce);
      const CJugada got = quiesce.moves[quiesce.current++];
      EXPECT_EQ(got.word, want.word) << fen << " " << MoveToText(want);
      ++handed;
    }
    EXPECT_EQ(handed, good) << fen;
    if (quiesce.current < quiesce.count) {
      SelectBest(quiesce);
      EXPECT_LT(quiesce.moves[quiesce.current].Key(), KEY_GOOD_CAPTURES) << fen;
    }
  }
}

TEST(Generate, CheckBits) {
  struct Case {
    const char* fen;
    const char* move;
    bool check;
  };
  const Case cases[] = {
      {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4d6", true},
      {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4c5", false},
      {"8/8/4k3/8/3P4/8/8/4K3 w - -", "d4d5", true},
      {"8/8/8/8/3Pk3/8/8/4K3 w - -", "d4d5", false},
      {"4k3/8/8/8/8/8/4R3/K7 w - -", "e2e5", true},
      {"4k3/8/8/8/4R3/8/8/K7 w - -", "e4e3", false},  // away along the shared line
      {"4k3/8/8/8/8/8/8/K3R3 w - -", "e1d1", false},
      {"4k3/8/8/8/8/8/8/KB6 w - -", "b1a2", false},
      {"4k3/8/8/8/8/8/8/KB6 w - -", "b1g6", true},
      {"4k3/8/8/8/8/8/8/K2Q4 w - -", "d1d7", true},
      {"4k3/8/8/8/8/8/8/K2Q4 w - -", "d1h5", true},
      {"4k3/8/8/8/8/8/8/K2Q4 w - -", "d1d2", false},
      {"2r5/1P6/8/8/8/8/8/K2k4 w - -", "b7c8n", false},
      {"2r5/1P2k3/8/8/8/8/8/K7 w - -", "b7c8n", true},  // a promoted knight checks from c8
      {"2r5/1P2k3/8/8/8/8/8/K7 w - -", "b7c8q", false},
      {"6k1/1P6/8/8/8/8/8/K7 w - -", "b7b8q", true},  // the queen along the eighth rank
      {"6k1/1P6/8/8/8/8/8/K7 w - -", "b7b8r", true},
      {"6k1/1P6/8/8/8/8/8/K7 w - -", "b7b8b", false},
      {"k7/8/8/8/8/8/3pK3/8 b - -", "d2d1n", false},
      {"k7/8/8/8/8/8/3pK3/8 b - -", "d2d1r", false},
      {"k7/8/8/8/8/8/3pK3/8 b - -", "d2d1q", true},  // the queen on the king's diagonal
      {"k7/8/8/8/8/4K3/3p4/8 b - -", "d2d1n", true},
      {"8/8/8/8/3p4/8/4K3/k7 b - -", "d4d3", true},    // a Black pawn checks downward
      {"8/3k4/8/2pP4/8/8/8/K7 w - c6", "d5c6", true},  // the en-passant pawn checks d7
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", false},
  };
  for (const Case& c : cases) {
    const Generated g = Generate(c.fen);
    std::vector<CJugada> all = g.captures;
    all.insert(all.end(), g.quiets.begin(), g.quiets.end());
    const CJugada* m = FindText(all, c.move);
    ASSERT_NE(m, nullptr) << c.fen << " " << c.move;
    EXPECT_EQ(m->GivesCheck(), c.check) << c.fen << " " << c.move;
  }
}

TEST(Generate, Castling) {
  struct Case {
    const char* fen;
    const char* castlings;  // the castling moves generated, in order
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8 e8c8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - -", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qk -", "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Qk -", "e8g8"},
      {"r3k2r/8/8/8/8/2b5/8/R3K2R w KQkq -", ""},          // bishop c3 checks e1
      {"r3k2r/8/8/8/8/7b/8/R3K2R w KQkq -", "e1c1"},       // bishop h3 attacks f1
      {"r3k2r/8/8/8/8/8/7b/R3K2R w KQkq -", "e1c1"},       // bishop h2 attacks g1
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", "e1c1"},       // g1 occupied
      {"r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq -", ""},          // knight d3 checks e1
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", "e1g1"},       // b1 occupied
      {"r3k2r/8/8/8/8/8/1q6/R3K2R w KQkq -", "e1g1"},      // queen b2 attacks c1
      {"r3k2r/8/8/8/8/8/8/4K2R w KQkq -", "e1g1"},         // no rook on a1
      {"3rk2r/8/8/8/8/8/8/R3K2R w KQk -", "e1g1"},         // rook d8 attacks d1
      {"r3k2r/8/8/8/8/8/8/R3K2B w KQkq -", "e1c1"},        // a bishop, not a rook, on h1
      {"r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq -", "e1c1"},      // pawn g2 attacks f1
      {"r3k2r/8/8/8/8/8/p7/R3K2R w KQkq -", "e1g1 e1c1"},  // pawn a2 attacks b1 only
      {"rr2k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e1c1"},  // b1 may be attacked
      {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8"},
  };
  for (const Case& c : cases) {
    const Generated g = Generate(c.fen);
    std::vector<CJugada> castlings;
    for (const CJugada m : g.quiets)
      if (m.Kind() == KING && (m.To() - m.From() == 2 || m.From() - m.To() == 2)) castlings.push_back(m);
    EXPECT_EQ(Texts(castlings), c.castlings) << c.fen;
    // Castling comes first among the quiet moves.
    if (!castlings.empty()) {
      EXPECT_EQ(g.quiets[0].word, castlings[0].word) << c.fen;
    }
  }
}

TEST(Generate, EnPassant) {
  struct Case {
    const char* fen;
    const char* enPassant;
  };
  const Case cases[] = {
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6", "c5d6 e5d6"},
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6", "b5a6"},
      {"4k3/8/8/6Pp/8/8/8/4K3 w - h6", "g5h6"},
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - -", ""},
      {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3", "c4d3 e4d3"},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", "b4a3"},
      {"4k3/8/8/8/6pP/8/8/4K3 b - h3", "g4h3"},
      // A square on the wrong rank for the side to move gives nothing.
      {"4k3/8/8/8/2pPp3/8/8/4K3 w - d3", ""},
  };
  for (const Case& c : cases) {
    const Generated g = Generate(c.fen);
    std::vector<CJugada> ep;
    for (const CJugada m : g.captures)
      if (m.EnPassant()) {
        EXPECT_EQ(m.Captured(), PAWN);
        EXPECT_EQ(m.Kind(), PAWN);
        ep.push_back(m);
      }
    EXPECT_EQ(Texts(ep), c.enPassant) << c.fen;
  }
}

TEST(Generate, PromotionsInGenerationOrder) {
  Generated g = Generate("4k3/4P3/8/8/8/8/8/K7 w - -");
  EXPECT_EQ(Texts(g.captures), "");  // e8 is taken by the king: no push
  g = Generate("3rk3/4P3/8/8/8/8/8/K7 w - -");
  EXPECT_EQ(Texts(g.captures), "e7d8q e7d8r e7d8b e7d8n");
  g = Generate("2r1kn2/1P2P3/8/8/8/8/8/K7 w - -");
  // Pawn captures of every pawn first, then the quiet promotions of every pawn.
  EXPECT_EQ(Texts(g.captures), "b7c8q b7c8r b7c8b b7c8n e7f8q e7f8r e7f8b e7f8n b7b8q b7b8r b7b8b b7b8n");
  for (const CJugada m : g.captures) EXPECT_EQ(m.Kind(), PAWN);
  EXPECT_EQ(g.captures[0].Captured(), ROOK);
  EXPECT_EQ(g.captures[4].Captured(), KNIGHT);
  EXPECT_EQ(g.captures[8].Captured(), 0);
  for (const CJugada m : g.quiets) EXPECT_NE(m.Kind(), PAWN) << MoveToText(m);
  g = Generate("k7/8/8/8/8/8/1p6/R1N4K b - -");
  EXPECT_EQ(Texts(g.captures), "b2a1q b2a1r b2a1b b2a1n b2c1q b2c1r b2c1b b2c1n b2b1q b2b1r b2b1b b2b1n");
}

TEST(Generate, KingStepsAvoidPieceAttacksButNotPawnAttacks) {
  // The pawn on d3 attacks e2 but the king may still be offered e2; the rook's file f is barred.
  const Generated g = Generate("4k3/8/8/8/8/3p4/8/4K1r1 w - -");
  EXPECT_EQ(Texts(g.quiets), "e1d1 e1d2 e1e2 e1f2");
  EXPECT_EQ(Texts(g.captures), "");
  // A king capture of a piece guarded by a pawn is generated, one guarded by a knight is not.
  EXPECT_EQ(Texts(Generate("4k3/8/8/8/8/2p5/3p4/4K3 w - -").captures), "e1d2");
  EXPECT_EQ(Texts(Generate("4k3/8/8/8/8/5n2/3p4/4K3 w - -").captures), "");
}

TEST(Generate, SideInCheckGetsEveryPseudoLegalMove) {
  CDiagrama b = Board("4k3/8/8/8/8/8/3P4/r3K3 w - -");
  BuildMoveList(b);
  // d2d3 d2d4 e1f1 e1e2 e1f2: only the last two do not leave the king attacked.
  EXPECT_EQ(b.moveCount, 5);
  EXPECT_EQ(PerftCount(b, 1), 2);
}

// The most legal moves a position can have, 218 (nine queens among them): every list holds
// them all. Twenty-four queens get moves for ten; the lists still end inside their arrays.
TEST(Generate, ListsHoldTheLargestNumberOfMoves) {
  CDiagrama b = Board("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -");
  EXPECT_EQ(PerftCount(b, 1), 218);
  BuildMoveList(b);
  EXPECT_EQ(b.moveCount, 218);
  const Generated g = Generate("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -");
  EXPECT_EQ(g.captures.size() + g.quiets.size(), 218u);
  EXPECT_TRUE(FindText(g.quiets, "d7d3"));  // the ninth queen

  b = Board("Q1Q1Q1Q1/1Q1Q1Q1Q/Q1Q1Q3/8/8/8/8/k6K w - -");  // eleven queens
  BuildMoveList(b);
  u64 movers = 0;
  for (int i = 0; i < b.moveCount; ++i) movers |= squareBit[b.moves[i].From()];
  EXPECT_EQ(movers & ~squareBit[7], 0x15AA150000000000ull);  // the ten on the lowest squares, not g8
  b = Board("QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/k6K w - -");
  CSort s;
  s.ClearKillers();
  EXPECT_LT(b.moveCount, MAX_GENERATED_MOVES);
  s.Setup(b, 1);
  EXPECT_LE(s.count, MAX_GENERATED_MOVES - 1);
  EXPECT_EQ(s.moves[s.count].word, 0u);
}

}  // namespace

namespace {

// Every pseudo-legal move of the position in check (made and taken back on `b`) that is legal
// and moves another piece than the king, en passant aside, must land on an evasion square;
// counts the moves that the squares rule out.
// Every pseudo-legal move of b, captures then quiets, in s.
void GenerateAll(CDiagrama& b, CSort& s) {
  s.ClearKillers();
  s.Setup(b, 0);
  s.count = GenerateCaptures(s);
  GenerateQuiets(s);
}

void ExpectEvasionsKeepTheLegalMoves(CDiagrama& b, const std::string& where, long& ruledOut) {
  const u64 evasions = EvasionSquares(b);
  CSort s;
  GenerateAll(b, s);
  for (int i = 0; i < s.count; ++i) {
    const CJugada m = s.moves[i];
    if (m.Kind() == KING || m.EnPassant() || (evasions & squareBit[m.To()])) continue;
    ++ruledOut;
    EXPECT_FALSE(MoveIsLegal(b, m)) << where << " " << MoveToText(m);
  }
}

}  // namespace

TEST(Generate, EvasionSquaresOfAPositionInCheck) {
  struct Case {
    const char* fen;
    u64 squares;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 0x0Full},         // rook on a1: a1 to d1
      {"4k3/8/8/8/8/8/2n5/4K3 w - - 0 1", squareBit[10]},  // knight on c2
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", squareBit[11]},  // pawn on d2
      {"4k3/8/8/b7/8/8/8/4K3 w - - 0 1", squareBit[32] | squareBit[25] | squareBit[18] | squareBit[11]},
      {"4k3/8/8/8/8/8/2n5/r3K3 w - - 0 1", 0},  // two checkers
  };
  for (const Case& c : cases) {
    const CDiagrama b = Board(c.fen);
    EXPECT_EQ(EvasionSquares(b), c.squares) << c.fen;
  }
  // Over the suite and the positions two plies below it: no legal move is ruled out, and the
  // squares do rule out moves.
  long ruledOut = 0;
  for (const auto& pc : test_positions::PerftSuite()) {
    CDiagrama b = Board(pc.fen);
    CSort s1;
    GenerateAll(b, s1);
    for (int i = 0; i < s1.count; ++i) {
      const CJugada m1 = s1.moves[i];
      if (!MoveIsLegal(b, m1)) continue;
      const int castle = b.castleFlags, ep = b.epSquare, score = b.score;
      MakeMove(b, m1);
      if (InCheck(b)) ExpectEvasionsKeepTheLegalMoves(b, pc.fen + " " + MoveToText(m1), ruledOut);
      CSort s2;
      GenerateAll(b, s2);
      for (int j = 0; j < s2.count; ++j) {
        const CJugada m2 = s2.moves[j];
        if (!MoveIsLegal(b, m2)) continue;
        const int castle2 = b.castleFlags, ep2 = b.epSquare, score2 = b.score;
        MakeMove(b, m2);
        if (InCheck(b)) ExpectEvasionsKeepTheLegalMoves(b, pc.fen, ruledOut);
        UnmakeRestoring(b, m2, score2, castle2, ep2);
      }
      UnmakeRestoring(b, m1, score, castle, ep);
    }
  }
  EXPECT_GT(ruledOut, 1000);
}

namespace {

// The check that CheckOfMove reads for every generated move of b must be the attack test's on
// the board after the move (a king capture is not made: the board stays as it is), and out of
// check a move that UncoverGuard does not suspect must not leave the mover's king attacked;
// counts the moves whose check came from the bit and those the guard cleared.
void ExpectCheckOfEveryMove(CDiagrama& b, const std::string& where, long& fromBits, long& cleared) {
  const CheckOfMove checks(b);
  const UncoverGuard guard(b);
  const bool inCheck = InCheck(b);
  CSort s;
  GenerateAll(b, s);
  for (int i = 0; i < s.count; ++i) {
    const CJugada m = s.moves[i];
    const int castle = b.castleFlags, ep = b.epSquare, score = b.score, mover = b.side;
    MakeMove(b, m);
    fromBits += !(checks.suspects & squareBit[m.From()]);
    EXPECT_EQ(checks.InCheck(b, m), SquareAttacked(b, b.kingSquare[b.side], b.side)) << where << " " << MoveToText(m);
    if (!inCheck && !guard.NeedsTest(m)) {
      ++cleared;
      EXPECT_FALSE(SquareAttacked(b, b.kingSquare[mover], mover)) << where << " " << MoveToText(m);
    }
    UnmakeRestoring(b, m, score, castle, ep);
  }
}

}  // namespace

TEST(Generate, CheckOfAMoveFromItsBitAndTheUncoverGuard) {
  long fromBits = 0, cleared = 0;
  // Discovered checks (the rook behind the knight, the bishop behind the pawn), a promotion that
  // checks along the line its pawn opens, en passant that uncovers the king, castling whose rook
  // checks, and positions the bit cannot speak for: two Black kings, none, a king to capture.
  const char* special[] = {
      "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
      "7k/8/8/8/3P4/8/1B6/6K1 w - - 0 1",
      "8/4P3/8/8/8/8/4k3/6K1 w - - 0 1",
      "8/3P4/2k5/8/8/8/8/6K1 w - - 0 1",
      "k7/8/8/3pP3/8/8/6B1/6K1 w - d6 0 1",
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
      "2k5/8/8/8/8/8/8/R3K3 w Q - 0 1",
      "4k3/8/8/8/4N3/8/8/4K2k w - - 0 1",
      "k7/8/8/8/4N3/8/8/4K2k w - - 0 1",
      "8/8/8/8/4N3/8/8/4K2R w - - 0 1",
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
      // For the guard: en passant that uncovers the mover's own king, a pinned knight, two
      // White kings.
      "K7/8/8/3pP3/8/8/6b1/7k w - d6 0 1",
      "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1",
      "4k3/3p4/8/3K4/8/8/8/K7 w - - 0 1",
  };
  for (const char* fen : special) {
    CDiagrama b = Board(fen);
    ExpectCheckOfEveryMove(b, fen, fromBits, cleared);
  }
  // The suite and every position a ply below it.
  for (const auto& pc : test_positions::PerftSuite()) {
    CDiagrama b = Board(pc.fen);
    CSort s1;
    GenerateAll(b, s1);
    for (int i = 0; i < s1.count; ++i) {
      const CJugada m1 = s1.moves[i];
      if (!MoveIsLegal(b, m1)) continue;
      const int castle = b.castleFlags, ep = b.epSquare, score = b.score;
      MakeMove(b, m1);
      ExpectCheckOfEveryMove(b, pc.fen + " " + MoveToText(m1), fromBits, cleared);
      UnmakeRestoring(b, m1, score, castle, ep);
    }
  }
  EXPECT_GT(fromBits, 10000);
  EXPECT_GT(cleared, 10000);
}

namespace {

bool CaptureModeHasGoodCapture(CDiagrama& b) {
  CSort s;
  s.ClearKillers();
  s.Setup(b, 1);
  for (int i = 0; i < s.count; ++i)
    if (s.moves[i].Key() >= KEY_GOOD_CAPTURES) return true;
  return false;
}

}  // namespace

TEST(Generate, MayCaptureWellNeverMissesACaptureThatKeepsMaterial) {
  struct Case {
    const char* fen;
    bool may;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", false},   // only the queen takes a pawn
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", true},   // a pawn takes
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},   // en passant
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", true},      // a promotion
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", true},   // knight takes bishop
      {"4k3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", true},   // knight takes rook
      {"4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", false},  // knight takes pawn
      {"4k3/8/8/3b4/8/8/8/B3K3 w - - 0 1", false},   // the bishop on a1 does not reach d5
      {"4k3/8/8/3b4/8/8/6B1/4K3 w - - 0 1", true},   // bishop takes bishop
      {"4k3/8/8/3n4/8/8/6B1/4K3 w - - 0 1", false},  // bishop takes knight
      {"4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", true},    // rook takes rook
      {"4k3/8/8/3b4/8/8/8/3RK3 w - - 0 1", false},   // rook takes bishop
      {"4k3/8/3n4/3r4/8/8/8/3RK3 w - - 0 1", true},  // rook takes rook, a knight behind
      {"4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", true},    // queen takes queen
      {"4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1", false},   // queen takes rook
      {"8/8/8/8/8/8/5k2/4K3 w - - 0 1", true},       // king takes king (no game reaches it)
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false},     {"3qk3/8/8/8/8/8/3Q4/4K3 b - - 0 1", true},  // Black's queen takes
  };
  for (const Case& c : cases) {
    CDiagrama b = Board(c.fen);
    EXPECT_EQ(MayCaptureWell(b), c.may) << c.fen;
    EXPECT_EQ(CaptureModeHasGoodCapture(b), c.may) << c.fen;  // the fixtures are exact
  }
  // Over the suite and a ply below it: a position it clears has no such capture, and it clears many.
  long cleared = 0;
  for (const auto& pc : test_positions::PerftSuite()) {
    CDiagrama b = Board(pc.fen);
    CSort s1;
    GenerateAll(b, s1);
    for (int i = -1; i < s1.count; ++i) {
      const CJugada m1 = i < 0 ? CJugada{0} : s1.moves[i];
      if (i >= 0 && !MoveIsLegal(b, m1)) continue;
      const int castle = b.castleFlags, ep = b.epSquare, score = b.score;
      if (i >= 0) MakeMove(b, m1);
      if (!MayCaptureWell(b)) {
        ++cleared;
        EXPECT_FALSE(CaptureModeHasGoodCapture(b)) << pc.fen << " " << (i >= 0 ? MoveToText(m1) : "");
      }
      if (i >= 0) UnmakeRestoring(b, m1, score, castle, ep);
    }
  }
  EXPECT_GT(cleared, 300);
}
