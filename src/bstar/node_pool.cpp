#include <cstring>

#include "base/check.h"
#include "bstar/bstar.h"

BStarNode NodePool[NODE_POOL_SIZE];
BStarNode* freeList = nullptr;
int unusedFrom = 0;
BStarNode* treeRoot = nullptr;
int freeCount = NODE_POOL_SIZE;

namespace {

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
  n->ProbeNodes = 0;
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

// Free nodes: the never-used tail and the free list, counted up to one more than the pool
// holds (a cycle ends there).
[[maybe_unused]] int FreeListLength() {
  int length = NODE_POOL_SIZE - unusedFrom;
  for (const BStarNode* f = freeList; f && length <= NODE_POOL_SIZE; f = f->Next) ++length;
  return length;
}

}  // namespace

// Only the nodes handed out since the last call are cleared: the rest of the pool has not been
// written, and its pages are never touched before a search needs them.
void InitNodePool() {
  for (int i = 0; i < unusedFrom; ++i) {
    ResetNode(&NodePool[i]);
    NodePool[i].Next = nullptr;
    NodePool[i].ProbeReal = 0;
  }
  freeList = nullptr;
  unusedFrom = 0;
  freeCount = NODE_POOL_SIZE;
}

// The free nodes are the freed ones, last freed first, followed by the never-used tail in index
// order. A freed node comes back before any new one; null only when every node is in use.
BStarNode* AllocNode() {
  BStarNode* h = freeList;
  if (h) {
    freeList = h->Next;
  } else {
    if (unusedFrom == NODE_POOL_SIZE) return nullptr;  // the pool is exhausted: never relink live nodes
    h = &NodePool[unusedFrom++];
    ResetNode(h);
    h->ProbeReal = 0;
  }
  h->Next = nullptr;
  --freeCount;
  return h;
}

void FreeSubtree(BStarNode* n) {
  FreeNodes(n);
  QUORVANE_ASSERT(FreeListLength() == freeCount);
}

BStarNode* FindByFen(BStarNode* n, const char* text) {
  if (!n) return nullptr;
  for (BStarNode* ch = n->FirstChild; ch; ch = ch->Next) {
    if (std::strcmp(ch->Fen, text) == 0) return ch;
    if (BStarNode* r = FindByFen(ch, text)) return r;
  }
  return nullptr;
}
