// NameTree: a tree of named nodes, each with an optional value, addressed by paths of names.
// Children are found through one ordered index of the container service `vxquill` per tree
// (each node keeps the root word of its children); nodes and value copies come from blocks in
// the tree's pools. Trees made with a lock serialise their writers and let finders share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

inline constexpr int32_t kRtNameUnits = 32;

// Flags of the creation record.
enum : uint32_t {
  kNameTreeFoldNames = 1,  // keys are upper-cased: names are found whatever their case
  kNameTreeWithLock = 2,   // the tree takes a host lock around every operation
};

struct NameTreeSettings {
  ContainerService* containerService;
  HostPool* treePool;   // the tree object
  HostPool* nodePool;   // nodes (null: the tree pool)
  HostPool* valuePool;  // value copies (null: values are kept by reference only)
  int32_t valueSize;    // bytes of a value copy
  uint32_t flags;
};

struct NameTreeNode {
  void* containerLinks[2];   // the container service's own links
  void* childrenRoot;        // index root word of this node's children
  NameTreeNode* firstChild;  // oldest
  NameTreeNode* newestChild;
  NameTreeNode* olderSibling;
  NameTreeNode* newerSibling;
  NameTreeNode* parent;
  ContainerTextKey key;            // byte 64: points at keyText
  char16_t keyText[kRtNameUnits];  // upper-cased when the tree folds
  uint32_t flags;                  // kNameNodeValueByReference
  uint16_t nameLength;
  char16_t name[kRtNameUnits];  // as written
  void* value;
  int32_t childCount;
};
TM_PIN_OFFSET(NameTreeNode, key, 64);

enum : uint32_t { kNameNodeValueByReference = 1 };

struct NameTree {
  NameTreeSettings settings;
  int32_t nodesLeft;
  NameTreeNode* nextNode;
  int32_t valuesLeft;
  unsigned char* nextValue;
  NameTreeNode* root;
  NameTreeNode rootNode;  // "_ROOT_"
  ContainerDescriptor indexDescriptor;
  HostLock* lock;
  HostContainer* childrenIndex;
  void* nodeBlocks;   // chain of node blocks (freed on release when asked)
  void* valueBlocks;  // chain of value blocks
};

// The current node and the next one (a child or a sibling, for walking on).
struct NameTreeCursor {
  NameTreeNode* node;
  NameTreeNode* next;
};

// One item of a path: a counted name. A length of 1 holding "*" matches any one child.
struct NamePathItem {
  uint16_t length;
  char16_t units[kRtNameUnits];
};
TM_PIN_SIZE(NamePathItem, 66);

// A name as the named-list routines take it: 32 units, then its 16-bit length.
struct NameRecord {
  char16_t units[kRtNameUnits];
  uint16_t length;
};
TM_PIN_SIZE(NameRecord, 66);

// Statuses of the tree routines.
enum : int32_t {
  kNameTreeNoMemory = -1,
  kNameTreeNameTooLong = -2,
  kNameTreeNameTaken = -4,
  kNameTreeNoNode = -5,
  kNameTreeHasValue = -6,
  kNameTreeNotFound = -7,
  kNameTreeLockRefused = -999,
};

// Flags of rtNameTreeAdd.
enum : uint32_t { kNameAddByReference = 1, kNameAddMoveCursor = 2 };
// Flags of rtNameTreeMove.
enum : uint32_t {
  kNameMoveFromCursor = 1,  // start at the cursor's node instead of the root
  kNameMoveFindOnly = 2,    // create nothing; a path that does not match gives -7
  kNameMoveNextNewest = 4,  // next points at the newest child instead of the first
};

// Makes a tree: zero-filled from the tree pool, its children index made through the container
// service and, with kNameTreeWithLock, a host lock. Gives 0, or -1 (nothing is left behind)
// when an argument is missing or a part cannot be made.
int32_t rtNameTreeCreate(const NameTreeSettings* settings, NameTree** out);

// Releases the index and the lock; with freeMemory the node and value blocks and the tree
// object go back to their pools (otherwise they stay until the pools are emptied). Gives 0.
int32_t rtNameTreeRelease(NameTree* tree, int32_t freeMemory);

// Moves the cursor along a path of `count` items, creating missing levels unless the move is
// find-only. With kNameMoveFromCursor and count < 1 the cursor climbs -count levels toward
// the root; without it a count < 1 puts the cursor on the root. A wildcard in the middle of a
// path takes the oldest child under which the rest of the path matches. Gives 0; -7 not found
// (also for a creating move whose unmatched items include a wildcard: no node is named "*");
// -2 a name longer than 32 units; -4 name taken; -1 no memory; -999 lock refused.
int32_t rtNameTreeMove(NameTree* tree, NameTreeCursor* cursor, uint32_t flags, int32_t count,
                       const NamePathItem* path);

// Adds a child named `name` (negative length: zero-terminated) under *cursorNode (null: the
// root) holding `value`, or with a null name gives the value to the cursor node itself. The
// value is kept by reference with kNameAddByReference, without a value pool or for a null value;
// else valueSize bytes are copied. With kNameAddMoveCursor, *cursorNode becomes the new node.
// Gives 0; -2 name longer than 32; -4 name taken; -6 the node already has a value; -1 no
// memory; -999 lock refused.
int32_t rtNameTreeAdd(NameTree* tree, NameTreeNode** cursorNode, uint32_t flags,
                      const char16_t* name, int64_t nameLength, void* value);

// Finds the value of the child `name` of the cursor's node (an empty cursor starts at the
// root), or with a null name the cursor node's own value; the cursor's next becomes the found
// node's newer sibling. Gives 0; -7 not found; -5 no cursor; -999 lock refused.
int32_t rtNameTreeFind(NameTree* tree, NameTreeCursor* cursor, const char16_t* name,
                       int64_t nameLength, void** value);

// Looks a value up in the tree held in word 5 of `holder` by a path of one name (first), or of
// three (first, middle or a wildcard when middle is null, last) when last is given. Gives 0
// with the reached node's value; -1 when the tree reported no memory (or there is no tree);
// 1 when the path was not found.
int32_t rtNamedListAdd(void* holder, const NameRecord* first, const NameRecord* last,
                       const NameRecord* middle, void** value);

// Gives the value of the node the iterator points at (null at the end) and moves the iterator
// to that node's newer sibling. Start it at a cursor's next after a move. Gives 0.
int32_t rtNamedListNext(void* holder, NameTreeNode** iterator, void** value);

// The document writer's status for a tree status: 0 -> 0, -1 -> -5, -4 -> -6, -5 -> -7,
// -7 and -8 -> -8, anything else -> -1.
int32_t rtMapEngineStatus(int32_t treeStatus);
