// The node pool: free list order, freeing a tree around a kept subtree, and the preorder search
// of a tree by FEN text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/check.h"
#include "bstar/bstar.h"

namespace {

class NodePoolTest : public ::testing::Test {
 protected:
  SearchTree tree;

  void SetUp() override { ASSERT_TRUE(tree.Init()); }

  // A node appended as the last child of parent (or a lone root when parent is null).
  BStarNode* Add(BStarNode* parent, const char* fen) {
    BStarNode* n = tree.Alloc();
    std::strcpy(n->Fen, fen);
    n->SubtreeSize = 1;
    n->Real = 7;
    if (!parent) return n;
    n->Parent = parent;
    BStarNode** link = &parent->FirstChild;
    while (*link) link = &(*link)->Next;
    *link = n;
    return n;
  }

  // Free nodes by walking the free list, plus the never-used tail.
  int FreeListLength() const {
    int count = NODE_POOL_SIZE - tree.unusedFrom;
    for (const BStarNode* n = tree.freeList; n; n = n->Next) ++count;
    return count;
  }

  static bool IsFreeNode(const BStarNode* n) {
    return !n->Parent && !n->FirstChild && n->Opt == 999999 && n->Real == 999999 && n->Pess == 999999 &&
           n->Prb == 0.0 && n->Children == 0 && n->Side == 0 && n->Move.word == 0 && !n->Fen[0] && !n->MoveText[0] &&
           n->SubtreeSize == 0;
  }
};

// New nodes come in index order; freed ones come back first, then the order goes on where it
// left off.
TEST_F(NodePoolTest, UnusedNodesComeInIndexOrderAfterTheFreedOnes) {
  BStarNode* a = tree.Alloc();
  BStarNode* b = tree.Alloc();
  EXPECT_EQ(a, &tree.nodes[0]);
  EXPECT_EQ(b, &tree.nodes[1]);
  EXPECT_EQ(a->Next, nullptr);
  tree.FreeSubtree(b);
  tree.FreeSubtree(a);
  EXPECT_EQ(tree.Alloc(), a);
  EXPECT_EQ(tree.Alloc(), b);
  EXPECT_EQ(tree.Alloc(), &tree.nodes[2]);
  EXPECT_EQ(tree.freeCount, NODE_POOL_SIZE - 3);
  EXPECT_EQ(FreeListLength(), tree.freeCount);
}

// A node used before InitNodePool is handed out clean again, with its probe value cleared too.
TEST_F(NodePoolTest, ReinitialisedPoolHandsOutCleanNodes) {
  BStarNode* a = Add(nullptr, "a");
  a->FirstChild = a->Next = a;
  a->ProbeReal = 5;
  tree.Init();
  EXPECT_EQ(tree.Alloc(), a);
  EXPECT_TRUE(IsFreeNode(a));
  EXPECT_EQ(a->Next, nullptr);
  EXPECT_EQ(a->ProbeReal, 0);
}

// Once every node is in use the pool answers null and never hands out a live node; a node freed
// then is the next one out.
TEST_F(NodePoolTest, ExhaustedPoolAnswersNullUntilANodeIsFreed) {
  for (int i = 0; i < NODE_POOL_SIZE; ++i) ASSERT_EQ(tree.Alloc(), &tree.nodes[i]);
  EXPECT_EQ(tree.freeCount, 0);
  EXPECT_EQ(tree.Alloc(), nullptr);
  EXPECT_EQ(tree.freeCount, 0);
  tree.FreeSubtree(&tree.nodes[77]);
  EXPECT_EQ(tree.freeCount, 1);
  EXPECT_EQ(tree.Alloc(), &tree.nodes[77]);
  EXPECT_EQ(tree.Alloc(), nullptr);
}

// "Hash" sizes: a larger pool hands out every one of its nodes in index order, then null; a pool
// whose memory cannot be had leaves the pool and its tree as they were.
TEST_F(NodePoolTest, ResizedPoolHoldsItsNodesAndAFailedOneKeepsTheOld) {
  EXPECT_EQ(HashNodes(DEFAULT_HASH_MB), NODE_POOL_SIZE);
  ASSERT_TRUE(tree.Resize(HashNodes(DEFAULT_HASH_MB + 10)));
  ASSERT_EQ(tree.size, 750000);
  EXPECT_EQ(tree.freeCount, 750000);
  for (int i = 0; i < tree.size; ++i) ASSERT_EQ(tree.Alloc(), &tree.nodes[i]);
  EXPECT_EQ(tree.Alloc(), nullptr);

  ASSERT_TRUE(tree.Resize(NODE_POOL_SIZE));
  BStarNode* root = Add(nullptr, "r");
  Add(root, "c");
  tree.root = root;
  BStarNode* const pool = tree.nodes;
  // Far more than any address space holds on i386, and than the memory of any machine on
  // x86-64 unless the system promises every mapping.
  FILE* f = std::fopen("/proc/sys/vm/overcommit_memory", "r");
  const int overcommit = f ? std::fgetc(f) : '0';
  if (f) std::fclose(f);
  if (sizeof(void*) == 8 && overcommit == '1') GTEST_SKIP() << "every mapping is granted here";
  EXPECT_FALSE(tree.Resize(2147483647));
  EXPECT_EQ(tree.nodes, pool);
  EXPECT_EQ(tree.size, NODE_POOL_SIZE);
  EXPECT_EQ(tree.root, root);
  EXPECT_EQ(std::strcmp(root->FirstChild->Fen, "c"), 0);
  EXPECT_EQ(tree.freeCount, NODE_POOL_SIZE - 2);
}

TEST_F(NodePoolTest, FreedNodesComeBackLastInFirstOut) {
  BStarNode* a = Add(nullptr, "a");
  BStarNode* b = tree.Alloc();
  tree.FreeSubtree(a);
  EXPECT_TRUE(IsFreeNode(a));
  EXPECT_EQ(tree.Alloc(), a);
  tree.FreeSubtree(b);
  EXPECT_EQ(tree.Alloc(), b);
  tree.FreeSubtree(nullptr);  // nothing to do
  EXPECT_EQ(tree.freeCount, NODE_POOL_SIZE - 2);
}

TEST_F(NodePoolTest, FreeingAWholeTreeReturnsEveryNode) {
  BStarNode* root = Add(nullptr, "r");
  for (int i = 0; i < 3; ++i) {
    BStarNode* c = Add(root, "c");
    for (int j = 0; j < 4; ++j) Add(c, "g");
  }
  ASSERT_EQ(tree.freeCount, NODE_POOL_SIZE - 16);
  tree.root = nullptr;
  tree.FreeSubtree(root);
  EXPECT_EQ(tree.freeCount, NODE_POOL_SIZE);
  EXPECT_EQ(FreeListLength(), NODE_POOL_SIZE);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(IsFreeNode(&tree.nodes[i])) << i;
}

// The new root is a grandchild in the middle of its sibling list: its siblings, its parent's
// siblings and every ancestor go, the new root and its own subtree stay as they were.
TEST_F(NodePoolTest, FreeingAroundTheNewRootKeepsItsSubtree) {
  BStarNode* root = Add(nullptr, "r");
  BStarNode* c1 = Add(root, "c1");
  BStarNode* c2 = Add(root, "c2");
  Add(root, "c3");
  Add(c1, "g11");
  Add(c2, "g21");
  BStarNode* kept = Add(c2, "g22");
  Add(c2, "g23");
  BStarNode* k1 = Add(kept, "k1");
  BStarNode* k2 = Add(kept, "k2");
  Add(k1, "kk");
  const int live = NODE_POOL_SIZE - tree.freeCount;
  ASSERT_EQ(live, 11);

  tree.root = kept;
  tree.FreeSubtree(root);
  EXPECT_EQ(NODE_POOL_SIZE - tree.freeCount, 4);
  EXPECT_EQ(FreeListLength(), tree.freeCount);
  EXPECT_EQ(kept->Parent, nullptr);
  EXPECT_EQ(kept->Next, nullptr);
  EXPECT_EQ(kept->FirstChild, k1);
  EXPECT_EQ(k1->Next, k2);
  EXPECT_EQ(k1->Parent, kept);
  EXPECT_STREQ(k1->FirstChild->Fen, "kk");
  EXPECT_STREQ(kept->Fen, "g22");
  EXPECT_EQ(kept->Real, 7);
  for (BStarNode* n = tree.freeList; n; n = n->Next) {
    ASSERT_NE(n, kept);
    ASSERT_NE(n, k1);
  }
  // The kept tree is whole again once freed: nothing leaked.
  tree.root = nullptr;
  tree.FreeSubtree(kept);
  EXPECT_EQ(tree.freeCount, NODE_POOL_SIZE);
}

TEST_F(NodePoolTest, NewRootAsFirstChildAndSiblingsFreed) {
  BStarNode* root = Add(nullptr, "r");
  BStarNode* c1 = Add(root, "c1");
  Add(root, "c2");
  Add(c1, "g");
  tree.root = c1;
  tree.FreeSubtree(root);
  EXPECT_EQ(NODE_POOL_SIZE - tree.freeCount, 2);
  EXPECT_EQ(c1->Parent, nullptr);
  EXPECT_EQ(c1->Next, nullptr);
  EXPECT_STREQ(c1->FirstChild->Fen, "g");
}

TEST_F(NodePoolTest, FreeingANodeFreesItsFollowingSiblings) {
  BStarNode* root = Add(nullptr, "r");
  Add(root, "c1");
  BStarNode* c2 = Add(root, "c2");
  Add(root, "c3");
  Add(c2, "g");
  // c2 and what follows it (c3) go; the root and c1 stay allocated.
  root->FirstChild->Next = nullptr;
  tree.FreeSubtree(c2);
  EXPECT_EQ(NODE_POOL_SIZE - tree.freeCount, 2);
}

TEST_F(NodePoolTest, FindByFenSearchesDescendantsInPreorder) {
  BStarNode* root = Add(nullptr, "x");
  BStarNode* c1 = Add(root, "a");
  BStarNode* c2 = Add(root, "x");
  BStarNode* deep = Add(Add(c1, "b"), "x");
  Add(c2, "x");
  EXPECT_EQ(FindByFen(root, "x"), deep);   // a deeper node of an earlier child wins
  EXPECT_EQ(FindByFen(c1, "a"), nullptr);  // never the start node itself
  EXPECT_EQ(FindByFen(root, "b"), c1->FirstChild);
  EXPECT_EQ(FindByFen(root, "zz"), nullptr);
  EXPECT_EQ(FindByFen(nullptr, "x"), nullptr);
  EXPECT_EQ(FindByFen(root, "x "), nullptr);  // exact text only
}

}  // namespace

#if QUORVANE_CHECKS
namespace {

using NodePoolDeathTest = NodePoolTest;

// A free count that has drifted from the free list is caught when a tree is freed.
TEST_F(NodePoolDeathTest, FreeingChecksTheFreeCountAgainstTheList) {
  BStarNode* root = Add(nullptr, "r");
  Add(root, "a");
  ++tree.freeCount;
  EXPECT_DEATH(tree.FreeSubtree(root), "FreeListLength\\(\\) == freeCount");
}

}  // namespace
#endif
