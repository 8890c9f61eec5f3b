// The symmetry test's diagram log: the boards of a failed position go there, and a log that
// cannot be opened is said once while the run goes on to its summary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/diagram.h"
#include "bstar/session.h"
#include "tools/epd.h"

namespace {

// The evaluation is symmetric on every position a game reaches, so this test treats each one as
// failed: its board goes to the diagram log as a failed position's boards do.
class EveryPositionFails : public CTestSimetria {
 public:
  using CTestSimetria::CTestSimetria;
  bool TestPosition() override {
    LogDiagram(game.board);
    return false;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string Contents(const char* path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each case in a scratch directory of its own, left again afterwards.
class SymmetryLogTest : public ::testing::Test {
 protected:
  std::string before, dir;
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    before = cwd;
    char tmpl[] = "/tmp/symmetry_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::ofstream("s.epd") << "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#;\n4k3/8/8/8/8/8/4P3/4K3 w - - bm Kd2;\n";
  }
  void TearDown() override {
    ASSERT_EQ(chdir(before.c_str()), 0);
    ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
  }
  std::vector<std::string> Run() {
    auto session = std::make_unique<EngineSession>();
    EveryPositionFails test(*session);
    test.fileName = "s.epd";
    testing::internal::CaptureStdout();
    test.Run();
    return Lines(testing::internal::GetCapturedStdout());
  }
};

TEST_F(SymmetryLogTest, ALogThatCannotBeOpenedIsSaidOnceAndTheRunEndsWithItsSummary) {
  // No "c:/test" directory here: the log cannot be opened.
  const std::vector<std::string> lines = Run();
  int said = 0;
  for (const std::string& l : lines) said += l.rfind("info string cannot", 0) == 0;
  EXPECT_EQ(said, 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("info string cannot open ") + DIAGRAM_LOG +
                          ": No such file or directory; going on without it"),
            lines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Test Finalizado 0 - 2 ", 0), 0u) << lines.back();
  const std::string failed = Contents("no.txt");
  EXPECT_NE(failed.find("6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#;"), std::string::npos) << failed;
  EXPECT_NE(failed.find("4k3/8/8/8/8/8/4P3/4K3 w - - bm Kd2;"), std::string::npos) << failed;
}

TEST_F(SymmetryLogTest, TheBoardsOfFailedPositionsGoToTheLog) {
  ASSERT_EQ(mkdir("c:", 0755), 0);
  ASSERT_EQ(mkdir("c:/test", 0755), 0);
  const std::vector<std::string> lines = Run();
  for (const std::string& l : lines) EXPECT_NE(l.rfind("info string cannot", 0), 0u) << l;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Test Finalizado 0 - 2 ", 0), 0u) << lines.back();
  // One diagram a position, each with its rank lines.
  const std::string log = Contents(DIAGRAM_LOG);
  size_t ranks = 0;
  for (size_t at = log.find("    8  |"); at != std::string::npos; at = log.find("    8  |", at + 1)) ++ranks;
  EXPECT_EQ(ranks, 2u) << log;
}

TEST_F(SymmetryLogTest, ALogThatOpensButCannotBeWrittenEndsTheRunWithoutASummary) {
  // Written diagrams that do not reach the log are a failed output like the result files.
  ASSERT_EQ(mkdir("c:", 0755), 0);
  ASSERT_EQ(mkdir("c:/test", 0755), 0);
  ASSERT_EQ(symlink("/dev/full", DIAGRAM_LOG), 0);
  const std::vector<std::string> lines = Run();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("info string cannot write ") + DIAGRAM_LOG + ": No space left on device"),
            lines.end());
  for (const std::string& l : lines) EXPECT_NE(l.rfind("Test Finalizado", 0), 0u) << l;
}

}  // namespace
