#include <cstring>

#include "base/io.h"
#include "board/attacks.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr int PHASES = 33;

// One row of the suite batch: the suite, the number for the runner, the log's new name.
struct SuiteRow {
  const char* suite;
  int number;
  const char* result;
};

constexpr SuiteRow NAMED_SUITES[] = {
    {"wac.epd", 5000, "c:/test/result/wac.txt"},     {"wcsac.epd", 5000, "c:/test/result/wcsac.txt"},
    {"twgcg.epd", 5000, "c:/test/result/twgcg.txt"}, {"pet.epd", 60000, "c:/test/result/pet.txt"},
    {"eet.epd", 60000, "c:/test/result/eet.txt"},
};

}  // namespace

int MaterialPhase(const CDiagrama& board) {
  auto both = [&](int kind) { return CountSquares(board.pieces[kind][WHITE] | board.pieces[kind][BLACK]); };
  const int d = 32 - (6 * both(QUEEN) + 3 * both(ROOK) + both(BISHOP) + both(KNIGHT));
  return d < 0 ? 0 : d > 32 ? 32 : d;
}

void SplitEpd(CPartida& game, const char* name) {
  // Every file the splitter writes: the runner's three files, which it empties, and the phase files.
  char phaseNames[PHASES][16];
  const char* outputs[3 + PHASES] = {"testepd.txt", "si.txt", "no.txt"};
  for (int d = 0; d < PHASES; ++d) {
    std::snprintf(phaseNames[d], sizeof phaseNames[d], "sp_%d.epd", d);
    outputs[3 + d] = phaseNames[d];
  }
  FILE* input = OpenToolInput(name, outputs);
  if (!input) return;
  // The runner's three files are emptied, the phase files created; each one that cannot be
  // opened is named, and then nothing is sorted.
  ToolOutput files[3 + PHASES];
  bool written = true;
  for (int i = 0; i < 3 + PHASES; ++i) written = files[i].Open(outputs[i], "w+") && written;
  ToolOutput* phase = files + 3;
  // Every position line to the file of its phase, until a write fails.
  char line[EPD_LINE];
  if (written)
    ReadEpdLines(input, line, [&] {
      if (!line[0]) return false;
      ResetGame(game);
      ReadFen(game.board, line, 0);
      ToolOutput& out = phase[MaterialPhase(game.board)];
      out.Puts(line);
      return !out.Failed();
    });
  std::fclose(input);
  // Close every file; the final line only when every line reached its file.
  for (ToolOutput& f : files) written = f.Close() && written;
  if (written) Print("Separacion finalizada\n");
}

int RunSuiteBatch(EngineSession& session) {
  for (int n = 0; n < PHASES; ++n) {
    char suite[32], result[64];
    std::snprintf(suite, sizeof suite, "split_%d.epd", n);
    std::snprintf(result, sizeof result, "c:/test/result/split_%d.txt", n);
    RunEpdSuite(session, 1000, suite);
    std::rename("c:/test/testepd.txt", result);  // a failed rename is ignored
  }
  int budget = 0;
  for (const SuiteRow& row : NAMED_SUITES) {
    budget = RunEpdSuite(session, row.number, row.suite);
    std::rename("c:/test/testepd.txt", row.result);
  }
  return budget;
}
