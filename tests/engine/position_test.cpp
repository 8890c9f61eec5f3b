#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../board/test_positions.h"
#include "base/history.h"
#include "base/io.h"
#include "board/attacks.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

std::string Fen(const CDiagrama& b) {
  char text[FEN_BUFFER];
  WriteFen(b, text);
  return text;
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";

// A line of legal moves from the start position that never reaches a position twice: at each
// ply the first move of the board's list that is legal and leads somewhere new, quiet moves
// before the others (captures would soon leave too few pieces to find new positions). Each
// entry is the move's text and the position after it.
std::vector<std::pair<std::string, std::string>> DistinctLine(int plies) {
  CDiagrama b = test_positions::Board(START);
  std::vector<std::pair<std::string, std::string>> line;
  std::vector<std::string> seen{Fen(b)};
  while (int(line.size()) < plies) {
    BuildMoveList(b);
    const int castle = b.castleFlags, ep = b.epSquare;
    bool moved = false;
    for (int pass = 0; pass < 2 && !moved; ++pass) {
      for (int i = 0; i < b.moveCount && !moved; ++i) {
        const CJugada m = b.moves[i];
        if (m.IsQuiet() != (pass == 0)) continue;
        const int mover = b.side;
        MakeMove(b, m);
        const std::string fen = Fen(b);
        moved =
            !SquareAttacked(b, b.kingSquare[mover], mover) && std::find(seen.begin(), seen.end(), fen) == seen.end();
        if (moved) {
          line.emplace_back(MoveToText(m), fen);
          seen.push_back(fen);
        } else {
          UnmakeMove(b, m);
          b.castleFlags = castle;
          b.epSquare = ep;
        }
      }
    }
    if (!moved) break;
  }
  return line;
}
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ";

// A command line with the board and the history length it leaves.
struct LineCase {
  const char* line;
  std::string board;
  int history;
};

// Runs command lines on a CUci object and inspects the game board and history.
class PositionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    logEnabled = 0;
    uci = std::make_unique<CUci>();
    Run("position fen 8/8/8/8/8/8/8/K6k b - - moves h1h2 a1a2");  // something else first
  }
  void Run(const std::string& line) { uci->HandleLine(line.c_str()); }
  std::string Board() const { return Fen(uci->session.game.board); }
  std::string History(int i) const { return uci->session.history.text[i]; }

  std::unique_ptr<CUci> uci;
};

TEST_F(PositionCommand, StartposAlone) {
  Run("position startpos");
  EXPECT_EQ(Board(), START);
  EXPECT_EQ(uci->session.game.board.side, WHITE);
  EXPECT_EQ(uci->session.history.count, 0);
  Run("POSITION StartPos");
  EXPECT_EQ(Board(), START);
}

TEST_F(PositionCommand, MovesAreRecorded) {
  Run("position startpos moves e2e4 e7e5");
  ASSERT_EQ(uci->session.history.count, 2);
  EXPECT_EQ(History(0), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ");
  EXPECT_EQ(History(1), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 ");
  EXPECT_EQ(Board(), History(1));
  // The board's move list belongs to the reached position.
  EXPECT_EQ(uci->session.game.board.moveCount, 29);
}

TEST_F(PositionCommand, FenWithCountersOrWithoutAndMoves) {
  Run("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8");
  EXPECT_EQ(Board(), "2kr3r/8/8/8/8/8/8/R4RK1 w - - ");
  EXPECT_EQ(uci->session.history.count, 2);
  // Four fields and the word moves: the moves are still played.
  Run("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - moves e1g1 e8c8");
  EXPECT_EQ(Board(), "2kr3r/8/8/8/8/8/8/R4RK1 w - - ");
  EXPECT_EQ(uci->session.history.count, 2);
  Run("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - MOVES e1g1");
  EXPECT_EQ(uci->session.history.count, 1);
  Run("position fen 4k3/8/8/8/8/8/8/4K3 b");  // two fields
  EXPECT_EQ(Board(), "4k3/8/8/8/8/8/8/4K3 b - - ");
  EXPECT_EQ(uci->session.history.count, 0);
}

TEST_F(PositionCommand, CastlingForms) {
  const char* shortForms[] = {"0-0", "O-O", "00", "OO", "e1g1"};
  for (const char* form : shortForms) {
    Run(std::string("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves ") + form);
    EXPECT_EQ(Board(), "r3k2r/8/8/8/8/8/8/R4RK1 b kq - ") << form;
    Run(std::string("position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves ") + form);
    EXPECT_EQ(Board(),
              std::string(form) == "e1g1" ? "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - " : "r4rk1/8/8/8/8/8/8/R3K2R w KQ - ")
        << form;
  }
  const char* longForms[] = {"0-0-0", "O-O-O", "000", "OOO"};
  for (const char* form : longForms) {
    Run(std::string("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves ") + form);
    EXPECT_EQ(Board(), "r3k2r/8/8/8/8/8/8/2KR3R b kq - ") << form;
    Run(std::string("position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves ") + form);
    EXPECT_EQ(Board(), "2kr3r/8/8/8/8/8/8/R3K2R w KQ - ") << form;
  }
  // A lower-case o is read as squares and matches nothing: the list ends before it.
  Run("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves o-o");
  EXPECT_EQ(Board(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ");
  EXPECT_EQ(uci->session.history.count, 0);
}

// A move that is not legal in the position, or that matches nothing, ends the move list: the
// position and the history stay as they were before it, and the later moves are not read.
TEST_F(PositionCommand, AnIllegalMoveEndsTheList) {
  const LineCase cases[] = {
      {"position startpos moves e2e4 e2e4 e7e5", AFTER_E4, 1},  // White's move again
      {"position startpos moves e2e4 zz e7e5", AFTER_E4, 1},
      {"position startpos moves e2e4 e7", AFTER_E4, 1},
      // The king stays in check after Qh4+: a2a3 is refused.
      {"position startpos moves f2f3 e7e5 e1f2 d8h4 a2a3", "rnb1kbnr/pppp1ppp/8/4p3/7q/5P2/PPPPPKPP/RNBQ1BNR w kq - ",
       4},
      // An en-passant capture that uncovers the own king on its rank.
      {"position fen 8/8/8/K2pP2r/8/8/8/7k w - d6 0 1 moves e5d6 a5a6", "8/8/8/K2pP2r/8/8/8/7k w - d6 ", 0},
      // Castling out of check.
      {"position fen r3k2r/8/8/8/8/8/4q3/R3K2R w KQkq - 0 1 moves e1g1", "r3k2r/8/8/8/8/8/4q3/R3K2R w KQkq - ", 0},
  };
  for (const auto& c : cases) {
    Run(c.line);
    EXPECT_EQ(Board(), c.board) << c.line;
    EXPECT_EQ(uci->session.history.count, c.history) << c.line;
  }
}

TEST_F(PositionCommand, PromotionLetters) {
  const std::string fen = "position fen 8/4P3/8/8/8/8/8/k3K3 w - - 0 1 moves ";
  const struct {
    const char* move;
    const char* placement;
  } cases[] = {
      {"e7e8q", "4Q3/"}, {"e7e8r", "4R3/"}, {"e7e8b", "4B3/"},
      {"e7e8n", "4N3/"}, {"e7e8", "4Q3/"},  // four characters: the first entry of the list, the queen
      {"e7e8x", "4Q3/"},                    // a fifth character that names no promotion is ignored
  };
  for (const auto& c : cases) {
    Run(fen + c.move);
    EXPECT_EQ(Board().substr(0, 4), c.placement) << c.move;
    EXPECT_EQ(uci->session.game.board.side, BLACK) << c.move;
  }
  Run("position startpos moves e2e4q");  // a promotion letter on a move that does not promote
  EXPECT_EQ(Board(), START);
}

// Without "startpos" or "fen", or with no FEN text at all, the game holds the start position.
TEST_F(PositionCommand, OtherWordsAndMissingFenLeaveTheStartPosition) {
  const LineCase cases[] = {
      {"position", START, 0},
      {"position foo", START, 0},
      {"position foo moves e2e4", AFTER_E4, 1},
      {"position moves e2e4", START, 0},  // "moves" stands where the position belongs
      {"position fen", START, 0},
  };
  for (const auto& c : cases) {
    Run("position fen 8/8/8/8/8/8/8/K6k b - - moves h1h2");
    Run(c.line);
    EXPECT_EQ(Board(), c.board) << c.line;
    EXPECT_EQ(uci->session.history.count, c.history) << c.line;
  }
}

// Runs of spaces and tabs, before the first word too, read as one space: the same board and
// history as the single-spaced line.
TEST_F(PositionCommand, RunsOfWhitespaceReadAsOneSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"position fen  8/8/8/8/8/8/8/K6k w - -", "position fen 8/8/8/8/8/8/8/K6k w - -"},
      {"  position\t startpos", "position startpos"},
      {"position startpos  moves e2e4 \t e7e5", "position startpos moves e2e4 e7e5"},
      {"position fen 4k3/8/8/8/8/8/8/4K2R  b - - 0 1", "position fen 4k3/8/8/8/8/8/8/4K2R b - - 0 1"},
      {"position fen 8/8/8/8/8/8/8/K6k w - -  moves a1a2  ", "position fen 8/8/8/8/8/8/8/K6k w - - moves a1a2"},
  };
  for (const auto& [spaced, single] : cases) {
    Run(single);
    const std::string board = Board();
    const int history = uci->session.history.count;
    Run("position fen 8/8/8/8/8/8/8/K6k b - - moves h1h2");
    Run(spaced);
    EXPECT_EQ(Board(), board) << spaced;
    EXPECT_EQ(uci->session.history.count, history) << spaced;
  }
}

TEST_F(PositionCommand, OverlongTextsAndAFullHistory) {
  // Six FEN tokens of 1023 characters each: the joined text is cut, nothing overruns.
  std::string line = "position fen";
  for (int i = 0; i < 6; ++i) line += " " + std::string(1023, i % 2 ? 'p' : '8');
  line += " moves e2e4";
  Run(line);
  EXPECT_EQ(uci->session.history.count, 0);  // no pawn on e2 of the cut position
  Run("position fen " + std::string(3000, '1') + " w - - moves a1a2");
  // 312 moves to 312 different positions: the 300 most recent are kept in order, the newest
  // last, so each entry shows which position it holds.
  const auto moves = DistinctLine(HISTORY_SIZE + 12);
  ASSERT_EQ(moves.size(), size_t(HISTORY_SIZE + 12));
  line = "position startpos moves";
  for (const auto& [text, fen] : moves) line += " " + text;
  Run(line);
  ASSERT_EQ(uci->session.history.count, HISTORY_SIZE);
  for (int i = 0; i < HISTORY_SIZE; ++i) ASSERT_EQ(History(i), moves[size_t(i) + 12].second) << "entry " << i;
}

TEST_F(PositionCommand, NewGameResetsTheBoardButNotTheHistory) {
  Run("position startpos moves e2e4 e7e5 g1f3");
  Run("ucinewgame");
  EXPECT_EQ(Board(), START);
  EXPECT_EQ(uci->session.history.count, 3);
}

TEST(FindAndPlay, MatchesTheBoardList) {
  CDiagrama b = test_positions::Board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(FindAndPlay(b, "e2e4"), -1);  // the list is not built yet
  BuildMoveList(b);
  EXPECT_EQ(FindAndPlay(b, "e2"), -1);
  EXPECT_EQ(FindAndPlay(b, ""), -1);
  EXPECT_EQ(FindAndPlay(b, "e2e5"), -1);
  EXPECT_EQ(FindAndPlay(b, "e2e4"), 0);
  EXPECT_EQ(b.side, BLACK);
  EXPECT_EQ(b.moveCount, 20);  // rebuilt for Black
  // A move into check is refused.
  b = test_positions::Board("4k3/8/8/8/8/8/8/r3K3 w - -");
  BuildMoveList(b);
  EXPECT_EQ(FindAndPlay(b, "e1d1"), -1);  // the rook's rank: not generated
  EXPECT_EQ(FindAndPlay(b, "e1f1"), -1);  // behind the king on the rook's line
  EXPECT_EQ(FindAndPlay(b, "e1e2"), 0);
}

TEST(Tokenizer, RunsOfDelimitersSeparateTokens) {
  auto uci = std::make_unique<CUci>();
  std::strcpy(uci->lineBuffer, " \t ab\tc\r\nd  e \t\r");
  uci->restartTokens = 1;
  std::vector<std::string> tokens;
  for (const char* t = uci->NextToken(); t; t = uci->NextToken()) tokens.push_back(t);
  const std::vector<std::string> expected = {"ab", "c", "d", "e"};
  EXPECT_EQ(tokens, expected);
  EXPECT_EQ(uci->NextToken(), nullptr);
  // A token longer than the token buffer is cut; the next token follows it.
  std::string longToken(5000, 'x');
  std::strcpy(uci->lineBuffer, (longToken + " y").c_str());
  uci->restartTokens = 1;
  EXPECT_EQ(std::string(uci->NextToken()), std::string(TOKEN_BUFFER - 1, 'x'));
  EXPECT_EQ(std::string(uci->NextToken()), "y");
}

}  // namespace
