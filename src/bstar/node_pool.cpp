#include <cstring>

#include "base/check.h"
#include "bstar/bstar.h"

BStarNode NodePool[NODE_POOL_SIZE];
BStarNode* freeList = nullptr;
BStarNode* treeRoot = nullptr;
int freeCount = NODE_POOL_SIZE;

namespace {

bool freeListBuilt = false;

// The values of a node on the free list (ProbeReal is left alone).
void ResetNode(BStarNode* n) {
  n->Parent = n->FirstChild = nullptr;
  n->Opt = n->Real = n->Pess = 999999;
  n->Prb = 0.0;
  n->Children = 0;
  n->Side = 0;
  n->Move.word = 0;
  n->Fen[0] = 0;
  n->MoveText[0] = 0;
  n->SubtreeSize = 0;
}

void PushFree(BStarNode* n) {
  n->Next = freeList;
  freeList = n;
  ++freeCount;
}

void FreeNodes(BStarNode* n);

// treeRoot found inside a tree being freed becomes a tree of its own.
void Detach(BStarNode* root) {
  root->Parent = nullptr;
  FreeNodes(root->Next);
  root->Next = nullptr;
}

// A node, its siblings after it and everything below them go back to the free list.
void FreeNodes(BStarNode* n) {
  // Iterative over siblings, recursive over children: the depth of the recursion is the tree's.
  while (n) {
    if (n->FirstChild) {
      if (n->FirstChild == treeRoot) Detach(n->FirstChild);
      else FreeNodes(n->FirstChild);
    }
    BStarNode* next = n->Next;
    if (next && next == treeRoot) {
      Detach(next);
      next = nullptr;
    }
    ResetNode(n);
    PushFree(n);
    n = next;
  }
}

// Nodes on the free list, counted up to one more than the pool holds (a cycle ends there).
[[maybe_unused]] int FreeListLength() {
  int length = 0;
  for (const BStarNode* f = freeList; f && length <= NODE_POOL_SIZE; f = f->Next) ++length;
  return length;
}

}  // namespace

void InitNodePool() {
  for (BStarNode& n : NodePool) {
    ResetNode(&n);
    n.Next = nullptr;
    n.ProbeReal = 0;
  }
  freeList = nullptr;
  freeCount = NODE_POOL_SIZE;
  freeListBuilt = false;
}

void BuildFreeList() {
  for (int i = 0; i < NODE_POOL_SIZE; ++i) {
    ResetNode(&NodePool[i]);
    NodePool[i].Next = i + 1 < NODE_POOL_SIZE ? &NodePool[i + 1] : nullptr;
  }
  freeList = &NodePool[0];
  freeCount = NODE_POOL_SIZE;
  freeListBuilt = true;
}

// Hands out the head of the free list; null only when every node is in use.
BStarNode* AllocNode() {
  if (!freeList) {
    if (freeListBuilt) return nullptr;  // the pool is exhausted: never relink live nodes
    BuildFreeList();
  }
  BStarNode* h = freeList;
  freeList = h->Next;
  h->Next = nullptr;
  --freeCount;
  return h;
}

void FreeSubtree(BStarNode* n) {
  FreeNodes(n);
  QUORVANE_ASSERT(!freeListBuilt || FreeListLength() == freeCount);
}

BStarNode* FindByFen(BStarNode* n, const char* text) {
  if (!n) return nullptr;
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    if (std::strcmp(ch->Fen, text) == 0) return ch;
    if (BStarNode* r = FindByFen(ch, text)) return r;
  }
  return nullptr;
}
