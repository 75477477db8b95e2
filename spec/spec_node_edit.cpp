// Editing and copying a spec node's lists: nested selection and combination lists created at a
// member slot, specifications placed as text, member arrays grown, another node's members
// imported, and whole nodes cloned. Every new entry is registered with the node's spec manager
// exactly as a load registers it, so shared specifications stay shared.
#include <cstring>
#include <string_view>

#include "spec/fixed_name.h"
#include "spec/spec_node.h"
#include "spec/spec_node_state.h"
#include "spec/spec_records.h"

using spec_node::countKind;

namespace {

// Changes a node's lists in place and copies lists between nodes. Placing a member fills an empty
// slot with an entry, gives it a name and kind, then asks the node's manager whether it already
// holds that specification: if so the entry is linked to the held record, otherwise it is
// registered and counted. Lists get their own record and member array, and a held list that
// reaches back to its new parent is refused as a cycle. Import and clone share copyEntry, which
// walks the source recursively. New entries, arrays and copied texts come from the target node's
// pool and last until that node is reset or destroyed.
bool isList(int32_t kind) {
  return kind == kSpecKindModelSelection || kind == kSpecKindModelCombination;
}

// The upper limit is the room in an entry's fixed name; the lower one keeps nameless entries away
// from the manager, which looks entries up by what they carry.
bool validName(const char16_t* name, int64_t length) {
  return name != nullptr && length >= 1 && length <= kSpecFixedNameUnits;
}

// Callers rely on the zero fill: it gives null member slots, null links in new entries and the
// terminators of copied texts. Nothing here frees single blocks; they go with the node pool.
void* allocateZero(SpecNodeState* state, int64_t bytes) {
  HostPool* pool = state->nodePool;
  return pool->allocate(pool, bytes, kPoolZeroFill);
}

template <typename T>
T* copyArray(SpecNodeState* state, const T* source, int64_t count) {
  // Null means either nothing to copy or no memory, so callers compare with the source to tell the
  // two apart. The elements are copied bytewise, and pointers inside them stay shared.
  if (source == nullptr || count <= 0) return nullptr;
  auto* copy = static_cast<T*>(allocateZero(state, count * static_cast<int64_t>(sizeof(T))));
  if (copy != nullptr) std::memcpy(static_cast<void*>(copy), source, sizeof(T) * count);
  return copy;
}

// A counted label is an int16 count followed by its units.
SpecCountedName* copyLabel(SpecNodeState* state, const SpecCountedName* label) {
  if (label == nullptr) return nullptr;
  // A negative count is treated as an empty label. A label of 5 units takes the header plus 10
  // bytes.
  const int64_t units = label->count > 0 ? label->count : 0;
  const int64_t bytes = static_cast<int64_t>(offsetof(SpecCountedName, units)) + 2 * units;
  auto* copy = static_cast<SpecCountedName*>(allocateZero(state, bytes));
  if (copy != nullptr) std::memcpy(static_cast<void*>(copy), label, static_cast<size_t>(bytes));
  return copy;
}

// The extra zero-filled unit is the terminator: 5 units take 12 bytes. An empty text still gives a
// block, so null from a non-null text means no memory.
char16_t* copyUnits(SpecNodeState* state, const char16_t* text, int64_t units) {
  if (text == nullptr) return nullptr;
  auto* copy = static_cast<char16_t*>(allocateZero(state, 2 * (units + 1)));
  if (copy != nullptr && units > 0) std::memcpy(copy, text, static_cast<size_t>(units) * 2);
  return copy;
}

ModelSelection* listOrRoot(SpecNodeState* state, ModelSelection* list) {
  return list != nullptr ? list : &state->rootList;
}

// The entry for a new member at `index` of `list`: -3 past the members, -4 for a filled slot.
int32_t newMemberAt(SpecNodeState* state, ModelSelection* list, int32_t index, int32_t pastEnd,
                    SpecEntry** out) {
  // `index` must not be negative; callers check that first. `pastEnd` is the caller's choice of
  // status: setListOfKind passes -3, the text and import operations pass -4.
  if (index >= list->memberCount || list->members == nullptr) return pastEnd;
  if (list->members[index] != nullptr) return kSpecBadState;
  auto* entry = static_cast<SpecEntry*>(allocateZero(state, sizeof(SpecEntry)));
  if (entry == nullptr) return kSpecNoMemory;
  // The blank entry goes into the list at once and the caller fills it in where it stands.
  list->members[index] = entry;
  *out = entry;
  return 0;
}

// Registers an entry not held yet; a failure is -1 when it was -1, else -4.
int32_t registerEntry(SpecNodeState* state, SpecNameRecord* record, SpecEntry* entry) {
  // `record` is the name record that specManagerFind handed out for this entry, so a lookup has to
  // come first. The entry's kind must be set too, as it picks the counter.
  const int32_t status = specManagerInsert(state->manager, record, entry, nullptr);
  if (status != 0) return status == kSpecManagerNoMemory ? kSpecNoMemory : kSpecBadState;
  // Counting follows a successful insert, so the view's totals cover registered entries and leave
  // out linked duplicates.
  countKind(state, entry->kind);
  return 0;
}

// Whether `list` is `target` or holds it, directly or through member lists.
bool reaches(const ModelSelection* list, const ModelSelection* target, int32_t depth) {
  // A null target, as when the root itself is placed, can be reached by nothing. If A holds B and
  // A is now to be placed in B, the walk from A meets B among its members and gives true.
  if (list == nullptr || target == nullptr) return false;
  if (list == target) return true;
  if (depth > 256) return true;  // deeper than any sound list: treat it as a cycle
  for (int32_t i = 0; i < list->memberCount && list->members != nullptr; ++i) {
    const SpecEntry* member = list->members[i];
    if (member != nullptr && isList(member->kind) &&
        reaches(static_cast<const ModelSelection*>(member->record), target, depth + 1))
      return true;
  }
  return false;
}

// kNone means the entry is new and must be registered, kLinked that it shares a held record and is
// finished, kCycle that it must not be placed.
enum class Held { kNone, kLinked, kCycle };

// Takes the manager's entry for the same specification when it holds one. A held list that
// holds `parent` (the list the entry is placed in) would make the lists a cycle: refused.
Held linkToHeld(SpecNodeState* state, SpecEntry* entry, const ModelSelection* parent,
                SpecNameRecord** record) {
  // The lookup also fills `record`, which the caller passes on to the insert when nothing is held.
  SpecLink* link = specManagerFind(state->manager, entry, record);
  if (link == nullptr) return Held::kNone;
  const SpecEntry* held = specNodeOf(link);
  // Only lists can close a loop, so other kinds are linked without the walk. The test comes before
  // the entry is changed.
  if (isList(held->kind) && reaches(static_cast<const ModelSelection*>(held->record), parent, 0))
    return Held::kCycle;
  // The record is shared, not copied: the same list placed twice shows the same members in both
  // places. Text and bindings are left to the caller.
  entry->managerLink = link;
  entry->record = held->record;
  entry->loaderValue = held->loaderValue;
  return Held::kLinked;
}

// The root entry becomes the node's list: whatever the node held is let go first.
SpecEntry* takeRoot(SpecNode* node, SpecNodeState* state) {
  // The reset empties the node pool, so list pointers a client got from this node earlier are dead
  // after this.
  if (state->loaded != 0 || state->rootEntry.kind != 0) specNodeReset(node);
  state->loaded = 1;
  // The root uses the list record embedded in the state; setListOfKind sees this non-null record
  // and does not allocate another.
  state->rootEntry.record = &state->rootList;
  return &state->rootEntry;
}

// Copies the combination settings with their user weights and the method's options record.
CombinationSettings* copySettings(SpecNodeState* state, const CombinationSettings* settings) {
  auto* copy = static_cast<CombinationSettings*>(allocateZero(state, sizeof(CombinationSettings)));
  if (copy == nullptr) return nullptr;
  *copy = *settings;
  // The two pointers are cleared right after the plain copy so that the result does not go on
  // pointing at the caller's arrays; they are set again below only to this node's own copies.
  copy->userWeights = nullptr;
  copy->methodOptions = nullptr;
  if (settings->userWeights != nullptr && settings->userWeightCount > 0) {
    copy->userWeights = copyArray(state, settings->userWeights, settings->userWeightCount);
    if (copy->userWeights == nullptr) return nullptr;
  }
  if (settings->methodOptions != nullptr) {
    int64_t bytes = 0;
    // The options record has no size of its own, so the weight method decides how many bytes to
    // copy. For a method without options `bytes` stays 0 and the copy's pointer stays null, even
    // if the source has one.
    switch (specCombineOptionsFor(settings->weightMethod)) {
      case SpecCombineOptions::kAicc:
        bytes = sizeof(AiccOptions);
        break;
      case SpecCombineOptions::kLad:
        bytes = sizeof(LadOptions);
        break;
      case SpecCombineOptions::kNlp:
        bytes = sizeof(NlpOptions);
        break;
      case SpecCombineOptions::kNone:
        break;
    }
    if (bytes > 0) {
      copy->methodOptions = allocateZero(state, bytes);
      if (copy->methodOptions == nullptr) return nullptr;
      std::memcpy(copy->methodOptions, settings->methodOptions, static_cast<size_t>(bytes));
    }
  }
  return copy;
}

// Common path of the two public setters: check, get an entry, name it, look it up, register it,
// then build its list record. A null `list` selects the root, for which the index is not used
// beyond its sign check.
int32_t setListOfKind(SpecNode* node, ModelSelection* list, int32_t index, const char16_t* name,
                      int64_t nameLength, int32_t capacity, int32_t kind, bool copy,
                      const CombinationSettings* settings, ModelSelection** out) {
  if (out != nullptr) *out = nullptr;
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  // The argument checks stand before takeRoot, which resets the node, so a call refused here
  // leaves the node's old list intact.
  if (kind == kSpecKindModelCombination && copy && settings == nullptr) return kSpecBadState;
  if (index < 0 || !validName(name, nameLength) || capacity < 0) return kSpecBadArgument;
  SpecEntry* entry = nullptr;
  if (list != nullptr) {
    if (const int32_t status = newMemberAt(state, list, index, kSpecBadArgument, &entry);
        status != 0)
      return status;
  } else {
    entry = takeRoot(node, state);
  }
  specSetFixedName(entry->name, std::u16string_view(name, static_cast<size_t>(nameLength)));
  entry->kind = kind;
  // A name the manager still holds as pending is refused as a cycle before any lookup, and the
  // entry loses the name again.
  if (specManagerCheckName(state->manager, entry) == kSpecManagerPending) {
    entry->name = {};
    return kSpecCycle;
  }
  SpecNameRecord* record = nullptr;
  switch (linkToHeld(state, entry, list, &record)) {
    case Held::kLinked:
      // The existing list is used as it is: the requested capacity and settings are ignored and
      // *out stays null, which tells the caller that the name was already held.
      return 0;
    case Held::kCycle:
      entry->name = {};
      return kSpecCycle;
    case Held::kNone:
      break;
  }
  if (const int32_t status = registerEntry(state, record, entry); status != 0) return status;

  auto* made = static_cast<ModelSelection*>(entry->record);
  // A nested entry comes from newMemberAt with a null record and needs one allocated; the root
  // already points at the state's root list.
  if (made == nullptr) {
    made = static_cast<ModelSelection*>(allocateZero(state, sizeof(ModelSelection)));
    if (made == nullptr) return kSpecNoMemory;
    entry->record = made;
  }
  made->name = entry->name;
  made->kind = kind;
  made->pool = state->nodePool;
  if (capacity > 0) {
    made->members =
        static_cast<SpecEntry**>(allocateZero(state, capacity * int64_t{sizeof(SpecEntry*)}));
    if (made->members == nullptr) return kSpecNoMemory;
    // The count is set only once the array exists, so a failed allocation does not leave a count
    // without slots. With capacity 3, indexes 0 to 2 can be filled next.
    made->memberCount = capacity;
  }
  if (kind == kSpecKindModelCombination && settings != nullptr) {
    // Without `copy` the list points at the caller's settings, which must then live as long as the
    // list. Null settings without `copy` are accepted and leave the combination unset.
    made->combination =
        copy ? copySettings(state, settings) : const_cast<CombinationSettings*>(settings);
    if (made->combination == nullptr) return kSpecNoMemory;
  }
  // The view mirrors the root alone, so placing a nested list does not call for a refresh.
  if (list == nullptr) spec_node::fillView(state);
  if (out != nullptr) *out = made;
  return 0;
}

// How entries are copied: parts copied or shared, bindings copied, an optional filter.
struct CopyRules {
  // Also copies the bindings, so import leaves copyBindings false; clone does the opposite and
  // shares texts and labels below its root.
  bool copyParts;
  bool copyBindings;
  // A null filter keeps empty slots in place; any filter closes the gaps they would leave.
  const SpecEntryFilter* filter;
  void* filterContext;
};

// Copies one entry and, for a list, everything below it into `state`. `parent` is the list that
// receives the entry and serves the cycle test; `listRecord` is storage for the new list record,
// given for a clone's root and null otherwise.
int32_t copyEntry(SpecNodeState* state, const SpecEntry* source, SpecEntry* target,
                  const ModelSelection* parent, ModelSelection* listRecord, int32_t depth,
                  const CopyRules& rules) {
  *target = *source;
  // The link belongs to the source node's manager; the copy gets one from this node's manager or
  // none.
  target->managerLink = nullptr;
  if (rules.copyParts || rules.copyBindings) {
    target->inputs = copyArray(state, source->inputs, source->inputCount);
    target->events = copyArray(state, source->events, source->eventCount);
    // copyArray gives null for an empty source too, so a null result is an error only when the
    // source had something to copy.
    if ((source->inputs != nullptr && source->inputCount > 0 && target->inputs == nullptr) ||
        (source->events != nullptr && source->eventCount > 0 && target->events == nullptr))
      return kSpecNoMemory;
  }
  if (rules.copyParts) {
    target->text = copyUnits(state, source->text, source->textLength);
    target->label = copyLabel(state, source->label);
    if ((source->text != nullptr && target->text == nullptr) ||
        (source->label != nullptr && target->label == nullptr))
      return kSpecNoMemory;
  }
  SpecNameRecord* record = nullptr;
  switch (linkToHeld(state, target, parent, &record)) {
    case Held::kLinked:
      return 0;
    case Held::kCycle:
      return kSpecCycle;
    case Held::kNone:
      break;
  }
  // Any failed insert ends as kSpecCopyFailed, whose host message is the one reported here, with
  // severity 3.
  if (specManagerInsert(state->manager, record, target, nullptr) != 0) {
    spec_node::report(state, 3, 0x857FF00Au, specFixedNameView(target->name));
    return kSpecCopyFailed;
  }
  countKind(state, target->kind);
  if (target->kind == kSpecKindExt && target->signature != nullptr) ++state->view.extSignatureCount;
  // A specification that is not a list is done: its parsed record, if it has one, is the source's
  // own, even when parts are copied. The source node must therefore outlive the copy.
  if (!isList(target->kind) || source->record == nullptr) return 0;

  // A list gets its own record and its own members, one level deeper; then it stops pending.
  const auto* from = static_cast<const ModelSelection*>(source->record);
  ModelSelection* to = listRecord;
  if (to == nullptr) to = static_cast<ModelSelection*>(allocateZero(state, sizeof(ModelSelection)));
  if (to == nullptr) return kSpecNoMemory;
  *to = *from;
  // The plain copy brought over the source's pool, resolved mark and member array. They are
  // replaced here so that changes to this list do not reach the source; the combination settings
  // stay shared.
  to->pool = state->nodePool;
  to->resolved = 0;
  to->members = nullptr;
  to->memberCount = 0;
  // The entry must lead to its new record before the members are copied. If the manager then finds
  // this same list for one of its own members, the held record equals `parent` and the member is
  // refused as a cycle.
  target->record = to;
  if (rules.copyParts) {
    to->label = copyLabel(state, from->label);
    if (from->label != nullptr && to->label == nullptr) return kSpecNoMemory;
  }
  if (from->memberCount > 0 && from->members != nullptr) {
    to->members = static_cast<SpecEntry**>(
        allocateZero(state, from->memberCount * int64_t{sizeof(SpecEntry*)}));
    if (to->members == nullptr) return kSpecNoMemory;
  }
  // `kept` is the next slot to write. Without a filter it follows the source index, so A, empty, B
  // stays three slots; with a filter that keeps both, the result is A, B.
  int32_t kept = 0;
  for (int32_t i = 0; i < from->memberCount && to->members != nullptr; ++i) {
    const SpecEntry* member = from->members[i];
    if (member == nullptr) {
      if (rules.filter == nullptr) ++kept;  // an empty slot stays empty
      continue;
    }
    if (rules.filter != nullptr && rules.filter->routine != nullptr) {
      uint8_t keep = 1;
      // The filter is shown the source's list and member, before anything is copied for it. `keep`
      // starts at 1, so a routine that does not touch it keeps the member; a nonzero result fails
      // the whole copy.
      if (rules.filter->routine(rules.filterContext, const_cast<ModelSelection*>(from),
                                const_cast<SpecEntry*>(member), &keep) != 0)
        return kSpecFilterFailed;
      if (keep == 0) {
        // A dropped member counts as missing, which makes specNodeSummary on the clone give
        // kSpecMissingSpecs if members remain.
        ++state->view.missingCount;
        continue;
      }
    }
    auto* copy = static_cast<SpecEntry*>(allocateZero(state, sizeof(SpecEntry)));
    if (copy == nullptr) return kSpecNoMemory;
    if (const int32_t status = copyEntry(state, member, copy, to, nullptr, depth + 1, rules);
        status < 0)
      return status;
    // A member is stored after its own subtree is complete, so the array holds finished copies
    // only.
    to->members[kept++] = copy;
  }
  // The array was sized for the source's members; with 4 of them and 1 dropped, the count is 3 and
  // the last slot goes unused.
  to->memberCount = kept;
  // Matches the insert of this list above and comes after its members, so the list counts as
  // pending for as long as they are being copied.
  specManagerPop(state->manager);
  return 0;
}

}  // namespace

int32_t specNodeSetList(SpecNode* node, ModelSelection* list, int32_t index, const char16_t* name,
                        int64_t nameLength, int32_t capacity, ModelSelection** out) {
  return setListOfKind(node, list, index, name, nameLength, capacity, kSpecKindModelSelection,
                       false, nullptr, out);
}

int32_t specNodeSetCombination(SpecNode* node, ModelSelection* list, int32_t index,
                               const char16_t* name, int64_t nameLength, int32_t capacity,
                               uint8_t copy, const CombinationSettings* settings,
                               ModelSelection** out) {
  return setListOfKind(node, list, index, name, nameLength, capacity, kSpecKindModelCombination,
                       copy != 0, settings, out);
}

// The slot must already exist, made by a setter's capacity or by specNodeGrowList; a null list
// means the root list, whose slots are subject to the same rule. The text is only detected and
// stored here, not parsed.
int32_t specNodeSetSpecText(SpecNode* node, ModelSelection* list, int32_t index,
                            const char16_t* name, int64_t nameLength, const char16_t* text,
                            int64_t textLength) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  if (index < 0 || !validName(name, nameLength) || text == nullptr || textLength < 1)
    return kSpecBadArgument;
  SpecEntry* entry = nullptr;
  if (const int32_t status =
          newMemberAt(state, listOrRoot(state, list), index, kSpecBadState, &entry);
      status != 0)
    return status;
  specSetFixedName(entry->name, std::u16string_view(name, static_cast<size_t>(nameLength)));
  SpecExtensionState* ext = spec_node::extensionOf(state);
  // The detector takes a length in bytes, hence twice the units. The kind has to be known before
  // the lookup below, which is given the entry.
  entry->kind = specDetectDocument(ext != nullptr ? &ext->xml : nullptr, kEncodingUtf16, text,
                                   2 * textLength);
  if (entry->kind == kSpecKindUnknown) return kSpecUnreadable;
  SpecNameRecord* record = nullptr;
  if (SpecLink* link = specManagerFind(state->manager, entry, &record)) {
    const SpecEntry* held = specNodeOf(link);
    entry->managerLink = link;
    entry->record = held->record;
    // When the manager already holds the specification, its text wins and the one passed in is not
    // kept; the entry is not counted again.
    entry->text = held->text;
    entry->textLength = held->textLength;
    return 0;
  }
  // The node keeps its own copy, so the caller may release `text` after the call.
  entry->text = copyUnits(state, text, textLength);
  if (entry->text == nullptr) return kSpecNoMemory;
  entry->textLength = static_cast<int32_t>(textLength);
  return registerEntry(state, record, entry);
}

// The list must belong to this node, because its array is reallocated from this node's pool. The
// array may move, so pointers to its slots do not survive the call.
int32_t specNodeGrowList(SpecNode* node, ModelSelection* list, int32_t count) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr || count < 0) return kSpecBadArgument;
  ModelSelection* target = listOrRoot(state, list);
  if (count == 0) return 0;
  // Adding in 64 bits keeps a count near INT32_MAX from overflowing before the range check.
  const int64_t slots = int64_t{target->memberCount} + count;
  if (slots > INT32_MAX) return kSpecBadArgument;
  HostPool* pool = state->nodePool;
  auto* members = static_cast<SpecEntry**>(
      pool->reallocate(pool, target->members, slots * int64_t{sizeof(SpecEntry*)}, kPoolZeroFill));
  if (members == nullptr) return kSpecNoMemory;
  // Growing 3 members by 2 clears slots 3 and 4, which newMemberAt then accepts as empty. The old
  // count is needed here, so it is updated last.
  for (int64_t i = target->memberCount; i < slots; ++i) members[i] = nullptr;
  target->members = members;
  target->memberCount = static_cast<int32_t>(slots);
  return 0;
}

int32_t specNodeImportList(SpecNode* node, ModelSelection* list, int32_t index, uint32_t flags,
                           SpecNode* other) {
  SpecNodeState* state = specStateOf(node);
  SpecNodeState* from = specStateOf(other);
  if (state == nullptr || from == nullptr || index < 0) return kSpecBadArgument;
  ModelSelection* target = listOrRoot(state, list);
  if (index >= target->memberCount || target->members == nullptr) return kSpecBadState;
  // Import copies parts only on request and never filters. Without the flag, bindings, texts and
  // labels still lie in the other node, which must then stay alive.
  const CopyRules rules{(flags & kSpecImportCopyParts) != 0, false, nullptr, nullptr};
  if ((flags & kSpecImportRootEntry) != 0) {
    SpecEntry* entry = nullptr;
    if (const int32_t status = newMemberAt(state, target, index, kSpecBadState, &entry);
        status != 0)
      return status;
    // The target list is passed as parent, so a root list that this node already holds and that
    // contains the target is refused with kSpecCycle.
    return copyEntry(state, &from->rootEntry, entry, target, nullptr, 1, rules);
  }
  const ModelSelection& source = from->rootList;
  if (source.memberCount <= 0 || source.members == nullptr) return 0;
  // The room is checked before anything is copied: 5 slots from index 3 leave 2, so a source with
  // 3 members gives kSpecBadState. Empty source slots count as well.
  if (int64_t{target->memberCount} - index < source.memberCount) return kSpecBadState;
  for (int32_t i = 0; i < source.memberCount; ++i) {
    // An empty source slot leaves its target slot as it was, even if that one is filled.
    if (source.members[i] == nullptr) continue;
    SpecEntry* entry = nullptr;
    if (const int32_t status = newMemberAt(state, target, index + i, kSpecBadState, &entry);
        status != 0)
      return status;
    if (const int32_t status =
            copyEntry(state, source.members[i], entry, target, nullptr, 1, rules);
        status < 0)
      return status;
  }
  return 0;
}

// The clone comes from the same owner pool but has its own node pool and manager. No tracker knows
// it, so the caller must destroy it with specNodeDestroy.
int32_t specNodeClone(SpecNode* node, SpecEntryFilter* filter, void* filterContext,
                      HostMessageSink* sink, SpecNode** out) {
  if (out != nullptr) *out = nullptr;
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr || out == nullptr) return kSpecBadArgument;
  int32_t status = 0;
  SpecNode* clone = specCreateNode(state->ownerPool, state->extension, state->name,
                                   state->nameLength, &state->settings, sink, &status);
  if (clone == nullptr) return status;
  SpecNodeState* copy = specStateOf(clone);
  // specCreateNode takes over the settings only; the message filter and user value live in the
  // state and are carried across by hand.
  copy->messageFilter = state->messageFilter;
  copy->userValue = state->userValue;
  SpecEntry& root = copy->rootEntry;
  root.name = state->rootEntry.name;
  // These defaults serve a source that holds no list: the clone is then an empty selection.
  // Otherwise copyEntry overwrites them.
  root.kind = kSpecKindModelSelection;
  root.record = &copy->rootList;
  if (state->rootEntry.record != nullptr && state->rootEntry.kind != 0) {
    copy->loaded = 1;
    // Bindings are copied while texts and labels are shared. The filter is the one passed in, not
    // the entry filter of the settings, and it judges members, not the root entry.
    const CopyRules rules{false, true, filter, filterContext};
    // Handing over the embedded root list as `listRecord` keeps the clone's root record inside its
    // state, where the view and the editing operations expect it.
    status = copyEntry(copy, &state->rootEntry, &root, nullptr, &copy->rootList, 0, rules);
    if (status >= 0) {
      // The clone keeps its own copy of the root's text and label.
      root.text = copyUnits(copy, state->rootEntry.text, state->rootEntry.textLength);
      root.label = copyLabel(copy, state->rootEntry.label);
      if ((state->rootEntry.text != nullptr && root.text == nullptr) ||
          (state->rootEntry.label != nullptr && root.label == nullptr))
        status = kSpecNoMemory;
    }
    if (status < 0) {
      // Destroying the clone releases its node pool and with it every entry copied so far, so no
      // partial result reaches the caller.
      specNodeDestroy(clone);
      return status;
    }
  }
  // The view copies the root's kind, name length and loader value, so it is filled after the root
  // entry is complete.
  spec_node::fillView(copy);
  // With a filter the return value is whatever compactList gives, and *out is set regardless of
  // it.
  if (filter != nullptr) status = spec_node::compactList(&copy->rootList);
  *out = clone;
  return status;
}
