// The B* tree: its nodes and the node pool they live in, with the pool's free list and the
// sizes that "Hash" gives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

// The node pool's size when "Hash" is left at its default (DEFAULT_HASH_MB).
constexpr int NODE_POOL_SIZE = 700000;
// Target values whose probabilities the driver keeps at once, one array of Prb each.
constexpr int PRB_SLOTS = 4;
constexpr int NODE_FEN = 92;  // a node's position text: the longest FEN and a little over

// One position of the tree, reached from its parent by Move. Values are centipawns from
// White's point of view; 999999 marks an unset Opt or Pess.
struct BStarNode {
  BStarNode* Parent;
  BStarNode* FirstChild;
  BStarNode* Next;  // next sibling; on the free list, the next free node
  int32_t Side;     // side to move in the node's position
  int32_t Opt;
  int32_t Real;
  int32_t Pess;
  double Prb;         // probability of reaching the current target
  int32_t ProbeReal;  // the node's own probe value; 999999 until probed
  int32_t Children;   // legal moves found by the expansion; -1 for a repetition
  CJugada Move;
  char Fen[NODE_FEN];
  char MoveText[8];
  int32_t SubtreeSize;  // expanded nodes below and including this one; 0 until expanded
  int64_t ProbeNodes;   // nodes of every probe run for this node's own values (the tree dump shows them)
};

// The pool is one block of memory, reserved at its size and touched only as nodes are handed
// out: the nodes, then per node one Prb for each of the driver's PRB_SLOTS targets and one byte
// of the driver's marks.
constexpr size_t NODE_FOOTPRINT = sizeof(BStarNode) + PRB_SLOTS * sizeof(double) + 1;
// "Hash" in MB. The default is the size of NODE_POOL_SIZE nodes rounded up to whole MB (the
// same number on every build); N MB hold NODE_POOL_SIZE x N / DEFAULT_HASH_MB nodes (5000 a MB),
// so the default holds exactly NODE_POOL_SIZE.
constexpr int DEFAULT_HASH_MB = 140;
static_assert(uint64_t(NODE_POOL_SIZE) * NODE_FOOTPRINT <= uint64_t(DEFAULT_HASH_MB) << 20);
static_assert(uint64_t(NODE_POOL_SIZE) * NODE_FOOTPRINT > uint64_t(DEFAULT_HASH_MB - 1) << 20 || sizeof(void*) != 8);
constexpr int MAX_HASH_MB = sizeof(void*) == 8 ? 65536 : 2048;
constexpr int HashNodes(int mb) { return int(int64_t(NODE_POOL_SIZE) * mb / DEFAULT_HASH_MB); }

// The node pool and the tree of the last search grown in it. The engine's session owns the one
// its searches use and hands it to each run (one search at a time uses a tree); a run reaches
// it as BStarSearch::tree. The pool's block is reserved by Init or Resize and given back by the
// destructor.
struct SearchTree {
  BStarNode* nodes = nullptr;  // size nodes
  int size = 0;
  double* slotPrb[PRB_SLOTS] = {};  // per pool node, indexed like nodes
  uint8_t* marks = nullptr;         // per pool node
  BStarNode* freeList = nullptr;    // freed nodes, last freed first
  int unusedFrom = 0;               // nodes[unusedFrom..] have not been handed out since Init
  BStarNode* root = nullptr;        // the tree of the last search; null for none
  int freeCount = 0;                // free nodes: the free list and the never-used tail

  SearchTree() = default;
  ~SearchTree();
  SearchTree(const SearchTree&) = delete;
  SearchTree& operator=(const SearchTree&) = delete;

  int Index(const BStarNode* n) const { return int(n - nodes); }
  // Reserves the pool of the default size when there is none yet (false when that memory
  // cannot be had), and frees every node: nodes handed out so far are given back to the system,
  // and the tree is gone.
  bool Init();
  // A pool of `count` nodes in place of the current one, empty; false, with the current pool
  // and its tree kept, when the memory cannot be had. Only between searches.
  bool Resize(int count);
  // A free node: the freed ones, last freed first, then the never-used tail in index order;
  // null only when every node is in use.
  BStarNode* Alloc();
  // A node, its siblings after it and everything below them go back to the free list; the root
  // found inside becomes a tree of its own.
  void FreeSubtree(BStarNode* n);

 private:
  struct Block {
    char* base = nullptr;
    size_t bytes = 0;
    int nodes = 0;
  };
  Block block;

  static bool Map(int count, Block& b);
  void Use(const Block& b);
  void Empty();
  void FreeNodes(BStarNode* n);
  void Detach(BStarNode* kept);
  void PushFree(BStarNode* n);
  int FreeListLength() const;
};

BStarNode* FindByFen(BStarNode* n, const char* text);
