#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "base/check.h"
#include "bstar/bstar.h"

BStarNode* NodePool = nullptr;
int nodePoolSize = 0;
double* slotPrb[PRB_SLOTS] = {};
uint8_t* nodeMarks = nullptr;
BStarNode* freeList = nullptr;
int unusedFrom = 0;
BStarNode* treeRoot = nullptr;
int freeCount = 0;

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
  int length = nodePoolSize - unusedFrom;
  for (const BStarNode* f = freeList; f && length <= nodePoolSize; f = f->Next) ++length;
  return length;
}

// The pool's block: the nodes, each slot's Prb array, the marks.
struct PoolBlock {
  char* base = nullptr;
  size_t bytes = 0;
  int nodes = 0;
};
PoolBlock block;

size_t BlockBytes(int nodes) { return size_t(nodes) * NODE_FOOTPRINT; }

void UseBlock(const PoolBlock& b) {
  block = b;
  NodePool = reinterpret_cast<BStarNode*>(b.base);
  char* p = b.base + size_t(b.nodes) * sizeof(BStarNode);
  for (int s = 0; s < PRB_SLOTS; ++s, p += size_t(b.nodes) * sizeof(double)) slotPrb[s] = reinterpret_cast<double*>(p);
  nodeMarks = reinterpret_cast<uint8_t*>(p);
  nodePoolSize = b.nodes;
}

// Reserved, not touched: the pages come as nodes are written.
bool MapBlock(int nodes, PoolBlock& b) {
  if (nodes <= 0 || size_t(nodes) > SIZE_MAX / NODE_FOOTPRINT) return false;
  const size_t bytes = BlockBytes(nodes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  b.base = static_cast<char*>(p);
  b.bytes = bytes;
  b.nodes = nodes;
  return true;
}

// The pages of the first `count` entries of an array go back to the system, read as zero again.
void Release(const void* start, size_t count, size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = uintptr_t(start) & ~(page - 1);
  const uintptr_t to = (uintptr_t(start) + count * size + page - 1) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void Empty() {
  if (unusedFrom > 0) {
    Release(NodePool, size_t(unusedFrom), sizeof(BStarNode));
    for (double* prb : slotPrb) Release(prb, size_t(unusedFrom), sizeof(double));
    Release(nodeMarks, size_t(unusedFrom), 1);
  }
  freeList = nullptr;
  unusedFrom = 0;
  freeCount = nodePoolSize;
  treeRoot = nullptr;
}

}  // namespace

bool InitNodePool() {
  if (!NodePool) {
    PoolBlock b;
    if (!MapBlock(NODE_POOL_SIZE, b)) return false;
    UseBlock(b);
  }
  Empty();
  return true;
}

bool ResizeNodePool(int nodes) {
  if (NodePool && nodes == nodePoolSize) {
    Empty();
    return true;
  }
  PoolBlock b;
  if (!MapBlock(nodes, b)) return false;
  if (block.base) munmap(block.base, block.bytes);
  UseBlock(b);
  unusedFrom = 0;  // a fresh block: nothing to give back
  Empty();
  return true;
}

// The free nodes are the freed ones, last freed first, followed by the never-used tail in index
// order. A freed node comes back before any new one; null only when every node is in use.
BStarNode* AllocNode() {
  BStarNode* h = freeList;
  if (h) {
    freeList = h->Next;
  } else {
    if (unusedFrom == nodePoolSize) return nullptr;  // the pool is exhausted: never relink live nodes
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
