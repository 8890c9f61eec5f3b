#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../board/test_positions.h"
#include "movegen/movegen.h"

namespace {

using test_positions::Board;

CJugada Move(int from, int to, int kind, int captured = 0, int promo = 0, bool check = false) {
  return CJugada::Make(CJugada::Encode(from, to, kind, captured, promo, false, check));
}

CSort NewSorter() {
  CSort s;
  s.ClearKillers();
  return s;
}

// The texts NextMove hands out until the empty move.
std::vector<std::string> Picked(CSort& s) {
  std::vector<std::string> out;
  for (CJugada m = NextMove(s); !m.IsEmpty(); m = NextMove(s)) out.push_back(MoveToText(m));
  return out;
}

TEST(MoveKeys, StagedAndCaptureModeKeys) {
  const CSort s = NewSorter();
  struct Case {
    CJugada move;
    int staged, captureMode;
  };
  const Case cases[] = {
      {Move(28, 35, PAWN, QUEEN), 324, 324},     // pawn takes queen
      {Move(28, 35, QUEEN, PAWN), 252, 252},     // queen takes pawn
      {Move(28, 35, BISHOP, KNIGHT), 320, 255},  // the bishop counts as a knight when staged
      {Move(28, 35, KNIGHT, BISHOP), 320, 321},
      {Move(28, 35, ROOK, BISHOP), 254, 255},
      {Move(28, 35, KING, PAWN), 251, 251},
      {Move(28, 35, ROOK, ROOK), 320, 320},
      {Move(49, 56, PAWN, ROOK, QUEEN), 328, 328},  // pawn takes rook promoting to a queen
      {Move(48, 56, PAWN, 0, KNIGHT), 321, 321},    // quiet promotion to a knight
      {Move(48, 56, PAWN, 0, QUEEN), 324, 324},
      {Move(48, 56, PAWN, 0, BISHOP), 322, 322},
      {Move(12, 28, PAWN), 64, -1},
      {Move(12, 28, PAWN, 0, 0, true), 16, -1},
      {Move(28, 35, KNIGHT, QUEEN, 0, true), 323, 323},  // a check bit does not matter for captures
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StagedKey(s, c.move), c.staged) << MoveToText(c.move);
    if (c.captureMode >= 0) {
      EXPECT_EQ(CaptureModeKey(c.move), c.captureMode) << MoveToText(c.move);
    }
  }
  // A killer gets 240 whatever the move is; the key bits of the move word do not count.
  CSort k = NewSorter();
  CJugada killer = Move(28, 35, BISHOP, KNIGHT);
  StoreKiller(k, killer);
  killer.SetKey(100);
  EXPECT_EQ(StagedKey(k, killer), 240);
  EXPECT_EQ(StagedKey(k, Move(12, 28, PAWN)), 64);
}

TEST(MoveKeys, SetKeyKeepsTheMoveBits) {
  CJugada m = Move(52, 61, PAWN, ROOK, QUEEN, true);
  const u32 low = m.Low23();
  m.SetKey(511);
  EXPECT_EQ(m.Key(), 511);
  EXPECT_EQ(m.Low23(), low);
  m.SetKey(64);
  EXPECT_EQ(m.Key(), 64);
  EXPECT_EQ(m.Low23(), low);
}

TEST(Killers, SlotRules) {
  CSort s = NewSorter();
  const CJugada a = Move(12, 28, PAWN), b = Move(6, 21, KNIGHT), c = Move(1, 18, KNIGHT);
  StoreKiller(s, a);
  EXPECT_EQ(s.killers[1], a.Low23());  // the first killer goes into slot 1
  EXPECT_EQ(s.killers[0], 0u);
  EXPECT_EQ(s.killerSlot, 1);
  StoreKiller(s, a);  // the same move again changes nothing
  EXPECT_EQ(s.killers[0], 0u);
  EXPECT_EQ(s.killerSlot, 1);
  StoreKiller(s, b);
  StoreKiller(s, c);  // replaces the older one
  EXPECT_EQ(s.killers[0], b.Low23());
  EXPECT_EQ(s.killers[1], c.Low23());
  // Three different moves from a fresh sorter: the second in slot 0, the third in slot 1.
  CSort t = NewSorter();
  CJugada keyed = a;
  keyed.SetKey(330);
  StoreKiller(t, keyed);
  StoreKiller(t, b);
  StoreKiller(t, c);
  EXPECT_EQ(t.killers[0], b.Low23());
  EXPECT_EQ(t.killers[1], c.Low23());
  // Setups keep the killers.
  CDiagrama board = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  t.Setup(board, 0);
  CDiagrama other = Board("4k3/8/8/8/8/8/8/4K3 b - -");
  t.Setup(other, 1);
  EXPECT_EQ(t.killers[0], b.Low23());
  EXPECT_EQ(t.killers[1], c.Low23());
  EXPECT_EQ(t.killerSlot, 1);
}

TEST(Picker, StartPositionInGenerationOrderThenEmpty) {
  CDiagrama b = Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  CSort s = NewSorter();
  s.Setup(b, 0);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.stage, STAGE_START);
  const std::vector<std::string> expected = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3",
                                             "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                             "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
  std::vector<std::string> got;
  for (int i = 0; i < 20; ++i) {
    const CJugada m = NextMove(s);
    EXPECT_EQ(m.Key(), 64);
    got.push_back(MoveToText(m));
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(NextMove(s).IsEmpty());
  EXPECT_TRUE(NextMove(s).IsEmpty());
  EXPECT_EQ(s.moves[s.current].word, 0u);

  BuildMoveList(b);
  ASSERT_EQ(b.moveCount, 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(MoveToText(b.moves[i]), expected[size_t(i)]);
    EXPECT_EQ(b.moves[i].Key(), 64);
  }
}

// Good captures first, then, once the quiet moves exist, the losing capture, the killer, the
// quiet moves and last the quiet check. Selection swaps the best entry forward, so quiet moves
// of equal key do not all keep their generation order.
TEST(Picker, StagedOrder) {
  CDiagrama b = Board("4k3/3q1p2/8/4N3/8/8/8/R3K3 w - -");
  CSort s = NewSorter();
  s.Setup(b, 0);
  StoreKiller(s, Move(0, 8, ROOK));  // Ra1-a2
  const std::vector<std::string> expected = {
      "e5d7",                                                          // 323: knight takes queen
      "e5f7",                                                          // 255: knight takes pawn
      "a1a2",                                                          // 240: the killer
      "e5f3", "e5c4", "e5g4", "e5c6", "e5g6", "a1b1", "a1c1", "a1d1",  // 64
      "e5d3",                                                          // swapped away by a1a2
      "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "e1f1", "e1e2", "e1f2",  // e1d1, e1d2: the queen
      "a1a8"};                                                         // 16: a quiet check
  EXPECT_EQ(Picked(s), expected);
  // The board's list is the same walk with a fresh sorter: no killer.
  BuildMoveList(b);
  std::vector<std::string> list;
  for (int i = 0; i < b.moveCount; ++i) list.push_back(MoveToText(b.moves[i]));
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list[2], "e5d3");
  EXPECT_EQ(list.back(), "a1a8");
}

TEST(Picker, OneGoodCaptureThenTheQuietMoves) {
  CDiagrama b = Board("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
  CSort s = NewSorter();
  s.Setup(b, 0);
  CJugada m = NextMove(s);
  EXPECT_EQ(std::string(MoveToText(m)), "e4d5");
  EXPECT_EQ(m.Key(), 320);
  EXPECT_EQ(s.stage, STAGE_GOOD_CAPTURES);
  const int before = s.count;
  m = NextMove(s);
  EXPECT_EQ(s.stage, STAGE_REST);
  EXPECT_GT(s.count, before);  // the quiet moves were generated by the second call
  EXPECT_EQ(std::string(MoveToText(m)), "e4e5");
}

TEST(Picker, CaptureModeSetup) {
  // One capture keeps material: the list is that capture alone.
  CDiagrama b = Board("4k3/3q1p2/8/4N3/8/8/8/R3K3 w - -");
  CSort s = NewSorter();
  s.Setup(b, 1);
  EXPECT_EQ(s.stage, STAGE_GOOD_CAPTURES);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.moves[1].word, 0u);
  EXPECT_EQ(std::string(MoveToText(s.moves[0])), "e5d7");
  EXPECT_EQ(s.moves[0].Key(), 323);
  // Two captures of the highest key: both, in the generator's order.
  b = Board("4k3/3n1n2/8/4N3/8/8/8/4K3 w - -");
  s.Setup(b, 1);
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(std::string(MoveToText(s.moves[0])), "e5d7");
  EXPECT_EQ(std::string(MoveToText(s.moves[1])), "e5f7");
  EXPECT_EQ(s.moves[1].Key(), 320);
  // Two captures of equal keys below the highest: every capture, in the generator's order, the
  // knight taking a pawn (it loses material) as a place holder without its captured kind, key 0.
  b = Board("4k3/3n1n2/2p5/4N3/8/r7/1P6/4K3 w - -");
  s.Setup(b, 1);
  ASSERT_EQ(s.count, 4);
  EXPECT_EQ(s.moves[4].word, 0u);
  EXPECT_EQ(std::string(MoveToText(s.moves[0])), "e5c6");
  EXPECT_EQ(s.moves[0].Key(), 0);
  EXPECT_EQ(s.moves[0].Captured(), NO_KIND);
  EXPECT_EQ(std::string(MoveToText(s.moves[1])), "e5d7");
  EXPECT_EQ(s.moves[1].Key(), 320);
  EXPECT_EQ(std::string(MoveToText(s.moves[2])), "e5f7");
  EXPECT_EQ(s.moves[2].Key(), 320);
  EXPECT_EQ(std::string(MoveToText(s.moves[3])), "b2a3");
  EXPECT_EQ(s.moves[3].Key(), 323);
}

}  // namespace

namespace {

// SelectRest hands out the moves of the last stage in the order of the full selection: lists
// of losing captures (their keys in any order) followed by quiet moves, killers, plain moves
// and quiet checks mixed, from a fixed sequence of pseudo-random lists.
TEST(Picker, SelectRestChoosesAsTheFullSelection) {
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 400; ++round) {
    CSort full = NewSorter();
    const int captures = int(next(4)), quiets = int(next(40));
    int killers = 0;
    full.count = 0;
    for (int i = 0; i < captures; ++i) full.moves[full.count++] = Move(i, 40 + i, QUEEN, PAWN);
    for (int i = 0; i < captures; ++i) full.moves[i].SetKey(KEY_CAPTURES - 1 - int(next(5)));
    for (int i = 0; i < quiets; ++i) {
      const uint32_t r = next(10);
      const int key = r == 0 && killers < 2 ? KEY_KILLER : r < 4 ? KEY_QUIET_CHECK : KEY_QUIET;
      killers += key == KEY_KILLER;
      CJugada m = Move(i % 64, (i + 9) % 64, KNIGHT);
      m.SetKey(key);
      full.moves[full.count++] = m;
    }
    full.moves[full.count].word = 0;
    full.current = 0;
    full.quietFrom = captures;
    full.killersEnd = captures + killers;
    CSort rest = full;
    for (; full.current < full.count; ++full.current, ++rest.current) {
      SelectBest(full);
      SelectRest(rest);
      ASSERT_EQ(rest.moves[rest.current].word, full.moves[full.current].word) << round << " at " << full.current;
    }
  }
}

}  // namespace

namespace {

// NextMoveTo hands out the moves that NextMove hands out and that land on a square of the
// targets, move the king or are no plain quiet move, in the same order: over the perft suite,
// with no killers and with two plain quiet moves as killers, for target sets of several sizes.
TEST(Picker, NextMoveToKeepsTheOrderOfTheMovesItHandsOut) {
  const u64 targetSets[] = {0, 0x0000001818000000ull, 0x00FF00FF00FF00FFull, 0x8142241818244281ull, ~u64(0)};
  int passedOver = 0;
  for (const auto& pc : test_positions::PerftSuite()) {
    CDiagrama b = Board(pc.fen);
    // Two plain quiet moves of the position, to be the killers.
    CSort probe = NewSorter();
    probe.Setup(b, 0);
    std::vector<u32> plain;
    for (CJugada m = NextMove(probe); !m.IsEmpty(); m = NextMove(probe))
      if (m.IsQuiet() && !m.GivesCheck()) plain.push_back(m.Low23());
    std::vector<std::vector<u32>> killerSets = {{}};
    if (plain.size() >= 2) killerSets.push_back({plain[plain.size() / 3], plain[plain.size() - 1]});
    for (const auto& killers : killerSets) {
      for (const u64 targets : targetSets) {
        const auto keeps = [targets](CJugada m) {
          return (targets & squareBit[m.To()]) || m.Kind() == KING || (m.Key() != KEY_QUIET);
        };
        CSort all = NewSorter(), skipping = NewSorter();
        for (CSort* s : {&all, &skipping}) {
          for (const u32 k : killers) StoreKiller(*s, CJugada::Make(k));
          s->Setup(b, 0);
        }
        std::vector<uintptr_t> want, got;
        for (CJugada m = NextMove(all); !m.IsEmpty(); m = NextMove(all))
          if (keeps(m)) want.push_back(m.word);
          else ++passedOver;
        PLY ply{&skipping};
        for (CJugada m = ply.NextMoveTo(targets); !m.IsEmpty(); m = ply.NextMoveTo(targets))
          if (keeps(m)) got.push_back(m.word);
        EXPECT_EQ(got, want) << pc.fen << " targets " << targets << " killers " << killers.size();
      }
    }
  }
  EXPECT_GT(passedOver, 100);
}

}  // namespace

namespace {

// The picker as it was before the killers could go out ahead of the quiet moves: the good
// captures, then every quiet move generated at once and the rest by SelectRest.
std::vector<uintptr_t> EagerOrder(CSort& s, CDiagrama& b) {
  std::vector<uintptr_t> out;
  s.Setup(b, 0);
  s.moves[0].word = 0;
  s.count = GenerateKeyedCaptures(s);
  s.moves[s.count].word = 0;
  for (;;) {
    SelectBest(s);
    if (!(s.current < s.count && s.moves[s.current].Key() > KEY_CAPTURES)) break;
    out.push_back(s.moves[s.current++].word);
  }
  GenerateKeyedQuiets(s);
  s.moves[s.count].word = 0;
  while (s.current < s.count) {
    SelectRest(s);
    out.push_back(s.moves[s.current++].word);
  }
  return out;
}

// With killers the quiet moves will hold, the picker hands them out before it generates the
// quiet moves and then puts them where the full selection would have: the same moves in the
// same order as generating everything at once, for killers that the position holds, that it does
// not (another position's moves), that give check there, king steps and pawn steps.
TEST(Picker, KillersAheadOfTheQuietMovesKeepTheOrder) {
  const auto& suite = test_positions::PerftSuite();
  int ahead = 0;
  for (std::size_t n = 0; n < suite.size(); ++n) {
    CDiagrama b = Board(suite[n].fen);
    CDiagrama next = Board(suite[(n + 1) % suite.size()].fen);
    // Candidates: the quiet moves of this position and of the next one, their check bits off.
    std::vector<u32> candidates;
    for (CDiagrama* from : {&b, &next}) {
      CSort all = NewSorter();
      all.Setup(*from, 0);
      for (CJugada m = NextMove(all); !m.IsEmpty(); m = NextMove(all))
        if (m.IsQuiet() && !m.EnPassant()) candidates.push_back(m.Low23() & ~(1u << 19));
    }
    for (std::size_t i = 0; i + 1 < candidates.size(); i += 3) {
      const u32 pair[2] = {candidates[i], candidates[(i * 7 + 5) % candidates.size()]};
      CSort eager = NewSorter(), picker = NewSorter();
      for (CSort* s : {&eager, &picker})
        for (const u32 k : pair) StoreKiller(*s, CJugada::Make(k));
      const std::vector<uintptr_t> want = EagerOrder(eager, b);
      picker.Setup(b, 0);
      std::vector<uintptr_t> got;
      for (CJugada m = NextMove(picker); !m.IsEmpty(); m = NextMove(picker)) {
        got.push_back(m.word);
        if (picker.stage == STAGE_KILLERS && m.Key() == KEY_KILLER) ++ahead;
      }
      EXPECT_EQ(got, want) << suite[n].fen << " killers " << MoveToText(CJugada::Make(pair[0])) << " "
                           << MoveToText(CJugada::Make(pair[1]));
    }
  }
  EXPECT_GT(ahead, 50);
}

}  // namespace
