// "go" and "setoption": the time budget, the parameter words of go as the search thread sees
// them, and the options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/history.h"
#include "bstar/bstar.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

TEST(OptionDefaultsTest, StartingCreditIsTheAnnouncedDefault) { EXPECT_EQ(EngineSession().creditNps, 2800000); }

TEST(GoBudgetTest, ShareOfTheClock) {
  const struct {
    int timeLeft, increment, movestogo, movetime, budget;
  } cases[] = {
      {60000, 0, 0, 0, 1899},     // w = 0.95 x 60000 - 1 = 56999, a = 56999 / 30
      {60000, 1000, 0, 0, 2866},  // a = (1000 * 29 + 56999) / 30
      {60000, 0, 1, 0, 56999},    // movestogo 1: all of w
      {60000, 0, 40, 0, 1899},    // out of range: 30
      {60000, 0, -5, 0, 1899},
      {60000, 0, 10, 0, 5699},
      {60000, 0, 0, 5000, 5000},  // movetime wins over the clock
      {200, 0, 0, 5000, 5000},    // whatever the clock says
      // The share never plans the clock's last 300 ms.
      {6000, 0, 1, 0, 5699},   // w = 5699 stays under the cap of 5700
      {5000, 0, 1, 0, 4700},   // w = 4749 is capped
      {1000, 100, 0, 0, 128},  // the end of a long game at 10+0.1: a = (100 * 29 + 949) / 30, under the cap
      {400, 100, 0, 0, 100},   // a = (100 * 29 + 379) / 30 = 109 is capped
      {316, 100, 0, 0, 16},
      {300, 100, 0, 0, 0},  // the reserve and no more: "go" gives its shortest limit
      {0, 0, 0, 0, 0},      // no clock: the search's default takes over
      {1, 0, 0, 0, 0},      // w below 0 counts as 0
      {0, 3000, 0, 0, 0},   // an increment alone is no time: a <= w = 0
      {2000000000, 0, 1, 0, 1899999999},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GoBudget(c.timeLeft, c.increment, c.movestogo, c.movetime), c.budget)
        << c.timeLeft << " " << c.increment << " " << c.movestogo << " " << c.movetime;
}

// The real command handlers, with a search that "stop" ends at once.
class CommandTest : public ::testing::Test {
 protected:
  CUci uci;

  void SetUp() override {
    ASSERT_TRUE(uci.session.tree.Init());
    uci.session.creditNps = 50000;  // small probes: the searches here are stopped after the root expansion
  }
  void TearDown() override { uci.searchThread.Wait(); }

  // Runs the lines; a go is stopped straight away. Returns every line printed.
  std::vector<std::string> Send(std::initializer_list<const char*> lines) {
    testing::internal::CaptureStdout();
    for (const char* l : lines) {
      uci.HandleLine(l);
      if (uci.searchThread.Busy()) uci.HandleLine("stop");
    }
    uci.searchThread.Wait();
    std::vector<std::string> out;
    std::istringstream in(testing::internal::GetCapturedStdout());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  static std::vector<std::string> Tokens(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind("info string token <", 0) == 0) out.push_back(l.substr(19, l.size() - 20));
    return out;
  }
};

TEST_F(CommandTest, GoTurnsTheClockOfTheSideToMoveIntoTheBudget) {
  const struct {
    const char* position;
    const char* go;
    int budget;  // the budget the search used
    std::vector<std::string> tokens;
  } cases[] = {
      {"position startpos", "go wtime 60000 btime 30000", 1899, {}},
      {"position startpos moves e2e4", "go wtime 30000 btime 60000", 1899, {}},
      {"position startpos", "go btime 60000", 60000, {}},  // no clock for White: the default
      {"position startpos", "go wtime 60000 winc 1000 binc -5", 2866, {}},
      {"position startpos moves e2e4", "go btime 60000 binc -1000", 1899, {}},
      {"position startpos", "go WTIME 60000 movestogo 1", 56999, {}},
      {"position startpos", "go wtime 60000 movetime 5000 infinite ponder nodes 7", 5000, {}},
      {"position startpos", "go wtime 60000 searchmoves e2e4 d2d4 winc 1000 movetime 9", 9, {}},
      {"position startpos", "go wtime 60000  winc 1000", 2866, {}},  // runs of spaces are one
      {"position startpos", "go\twtime  60000 ", 1899, {}},
      {"position startpos", "go movetime", 60000, {}},
      {"position startpos", "go wtime 6000 movestogo 1", 5699, {}},
      {"position startpos", "go wtime 300 winc 100", 1, {}},  // at the reserve: the shortest limit
      {"position startpos", "go wtime 0", 1, {}},
  };
  for (const auto& c : cases) {
    const auto lines = Send({c.position, c.go});
    EXPECT_EQ(uci.session.lastSearch.budgetMs, c.budget) << c.go;
    EXPECT_EQ(Tokens(lines), c.tokens) << c.go;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << c.go;
  }
}

// Move Overhead comes off a clock search's budget (never below 1 ms), not off a movetime; the
// setting is held to its announced range of 0 to 5000 ms.
TEST_F(CommandTest, MoveOverheadShortensTheClockBudget) {
  const struct {
    const char* overhead;
    const char* go;
    int budget;
  } cases[] = {
      {"0", "go wtime 60000", 1899},
      {"500", "go wtime 60000", 1399},
      {"500", "go wtime 60000 winc 1000", 2366},
      {"500", "go wtime 60000 movetime 700", 700},
      {"500", "go movetime 300", 300},
      {"2000", "go wtime 60000", 1},
      {"99999", "go wtime 600000", 18999 - 5000},
      {"-40", "go wtime 60000", 1899},
      {"500", "go btime 60000", 60000},  // no clock for White: the default of a search without one
  };
  for (const auto& c : cases) {
    Send({(std::string("setoption name Move Overhead value ") + c.overhead).c_str(), "position startpos", c.go});
    EXPECT_EQ(uci.session.lastSearch.budgetMs, c.budget) << c.overhead << ": " << c.go;
  }
}

TEST_F(CommandTest, DepthAndMateLimits) {
  Send({"position startpos", "go movetime 100 mate 3"});
  EXPECT_EQ(uci.session.lastGo.depthLimit, 5);
  EXPECT_EQ(uci.session.probeDepth, 4);
  EXPECT_FALSE(uci.session.fixedProbeDepth);
  const auto lines = Send({"go movetime 100 depth 6"});
  EXPECT_EQ(uci.session.lastGo.depthLimit, 6);
  EXPECT_EQ(uci.session.probeDepth, 6);
  EXPECT_TRUE(uci.session.fixedProbeDepth);
  EXPECT_EQ(lines.front().rfind("info depth 6 ", 0), 0u) << lines.front();
  // A later go without a depth, or with one below 1, keeps the setting; a new game drops it.
  for (const char* go : {"go movetime 100", "go movetime 100 depth 0", "go depth -3 movetime 100"}) {
    Send({go});
    EXPECT_EQ(uci.session.lastGo.depthLimit, 0) << go;
    EXPECT_EQ(uci.session.probeDepth, 6) << go;
    EXPECT_TRUE(uci.session.fixedProbeDepth) << go;
  }
  Send({"ucinewgame"});
  EXPECT_EQ(uci.session.probeDepth, 4);
  EXPECT_FALSE(uci.session.fixedProbeDepth);
}

TEST_F(CommandTest, SetOption) {
  Send({"setoption name credit_nps value 1000000"});
  EXPECT_EQ(uci.session.creditNps, 1000000);
  Send({"setoption name CREDIT_NPS value -5"});
  EXPECT_EQ(uci.session.creditNps, -5);
  Send({"setoption credit_nps value 7"});  // without "name": nothing
  EXPECT_EQ(uci.session.creditNps, -5);
  // "Probe Credit" is the same setting under a GUI's range: either name sets the one value, the
  // last one set counts, and a value past credit_nps's announced maximum is kept as it is.
  Send({"setoption name Probe Credit value 112000000"});
  EXPECT_EQ(uci.session.creditNps, 112000000);
  Send({"setoption name credit_nps value 4000000"});
  EXPECT_EQ(uci.session.creditNps, 4000000);
  Send({"setoption name probe CREDIT value 1000000000"});
  EXPECT_EQ(uci.session.creditNps, 1000000000);
  Send({"setoption name Probe Credits value 5"});  // not the name: nothing
  EXPECT_EQ(uci.session.creditNps, 1000000000);

  const struct {
    const char* line;
    bool value;
  } ufo[] = {
      {"setoption name ufo_eval value false", false}, {"setoption name ufo_eval value TRUE", true},
      {"setoption name ufo_eval value", false},       {"setoption name Ufo_Eval value true", true},
      {"setoption name ufo_eval value yes", false},
  };
  for (const auto& c : ufo) {
    Send({c.line});
    EXPECT_EQ(uci.session.ufoEval, c.value) << c.line;
  }
}

// The option name is every word between "name" and "value"; an unknown one is named back. A
// setoption line is one command: no word of it after the value is read as a command.
TEST_F(CommandTest, SetOptionNames) {
  const struct {
    const char* line;
    std::vector<std::string> printed;
  } cases[] = {
      {"setoption name NoSuchOption value 64", {"info string unknown option NoSuchOption"}},
      {"setoption name No Such Thing value /a path/with spaces isready", {"info string unknown option No Such Thing"}},
      {"setoption name credit_nps val 5", {"info string unknown option credit_nps val 5"}},
      {"setoption name threads extra", {"info string unknown option threads extra"}},
      {"setoption name Button", {"info string unknown option Button"}},
      {"setoption name", {}},
      {"setoption name value 5", {}},
      {"setoption value 5 isready", {}},  // without "name" nothing either
      {"setoption name ufo_eval value false isready", {}},
      {"setoption name Ponder value true go movetime 200", {}},
      {"setoption name MultiPV value 2 isready", {}},
      {"setoption name Clear Hash value isready", {}},  // a button takes no value
      {"setoption name credit_nps isready", {"info string unknown option credit_nps isready"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Send({c.line}), c.printed) << c.line;
  Send({"setoption name CREDIT_nps value 1234"});
  EXPECT_EQ(uci.session.creditNps, 1234);
}

// The options the engine added change only on a value they can take, and say why not otherwise;
// numbers are held to the announced range.
TEST_F(CommandTest, SetOptionValuesOfTheEnginesOwnOptions) {
  EngineSession& s = uci.session;
  Send({"setoption name Hash value 160", "setoption name Probe Credit value 300000", "setoption name MultiPV value 3",
        "setoption name Move Overhead value 100", "setoption name Ponder value true",
        "setoption name ShowBounds value true"});
  const int nodes = s.tree.size;
  const struct {
    const char* line;
    const char* printed;
  } refused[] = {
      {"setoption name Hash", "info string Hash: needs a value"},
      {"setoption name hash value", "info string Hash: needs a value"},
      {"setoption name Hash value abc", "info string Hash: value abc is not a number"},
      {"setoption name Probe Credit value abc", "info string Probe Credit: value abc is not a number"},
      {"setoption name Probe Credit value 12abc", "info string Probe Credit: value 12abc is not a number"},
      {"setoption name Probe Credit value", "info string Probe Credit: needs a value"},
      {"setoption name MultiPV value x3", "info string MultiPV: value x3 is not a number"},
      {"setoption name Move Overhead value -", "info string Move Overhead: value - is not a number"},
      {"setoption name Ponder value yes", "info string Ponder: value yes is not true or false"},
      {"setoption name Ponder", "info string Ponder: needs a value"},
      {"setoption name ShowBounds value", "info string ShowBounds: needs a value"},
  };
  for (const auto& c : refused) EXPECT_EQ(Send({c.line}), std::vector<std::string>{c.printed}) << c.line;
  EXPECT_EQ(s.hashMb, 160);
  EXPECT_EQ(s.tree.size, nodes);
  EXPECT_EQ(s.creditNps, 300000);
  EXPECT_EQ(s.multiPv, 3);
  EXPECT_EQ(s.moveOverheadMs, 100);
  EXPECT_TRUE(s.ponderOption);
  EXPECT_TRUE(s.showBounds);

  const struct {
    const char* line;
    const int* field;
    int value;
  } clamped[] = {
      {"setoption name Probe Credit value -5", &s.creditNps, 0},
      {"setoption name Probe Credit value 2000000000", &s.creditNps, 1000000000},
      {"setoption name Probe Credit value 99999999999999", &s.creditNps, 1000000000},
      {"setoption name Probe Credit value +700", &s.creditNps, 700},
      {"setoption name MultiPV value 0", &s.multiPv, 1},
      {"setoption name MultiPV value 1000", &s.multiPv, 256},
      {"setoption name Move Overhead value -3", &s.moveOverheadMs, 0},
      {"setoption name Move Overhead value 9000", &s.moveOverheadMs, 5000},
      {"setoption name Hash value -1", &s.hashMb, 140},
  };
  for (const auto& c : clamped) {
    EXPECT_EQ(Send({c.line}), std::vector<std::string>{}) << c.line;
    EXPECT_EQ(*c.field, c.value) << c.line;
  }
}

// The historical options keep their reading of a value (the number a token begins with, 0 for
// none; "true" or else false) and only say when the value did not read as a number or a switch.
TEST_F(CommandTest, SetOptionValuesOfTheHistoricalOptions) {
  EngineSession& s = uci.session;
  const struct {
    const char* line;
    std::vector<std::string> printed;
    int credit, threads;
    bool ufo;
  } cases[] = {
      {"setoption name credit_nps value abc", {"info string credit_nps: value abc is not a number"}, 0, 1, true},
      {"setoption name credit_nps value -5", {}, -5, 1, true},
      {"setoption name credit_nps value 4000x", {"info string credit_nps: value 4000x is not a number"}, 4000, 1, true},
      {"setoption name credit_nps value", {"info string credit_nps: needs a value"}, 0, 1, true},
      {"setoption name credit_nps", {"info string credit_nps: needs a value"}, 0, 1, true},
      {"setoption name threads value 1x", {"info string Threads: value 1x is not a number"}, 0, 1, true},
      {"setoption name ufo_eval value yes", {"info string ufo_eval: value yes is not true or false"}, 0, 1, false},
      {"setoption name ufo_eval value TRUE", {}, 0, 1, true},
      {"setoption name ufo_eval value", {"info string ufo_eval: needs a value"}, 0, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send({c.line}), c.printed) << c.line;
    EXPECT_EQ(s.creditNps, c.credit) << c.line;
    EXPECT_EQ(s.slots.count.load(), c.threads) << c.line;
    EXPECT_EQ(s.ufoEval, c.ufo) << c.line;
  }
}

}  // namespace
