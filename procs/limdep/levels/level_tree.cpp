// The level trees: non-recursive AVL insertion (Knuth's Algorithm 6.2.3A: one critical node,
// at most one single or double rotation), search, and the ordered walk whose stack lives in a
// walk record hung on the root while the walk is under way.
#include "procs/limdep/levels/level_tree.h"

#include <cstring>

#include "procs/limdep/frame/host_thunks.h"

namespace {

// The walk record. It starts with the root's header as it was, which stands for the root on the
// stack; entry 0 of the stack is a null sentinel.
struct LevelTreeWalk {
  LevelTreeNode savedRoot;
  LevelTreeNode* stack[kLevelTreeWalkDepth + 1];
  int32_t top;
};

void reportInternal(const LevelTreeServices* services, const char* text) {
  if (services != nullptr && services->reportInternalError != nullptr)
    services->reportInternalError(services->context, text);
}

LevelTreeNode*& child(LevelTreeNode* node, int32_t side) {
  return side < 0 ? node->left : node->right;
}

LevelTreeWalk* walkOf(LevelTreeNode* root) { return reinterpret_cast<LevelTreeWalk*>(root->left); }

// Ends the walk: the root gets its balance word and left link back, the record goes to the pool.
void finishWalk(LevelTreeNode* root, const LevelTreeServices* services) {
  LevelTreeWalk* walk = walkOf(root);
  root->left = walk->savedRoot.left;
  root->balance = walk->savedRoot.balance;
  if (services != nullptr && services->pool != nullptr) services->pool->free(services->pool, walk);
}

// Pushes `from` and its chain of left children. False when the stack would overflow.
bool descendLeft(LevelTreeWalk* walk, LevelTreeNode* from) {
  for (LevelTreeNode* node = from; node != nullptr; node = node->left) {
    if (walk->top >= kLevelTreeWalkDepth) return false;
    walk->stack[++walk->top] = node;
  }
  return true;
}

}  // namespace

int32_t effCompareTreeKeys(const void* probe, const void* node, int32_t keyLength,
                           int32_t keyOffset, LevelKeyCompare compare) {
  if (compare != nullptr) return compare(probe, node, keyLength, keyOffset);
  const auto* a = static_cast<const unsigned char*>(probe) + keyOffset;
  const auto* b = static_cast<const unsigned char*>(node) + keyOffset;
  if (keyLength < 0) {
    double x = 0;
    double y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    const double difference = x - y;
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
  }
  const int result = std::memcmp(a, b, static_cast<size_t>(keyLength));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

LevelTreeNode* ztrebld(LevelTreeNode** rootSlot, LevelTreeNode* node, int32_t keyLength,
                       int32_t keyOffset, LevelKeyCompare compare,
                       const LevelTreeServices* services) {
  // The tree is the host's tree service, performed here: its group is marked as any other.
  limdep::ldvMarkServiceGroup(limdep::kLdvGroupTree);
  const auto order = [&](const LevelTreeNode* other) {
    return effCompareTreeKeys(node, other, keyLength, keyOffset, compare);
  };
  if (*rootSlot == nullptr) {
    node->left = node->right = nullptr;
    node->balance = 0;
    *rootSlot = node;
    return node;
  }

  // Descend to the empty place, remembering the deepest node with a nonzero balance.
  LevelTreeNode* critical = *rootSlot;
  LevelTreeNode* criticalParent = nullptr;
  LevelTreeNode* parent = nullptr;
  LevelTreeNode* at = *rootSlot;
  for (;;) {
    const int32_t side = order(at);
    if (side == 0) return at;
    LevelTreeNode*& next = child(at, side);
    if (next == nullptr) {
      next = node;
      break;
    }
    parent = at;
    at = next;
    if (at->balance != 0) {
      critical = at;
      criticalParent = parent;
    }
  }
  node->left = node->right = nullptr;
  node->balance = 0;

  // Every node below the critical one had balance 0 and now leans toward the new node.
  const int32_t criticalSide = order(critical);
  if (criticalSide == 0) {
    reportInternal(services, "ztrebld: invalid compare");
    return nullptr;
  }
  const int32_t d = criticalSide < 0 ? -1 : 1;
  for (LevelTreeNode* p = child(critical, d); p != node;) {
    const int32_t side = order(p);
    if (side == 0) {
      reportInternal(services, "ztrebld: invalid compare");
      return nullptr;
    }
    p->balance = static_cast<int16_t>(side < 0 ? -1 : 1);
    p = child(p, side);
  }

  if (critical->balance == 0) {
    critical->balance = static_cast<int16_t>(d);
    return node;
  }
  if (critical->balance == -d) {
    critical->balance = 0;
    return node;
  }

  // The critical node is now two levels out of balance: rotate once or twice.
  LevelTreeNode* b = child(critical, d);
  LevelTreeNode* subtreeRoot = nullptr;
  if (b->balance == d) {
    child(critical, d) = child(b, -d);
    child(b, -d) = critical;
    critical->balance = 0;
    b->balance = 0;
    subtreeRoot = b;
  } else {
    LevelTreeNode* c = child(b, -d);
    child(b, -d) = child(c, d);
    child(c, d) = b;
    child(critical, d) = child(c, -d);
    child(c, -d) = critical;
    critical->balance = static_cast<int16_t>(c->balance == d ? -d : 0);
    b->balance = static_cast<int16_t>(c->balance == -d ? d : 0);
    c->balance = 0;
    subtreeRoot = c;
  }
  if (criticalParent == nullptr) {
    *rootSlot = subtreeRoot;
  } else if (criticalParent->left == critical) {
    criticalParent->left = subtreeRoot;
  } else {
    criticalParent->right = subtreeRoot;
  }
  return node;
}

LevelTreeNode* effTreeSearch(LevelTreeNode* const* rootSlot, const void* probe, int32_t keyLength,
                             int32_t keyOffset, LevelKeyCompare compare) {
  LevelTreeNode* at = rootSlot != nullptr ? *rootSlot : nullptr;
  while (at != nullptr) {
    const int32_t side = effCompareTreeKeys(probe, at, keyLength, keyOffset, compare);
    if (side == 0) return at;
    at = side < 0 ? at->left : at->right;
  }
  return nullptr;
}

LevelTreeNode* ZTREORD(LevelTreeNode* root, const LevelTreeServices* services) {
  limdep::ldvMarkServiceGroup(limdep::kLdvGroupTree);
  if (root == nullptr) return nullptr;
  LevelTreeWalk* walk = nullptr;
  LevelTreeNode* from = nullptr;
  if (root->balance != kLevelTreeWalking) {
    if (services == nullptr || services->pool == nullptr) return nullptr;
    walk = static_cast<LevelTreeWalk*>(
        services->pool->allocate(services->pool, sizeof(LevelTreeWalk), kPoolZeroFill));
    if (walk == nullptr) return nullptr;
    walk->savedRoot = *root;
    walk->stack[0] = nullptr;
    walk->top = 0;
    root->balance = kLevelTreeWalking;
    root->left = reinterpret_cast<LevelTreeNode*>(walk);
    from = &walk->savedRoot;
  } else {
    walk = walkOf(root);
    from = walk->top > 0 ? walk->stack[walk->top--]->right : nullptr;
  }

  if (!descendLeft(walk, from)) {
    reportInternal(services, "ZTREORD: overflow stack");
    walk->top = 0;
  }
  if (walk->top > 0) {
    LevelTreeNode* next = walk->stack[walk->top];
    return next == &walk->savedRoot ? root : next;
  }
  finishWalk(root, services);
  return nullptr;
}

void effTreeUnwrapNode(LevelTreeNode* root, const LevelTreeServices* services) {
  if (root != nullptr && root->balance == kLevelTreeWalking) finishWalk(root, services);
}
