#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bstar/bstar.h"
#include "tools/tools.h"

namespace {

// A hand-built tree: nodes are linked in the order they are added, children in list order.
class DumpTreeFixture : public ::testing::Test {
 protected:
  BStarNode nodes[16] = {};
  int used = 0;

  BStarNode* Node(BStarNode* parent, const char* move, int real, int side) {
    BStarNode* n = &nodes[used++];
    n->Side = side;
    n->Real = real;
    n->Opt = real + 50;
    n->Pess = real - 50;
    n->Prb = 0.25;
    if (move) {
      const int from = (move[0] - 'a') + 8 * (move[1] - '1'), to = (move[2] - 'a') + 8 * (move[3] - '1');
      n->Move = CJugada::Make(CJugada::Encode(from, to, PAWN, 0, 0, false, false));
      std::snprintf(n->MoveText, sizeof n->MoveText, "%s", move);
    }
    if (parent) {
      n->Parent = parent;
      BStarNode** link = &parent->FirstChild;
      while (*link) link = &(*link)->Next;
      *link = n;
    }
    return n;
  }

  // The dump of the subtree as DumpTree writes it after "Root Node Value:".
  std::string Dump(const BStarNode* root) {
    TreeDump dump;
    dump.file = std::tmpfile();
    DumpSubtree(dump, root, nullptr);
    std::rewind(dump.file);
    std::string text;
    for (int c; (c = std::fgetc(dump.file)) != EOF;) text += char(c);
    CloseDump(dump);
    return text;
  }
};

TEST_F(DumpTreeFixture, PrintsBranchingNodesWithMergedPaths) {
  BStarNode* root = Node(nullptr, nullptr, 30, WHITE);
  BStarNode* a = Node(root, "e2e4", 10, BLACK);
  BStarNode* b = Node(root, "d2d4", 30, BLACK);
  Node(root, "g1f3", 5, BLACK);                      // a leaf that is not the best: no line
  BStarNode* a1 = Node(a, "e7e5", 10, WHITE);
  BStarNode* a2 = Node(a, "c7c5", 20, WHITE);
  Node(a1, "g1f3", 10, BLACK);
  Node(a1, "f2f4", 15, BLACK);
  Node(a2, "b1c3", 20, BLACK);
  BStarNode* b1 = Node(b, "d7d5", 30, WHITE);         // single expanded child: merged
  Node(b1, "c2c4", 30, BLACK);
  Node(b1, "b1c3", 25, BLACK);
  const std::string expected =
      "      30 Opt 80 Pess -20 Prb 0.250 \n"                 // the root, five spaces
      "      d2d4 d7d5 c2c4 30 Opt 80 Pess -20 Prb 0.250 \n"  // best child first
      "      e2e4 10 Opt 60 Pess -40 Prb 0.250 \n"
      "           c7c5 b1c3 20 Opt 70 Pess -30 Prb 0.250 \n"  // falling Real, whatever the side
      "           e7e5 f2f4 15 Opt 65 Pess -35 Prb 0.250 \n";
  EXPECT_EQ(Dump(root), expected);
}

TEST_F(DumpTreeFixture, SingleLinesAndReusedRoots) {
  // One expanded child that is also the best: no root line, the path runs down to the leaf.
  BStarNode* root = Node(nullptr, nullptr, 0, WHITE);
  BStarNode* a = Node(root, "e2e4", 0, BLACK);
  Node(root, "d2d4", -5, BLACK);
  Node(a, "e7e5", 0, WHITE);
  EXPECT_EQ(Dump(root), "      e2e4 e7e5 0 Opt 50 Pess -50 Prb 0.250 \n");

  // A root kept from an earlier search still holds its move: its own line has no indentation,
  // deeper lines are indented as usual.
  used = 0;
  std::memset(nodes, 0, sizeof nodes);
  BStarNode* kept = Node(nullptr, "e2e4", 10, BLACK);
  BStarNode* x = Node(kept, "e7e5", 10, WHITE);
  BStarNode* y = Node(kept, "c7c5", 20, WHITE);
  Node(x, "g1f3", 10, BLACK);
  Node(y, "g1f3", 20, BLACK);
  EXPECT_EQ(Dump(kept),
            " e2e4 10 Opt 60 Pess -40 Prb 0.250 \n"
            "      c7c5 g1f3 20 Opt 70 Pess -30 Prb 0.250 \n"
            "      e7e5 g1f3 10 Opt 60 Pess -40 Prb 0.250 \n");
}

TEST_F(DumpTreeFixture, DumpTreeWritesTheHeaderAndNothingWithoutATree) {
  BStarNode* root = Node(nullptr, nullptr, 7, WHITE);
  std::snprintf(root->Fen, sizeof root->Fen, "%s", "4k3/8/8/8/8/8/4P3/4K3 w - - ");
  Node(root, "e2e4", 7, BLACK);
  Node(root, "e2e3", 3, BLACK);
  BStarNode* saved = treeRoot;
  treeRoot = root;
  TreeDump dump;
  dump.file = std::tmpfile();
  DumpTree(dump);
  std::rewind(dump.file);
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, dump.file);
  text[n] = 0;
  CloseDump(dump);
  EXPECT_STREQ(text,
               "Root 4k3/8/8/8/8/8/4P3/4K3 w - - \n"
               "\nSelected move e2e4\n"
               "\nRoot Node Value:      e2e4 7 Opt 57 Pess -43 Prb 0.250 \n");
  treeRoot = nullptr;
  dump.file = std::tmpfile();
  DumpTree(dump);
  EXPECT_EQ(std::ftell(dump.file), 0);
  CloseDump(dump);
  treeRoot = saved;
}

}  // namespace
