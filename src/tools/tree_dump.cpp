#include <cstring>

#include "board/diagram.h"
#include "bstar/run.h"
#include "tools/tools.h"

namespace {

constexpr const char* INDENT = "     ";
constexpr int MAX_PATH_MOVES = DUMP_LINE / 5;  // " a1a1": no more moves fit a line

// A node line assembled left to right; what does not fit the 4096 characters is cut.
struct LineText {
  char text[DUMP_LINE];
  int length = 0;

  LineText() { text[0] = 0; }
  void Append(const char* s) {
    const int n = std::snprintf(text + length, size_t(DUMP_LINE - length), "%s", s);
    length = n < DUMP_LINE - length ? length + n : DUMP_LINE - 1;
  }
};

}  // namespace

void OpenDump(TreeDump& dump, const BStarNode* root) {
  if (!dump.OpenWhole("tree.txt", true) || !root) return;
  dump.Printf("Root %s\n", root->Fen);
  CDiagrama board{};
  InitBoard(board);
  ReadFen(board, root->Fen, 0);
  PrintBoard(board, dump.file);
  dump.Check();
}

void DumpTree(TreeDump& dump, const BStarNode* root) {
  if (!dump.file || !root) return;
  dump.Printf("Root %s\n", root->Fen);
  if (const BStarNode* best = BestByReal(root)) dump.Printf("\nSelected move %s\n", best->MoveText);
  dump.Printf("\nRoot Node Value:");
  DumpSubtree(dump, root, nullptr);
}

bool CloseDump(TreeDump& dump) { return dump.Close(); }

void DumpLine(TreeDump& dump, const BStarNode* n, const BStarNode* stop) {
  // The moves from the stop node (exclusive) down to n; the walk ends at the
  // stop node, at a node without a move (a fresh root), or past the topmost node.
  int pathLength = 0;
  const BStarNode* top = n;
  while (top && top != stop && top->Move.word != 0) {
    ++pathLength;
    top = top->Parent;
  }
  // Only the moves nearest the top can fit the line.
  const BStarNode* path[MAX_PATH_MOVES];
  const int kept = pathLength < MAX_PATH_MOVES ? pathLength : MAX_PATH_MOVES;
  const BStarNode* m = n;
  for (int i = 0; i < pathLength - kept; ++i) m = m->Parent;
  for (int i = kept - 1; i >= 0; --i, m = m->Parent) path[i] = m;
  // Five spaces for the node where the walk stopped and each of its ancestors.
  LineText out;
  for (const BStarNode* a = top; a; a = a->Parent) out.Append(INDENT);
  for (int i = 0; i < kept; ++i) {
    char move[16];
    std::snprintf(move, sizeof move, " %s", MoveToText(path[i]->Move));
    out.Append(move);
  }
  char values[160];
  std::snprintf(values, sizeof values, " %d Opt %d Pess %d Prb %4.3lf ", n->Real, n->Opt, n->Pess, n->Prb);
  out.Append(values);
  // One line per call.
  dump.Printf("%s\n", out.text);
}

void DumpSubtree(TreeDump& dump, const BStarNode* n, const BStarNode* stop) {
  for (;;) {
    // A leaf.
    if (!n->FirstChild) {
      DumpLine(dump, n, stop);
      return;
    }
    // The expanded children, and whether there is a best child at all.
    const BStarNode* listed[DUMP_CHILDREN];
    int count = 0;
    const bool white = n->Side == WHITE;
    int bestValue = white ? -INF : INF;
    const BStarNode* bestChild = nullptr;
    for (const BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
      if (ch->FirstChild && count < DUMP_CHILDREN) listed[count++] = ch;
      if (white ? ch->Real > bestValue : ch->Real < bestValue) {
        bestValue = ch->Real;
        bestChild = ch;
      }
    }
    if (!bestChild) {
      DumpLine(dump, n, stop);
      return;
    }
    // A best child that is a leaf gets a line among its expanded siblings.
    const BStarNode* b = BestByReal(n);
    if (!b->FirstChild) {
      if (count < DUMP_CHILDREN) listed[count++] = b;
      if (count == 1 && listed[0] == b) {
        DumpLine(dump, b, stop);
        return;
      }
    }
    // A single expanded child passes the line on.
    if (count == 1) {
      n = listed[0];
      continue;
    }
    // The branching node, then its expanded children by falling Real.
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (listed[j]->Real > listed[i]->Real) {
          const BStarNode* t = listed[i];
          listed[i] = listed[j];
          listed[j] = t;
        }
    DumpLine(dump, n, stop);
    for (int i = 0; i < count; ++i) DumpSubtree(dump, listed[i], n);
    return;
  }
}
