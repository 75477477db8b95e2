// The spec manager every spec node owns: it registers each list and specification entry the node
// loads or receives, so that an entry already held is found again by name instead of being
// fetched and parsed twice, and it keeps the stack of lists now being loaded, by which the node
// detects a list that contains itself. It decides when two entries of one name are the same
// specification.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/model_selection.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

struct SpecLink;

// One registered name. The first two words are the name tree's links; the key pair sits 16
// bytes in, over the upper-cased name.
struct SpecNameRecord {
  void* treeLinks[2];
  ContainerTextKey key;
  char16_t name[32];             // upper-cased
  SpecNameRecord* nextRecord;    // registration order
  SpecNameRecord* belowOnStack;  // the pending list registered before this one
  SpecLink* linksHead;           // every link registered under the name
  SpecLink* linksTail;
  int32_t linkCount;
  SpecEntry* firstEntry;  // the first entry registered under the name
  int32_t firstKind;      // and its kind
};
TM_PIN_OFFSET(SpecNameRecord, key, 16);

// One registered entry.
struct SpecLink {
  SpecLink* next;          // all links, in registration order
  SpecLink* nextSameName;  // the links of one name record
  SpecLink* nextSameKind;  // the links of one per-kind chain
  SpecEntry* entry;
  int32_t sequence;  // its place among the links of its name, 0 for the first
};

// Blocks of records come from the node pool in tens; a block starts with its header.
struct SpecBlockHeader {
  SpecBlockHeader* next;
};

struct SpecLinkChain {
  SpecLink* head;
  SpecLink* tail;
};

struct SpecManager {
  HostPool* ownerPool;
  HostPool* nodePool;  // the owner pool when the node has none
  ContainerService* treeService;
  HostContainer* nameTree;  // the ordering of the name records (its root word below)
  void* nameRoot;
  int64_t nameCount;
  // Name records: blocks, free records.
  SpecBlockHeader* recordBlocks;
  SpecNameRecord* freeRecords;
  SpecNameRecord* recordsHead;  // registration order
  SpecNameRecord* recordsTail;
  // Links: blocks, free links.
  SpecBlockHeader* linkBlocks;
  SpecLink* freeLinks;
  SpecLinkChain allLinks;
  int64_t linkCount;
  // The pending stack of list name records.
  SpecNameRecord* pendingBottom;
  SpecNameRecord* pendingTop;
  // Per-kind chains.
  SpecLinkChain idmLinks;          // kind 5
  SpecLinkChain otherLinks;        // every other specification kind
  SpecLinkChain combinationLinks;  // kind 20
  SpecLinkChain selectionLinks;    // kind 1
};

// Statuses of the manager (the spec service's numbering).
inline constexpr int32_t kSpecManagerNoMemory = -1;
inline constexpr int32_t kSpecManagerPending = -3;  // the name is that of a list being loaded
inline constexpr int32_t kSpecManagerBadState = -4;
inline constexpr int32_t kSpecManagerListTwice = -5;

// Creates a manager from the owner pool (zero-filled) with its own name tree. 0; -4 without an
// owner pool or tree service (or a null place); -1 when no memory or tree can be had.
int32_t specCreateManager(HostPool* ownerPool, HostPool* nodePool, ContainerService* treeService,
                          SpecManager** out);

// Releases the name tree; with `full` set, or when the node pool is the owner pool, gives every
// block back to the node pool; then frees the manager. Null is ignored.
void specReleaseManager(SpecManager* manager, bool full);

// Forgets every registration: the name tree is emptied; when the node pool is the owner pool the
// blocks' records become free again, otherwise the blocks are forgotten (the node empties its
// pool). Counts, chains and the pending stack are zeroed.
void specManagerClear(SpecManager* manager);

// The link of an entry already registered that is the same specification as `entry`, or null.
// *record (when given) receives the name record when the name is known and usable for an
// insert of the entry (it stays null when the name is unknown or its first entry is of kind 0).
SpecLink* specManagerFind(SpecManager* manager, const SpecEntry* entry, SpecNameRecord** record);

// Registers the entry, under `record` from a find or under a new name record. 0, -5 for a second
// list of one name (or a name that the tree holds already), -1 when no memory is left. A list
// entry's new name record goes onto the pending stack. The link goes to *link and to the entry.
int32_t specManagerInsert(SpecManager* manager, SpecNameRecord* record, SpecEntry* entry,
                          SpecLink** link);

// -3 when the entry's name (without regard to case) is that of a list on the pending stack.
int32_t specManagerCheckName(const SpecManager* manager, const SpecEntry* entry);

// Ends the pending state of the most recent list.
void specManagerPop(SpecManager* manager);

// The entry registered after the cursor's link (the first for a null cursor), in registration
// order; the cursor moves to its link. Null at the end.
SpecEntry* specManagerNext(const SpecManager* manager, SpecLink** cursor);

// The link's entry (null for null).
SpecEntry* specNodeOf(const SpecLink* link);
