#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/io.h"
#include "bstar/bstar.h"

namespace {

constexpr int BOUND_LINES = 3;

// A tree value from the root side's point of view, or "none" for an unset one.
const char* BoundText(int v, bool negate, char* text, size_t size) {
  if (v >= INF || v <= -INF) return "none";
  std::snprintf(text, size, "%d", negate ? -v : v);
  return text;
}

}  // namespace

std::atomic<bool> showBounds{false};

void ReportBounds(const BStarSearch& search) {
  if (!search.request.showBounds) return;
  const BStarNode* shown[BOUND_LINES] = {};
  const bool white = treeRoot->Side == WHITE;
  const bool negate = search.best->Side == WHITE;
  for (int rank = 0; rank < BOUND_LINES; ++rank) {
    const BStarNode* chosen = nullptr;
    for (const BStarNode* ch = treeRoot->FirstChild; ch; ch = ch->Next) {
      bool taken = false;
      for (int i = 0; i < rank; ++i) taken = taken || shown[i] == ch;
      if (taken) continue;
      if (!chosen || (white ? ch->Real > chosen->Real : ch->Real < chosen->Real)) chosen = ch;
    }
    if (!chosen) return;
    shown[rank] = chosen;
    char real[16], opt[16], pess[16];
    Print("info string rank %d move %s real %s opt %s pess %s\n", rank + 1, chosen->MoveText,
          BoundText(chosen->Real, negate, real, sizeof real), BoundText(chosen->Opt, negate, opt, sizeof opt),
          BoundText(chosen->Pess, negate, pess, sizeof pess));
  }
}

int PrincipalLine(char* out, int size) {
  int length = 0, count = 0;
  out[0] = 0;
  for (BStarNode* n = BestByReal(treeRoot); n; n = BestByReal(n)) {
    const int len = int(std::strlen(n->MoveText));
    if (length + len + 1 >= size) break;
    std::memcpy(out + length, n->MoveText, size_t(len));
    length += len;
    out[length++] = ' ';
    out[length] = 0;
    ++count;
  }
  return count;
}

void FormatReport(const BStarSearch& search, char* out, int size) {
  // The principal variation by Real, each move followed by a space.
  char pv[PV_BUFFER];
  const int count = PrincipalLine(pv, PV_BUFFER);
  // Elapsed time (at least 1 ms), and nodes and rate counted in expansions.
  int64_t elapsed = int32_t(ElapsedMs(search));
  if (elapsed <= 0) elapsed = 1;
  const int64_t nodes = int64_t(search.expansions) * elapsed;
  const int64_t nps = int64_t(search.expansions) * 10000000 / elapsed;
  // The score from the root side's point of view.
  int v = search.best->Real;
  if (search.best->Side == WHITE) v = -v;
  // Mates count moves, rounded up.
  const int depth = search.request.probeDepth;
  if (v >= MATE_BOUND || v <= -MATE_BOUND) {
    int plies = MATE - (v < 0 ? -v : v);
    if (plies < 1) plies = 1;
    const int moves = (plies + 1) / 2;
    std::snprintf(out, size_t(size),
                  "info depth %d seldepth %d pv %s score mate %d nodes %" PRId64 " nps %" PRId64
                  " hashfull %d time %" PRId64 "\n",
                  depth, count, pv, v < 0 ? -moves : moves, nodes, nps, 0, elapsed);
  } else {
    std::snprintf(out, size_t(size),
                  "info depth %d seldepth %d pv %s score cp %d nodes %" PRId64 " nps %" PRId64
                  " hashfull %d time %" PRId64 "\n",
                  depth, count, pv, v, nodes, nps, 0, elapsed);
  }
}

void Report(const BStarSearch& search) {
  if (search.request.quiet) return;
  char line[REPORT_BUFFER];
  FormatReport(search, line, REPORT_BUFFER);
  Print("%s", line);
  ReportBounds(search);
}
