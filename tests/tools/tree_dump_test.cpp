#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bstar/bstar.h"
#include "tools/tools.h"

namespace {

std::string ReadAll(FILE* f) {
  std::rewind(f);
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  return text;
}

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

  // The JSON dump of the tree under root.
  static std::string Json(const BStarNode* root) {
    FILE* f = std::tmpfile();
    EXPECT_TRUE(WriteTreeJson(f, root));
    std::string text = ReadAll(f);
    std::fclose(f);
    return text;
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
  Node(root, "g1f3", 5, BLACK);  // a leaf that is not the best: no line
  BStarNode* a1 = Node(a, "e7e5", 10, WHITE);
  BStarNode* a2 = Node(a, "c7c5", 20, WHITE);
  Node(a1, "g1f3", 10, BLACK);
  Node(a1, "f2f4", 15, BLACK);
  Node(a2, "b1c3", 20, BLACK);
  BStarNode* b1 = Node(b, "d7d5", 30, WHITE);  // single expanded child: merged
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
  TreeDump dump;
  dump.file = std::tmpfile();
  DumpTree(dump, root);
  std::rewind(dump.file);
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, dump.file);
  text[n] = 0;
  CloseDump(dump);
  EXPECT_STREQ(text,
               "Root 4k3/8/8/8/8/8/4P3/4K3 w - - \n"
               "\nSelected move e2e4\n"
               "\nRoot Node Value:      e2e4 7 Opt 57 Pess -43 Prb 0.250 \n");
  dump.file = std::tmpfile();
  DumpTree(dump, nullptr);
  EXPECT_EQ(std::ftell(dump.file), 0);
  CloseDump(dump);
}

TEST_F(DumpTreeFixture, JsonHoldsEveryNodeInListOrderWithItsFields) {
  // Black to move at the root: the selected move and the pv follow the smallest Real.
  BStarNode* root = Node(nullptr, nullptr, -5, BLACK);
  std::snprintf(root->Fen, sizeof root->Fen, "%s", "4k3/4p3/8/8/8/8/8/4K3 b - - ");
  root->SubtreeSize = 2;
  root->Children = 2;
  BStarNode* a = Node(root, "e7e5", 20, WHITE);
  BStarNode* b = Node(root, "e7e6", -5, WHITE);
  b->SubtreeSize = 1;
  b->Children = 1;
  b->ProbeReal = -3;
  b->ProbeNodes = 5000000000;  // more than 32 bits hold
  b->Prb = 0.1;
  BStarNode* c = Node(b, "e1d1", -5, BLACK);
  c->Opt = INF;  // unset values are written as the tree holds them
  a->ProbeReal = c->ProbeReal = 999999;
  const std::string expected =
      "{\"fen\":\"4k3/4p3/8/8/8/8/8/4K3 b - - \",\"selected\":\"e7e6\",\"pv\":[\"e7e6\",\"e1d1\"],\"root\":\n"
      "{\"move\":\"\",\"side\":\"b\",\"real\":-5,\"opt\":45,\"pess\":-55,\"prb\":0.25,\"size\":2,\"legal\":2,"
      "\"probe\":0,\"probeNodes\":0,\"expanded\":true,\"fen\":\"4k3/4p3/8/8/8/8/8/4K3 b - - \",\"children\":[\n"
      "{\"move\":\"e7e5\",\"side\":\"w\",\"real\":20,\"opt\":70,\"pess\":-30,\"prb\":0.25,\"size\":0,\"legal\":0,"
      "\"probe\":999999,\"probeNodes\":0,\"expanded\":false,\"fen\":\"\",\"children\":[]},\n"
      "{\"move\":\"e7e6\",\"side\":\"w\",\"real\":-5,\"opt\":45,\"pess\":-55,\"prb\":0.1,\"size\":1,\"legal\":1,"
      "\"probe\":-3,\"probeNodes\":5000000000,\"expanded\":true,\"fen\":\"\",\"children\":[\n"
      "{\"move\":\"e1d1\",\"side\":\"b\",\"real\":-5,\"opt\":999999,\"pess\":-55,\"prb\":0.25,\"size\":0,\"legal\":0,"
      "\"probe\":999999,\"probeNodes\":0,\"expanded\":false,\"fen\":\"\",\"children\":[]}]}]},\n"
      "\"nodeCount\":4}\n";
  EXPECT_EQ(Json(root), expected);

  // A lone root: no selected move, an empty pv, no children.
  used = 0;
  std::memset(nodes, 0, sizeof nodes);
  BStarNode* lone = Node(nullptr, nullptr, 0, WHITE);
  const std::string text = Json(lone);
  EXPECT_NE(text.find("\"selected\":null,\"pv\":[],"), std::string::npos) << text;
  EXPECT_NE(text.find("\"children\":[]},\n\"nodeCount\":1}"), std::string::npos) << text;
}

TEST_F(DumpTreeFixture, JsonStringsAndNumbersStayValidWhateverTheNodeHolds) {
  // Text fields filled to the end without their NUL, quotes, backslashes, control and
  // non-ASCII bytes, and a probability that is not a number.
  BStarNode* root = Node(nullptr, nullptr, 0, WHITE);
  std::memset(root->Fen, 'x', sizeof root->Fen);
  root->Fen[0] = '"';
  root->Fen[1] = '\\';
  root->Fen[2] = '\n';
  root->Fen[3] = char(0xe9);
  std::memset(root->MoveText, 'm', sizeof root->MoveText);
  root->Prb = std::nan("");
  const std::string text = Json(root);
  const std::string fen = "\"\\\"\\\\\\u000a\\u00e9" + std::string(sizeof root->Fen - 4, 'x') + "\"";
  EXPECT_EQ(text.rfind("{\"fen\":" + fen + ",\"selected\":null", 0), 0u) << text;
  EXPECT_NE(text.find("{\"move\":\"mmmmmmmm\",\"side\":\"w\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"prb\":null,"), std::string::npos) << text;
  for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
}

// Every node of the pool in one tree: a wide heap-shaped tree with a long chain hanging from
// its last node, every FEN at full length. The dump must hold each node once, keep its
// brackets balanced and finish; its size and time are printed for the record.
TEST(TreeJsonPool, FullPoolTreeIsWrittenCompletely) {
  SearchTree tree;
  ASSERT_TRUE(tree.Init());
  constexpr int FANOUT = 40, CHAIN = 20000;
  const int heap = NODE_POOL_SIZE - CHAIN;
  for (int i = 0; i < NODE_POOL_SIZE; ++i) {
    BStarNode* n = tree.Alloc();
    ASSERT_EQ(n, &tree.nodes[i]);
    std::memset(n->Fen, 'p', sizeof n->Fen - 1);
    std::snprintf(n->MoveText, sizeof n->MoveText, "a%dh%d", 1 + i % 8, 1 + (i / 8) % 8);
    n->Real = i % 601 - 300;
    n->Opt = n->Real + 40;
    n->Pess = n->Real - 40;
    n->Prb = 1.0 / (1 + i % 7);
    n->Side = i % 2;
    if (i == 0) continue;
    BStarNode* parent = i < heap ? &tree.nodes[(i - 1) / FANOUT] : &tree.nodes[i - 1];
    n->Parent = parent;
    if (!parent->FirstChild) {
      parent->FirstChild = n;
    } else {
      BStarNode* last = &tree.nodes[i - 1];  // heap children are consecutive
      if (last->Parent != parent) last = parent->FirstChild;
      while (last->Next) last = last->Next;
      last->Next = n;
    }
  }
  FILE* f = std::tmpfile();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WriteTreeJson(f, &tree.nodes[0]));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = ReadAll(f);
  std::fclose(f);
  std::printf("tree.json of %d nodes: %zu bytes in %.2f s\n", NODE_POOL_SIZE, text.size(), seconds);

  long objects = 0, depth = 0, deepest = 0;
  bool balanced = true, inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{' || c == '[') depth += 1;
    if (c == '}' || c == ']') balanced = balanced && --depth >= 0;
    if (c == '{') ++objects;
    deepest = depth > deepest ? depth : deepest;
  }
  EXPECT_TRUE(balanced && depth == 0);
  EXPECT_EQ(objects, NODE_POOL_SIZE + 1);  // the nodes and the outer object
  EXPECT_GT(deepest, 2 * CHAIN);
  const std::string tail = "\"nodeCount\":" + std::to_string(NODE_POOL_SIZE) + "}\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
