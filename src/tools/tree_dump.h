// The tree dump: a B* tree (the one of the last search) written to "tree.txt", one line per node where
// the tree branches, with the moves from the last printed ancestor and the node's values;
// and, on request, every node of it to "tree.json" for other programs.
#pragma once

#include <cstdio>

#include "tools/output.h"

struct BStarNode;

constexpr int DUMP_LINE = 4096;
constexpr int DUMP_CHILDREN = 200;

// The dump file; a failure to open or write it is said once, and nothing more is written.
struct TreeDump : ToolOutput {};

// Opens "tree.txt" for appending and writes the root position as text and as a diagram.
void OpenDump(TreeDump& dump, const BStarNode* root);
// The root, the selected move and the node lines of the whole tree.
void DumpTree(TreeDump& dump, const BStarNode* root);
// False (said so) when the file did not get everything.
bool CloseDump(TreeDump& dump);
// The walk below a node and the line of one node, relative to the stop node (or none).
void DumpSubtree(TreeDump& dump, const BStarNode* n, const BStarNode* stop);
void DumpLine(TreeDump& dump, const BStarNode* n, const BStarNode* stop);

// The whole tree under root as one JSON object: the root position, the selected move, the
// principal variation and every node in tree order with its values and children. False when
// the file reported a write error.
bool WriteTreeJson(FILE* out, const BStarNode* root);
// Rewrites "tree.json" with the tree under root; without a tree nothing is written. False
// (said so) when the file could not be written.
bool DumpTreeJson(const BStarNode* root);
