#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "base/check.h"
#include "bstar/tree.h"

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

size_t BlockBytes(int nodes) { return size_t(nodes) * NODE_FOOTPRINT; }

// The pages of the first `count` entries of an array go back to the system, read as zero again.
void Release(const void* start, size_t count, size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = uintptr_t(start) & ~(page - 1);
  const uintptr_t to = (uintptr_t(start) + count * size + page - 1) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

SearchTree::~SearchTree() {
  if (block.base) munmap(block.base, block.bytes);
}

void SearchTree::PushFree(BStarNode* n) {
  n->Next = freeList;
  freeList = n;
  ++freeCount;
}

// The root found inside a tree being freed becomes a tree of its own.
void SearchTree::Detach(BStarNode* kept) {
  kept->Parent = nullptr;
  FreeNodes(kept->Next);
  kept->Next = nullptr;
}

void SearchTree::FreeNodes(BStarNode* n) {
  // Iterative over siblings, recursive over children: the depth of the recursion is the tree's.
  while (n) {
    if (n->FirstChild) {
      if (n->FirstChild == root) Detach(n->FirstChild);
      else FreeNodes(n->FirstChild);
    }
    BStarNode* next = n->Next;
    if (next && next == root) {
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
[[maybe_unused]] int SearchTree::FreeListLength() const {
  int length = size - unusedFrom;
  for (const BStarNode* f = freeList; f && length <= size; f = f->Next) ++length;
  return length;
}

// The pool's block holds the nodes, each slot's Prb array, the marks.
void SearchTree::Use(const Block& b) {
  block = b;
  nodes = reinterpret_cast<BStarNode*>(b.base);
  char* p = b.base + size_t(b.nodes) * sizeof(BStarNode);
  for (int s = 0; s < PRB_SLOTS; ++s, p += size_t(b.nodes) * sizeof(double)) slotPrb[s] = reinterpret_cast<double*>(p);
  marks = reinterpret_cast<uint8_t*>(p);
  size = b.nodes;
}

// Reserved, not touched: the pages come as nodes are written.
bool SearchTree::Map(int nodes, Block& b) {
  if (nodes <= 0 || size_t(nodes) > SIZE_MAX / NODE_FOOTPRINT) return false;
  const size_t bytes = BlockBytes(nodes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  b.base = static_cast<char*>(p);
  b.bytes = bytes;
  b.nodes = nodes;
  return true;
}

void SearchTree::Empty() {
  if (unusedFrom > 0) {
    Release(nodes, size_t(unusedFrom), sizeof(BStarNode));
    for (double* prb : slotPrb) Release(prb, size_t(unusedFrom), sizeof(double));
    Release(marks, size_t(unusedFrom), 1);
  }
  freeList = nullptr;
  unusedFrom = 0;
  freeCount = size;
  root = nullptr;
}

bool SearchTree::Init() {
  if (!nodes) {
    Block b;
    if (!Map(NODE_POOL_SIZE, b)) return false;
    Use(b);
  }
  Empty();
  return true;
}

bool SearchTree::Resize(int count) {
  if (nodes && count == size) {
    Empty();
    return true;
  }
  Block b;
  if (!Map(count, b)) return false;
  if (block.base) munmap(block.base, block.bytes);
  Use(b);
  unusedFrom = 0;  // a fresh block: nothing to give back
  Empty();
  return true;
}

BStarNode* SearchTree::Alloc() {
  BStarNode* h = freeList;
  if (h) {
    freeList = h->Next;
  } else {
    if (unusedFrom == size) return nullptr;  // the pool is exhausted: never relink live nodes
    h = &nodes[unusedFrom++];
    ResetNode(h);
    h->ProbeReal = 0;
  }
  h->Next = nullptr;
  --freeCount;
  return h;
}

void SearchTree::FreeSubtree(BStarNode* n) {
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
