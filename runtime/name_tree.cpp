// NameTree: nodes and value copies taken from blocks in the tree's pools, children found
// through the container service's ordered index, the tree's lock held around every operation
// and released on every way out.
#include "runtime/name_tree.h"

#include <cstring>

#include "runtime/host_binding.h"
#include "runtime/wide_text.h"
#include "tidemark/host/creation_records.h"

namespace {

constexpr int32_t kNodesPerBlock = 100;
constexpr int32_t kValuesPerBlock = 10;
// Every block starts with the link to the block allocated before it (16 bytes keep the
// nodes and values after it aligned).
constexpr int64_t kBlockHeader = 16;
constexpr char16_t kRootName[] = u"_ROOT_";

// The mode handed to the lock's acquire: shared for operations that only read the tree, exclusive
// for those that may add to it.
enum : int32_t { kLockShared = 0, kLockExclusive = 1 };

// Holds the tree's lock (if it has one) for the life of the guard.
class TreeLockGuard {
 public:
  TreeLockGuard(NameTree* tree, int32_t mode) : lock_(tree->lock) {
    // A tree without a lock counts as held. Otherwise only status 0 does, and each operation must
    // test held() before it touches the nodes.
    held_ = lock_ == nullptr || lock_->acquire(lock_, mode, 1) == 0;
  }
  ~TreeLockGuard() {
    // A refused acquire is not paired with an unlock.
    if (lock_ != nullptr && held_) lock_->unlock(lock_);
  }
  // A copy would unlock the same lock a second time.
  TreeLockGuard(const TreeLockGuard&) = delete;
  TreeLockGuard& operator=(const TreeLockGuard&) = delete;
  bool held() const { return held_; }

 private:
  HostLock* lock_;
  bool held_ = false;
};

// Only the single unit "*" is a wildcard; a longer name such as "*A" is looked up as written.
bool isWildcard(const NamePathItem& item) { return item.length == 1 && item.units[0] == u'*'; }

// Puts the new block at the head of `chain` and gives the address just past its header. When the
// pool has no memory the chain is unchanged.
void* allocateBlock(HostPool* pool, int64_t payload, void*& chain) {
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, kBlockHeader + payload, 0));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<void**>(block) = chain;
  chain = block;
  return block + kBlockHeader;
}

void freeBlocks(HostPool* pool, void* chain) {
  while (chain != nullptr) {
    // The link lies inside the block, so it must be read before the block is freed.
    void* earlier = *static_cast<void**>(chain);
    pool->free(pool, chain);
    chain = earlier;
  }
}

// The next free node, allocating a block when the current one is used up. It is counted
// taken only by takeNode, so a node that is not used stays free.
NameTreeNode* peekNode(NameTree* tree) {
  // A new block is taken only when the last one is fully used, so no free node is lost by
  // replacing nextNode.
  if (tree->nodesLeft <= 0) {
    void* nodes =
        allocateBlock(tree->settings.nodePool,
                      int64_t{kNodesPerBlock} * int64_t{sizeof(NameTreeNode)}, tree->nodeBlocks);
    if (nodes == nullptr) return nullptr;
    tree->nextNode = static_cast<NameTreeNode*>(nodes);
    tree->nodesLeft = kNodesPerBlock;
  }
  return tree->nextNode;
}

// Call it only after peekNode has given a node, and once that node is in use; the next peekNode
// then gives the one after it.
void takeNode(NameTree* tree) {
  ++tree->nextNode;
  --tree->nodesLeft;
}

int64_t valueSlotBytes(const NameTree* tree) {
  // Rounds the value size up to a multiple of 8 so that each slot in a block stays aligned: 20
  // bytes take 24, and 24 bytes take 24.
  return (int64_t{tree->settings.valueSize} + 7) & ~7;
}

// Works as peekNode does, with blocks of 10 slots from the value pool; call it only when
// keepsCopies holds, since it uses that pool without a test.
unsigned char* peekValueSlot(NameTree* tree) {
  if (tree->valuesLeft <= 0) {
    void* values = allocateBlock(tree->settings.valuePool, kValuesPerBlock * valueSlotBytes(tree),
                                 tree->valueBlocks);
    if (values == nullptr) return nullptr;
    tree->nextValue = static_cast<unsigned char*>(values);
    tree->valuesLeft = kValuesPerBlock;
  }
  return tree->nextValue;
}

void takeValueSlot(NameTree* tree) {
  tree->nextValue += valueSlotBytes(tree);
  --tree->valuesLeft;
}

// Without a value pool or a value size the tree can store only the caller's pointers.
bool keepsCopies(const NameTree* tree) {
  return tree->settings.valuePool != nullptr && tree->settings.valueSize > 0;
}

// Writes the index key of a name (upper-cased when the tree folds) into key; length <= 32.
void makeKey(const NameTree* tree, const char16_t* name, int64_t length, char16_t* key) {
  if (length > 0) std::memcpy(key, name, static_cast<size_t>(length) * sizeof(char16_t));
  if ((tree->settings.flags & kNameTreeFoldNames) != 0) rtWideUpcase(key, length);
}

NameTreeNode* findChild(NameTree* tree, NameTreeNode* parent, const char16_t* name,
                        int64_t length) {
  // No node has a name longer than kRtNameUnits, since addChild refuses it, so such a name is
  // simply not found. The test also keeps makeKey within the key array below.
  if (parent->childrenRoot == nullptr || length < 0 || length > kRtNameUnits) return nullptr;
  if (length > 0 && name == nullptr) return nullptr;
  char16_t key[kRtNameUnits];
  makeKey(tree, name, length, key);
  // The lookup key points at the local array, so it holds only during this call; the keys kept in
  // the index lie in the nodes.
  const ContainerTextKey wanted{key, static_cast<int32_t>(length)};
  return static_cast<NameTreeNode*>(
      tree->childrenIndex->find(tree->childrenIndex, &parent->childrenRoot, &wanted));
}

// Makes a child of parent named `name` and links it as the newest child.
int32_t addChild(NameTree* tree, NameTreeNode* parent, const char16_t* name, int64_t length,
                 NameTreeNode** added) {
  if (length > kRtNameUnits) return kNameTreeNameTooLong;
  NameTreeNode* node = peekNode(tree);
  if (node == nullptr) return kNameTreeNoMemory;
  // The slot may hold remains of an insert that failed, and the block was not requested
  // zero-filled. Clearing it gives null links, no value and no children.
  std::memset(node, 0, sizeof *node);
  if (length > 0) std::memcpy(node->name, name, static_cast<size_t>(length) * sizeof(char16_t));
  node->nameLength = static_cast<uint16_t>(length);
  makeKey(tree, name, length, node->keyText);
  // The key points at text within the same node, so a node must not be moved or copied once it is
  // indexed. Blocks stay where they are until the tree is released.
  node->key = ContainerTextKey{node->keyText, static_cast<int32_t>(length)};
  void* holder = tree->childrenIndex->insert(tree->childrenIndex, &parent->childrenRoot, node);
  // The index gives back the entry that holds the key: this node if it was added, another node if
  // the name is taken, null if the insert failed. Returning before takeNode leaves the slot free
  // for the next add.
  if (holder != node) return holder == nullptr ? kNameTreeNoMemory : kNameTreeNameTaken;
  takeNode(tree);
  node->parent = parent;
  // The old newest child must be read here, before newestChild is replaced. Children thus form a
  // list in order of creation, from firstChild through newerSibling.
  node->olderSibling = parent->newestChild;
  if (parent->newestChild != nullptr)
    parent->newestChild->newerSibling = node;
  else
    parent->firstChild = node;
  parent->newestChild = node;
  ++parent->childCount;
  *added = node;
  return 0;
}

void placeCursor(NameTreeCursor* cursor, NameTreeNode* node, bool newest) {
  cursor->node = node;
  NameTreeNode* child = newest ? node->newestChild : node->firstChild;
  // A node without children becomes its own `next`, so the cursor's next is not null after a move.
  cursor->next = child != nullptr ? child : node;
}

struct PathMatch {
  NameTreeNode* node;  // the last node matched
  int32_t matched;     // items matched
};

// Matches items from `start`, one per level, stopping at the first that does not match. A
// wildcard as the last item takes the first child; elsewhere the oldest child under which the
// whole rest matches.
PathMatch matchPath(NameTree* tree, NameTreeNode* start, const NamePathItem* items, int32_t count) {
  NameTreeNode* node = start;
  for (int32_t i = 0; i < count; ++i) {
    const NamePathItem& item = items[i];
    if (!isWildcard(item)) {
      NameTreeNode* child = findChild(tree, node, item.units, item.length);
      // Gives the deepest node reached and the index of the item that failed, which is where
      // rtNameTreeMove starts to add nodes.
      if (child == nullptr) return {node, i};
      node = child;
      continue;
    }
    if (node->firstChild == nullptr) return {node, i};
    if (i == count - 1) return {node->firstChild, count};
    for (NameTreeNode* child = node->firstChild; child != nullptr; child = child->newerSibling) {
      // Each child in turn is tried with the whole rest of the path. For A, *, C, where A has
      // children X and Y and only Y has a child C, X fails and the C under Y is returned.
      const PathMatch rest = matchPath(tree, child, items + i + 1, count - i - 1);
      if (rest.matched == count - i - 1) return {rest.node, count};
    }
    // When no child fits, the partial matches below are dropped and the wildcard itself is
    // reported as the item that failed.
    return {node, i};
  }
  return {node, count};
}

}  // namespace

int32_t rtNameTreeCreate(const NameTreeSettings* settings, NameTree** out) {
  // Cleared first, so that the caller holds null after a failure.
  if (out != nullptr) *out = nullptr;
  if (settings == nullptr || out == nullptr || settings->containerService == nullptr ||
      settings->treePool == nullptr)
    return kNameTreeNoMemory;
  HostPool* pool = settings->treePool;
  // The zero fill matters: null lock, index and block chains let rtNameTreeRelease run on a
  // half-built tree, and counts of 0 make the first add allocate a block.
  auto* tree = static_cast<NameTree*>(pool->allocate(pool, sizeof(NameTree), kPoolZeroFill));
  if (tree == nullptr) return kNameTreeNoMemory;
  // The settings are copied, so the caller's record may go away, but the pools and the service it
  // names must outlive the tree.
  tree->settings = *settings;
  if (tree->settings.nodePool == nullptr) tree->settings.nodePool = pool;
  // The root is part of the tree's own record. It is in no index and no block, so a lookup by name
  // does not find it and it is freed with the tree.
  tree->root = &tree->rootNode;
  std::memcpy(tree->rootNode.name, kRootName, 6 * sizeof(char16_t));
  tree->rootNode.nameLength = 6;
  // The descriptor is stored in the tree, so it lasts as long as the index made from it. The
  // offset tells the index where the key lies within a node.
  tree->indexDescriptor =
      ContainerDescriptor{1, offsetof(NameTreeNode, key), kContainerKeyText, 1, 0};
  ContainerService* service = settings->containerService;
  // One index object serves the whole tree; each node has its own childrenRoot, which is passed to
  // every find and insert, so the same name may occur under different parents.
  tree->childrenIndex =
      service->createContainer(service, &tree->indexDescriptor, nullptr, "name tree children");
  if (tree->childrenIndex == nullptr) {
    rtNameTreeRelease(tree, 1);
    return kNameTreeNoMemory;
  }
  if ((settings->flags & kNameTreeWithLock) != 0) {
    HostServices* host = rtHost();
    const HostLockAttributes record = hostLockAttributes(true);
    // The lock comes from the kept host, so a tree with kNameTreeWithLock can be made only after
    // rtBindHost has run.
    tree->lock = host != nullptr ? host->createLock(host, &record, nullptr, nullptr) : nullptr;
    if (tree->lock == nullptr) {
      rtNameTreeRelease(tree, 1);
      return kNameTreeNoMemory;
    }
  }
  *out = tree;
  return 0;
}

// Takes no guard, since the lock itself is released here; no other operation may be running on the
// tree or follow this one.
int32_t rtNameTreeRelease(NameTree* tree, int32_t freeMemory) {
  if (tree == nullptr) return 0;
  if (tree->lock != nullptr) tree->lock->release(tree->lock);
  tree->lock = nullptr;
  if (tree->childrenIndex != nullptr) tree->childrenIndex->release(tree->childrenIndex);
  tree->childrenIndex = nullptr;
  // With 0 the blocks and the tree record stay allocated, for a caller that disposes of the pools
  // as a whole.
  if (freeMemory != 0) {
    freeBlocks(tree->settings.nodePool, tree->nodeBlocks);
    if (tree->settings.valuePool != nullptr)
      freeBlocks(tree->settings.valuePool, tree->valueBlocks);
    // The tree goes last, because the chains and the pools are read from it.
    HostPool* pool = tree->settings.treePool;
    pool->free(pool, tree);
  }
  return 0;
}

// With a name, adds a child below the cursor node, or below the root without one. With a null
// name, gives a value to that node itself.
int32_t rtNameTreeAdd(NameTree* tree, NameTreeNode** cursorNode, uint32_t flags,
                      const char16_t* name, int64_t nameLength, void* value) {
  if (tree == nullptr) return kNameTreeNoNode;
  TreeLockGuard guard(tree, kLockExclusive);
  if (!guard.held()) return kNameTreeLockRefused;
  NameTreeNode* at = cursorNode != nullptr && *cursorNode != nullptr ? *cursorNode : tree->root;

  // The pointer is stored as it is when the caller asks for that, when the tree cannot keep
  // copies, or when there is no value to copy.
  const bool byReference =
      (flags & kNameAddByReference) != 0 || !keepsCopies(tree) || value == nullptr;
  NameTreeNode* target = at;
  if (name != nullptr) {
    // A negative length means that the name is zero-terminated.
    const int64_t length = nameLength < 0 ? rtWideLength(name) : nameLength;
    if (length > kRtNameUnits) return kNameTreeNameTooLong;
    // Room for the copy is made first, so that no memory never leaves a node without its value.
    if (!byReference && peekValueSlot(tree) == nullptr) return kNameTreeNoMemory;
    if (const int32_t status = addChild(tree, at, name, length, &target); status != 0)
      return status;
  } else if (target->value != nullptr) {
    // A value already set is not replaced.
    return kNameTreeHasValue;
  }

  if (byReference) {
    // The flag marks memory that is not a slot of the tree, so the caller must keep it alive as
    // long as the node may be read.
    target->flags |= kNameNodeValueByReference;
    target->value = value;
  } else {
    if (target->value == nullptr || (target->flags & kNameNodeValueByReference) != 0) {
      // For a new child this is the slot already made sure of above, so it cannot fail then; for a
      // null name it is the first request.
      unsigned char* slot = peekValueSlot(tree);
      if (slot == nullptr) return kNameTreeNoMemory;
      takeValueSlot(tree);
      target->value = slot;
      // A node added earlier with a null value carries this flag, so it must be cleared once the
      // value is a copy.
      target->flags &= ~kNameNodeValueByReference;
    }
    // Reads valueSize bytes from the caller whatever it passed, and copies pointers inside the
    // value as pointers.
    std::memcpy(target->value, value, static_cast<size_t>(tree->settings.valueSize));
  }
  // Reached only on success, so a failed add leaves the caller's cursor where it was.
  if ((flags & kNameAddMoveCursor) != 0 && cursorNode != nullptr) *cursorNode = target;
  return 0;
}

// Looks among the direct children of the cursor node, or at that node itself for a null name. The
// cursor stays on its node and only `next` advances; "*" is an ordinary name here.
int32_t rtNameTreeFind(NameTree* tree, NameTreeCursor* cursor, const char16_t* name,
                       int64_t nameLength, void** value) {
  if (value != nullptr) *value = nullptr;
  if (tree == nullptr || cursor == nullptr) return kNameTreeNoNode;
  TreeLockGuard guard(tree, kLockShared);
  if (!guard.held()) return kNameTreeLockRefused;
  // A cleared cursor starts at the root, and keeps that position even when the lookup below fails.
  if (cursor->node == nullptr) {
    cursor->node = tree->root;
    cursor->next = tree->root->firstChild;
  }
  NameTreeNode* found = cursor->node;
  if (name != nullptr) {
    const int64_t length = nameLength < 0 ? rtWideLength(name) : nameLength;
    found = findChild(tree, cursor->node, name, length);
    if (found == nullptr) return kNameTreeNotFound;
  }
  if (value != nullptr) *value = found->value;
  // Becomes null after the newest child, which ends a walk over the siblings.
  cursor->next = found->newerSibling;
  return 0;
}

int32_t rtNameTreeMove(NameTree* tree, NameTreeCursor* cursor, uint32_t flags, int32_t count,
                       const NamePathItem* path) {
  if (tree == nullptr || cursor == nullptr) return kNameTreeNoNode;
  const bool findOnly = (flags & kNameMoveFindOnly) != 0;
  const bool newest = (flags & kNameMoveNextNewest) != 0;
  // A move may create the missing levels, so only a pure search can do with the shared lock.
  TreeLockGuard guard(tree, findOnly ? kLockShared : kLockExclusive);
  if (!guard.held()) return kNameTreeLockRefused;

  NameTreeNode* start = tree->root;
  if ((flags & kNameMoveFromCursor) != 0 && cursor->node != nullptr) {
    start = cursor->node;
    if (count < 1) {
      // A count of -2 climbs two levels, and the climb stops at the root. Widening before the
      // negation keeps INT32_MIN from overflowing.
      for (int64_t up = -int64_t{count}; up > 0 && start->parent != nullptr; --up)
        start = start->parent;
      placeCursor(cursor, start, newest);
      return 0;
    }
  }
  // Without a usable path the cursor is placed on the start node: the root, or the cursor's own
  // node when the move starts from there.
  if (count < 1 || path == nullptr) {
    placeCursor(cursor, start, newest);
    return 0;
  }

  const PathMatch match = matchPath(tree, start, path, count);
  if (match.matched < count) {
    if (findOnly) return kNameTreeNotFound;
    // Check every level still to be made before making any.
    for (int32_t i = match.matched; i < count; ++i) {
      // A wildcard can only choose among existing children; it gives no name for a new node.
      if (isWildcard(path[i])) return kNameTreeNotFound;
      if (path[i].length > kRtNameUnits) return kNameTreeNameTooLong;
    }
  }
  NameTreeNode* node = match.node;
  // Each new node is the parent of the next. For the path A, B, C with only A present, matched is
  // 1, so B is made under A and C under B.
  for (int32_t i = match.matched; i < count; ++i) {
    NameTreeNode* child = nullptr;
    // If an add fails part of the way, the levels made before it stay in the tree and the cursor
    // is not moved.
    if (const int32_t status = addChild(tree, node, path[i].units, path[i].length, &child);
        status != 0)
      return status;
    node = child;
  }
  placeCursor(cursor, node, newest);
  return 0;
}

// Only looks up: it searches the tree for first, middle and last with kNameMoveFindOnly and gives
// the value of the node found. It adds nothing.
int32_t rtNamedListAdd(void* holder, const NameRecord* first, const NameRecord* last,
                       const NameRecord* middle, void** value) {
  if (value != nullptr) *value = nullptr;
  // The holder is read as an array of pointers whose word 5 is the tree.
  NameTree* tree = holder != nullptr ? static_cast<NameTree* const*>(holder)[5] : nullptr;
  if (tree == nullptr || first == nullptr) return -1;
  auto toItem = [](const NameRecord& name) {
    NamePathItem item{};
    item.length = name.length;
    // Copies the full array whatever the length, so the record's units must be at least as large
    // as those of the path item.
    std::memcpy(item.units, name.units, sizeof item.units);
    return item;
  };
  NamePathItem path[3] = {toItem(*first), {}, {}};
  int32_t count = 1;
  // Without a last name only the first is looked up, and a middle name is ignored.
  if (last != nullptr) {
    if (middle != nullptr) {
      path[1] = toItem(*middle);
    } else {
      // Without a middle name a wildcard takes its level, so the match is the oldest child of
      // first that has a child named last.
      path[1].length = 1;
      path[1].units[0] = u'*';
    }
    path[2] = toItem(*last);
    count = 3;
  }
  NameTreeCursor cursor{};
  const int32_t status = rtNameTreeMove(tree, &cursor, kNameMoveFindOnly, count, path);
  // Failures other than kNameTreeNoMemory give 1, so a refused lock looks the same as a name that
  // is not there.
  if (status != 0) return status == kNameTreeNoMemory ? -1 : 1;
  if (value != nullptr) *value = cursor.node->value;
  return 0;
}

int32_t rtNamedListNext(void*, NameTreeNode** iterator, void** value) {
  if (value != nullptr) *value = nullptr;
  // The end of the list also gives 0 with a null value, as does a node without a value, so a
  // caller must test the iterator to tell them apart.
  if (iterator == nullptr || *iterator == nullptr) return 0;
  if (value != nullptr) *value = (*iterator)->value;
  *iterator = (*iterator)->newerSibling;
  return 0;
}

// Translates by number: -4 becomes -6, and -7 and -8 both become -8. A status not listed gives -1,
// so a result of -1 does not mean that the tree returned -1, which becomes -5.
int32_t rtMapEngineStatus(int32_t treeStatus) {
  switch (treeStatus) {
    case 0:
      return 0;
    case -1:
      return -5;
    case -4:
      return -6;
    case -5:
      return -7;
    case -7:
    case -8:
      return -8;
    default:
      return -1;
  }
}
