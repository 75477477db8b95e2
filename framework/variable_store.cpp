// The variable store's routines: making and releasing it, adding names and variables from
// growing blocks, attaching data (owned or referred to) and handing out windows of it.
#include "framework/variable_store.h"

#include <algorithm>
#include <cstring>

#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// Marks a slot without a non-missing value; 0 would not do, being a valid index.
constexpr int64_t kNoIndex = -1;

// Rounds up to a multiple of 8: 13 becomes 20, which the mask cuts to 16, while 16 stays 16.
int64_t roundUp8(int64_t size) { return (size + 7) & ~int64_t{7}; }

// keyOffset says where the key sits in a record, so names and sequence numbers can both be indexed
// without separate nodes for the keys.
HostContainer* makeIndex(ContainerService* service, uint32_t keyOffset, uint32_t keyKind,
                         HostMessageSink* sink, const char* name) {
  const ContainerDescriptor descriptor{1, keyOffset, keyKind, 1, 0};
  return service->createContainer(service, &descriptor, sink, name);
}

// Takes one record of `size` bytes from the newest block, or from a new block holding twice as
// many records as the list has (at least one). Null without memory.
uint8_t* takeRecord(MoVariableStore* store, uint8_t*& free, int64_t& freeCount, int64_t listCount,
                    int64_t size) {
  // free and freeCount belong to one of the two record lists, but blocks of both go on the single
  // chain store->blocks. A list of 3 records gets a block of 6 next.
  if (freeCount == 0) {
    const int64_t count = std::max<int64_t>(1, 2 * listCount);
    auto* block = static_cast<MoRecordBlock*>(store->pool->allocate(
        store->pool, static_cast<int64_t>(sizeof(MoRecordBlock)) + count * size, kPoolZeroFill));
    if (block == nullptr) return nullptr;
    block->next = store->blocks;
    block->count = count;
    store->blocks = block;
    // The records begin right behind the block header.
    free = reinterpret_cast<uint8_t*>(block + 1);
    freeCount = count;
  }
  uint8_t* record = free;
  free += size;
  --freeCount;
  return record;
}

// Gives back the record just taken (its insert found another one).
void untakeRecord(uint8_t*& free, int64_t& freeCount, int64_t size) {
  // Valid only directly after takeRecord with the same cursor and size; otherwise the step back
  // would land on a record in use.
  free -= size;
  ++freeCount;
}

void freeBlocks(MoVariableStore* store) {
  for (MoRecordBlock* block = store->blocks; block != nullptr;) {
    // Read before the block is freed, because the link lies inside the block.
    MoRecordBlock* next = block->next;
    store->pool->free(store->pool, block);
    block = next;
  }
  store->blocks = nullptr;
  // The cursors point into the freed blocks. With the counts at 0 the next takeRecord has to
  // allocate.
  store->nameFree = store->variableFree = nullptr;
  store->nameFreeCount = store->variableFreeCount = 0;
}

void releaseOwnedData(MoVariableStore* store, MoDataSlot* slot) {
  // Memory the slot merely refers to belongs to the caller and is dropped without being freed.
  if (slot->owned != 0 && slot->data != nullptr) store->dataPool->free(store->dataPool, slot->data);
  *slot = MoDataSlot{};
  slot->firstIndex = slot->lastIndex = kNoIndex;
}

// Reaches the slots through the variable records, so it has to run before those records are freed.
template <typename Visit>
void forEachSlot(MoVariableStore* store, Visit visit) {
  for (MoVariable* v = store->variables; v != nullptr; v = v->next) {
    visit(&v->main);
    for (int32_t i = 0; i < v->extraSlotCount; ++i) visit(&v->extraSlots[i]);
  }
}

// Makes sure the slot owns storage for `length` values: values already there are kept, the
// rest is the ordinary missing value. False without memory.
}  // namespace

// Leaves slot->length alone, so callers raise it themselves. On failure the slot is unchanged.
// Pointers to the old values may be invalid afterwards, since the storage can move.
bool moStoreReserve(MoVariableStore* store, MoDataSlot* slot, int64_t length) {
  if (slot->owned != 0 && slot->data != nullptr && slot->capacity >= length) return true;
  // At least one value is requested, so a length of 0 does not become a zero-byte allocation.
  auto* storage = static_cast<double*>(
      store->dataPool->allocate(store->dataPool, std::max<int64_t>(1, length) * 8, 0));
  if (storage == nullptr) return false;
  // Values referred to are copied as well, which turns the slot into an owning one. The old
  // storage is released only after this copy, and only if the slot owned it.
  const int64_t kept = slot->data != nullptr ? std::min(slot->length, length) : 0;
  if (kept > 0) std::memcpy(storage, slot->data, static_cast<size_t>(kept) * 8);
  std::fill(storage + kept, storage + length, kRtMissing);
  if (slot->owned != 0 && slot->data != nullptr) store->dataPool->free(store->dataPool, slot->data);
  slot->data = storage;
  slot->capacity = length;
  slot->owned = 1;
  return true;
}

namespace {

void describeSlot(MoDataSlot* slot) {
  // The summary takes a 32-bit count; moStoreSetData refuses longer series before it gets here.
  const int32_t n = static_cast<int32_t>(slot->length);
  moSeriesSummary(slot->data, n, &slot->summary);
  slot->firstIndex = slot->lastIndex = kNoIndex;
  // For missing, 4, missing, 7, missing this finds first index 1 and last index 3. If every value
  // is missing, both stay at -1.
  for (int64_t i = 0; i < slot->length; ++i) {
    if (!rtIsMissing(slot->data[i])) {
      if (slot->firstIndex == kNoIndex) slot->firstIndex = i;
      slot->lastIndex = i;
    }
  }
  slot->set = 1;
}

}  // namespace

// Gives the exclusive end as a series index. Start 5 and count 10 end at 15, or at 12 when the
// limit is 12. The result can lie before start or below 0, which callers have to handle.
int64_t moStoreWindowEnd(const MoVariableStore* store, const MoVariable* variable, int64_t start,
                         int64_t count) {
  int64_t end = start + count;
  const int32_t role = variable->roleFlags & kMoRoleMask;
  // An end of 0 is an end not yet set: it limits nothing.
  if (role == kMoRoleDependent) {
    if (store->limitDependent != 0 && store->dependentEnd != nullptr && *store->dependentEnd > 0)
      end = std::min(end, *store->dependentEnd);
  } else if (store->inputEnd != nullptr && *store->inputEnd > 0) {
    end = std::min(end, *store->inputEnd);
  }
  return end;
}

int32_t moCreateVariableStore(const MoVariableStoreSetup* setup, MoVariableStore** out) {
  // Cleared first so that a failure of any kind leaves the caller with null.
  if (out != nullptr) *out = nullptr;
  if (setup == nullptr || out == nullptr || setup->storePool == nullptr ||
      setup->dataPool == nullptr || setup->secondDataPool == nullptr ||
      setup->containers == nullptr || setup->extraBytes < 0 || setup->extraSlots < 0) {
    return kMoBadArgument;
  }
  auto* store = static_cast<MoVariableStore*>(
      setup->storePool->allocate(setup->storePool, sizeof(MoVariableStore), kPoolZeroFill));
  if (store == nullptr) return kMoNoMemory;
  store->pool = setup->storePool;
  store->dataPool = setup->dataPool;
  store->secondDataPool = setup->secondDataPool;
  store->containers = setup->containers;
  store->parent = setup->parent;
  store->extraBytes = roundUp8(setup->extraBytes);
  store->extraSlots = setup->extraSlots;
  // A record is the variable, then the extra bytes, then the extra slots. Rounding the extra bytes
  // to 8 keeps the slots behind them aligned.
  store->recordSize = static_cast<int64_t>(sizeof(MoVariable)) + store->extraBytes +
                      int64_t{setup->extraSlots} * static_cast<int64_t>(sizeof(MoDataSlot));
  store->numberIndex = setup->numberIndex;
  store->nameIndex = setup->nameIndex;
  // An index lent by the setup is used but not owned. The mark set below makes
  // moReleaseVariableStore release the ones made here and leave lent ones alone.
  if (store->nameIndex == nullptr) {
    store->nameIndex = makeIndex(store->containers, offsetof(MoNameRecord, key), kContainerKeyText,
                                 setup->sink, "QMONames");
    store->ownsNameIndex = 1;
  }
  if (store->numberIndex == nullptr) {
    store->numberIndex = makeIndex(store->containers, offsetof(MoVariable, sequence),
                                   kContainerKeyNumber, setup->sink, "QMONumbers");
    store->ownsNumberIndex = 1;
  }
  if (store->nameIndex == nullptr || store->numberIndex == nullptr) {
    // The store is complete enough for the normal release, which skips an index that is null and
    // frees the store itself.
    moReleaseVariableStore(store, true);
    return kMoNoMemory;
  }
  *out = store;
  return 0;
}

// Does not free the values owned by slots; moResetVariableStore does that, and needs the records
// that are freed here. Without freeStore the store's memory stays, but it has no indexes left.
void moReleaseVariableStore(MoVariableStore* store, bool freeStore) {
  if (store == nullptr) return;
  if (store->ownsNameIndex != 0 && store->nameIndex != nullptr)
    store->nameIndex->release(store->nameIndex);
  if (store->ownsNumberIndex != 0 && store->numberIndex != nullptr)
    store->numberIndex->release(store->numberIndex);
  store->nameIndex = store->numberIndex = nullptr;
  store->ownsNameIndex = store->ownsNumberIndex = 0;
  freeBlocks(store);
  if (freeStore) store->pool->free(store->pool, store);
}

void moResetVariableStore(MoVariableStore* store, int32_t flags) {
  if (store == nullptr) return;
  // Flags of 0 ask for both steps. Clearing alone keeps names and variables and empties their
  // slots.
  const bool forget = flags == 0 || (flags & kMoResetForget) != 0;
  const bool clear = flags == 0 || (flags & kMoResetClearData) != 0;
  // Must come before forgetting, because the walk needs the variable list and its records.
  if (clear) forEachSlot(store, [&](MoDataSlot* slot) { releaseOwnedData(store, slot); });
  if (!forget) return;
  // Null roots empty both indexes without a call to the containers, so the indexes themselves can
  // be used again.
  store->numberRoot = store->nameRoot = nullptr;
  store->names = store->lastName = nullptr;
  store->variables = store->lastVariable = nullptr;
  store->nameCount = store->variableCount = 0;
  std::fill(std::begin(store->roleCounts), std::end(store->roleCounts), 0);
  // Nothing refers to the records any more: their blocks go back to the pool.
  freeBlocks(store);
}

// Works in two stages: find or add the name record, then find or add the variable with that
// record's sequence number. Gives 0 for a new variable, and 5 with out set when one was already
// there.
int32_t moStoreAddVariable(MoVariableStore* store, int32_t roleFlags, const char16_t* name,
                           int32_t length, MoVariable** out) {
  if (out != nullptr) *out = nullptr;
  if (store == nullptr || out == nullptr || name == nullptr || length < 1 ||
      length > kMoNameUnits || (roleFlags & kMoRoleMask) == 0) {
    return kMoBadArgument;
  }
  if (store->closed != 0) return kMoNotAllowed;
  const int32_t role = roleFlags & kMoRoleMask;

  MoNameRecord probe{};
  moFillNames(name, length, &probe.asWritten, probe.upper);
  const ContainerTextKey key{probe.upper, length};
  // The root is held by the store, so a lent index is searched in this store's own tree.
  auto* found =
      static_cast<MoNameRecord*>(store->nameIndex->find(store->nameIndex, &store->nameRoot, &key));
  if (found == nullptr) {
    constexpr int64_t size = sizeof(MoNameRecord);
    auto* record = reinterpret_cast<MoNameRecord*>(
        takeRecord(store, store->nameFree, store->nameFreeCount, store->nameCount, size));
    if (record == nullptr) return kMoNoMemory;
    *record = probe;
    // The copied record needs a key that points to its own text: probe is a local and disappears
    // on return.
    record->key = ContainerTextKey{record->upper, length};
    record->roleFlags = roleFlags;
    // Numbers run from 0 in the order names are added, and the variable takes over the number of
    // its name.
    record->sequence = store->nameCount;
    found = static_cast<MoNameRecord*>(
        store->nameIndex->insert(store->nameIndex, &store->nameRoot, record));
    if (found == record) {
      if (store->lastName != nullptr) {
        store->lastName->next = record;
      } else {
        store->names = record;
      }
      store->lastName = record;
      ++store->nameCount;
    } else {
      // When the insert gives another record, that record already holds the name and is used from
      // here on; the new one goes back to its block.
      untakeRecord(store->nameFree, store->nameFreeCount, size);
      if (found == nullptr) return kMoNoMemory;
    }
  } else if ((found->roleFlags & kMoRoleMask) == kMoRoleDependent) {
    return -6;  // the name is the dependent's
  }

  // A store with a parent accepts only names the parent has, and in the same role.
  if (store->parent != nullptr) {
    MoVariable* inParent = moStoreFind(store->parent, name, length);
    if (inParent == nullptr || (inParent->roleFlags & kMoRoleMask) != role) return kMoNotAllowed;
  }

  // A known name need not have a variable yet, so the number index is asked separately.
  const int64_t existing = found->sequence;
  if (auto* present = static_cast<MoVariable*>(
          store->numberIndex->find(store->numberIndex, &store->numberRoot, &existing))) {
    if ((present->roleFlags & kMoRoleMask) == kMoRoleDependent) return -6;
    *out = present;
    return 5;
  }
  uint8_t* bytes = takeRecord(store, store->variableFree, store->variableFreeCount,
                              store->variableCount, store->recordSize);
  if (bytes == nullptr) return kMoNoMemory;
  // Blocks arrive zeroed, but a record given back by untakeRecord has been written to, so it is
  // cleared again.
  std::memset(bytes, 0, static_cast<size_t>(store->recordSize));
  auto* variable = reinterpret_cast<MoVariable*>(bytes);
  variable->sequence = found->sequence;
  variable->name = found;
  variable->roleFlags = roleFlags;
  variable->main.firstIndex = variable->main.lastIndex = kNoIndex;
  variable->extraSlotCount = store->extraSlots;
  if (store->extraSlots > 0) {
    variable->extraSlots =
        reinterpret_cast<MoDataSlot*>(bytes + sizeof(MoVariable) + store->extraBytes);
    for (int32_t i = 0; i < store->extraSlots; ++i) {
      variable->extraSlots[i].firstIndex = variable->extraSlots[i].lastIndex = kNoIndex;
    }
  }
  auto* inserted = static_cast<MoVariable*>(
      store->numberIndex->insert(store->numberIndex, &store->numberRoot, variable));
  // Another variable under the same number wins; it is handed out as already present and the new
  // record is given back.
  if (inserted != variable) {
    untakeRecord(store->variableFree, store->variableFreeCount, store->recordSize);
    if (inserted == nullptr) return kMoNoMemory;
    if ((inserted->roleFlags & kMoRoleMask) == kMoRoleDependent) return -6;
    *out = inserted;
    return 5;
  }
  // Chained in the order of adding, after the insert has succeeded; forEachSlot walks this chain.
  if (store->lastVariable != nullptr) {
    store->lastVariable->next = variable;
  } else {
    store->variables = variable;
  }
  store->lastVariable = variable;
  ++store->variableCount;
  // Role 1 goes to entry 0. The check at the top rules out role 0, so the index cannot be
  // negative; roles above the third are not counted.
  if (role <= kMoRoleThird) ++store->roleCounts[role - 1];
  *out = variable;
  return 0;
}

int32_t moStoreSetData(MoVariableStore* store, MoVariable* variable, MoDataSlot* slot,
                       const MoDataWindow* window) {
  if (store == nullptr || variable == nullptr || slot == nullptr || window == nullptr ||
      window->count < 0 || (window->count > 0 && window->data == nullptr)) {
    return kMoBadArgument;
  }
  // The end is a series index, at least 0. Start -3 with 10 values ends at 7, and a window lying
  // wholly before index 0 ends at 0.
  const int64_t end =
      std::max<int64_t>(0, moStoreWindowEnd(store, variable, window->start, window->count));
  // The summary counts in 32 bits.
  if (end > INT32_MAX) return kMoBadArgument;
  // Referring to the caller's memory works only if the window covers index 0, because a later
  // start needs missing values in front. The caller must keep the values alive as long as the slot
  // refers to them.
  if (window->start <= 0 && (variable->roleFlags & kMoRoleReferData) != 0) {
    if (slot->owned != 0 && slot->data != nullptr)
      store->dataPool->free(store->dataPool, slot->data);
    // Moves the pointer to series index 0: with start -2 it is data + 2.
    slot->data = end > 0 ? const_cast<double*>(window->data - window->start) : nullptr;
    slot->owned = 0;
    // Capacity describes owned storage, so a referring slot has none.
    slot->capacity = 0;
  } else {
    // Owned storage that is large enough is reused, and its capacity may then exceed the new
    // length.
    if (!(slot->owned != 0 && slot->data != nullptr && slot->capacity >= end)) {
      if (slot->owned != 0 && slot->data != nullptr)
        store->dataPool->free(store->dataPool, slot->data);
      slot->data = nullptr;
      slot->owned = 0;
      auto* storage = static_cast<double*>(
          store->dataPool->allocate(store->dataPool, std::max<int64_t>(1, end) * 8, 0));
      if (storage == nullptr) {
        // The old storage is already gone at this point, so the slot is marked empty and unset
        // instead of keeping a length without data.
        slot->length = slot->capacity = 0;
        slot->set = 0;
        return kMoNoMemory;
      }
      slot->data = storage;
      slot->capacity = end;
      slot->owned = 1;
    }
    // Start 3 with 2 values ends at 5: positions 0 to 2 stay missing, 3 and 4 get the window's
    // values. The window must not point into this slot's own storage, since the fill comes before
    // the copy.
    std::fill(slot->data, slot->data + end, kRtMissing);
    const int64_t from = std::max<int64_t>(0, window->start);
    for (int64_t i = from; i < end; ++i) slot->data[i] = window->data[i - window->start];
  }
  slot->length = end;
  // Stored values begin at series index 0 whatever the window's start was.
  slot->start = 0;
  if (slot->data != nullptr) {
    describeSlot(slot);
  } else {
    // Reached when a referring slot gets no values; it still counts as set, with an empty summary.
    moSeriesSummary(nullptr, 0, &slot->summary);
    slot->firstIndex = slot->lastIndex = kNoIndex;
    slot->set = 1;
  }
  return 0;
}

int32_t moStoreGetWindow(MoVariableStore* store, MoVariable* variable, MoDataSlot* slot,
                         MoVariableWindow* window) {
  if (store == nullptr || variable == nullptr || slot == nullptr || window == nullptr ||
      window->count < 1 || window->start < 0) {
    return kMoBadArgument;
  }
  // A referring slot hands out the caller's own memory and never grows. With length 10, start 8
  // and count 5 the count is cut to 2; from start 12 it is 0 with null data.
  if ((variable->roleFlags & kMoRoleReferData) != 0 && slot->owned == 0) {
    if (slot->data == nullptr) {
      window->data = nullptr;
      // A count of -1 tells a slot without data from a window that lies past the end, which gets
      // 0.
      window->count = -1;
      return 0;
    }
    const int64_t available = std::max<int64_t>(0, slot->length - window->start);
    window->count = std::min(window->count, available);
    window->data = available > 0 ? slot->data + window->start : nullptr;
    return 0;
  }
  // For owned data the window can reach past the stored length, up to the limit for the role.
  // Length 10, start 8 and count 5 without a limit give end 13, so the series grows to 13.
  const int64_t end = moStoreWindowEnd(store, variable, window->start, window->count);
  if (end <= window->start) {
    window->data = nullptr;
    window->count = 0;
    return 0;
  }
  if (slot->owned == 0 || slot->data == nullptr || slot->capacity < end) {
    // Storage may move here, so windows handed out earlier for this slot must not be used after
    // this call.
    if (!moStoreReserve(store, slot, end)) return kMoNoMemory;
  }
  if (slot->length < end) {
    // Values past the old window exist now; make them missing, not stale.
    std::fill(slot->data + slot->length, slot->data + end, kRtMissing);
    slot->length = end;
  }
  window->data = slot->data + window->start;
  // Can be less than requested when the limit cut the window, so callers must read the count back.
  window->count = end - window->start;
  return 0;
}

// The caller owns the array, which comes from the given pool. With 8 stored values, count 10 and
// length 12, 8 are copied and 4 are missing.
double* moCopyVariableValues(HostPool* pool, const MoVariable& variable, int64_t count,
                             int64_t length) {
  const MoDataSlot& slot = variable.main;
  double* values = rtPoolArray<double>(pool, length);
  if (values == nullptr) return nullptr;
  // count may be negative, hence the clamps to 0 below.
  const int64_t present = slot.data != nullptr ? std::min({slot.length, count, length}) : 0;
  std::copy_n(slot.data, std::max<int64_t>(present, 0), values);
  std::fill(values + std::max<int64_t>(present, 0), values + length, kRtMissing);
  return values;
}

// Null for a null store, an unknown number, or a number whose name has no variable.
MoVariable* moStoreGetAt(MoVariableStore* store, int64_t sequence) {
  if (store == nullptr) return nullptr;
  return static_cast<MoVariable*>(
      store->numberIndex->find(store->numberIndex, &store->numberRoot, &sequence));
}

// Upper-cases the name as moStoreAddVariable does, then goes from the name record to the variable
// by the sequence number they share. Null can mean an unknown name or a name without a variable.
MoVariable* moStoreFind(MoVariableStore* store, const char16_t* name, int32_t length) {
  if (store == nullptr || name == nullptr || length < 1 || length > kMoNameUnits) return nullptr;
  MoCountedName asWritten{};
  char16_t upper[kMoNameUnits];
  moFillNames(name, length, &asWritten, upper);
  const ContainerTextKey key{upper, length};
  auto* record =
      static_cast<MoNameRecord*>(store->nameIndex->find(store->nameIndex, &store->nameRoot, &key));
  return record != nullptr ? moStoreGetAt(store, record->sequence) : nullptr;
}
