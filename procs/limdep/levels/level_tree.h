// Height-balanced (AVL) binary search trees whose nodes the callers allocate: every record kept
// in a level tree begins with LevelTreeNode. Insert and search neither recurse nor allocate; the
// ordered walk keeps its stack in one walk record taken from a pool and parked in the root.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Head of every record kept in a level tree; the caller's payload (with the key at a caller-given
// byte offset) follows it.
struct LevelTreeNode {
  LevelTreeNode* left;   // smaller keys
  LevelTreeNode* right;  // greater keys
  int16_t balance;       // height(right) - height(left); kLevelTreeWalking on a root under a walk
};
static_assert(sizeof(LevelTreeNode) == 24);

// The balance word of a root node while a walk is under way (its left link then holds the walk).
inline constexpr int16_t kLevelTreeWalking = 17;
// Nodes a walk can hold pending: one per tree level, far more than any tree in memory has.
inline constexpr int32_t kLevelTreeWalkDepth = 960;

// Compares the key of `probe` with the key of `node`: negative, 0 or positive for less, equal,
// greater. keyLength and keyOffset are handed through from the tree call.
using LevelKeyCompare = int32_t (*)(const void* probe, const void* node, int32_t keyLength,
                                    int32_t keyOffset);

// What the tree operations need from the procedure: the pool of walk records and the host's
// internal-error report (either may be null: no walk can start; reports are dropped).
struct LevelTreeServices {
  HostPool* pool;
  void* context;
  void (*reportInternalError)(void* context, const char* text);
};

// Compares two keys the way the tree does: through `compare` when given, else as doubles
// (keyLength < 0) or as keyLength unsigned bytes.
int32_t effCompareTreeKeys(const void* probe, const void* node, int32_t keyLength,
                           int32_t keyOffset, LevelKeyCompare compare);

// Inserts `node` (links and balance are set here). Gives the node when it was linked, the node
// already holding an equal key (then `node` stays the caller's), or null when the compare routine
// proved inconsistent ("ztrebld: invalid compare" is reported; the tree stays a search tree).
LevelTreeNode* ztrebld(LevelTreeNode** rootSlot, LevelTreeNode* node, int32_t keyLength,
                       int32_t keyOffset, LevelKeyCompare compare,
                       const LevelTreeServices* services);

// The tree node whose key equals the probe's (the probe is laid out like a node), or null.
LevelTreeNode* effTreeSearch(LevelTreeNode* const* rootSlot, const void* probe, int32_t keyLength,
                             int32_t keyOffset, LevelKeyCompare compare);

// Ordered walk: the first call on a root gives the node with the smallest key, each further call
// the next one; after the last node it gives null and the root is as before the walk. Null at
// once for a null root or when no walk record can be had. The tree must not be searched or
// changed while a walk is under way.
LevelTreeNode* ZTREORD(LevelTreeNode* root, const LevelTreeServices* services);

// Ends a walk early: restores the root's header and frees the walk record. Does nothing when no
// walk is under way on that root.
void effTreeUnwrapNode(LevelTreeNode* root, const LevelTreeServices* services);
