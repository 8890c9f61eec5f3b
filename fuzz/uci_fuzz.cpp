// Arbitrary input lines through the command loop's CUci::HandleLine, every handler included.
//
// Each input is split into lines and fed like standard input, with these changes that keep one
// input short without hiding the code paths:
//  - a line that holds "quit" (in any case) is dropped, since "quit" ends the process;
//  - numbers after "perft" are held to 2, after "depth" to 3 and after "value" to +-50, so a
//    perft, a fixed-depth probe or a credit_nps setting cannot make one input run for minutes;
//  - a watchdog ends every search (the "go" thread and the tools' runs) a few milliseconds
//    after its line began, through the same flag that "stop" raises.
// The engine state is reset before each input so that a crash input reproduces on its own.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/history.h"
#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/session.h"
#include "engine/engine.h"
#include "search/search.h"

namespace {

constexpr int MAX_LINES = 64;
constexpr int64_t SEARCH_MS = 15;

CUci* uci = nullptr;
std::atomic<int64_t> lineStart{0};

void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t t = lineStart.load();
    if (t && WallMs() - t > SEARCH_MS) uci->session.signals.stop.Raise();
  }
}

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool HoldsQuit(const std::string& line) {
  for (size_t i = 0; i + 4 <= line.size(); ++i)
    if (strncasecmp(line.c_str() + i, "quit", 4) == 0) return true;
  return false;
}

// A number token bounded in magnitude; other tokens as they are.
std::string Clamp(const std::string& token, long low, long high) {
  char* end = nullptr;
  const long v = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || (v >= low && v <= high)) return token;
  return std::to_string(v < low ? low : high);
}

// Splits at single delimiters exactly as the tokenizer does and bounds the costly numbers.
std::string Rewrite(const std::string& line) {
  std::string out, previous;
  size_t i = 0;
  for (;;) {
    size_t j = i;
    while (j < line.size() && !IsDelimiter(line[j])) ++j;
    std::string token = line.substr(i, j - i);
    if (strcasecmp(previous.c_str(), "perft") == 0) token = Clamp(token, -2, 2);
    else if (strcasecmp(previous.c_str(), "depth") == 0) token = Clamp(token, -3, 3);
    else if (strcasecmp(previous.c_str(), "value") == 0) token = Clamp(token, -50, 50);
    out += token;
    previous = token;
    if (j >= line.size()) break;
    out += line[j];
    i = j + 1;
  }
  return out;
}

void ResetEngine() {
  uci->searchThread.Wait();
  EngineSession& session = uci->session;
  session.creditNps = 50;
  session.ClearFixedDepth();
  session.toolBudgetMs = EngineSession::START_TOOL_BUDGET_MS;
  session.signals.stop.Clear();
  SearchTree& tree = session.tree;
  if (tree.root) {
    tree.FreeSubtree(tree.root);
    tree.root = nullptr;
  }
  uci->HandleLine("ucinewgame");
  session.history.count = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tools write their files into the working directory: give them a scratch one.
  static char dir[] = "/tmp/quorvane-fuzz-XXXXXX";
  if (mkdtemp(dir) && chdir(dir) != 0) std::abort();
  // The protocol output goes nowhere unless asked for; libFuzzer reports on stderr.
  if (!std::getenv("QUORVANE_FUZZ_STDOUT")) {
    const int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) dup2(fd, 1);
  }
  uci = new CUci();
  if (!uci->session.tree.Init()) std::abort();
  logEnabled = 0;
  std::thread(Watchdog).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8 * LINE_BUFFER) return 0;
  ResetEngine();
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  for (int n = 0; p < end && n < MAX_LINES; ++n) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!eol) eol = end;
    std::string line(p, size_t(eol - p));
    p = eol + 1;
    line = line.substr(0, std::strlen(line.c_str()));  // the reader's buffer ends at a NUL
    if (line.size() >= size_t(LINE_BUFFER)) line.resize(LINE_BUFFER - 1);
    if (HoldsQuit(line)) continue;
    line = Rewrite(line);
    if (line.empty()) continue;
    lineStart = WallMs();
    uci->HandleLine(line.c_str());
    uci->searchThread.Wait();
    lineStart = 0;
  }
  return 0;
}
