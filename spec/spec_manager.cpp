// The spec manager: registration of a node's entries by upper-cased name in a container-service
// tree, the rules by which two entries of one name are the same specification, the pending stack
// of lists being loaded, and the record and link allocators (blocks of ten from the node pool,
// so that a node reset gives them back with the pool).
#include "spec/spec_manager.h"

#include <cstring>
#include <string_view>

#include "runtime/wide_text.h"
#include "spec/fixed_name.h"
#include "spec/spec_records.h"

namespace {

// Both takeRecord and freeAllRecords cut a block by this count, and a block keeps no count of its
// own, so every block must hold exactly this many records.
constexpr int kPerBlock = 10;

// The entry's name, upper-cased, as the tree compares it.
struct UpperName {
  // upperNameOf zeroes the whole array first, so the units past length are zero when
  // specManagerInsert copies all 32 into a record.
  char16_t units[32];
  int32_t length;
  // The key points into this object's own units, so it is good only while the UpperName lives. A
  // key that must last has to point at storage that stays, as the one in a name record does.
  ContainerTextKey key() const { return {units, length}; }
};

UpperName upperNameOf(const SpecEntry* entry) {
  UpperName name{};
  const std::u16string_view view = specFixedNameView(entry->name);
  name.length = static_cast<int32_t>(view.size());
  std::memcpy(name.units, view.data(), view.size() * 2);
  rtWideUpcase(name.units, name.length);
  return name;
}

bool isList(int32_t kind) {
  return kind == kSpecKindModelSelection || kind == kSpecKindModelCombination;
}

bool sameText(const SpecFixedName& a, const SpecFixedName& b) {
  const std::u16string_view va = specFixedNameView(a), vb = specFixedNameView(b);
  return rtWideEqualNoCase(va.data(), static_cast<int64_t>(va.size()), vb.data(),
                           static_cast<int64_t>(vb.size())) == 1;
}

// Every binding of `wanted` has one in `held` with the same model name and data (or event) name.
bool bindingsCovered(const SpecBinding* wanted, int32_t wantedCount, const SpecBinding* held,
                     int32_t heldCount) {
  // Order does not matter: wanted (M1,D1),(M2,D2) is covered by held (M2,D2),(M1,D1). With nothing
  // wanted the loop is skipped and the answer is true.
  for (int32_t i = 0; i < wantedCount; ++i) {
    bool found = false;
    for (int32_t j = 0; j < heldCount && !found; ++j) {
      found = sameText(wanted[i].modelName, held[j].modelName) &&
              sameText(wanted[i].dataName, held[j].dataName);
    }
    if (!found) return false;
  }
  return true;
}

bool sameBindings(const SpecEntry* old, const SpecEntry* fresh) {
  // A new entry without inputs and events matches on its name alone, whatever bindings the held
  // entry has.
  if (fresh->inputCount <= 0 && fresh->eventCount <= 0) return true;
  // Coverage is tested in one direction, from new to held, so the counts are compared first: 2 new
  // inputs against 3 held ones must not pass as the same.
  if (old->inputCount != fresh->inputCount || old->eventCount != fresh->eventCount) return false;
  return bindingsCovered(fresh->inputs, fresh->inputCount, old->inputs, old->inputCount) &&
         bindingsCovered(fresh->events, fresh->eventCount, old->events, old->eventCount);
}

// The function name of a Userfunc signature: the part before its first "(", or the whole text
// when it has none (a signature without arguments names its function all the same).
std::u16string_view functionNameOf(const char16_t* signature) {
  const int64_t length = rtWideLength(signature);
  std::u16string_view text(signature, static_cast<size_t>(length));
  const size_t paren = text.find(u'(');
  // "f(x, y)" and "F(a)" give "f" and "F", which sameExt takes as one function since it ignores
  // case. Nothing is trimmed, so "f (x)" gives "f" with a trailing blank.
  return paren == std::u16string_view::npos ? text : text.substr(0, paren);
}

bool sameExt(const SpecEntry* old, const SpecEntry* fresh) {
  // A signature on one side only means different specifications. With one on both sides the
  // function names alone decide, and the five column names below are not looked at.
  if (fresh->signature != nullptr) {
    if (old->signature == nullptr) return false;
    const std::u16string_view a = functionNameOf(fresh->signature);
    const std::u16string_view b = functionNameOf(old->signature);
    return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b.data(),
                             static_cast<int64_t>(b.size())) == 1;
  }
  if (old->signature != nullptr) return false;
  return sameText(old->predict, fresh->predict) && sameText(old->stderrName, fresh->stderrName) &&
         sameText(old->lower, fresh->lower) && sameText(old->upper, fresh->upper) &&
         sameText(old->error, fresh->error);
}

// Whether a registered entry is the same specification as a new one, by the new one's kind.
bool sameSpecification(const SpecEntry* old, const SpecEntry* fresh) {
  if (!sameText(old->name, fresh->name)) return false;
  switch (fresh->kind) {
    case kSpecKindIdm:
      // Entries of this kind never match a held one, so each gets a link of its own; two under one
      // name stand side by side with sequences 0 and 1.
      return false;
    case kSpecKindArimax:
    case kSpecKindUcm:
      return sameBindings(old, fresh);
    case kSpecKindExt:
      return sameExt(old, fresh);
    default:
      return true;
  }
}

// Hands out one zero-filled record from the free list, taking a new block of ten when empty.
template <typename Record>
Record* takeRecord(HostPool* pool, SpecBlockHeader*& blocks, Record*& freeList) {
  // When no block can be had the result is null, and both the block list and the free list are as
  // they were.
  if (freeList == nullptr) {
    if (pool == nullptr) return nullptr;
    const int64_t bytes =
        static_cast<int64_t>(sizeof(SpecBlockHeader) + kPerBlock * sizeof(Record));
    auto* block = static_cast<SpecBlockHeader*>(pool->allocate(pool, bytes, kPoolZeroFill));
    if (block == nullptr) return nullptr;
    // Each block is chained as soon as it is allocated, because releaseBlocks and freeAllRecords
    // reach records only through this list.
    block->next = blocks;
    blocks = block;
    auto* records = reinterpret_cast<Record*>(block + 1);
    // Going from the last record to the first leaves record 0 at the head of the free list, so a
    // new block is handed out in ascending order.
    for (int i = kPerBlock - 1; i >= 0; --i) {
      *reinterpret_cast<Record**>(&records[i]) = freeList;
      freeList = &records[i];
    }
  }
  Record* record = freeList;
  // While a record is free its first word holds the free-list link, so the link is read before the
  // record is zeroed.
  freeList = *reinterpret_cast<Record**>(record);
  // Zeroing is needed even though blocks arrive zero-filled: the first word still holds the
  // free-list link, and records freed by freeAllRecords keep their old contents.
  std::memset(static_cast<void*>(record), 0, sizeof(Record));
  return record;
}

// Makes every record of every block free again.
template <typename Record>
void freeAllRecords(SpecBlockHeader* blocks, Record*& freeList) {
  // The list is rebuilt from nothing, since records that were already free also lie in these
  // blocks and would otherwise be linked twice.
  freeList = nullptr;
  for (SpecBlockHeader* block = blocks; block != nullptr; block = block->next) {
    auto* records = reinterpret_cast<Record*>(block + 1);
    for (int i = kPerBlock - 1; i >= 0; --i) {
      *reinterpret_cast<Record**>(&records[i]) = freeList;
      freeList = &records[i];
    }
  }
}

void releaseBlocks(HostPool* pool, SpecBlockHeader*& blocks) {
  while (blocks != nullptr) {
    // The link lies inside the block, so it is read before the block is given back.
    SpecBlockHeader* next = blocks->next;
    if (pool != nullptr) pool->free(pool, blocks);
    blocks = next;
  }
}

// The member pointer picks which link field threads the chain, so one link can sit in allLinks and
// in a per-kind chain at once. That field must be null on entry, as takeRecord leaves it, for the
// chain to end at the new tail.
void append(SpecLinkChain& chain, SpecLink* link, SpecLink* SpecLink::*next) {
  if (chain.tail == nullptr) {
    chain.head = link;
  } else {
    chain.tail->*next = link;
  }
  chain.tail = link;
}

SpecLinkChain& chainOfKind(SpecManager* manager, int32_t kind) {
  switch (kind) {
    case kSpecKindIdm:
      return manager->idmLinks;
    case kSpecKindModelCombination:
      return manager->combinationLinks;
    case kSpecKindModelSelection:
      return manager->selectionLinks;
    default:
      return manager->otherLinks;
  }
}

}  // namespace

int32_t specCreateManager(HostPool* ownerPool, HostPool* nodePool, ContainerService* treeService,
                          SpecManager** out) {
  if (out == nullptr) return kSpecManagerBadState;
  *out = nullptr;
  if (ownerPool == nullptr || treeService == nullptr || treeService->createContainer == nullptr)
    return kSpecManagerBadState;
  auto* manager =
      static_cast<SpecManager*>(ownerPool->allocate(ownerPool, sizeof(SpecManager), kPoolZeroFill));
  if (manager == nullptr) return kSpecManagerNoMemory;
  manager->ownerPool = ownerPool;
  // Release and clear compare the two pools to learn who owns the blocks, so the owner pool is
  // stored here when no node pool is given.
  manager->nodePool = nodePool != nullptr ? nodePool : ownerPool;
  manager->treeService = treeService;
  const ContainerDescriptor descriptor{1, offsetof(SpecNameRecord, key), kContainerKeyText, 1, 0};
  manager->nameTree = treeService->createContainer(treeService, &descriptor, nullptr, "SPECMGR");
  if (manager->nameTree == nullptr) {
    // Nothing but the manager itself has been allocated yet, so freeing it undoes the whole
    // creation.
    ownerPool->free(ownerPool, manager);
    return kSpecManagerNoMemory;
  }
  *out = manager;
  return 0;
}

void specReleaseManager(SpecManager* manager, bool full) {
  if (manager == nullptr) return;
  if (manager->nameTree != nullptr) manager->nameTree->release(manager->nameTree);
  // With a separate node pool and `full` unset the blocks are left to that pool. They are handled
  // before the manager is freed because their list heads are fields of it.
  if (full || manager->nodePool == manager->ownerPool) {
    releaseBlocks(manager->nodePool, manager->recordBlocks);
    releaseBlocks(manager->nodePool, manager->linkBlocks);
  }
  HostPool* owner = manager->ownerPool;
  owner->free(owner, manager);
}

void specManagerClear(SpecManager* manager) {
  if (manager == nullptr) return;
  // The container keeps no state of its own: forgetting the root empties the tree.
  manager->nameRoot = nullptr;
  if (manager->nodePool == manager->ownerPool) {
    freeAllRecords(manager->recordBlocks, manager->freeRecords);
    freeAllRecords(manager->linkBlocks, manager->freeLinks);
  } else {
    // The blocks belong to a separate pool here, so their memory is not touched; only the pointers
    // are dropped, and the next takeRecord allocates a new block.
    manager->recordBlocks = nullptr;
    manager->linkBlocks = nullptr;
    manager->freeRecords = nullptr;
    manager->freeLinks = nullptr;
  }
  manager->nameCount = 0;
  manager->linkCount = 0;
  manager->recordsHead = manager->recordsTail = nullptr;
  manager->allLinks = {};
  manager->pendingBottom = manager->pendingTop = nullptr;
  manager->idmLinks = {};
  manager->otherLinks = {};
  manager->combinationLinks = {};
  manager->selectionLinks = {};
}

SpecLink* specManagerFind(SpecManager* manager, const SpecEntry* entry, SpecNameRecord** record) {
  if (record != nullptr) *record = nullptr;
  if (manager == nullptr || entry == nullptr) return nullptr;
  const UpperName name = upperNameOf(entry);
  const ContainerTextKey key = name.key();
  auto* found = static_cast<SpecNameRecord*>(
      manager->nameTree->find(manager->nameTree, &manager->nameRoot, &key));
  // *record stays null here, so an insert that follows tries a new name record and gets
  // kSpecManagerListTwice if the tree already holds the name.
  if (found == nullptr || found->firstKind == kSpecKindUnknown) return nullptr;
  if (record != nullptr) *record = found;
  // A list is known by its name alone.
  if (isList(found->firstKind)) return found->linksHead;
  // When no link matches, the result is null but *record stays set; passing it to
  // specManagerInsert adds the entry as another link of the same name.
  for (SpecLink* link = found->linksHead; link != nullptr; link = link->nextSameName) {
    if (sameSpecification(link->entry, entry)) return link;
  }
  return nullptr;
}

int32_t specManagerInsert(SpecManager* manager, SpecNameRecord* record, SpecEntry* entry,
                          SpecLink** link) {
  if (link != nullptr) *link = nullptr;
  if (manager == nullptr || entry == nullptr) return kSpecManagerBadState;
  if (record != nullptr) {
    // A record from specManagerFind means the name is taken, so a list is refused before anything
    // is changed.
    if (isList(entry->kind)) return kSpecManagerListTwice;
  } else {
    record = takeRecord(manager->nodePool, manager->recordBlocks, manager->freeRecords);
    if (record == nullptr) return kSpecManagerNoMemory;
    const UpperName name = upperNameOf(entry);
    std::memcpy(record->name, name.units, sizeof record->name);
    // The key covers the record's own copy of the name, because the local one ends with this call
    // while the tree goes on using the record.
    record->key = {record->name, name.length};
    if (manager->nameTree->insert(manager->nameTree, &manager->nameRoot, record) != record) {
      // The name is held already (by a record whose first entry had no kind).
      *reinterpret_cast<SpecNameRecord**>(record) = manager->freeRecords;
      // The record goes back to the free list before it has joined any chain or count, so the
      // refusal leaves no trace.
      manager->freeRecords = record;
      return kSpecManagerListTwice;
    }
    if (manager->recordsTail == nullptr) {
      manager->recordsHead = record;
    } else {
      manager->recordsTail->nextRecord = record;
    }
    manager->recordsTail = record;
    ++manager->nameCount;
    record->firstEntry = entry;
    record->firstKind = entry->kind;
    if (isList(entry->kind)) {
      // Only a list with a new name record is pushed, so specManagerPop should be called once for
      // each such insert, in reverse order of the inserts.
      record->belowOnStack = manager->pendingTop;
      if (manager->pendingTop == nullptr) manager->pendingBottom = record;
      manager->pendingTop = record;
    }
  }
  SpecLink* added = takeRecord(manager->nodePool, manager->linkBlocks, manager->freeLinks);
  if (added == nullptr) return kSpecManagerNoMemory;
  added->entry = entry;
  // The count is read before it is raised, so the third link of a name gets sequence 2.
  added->sequence = record->linkCount;
  if (record->linksTail == nullptr) {
    record->linksHead = added;
  } else {
    record->linksTail->nextSameName = added;
  }
  record->linksTail = added;
  ++record->linkCount;
  append(manager->allLinks, added, &SpecLink::next);
  ++manager->linkCount;
  append(chainOfKind(manager, entry->kind), added, &SpecLink::nextSameKind);
  entry->managerLink = added;
  if (link != nullptr) *link = added;
  return 0;
}

int32_t specManagerCheckName(const SpecManager* manager, const SpecEntry* entry) {
  if (manager == nullptr || entry == nullptr) return 0;
  const UpperName name = upperNameOf(entry);
  for (const SpecNameRecord* pending = manager->pendingTop; pending != nullptr;
       pending = pending->belowOnStack) {
    // Both names are upper-cased already, so an exact comparison ignores case. If list A is
    // loading, then list B within it, and B names "a", the walk goes from B to A and gives
    // kSpecManagerPending.
    if (pending->key.length == name.length &&
        std::memcmp(pending->name, name.units, static_cast<size_t>(name.length) * 2) == 0)
      return kSpecManagerPending;
  }
  return 0;
}

void specManagerPop(SpecManager* manager) {
  if (manager == nullptr || manager->pendingTop == nullptr) return;
  SpecNameRecord* top = manager->pendingTop;
  // Popping ends only the loading state; the record stays in the tree, and specManagerFind still
  // finds the list.
  manager->pendingTop = top->belowOnStack;
  top->belowOnStack = nullptr;
  if (manager->pendingTop == nullptr) manager->pendingBottom = nullptr;
}

SpecEntry* specManagerNext(const SpecManager* manager, SpecLink** cursor) {
  if (manager == nullptr || cursor == nullptr) return nullptr;
  // The successor is read at the time of the call, so entries registered during a walk are still
  // reached. At the end the cursor becomes null, and a further call starts again from the first
  // entry.
  SpecLink* next = *cursor == nullptr ? manager->allLinks.head : (*cursor)->next;
  *cursor = next;
  return next != nullptr ? next->entry : nullptr;
}

SpecEntry* specNodeOf(const SpecLink* link) { return link != nullptr ? link->entry : nullptr; }
