#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/io.h"
#include "bstar/run.h"

namespace {

constexpr int BOUND_LINES = 3;

// A tree value from the root side's point of view, or "none" for an unset one.
const char* BoundText(int v, bool negate, char* text, size_t size) {
  if (v >= INF || v <= -INF) return "none";
  std::snprintf(text, size, "%d", negate ? -v : v);
  return text;
}

}  // namespace

int RankRootMoves(const BStarNode* root, const BStarNode** ranked, int k) {
  // Insertion by Real for the side to move at the root; an equal value goes after the ones
  // already placed, so equals keep their list order.
  const bool white = root->Side == WHITE;
  int count = 0;
  for (const BStarNode* ch = root->FirstChild; ch && count < MAX_MOVES; ch = ch->Next) {
    int i = count++;
    for (; i > 0 && (white ? ch->Real > ranked[i - 1]->Real : ch->Real < ranked[i - 1]->Real); --i)
      ranked[i] = ranked[i - 1];
    ranked[i] = ch;
  }
  return count < k ? count : k;
}

void ReportBounds(const BStarSearch& search) {
  if (!search.request.showBounds) return;
  const BStarNode* shown[MAX_MOVES];
  const int count = RankRootMoves(search.tree.root, shown, BOUND_LINES);
  const bool negate = search.best->Side == WHITE;
  for (int rank = 0; rank < count; ++rank) {
    const BStarNode* chosen = shown[rank];
    char real[16], opt[16], pess[16];
    Print("info string rank %d move %s real %s opt %s pess %s\n", rank + 1, chosen->MoveText,
          BoundText(chosen->Real, negate, real, sizeof real), BoundText(chosen->Opt, negate, opt, sizeof opt),
          BoundText(chosen->Pess, negate, pess, sizeof pess));
  }
}

namespace {

// The moves of the line from `first` down the best replies by Real, each followed by a space, as
// far as they fit in size bytes; returns their number.
int LineFrom(const BStarNode* first, char* out, int size) {
  int length = 0, count = 0;
  out[0] = 0;
  for (const BStarNode* n = first; n; n = BestByReal(n)) {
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

// The words of an info line before its counts: the line from `first`, the score of `scored`,
// and "multipv i" after seldepth when `multipv` is not 0.
void FormatHead(const BStarSearch& search, const BStarNode* first, const BStarNode* scored, int multipv, char* out,
                int size) {
  char pv[PV_BUFFER];
  const int count = LineFrom(first, pv, PV_BUFFER);
  // The score from the root side's point of view.
  int v = scored->Real;
  if (scored->Side == WHITE) v = -v;
  char multipvText[24] = "";
  if (multipv) std::snprintf(multipvText, sizeof multipvText, "multipv %d ", multipv);
  // Mates count moves, rounded up.
  const int depth = search.request.probeDepth;
  if (v >= MATE_BOUND || v <= -MATE_BOUND) {
    int plies = MATE - (v < 0 ? -v : v);
    if (plies < 1) plies = 1;
    const int moves = (plies + 1) / 2;
    std::snprintf(out, size_t(size), "info depth %d seldepth %d %spv %s score mate %d", depth, count, multipvText, pv,
                  v < 0 ? -moves : moves);
  } else {
    std::snprintf(out, size_t(size), "info depth %d seldepth %d %spv %s score cp %d", depth, count, multipvText, pv, v);
  }
}

// An info line: its head, then nodes and rate counted in `expansions` over the elapsed time (at
// least 1 ms; frozen once a run that answers on "stop" has ended).
void FormatCounts(const BStarSearch& search, const char* head, int32_t expansions, char* out, int size) {
  int64_t elapsed = int32_t(search.elapsedFrozen ? search.frozenElapsedMs : ElapsedMs(search));
  if (elapsed <= 0) elapsed = 1;
  const int64_t nodes = int64_t(expansions) * elapsed;
  const int64_t nps = int64_t(expansions) * 10000000 / elapsed;
  std::snprintf(out, size_t(size), "%s nodes %" PRId64 " nps %" PRId64 " hashfull %d time %" PRId64 "\n", head, nodes,
                nps, 0, elapsed);
}

void FormatLine(const BStarSearch& search, const BStarNode* first, const BStarNode* scored, int multipv, char* out,
                int size) {
  char head[REPORT_BUFFER];
  FormatHead(search, first, scored, multipv, head, REPORT_BUFFER);
  FormatCounts(search, head, search.expansions, out, size);
}

}  // namespace

int PrincipalLine(const BStarNode* root, char* out, int size) { return LineFrom(BestByReal(root), out, size); }

void FormatReport(const BStarSearch& search, char* out, int size) {
  FormatLine(search, BestByReal(search.tree.root), search.best, 0, out, size);
}

void KeepReportedLine(BStarSearch& search) {
  if (search.request.multiPv <= 1) {
    FormatHead(search, BestByReal(search.tree.root), search.best, 0, search.keptHead, REPORT_BUFFER);
  } else {
    const BStarNode* ranked[MAX_MOVES];
    if (RankRootMoves(search.tree.root, ranked, 1) > 0)
      FormatHead(search, ranked[0], ranked[0], 1, search.keptHead, REPORT_BUFFER);
  }
  search.keptExpansions = search.expansions;
}

void SpeakKeptLine(const void* run) {
  const BStarSearch& search = *static_cast<const BStarSearch*>(run);
  char line[REPORT_BUFFER];
  FormatCounts(search, search.keptHead, search.keptExpansions, line, REPORT_BUFFER);
  Print("%s", line);
}

void Report(const BStarSearch& search) {
  if (search.request.quiet) return;
  char line[REPORT_BUFFER];
  const int k = search.request.multiPv;
  if (k <= 1) {
    FormatReport(search, line, REPORT_BUFFER);
    Print("%s", line);
  } else {
    // One line for each of the first k root moves as the search ranks them.
    const BStarNode* ranked[MAX_MOVES];
    const int count = RankRootMoves(search.tree.root, ranked, k);
    for (int i = 0; i < count; ++i) {
      FormatLine(search, ranked[i], ranked[i], i + 1, line, REPORT_BUFFER);
      Print("%s", line);
    }
  }
  ReportBounds(search);
}
