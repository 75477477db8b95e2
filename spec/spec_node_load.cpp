// Loading a spec node: the top list by name (through the loader) or as text, then every member
// in order (fetched, filtered, nested lists loaded recursively, specifications registered once
// with the spec manager), cycle detection through the manager's pending stack, and the
// compaction of filtered lists.
#include <string_view>

#include "runtime/wide_text.h"
#include "spec/fixed_name.h"
#include "spec/keyword_tables.h"
#include "spec/spec_node.h"
#include "spec/spec_node_state.h"
#include "spec/spec_records.h"

using spec_node::countKind;
using spec_node::report;

namespace {

bool isList(int32_t kind) {
  return kind == kSpecKindModelSelection || kind == kSpecKindModelCombination;
}

// A null entry, such as the missing parent of the top list, gives an empty view, so the messages
// can name it without a check.
std::u16string_view nameOf(const SpecEntry* entry) {
  return entry != nullptr ? specFixedNameView(entry->name) : std::u16string_view{};
}

// A status of 0 with a null text means the loader answered but has no document; a nonzero status
// means the request itself failed. The text is only borrowed here: callers copy it with copyText
// before an entry keeps it.
struct Fetched {
  int32_t status;  // the loader's
  const void* text;
  int64_t length;
  uint64_t typeCode;
  uint64_t loaderValue;
};

// Asks the loader for a document; the top list passes the user value as context when one is set.
Fetched fetch(SpecNodeState* state, const SpecEntry* entry, int32_t depth) {
  Fetched got{};
  const SpecLoader* loader = state->settings.loader;
  // Without a loader each fetch fails. A top list given as text can still load, because loadEntry
  // fetches only entries that have no text.
  if (loader == nullptr || loader->routine == nullptr) {
    got.status = kSpecLoaderFailed;
    return got;
  }
  void* context =
      depth == 0 && state->userValue != nullptr ? state->userValue : state->settings.loaderContext;
  const std::u16string_view name = nameOf(entry);
  got.status = loader->routine(context, name.data(), static_cast<int64_t>(name.size()), depth,
                               &got.typeCode, &got.text, &got.length, &got.loaderValue);
  return got;
}

// Ends the pending state of a registered list on every way out of its load.
class PendingGuard {
 public:
  explicit PendingGuard(SpecManager* manager) : manager_(manager) {}
  PendingGuard(const PendingGuard&) = delete;
  PendingGuard& operator=(const PendingGuard&) = delete;
  ~PendingGuard() {
    if (armed_) specManagerPop(manager_);
  }
  // Separate from construction because only lists are armed; a guard for a plain specification
  // must not pop anything.
  void arm() { armed_ = true; }

 private:
  SpecManager* manager_;
  bool armed_ = false;
};

// Declared early because loadEntry and loadMember call each other: a list loads its members, and a
// member that is a list loads as an entry one level deeper.
int32_t loadEntry(SpecNodeState* state, SpecEntry* entry, const SpecEntry* parent, int32_t depth);

// What happens to one member of a list: it is kept, dropped, or the load fails with a status.
struct MemberOutcome {
  // Looked at only when status is not negative, since loadEntry tests status first. A false value
  // with status 0 drops the member and the load goes on.
  bool keep;
  int32_t status;  // negative: the load's result
};

// A member of unknown kind: fetched by name. A loader failure leaves it as it is.
MemberOutcome fetchMember(SpecNodeState* state, SpecEntry* list, SpecEntry* member, int32_t depth) {
  const uint32_t flags = state->settings.flags;
  const Fetched got = fetch(state, member, depth + 1);
  // Keeping it here is not final: the kind is still unknown, so loadMember drops the member after
  // the filter unless kSpecNodeKeepMissing is set. A failed copy below ends the same way.
  if (got.status != 0) return {true, 0};
  if (got.text == nullptr) {
    // The name is a marker only once the loader has no document for it, and it then does not count
    // as missing. With kSpecNodeMissingIsError it is treated like any other missing name.
    if ((flags & kSpecNodeMissingIsError) == 0 && specKeywordIs(nameOf(member), u"_INACTIVE_")) {
      member->kind = kSpecKindInactive;
      return {true, 0};
    }
    ++state->view.missingCount;
    if ((flags & (kSpecNodeMissingIsError | kSpecNodeKeepMissing)) != 0) return {true, 0};
    report(state, 3, kSpecMessageMemberDropped, nameOf(member), nameOf(list));
    return {false, 0};
  }
  char16_t* text = nullptr;
  int32_t length = 0;
  if (spec_node::copyText(state, got.text, got.length, &text, &length) != 0) return {true, 0};
  member->text = text;
  member->textLength = length;
  member->loaderValue = got.loaderValue;
  member->typeCode = got.typeCode;
  member->kind = specKindOfTypeCode(got.typeCode);
  // The loader's type code comes first; the text is inspected only when that code maps to no known
  // kind.
  if (member->kind == kSpecKindUnknown) {
    SpecExtensionState* ext = spec_node::extensionOf(state);
    member->kind =
        specDetectDocument(ext != nullptr ? &ext->xml : nullptr, kEncodingUtf16, text, 2 * length);
  }
  return {true, 0};
}

// A specification member: linked to the same specification when the manager holds it,
// registered otherwise.
MemberOutcome registerMember(SpecNodeState* state, SpecEntry* list, SpecEntry* member) {
  // Filled in by the lookup and then handed to the insert, so the lookup has to run first.
  SpecNameRecord* record = nullptr;
  if (SpecLink* link = specManagerFind(state->manager, member, &record)) {
    const SpecEntry* held = specNodeOf(link);
    // The link lets the resolve step reach the entry that was registered first, so several members
    // naming one specification share a single parsed record. A linked member is not counted again.
    member->managerLink = link;
    member->record = held->record;
    member->loaderValue = held->loaderValue;
    return {true, 0};
  }
  const int32_t status = specManagerInsert(state->manager, record, member, nullptr);
  if (status != 0) {
    report(state, 3, kSpecMessageNotRegistered, nameOf(member), nameOf(list));
    return {false, status};
  }
  countKind(state, member->kind);
  if (member->kind == kSpecKindExt && member->signature != nullptr) ++state->view.extSignatureCount;
  return {true, 0};
}

MemberOutcome loadMember(SpecNodeState* state, SpecEntry* list, SpecEntry* member, int32_t depth) {
  const uint32_t flags = state->settings.flags;
  if (member->kind == kSpecKindUnknown) {
    if (member->text == nullptr) {
      const MemberOutcome fetched = fetchMember(state, list, member, depth);
      if (!fetched.keep) return fetched;
    } else {
      SpecExtensionState* ext = spec_node::extensionOf(state);
      member->kind = specDetectDocument(ext != nullptr ? &ext->xml : nullptr, kEncodingUtf16,
                                        member->text, 2 * int64_t{member->textLength});
    }
  }
  // Runs once the kind is settled but before a nested list is loaded, so a rejected list costs no
  // further loading. The list's record is already set, because loadEntry fills it before it walks
  // the members.
  if (const SpecEntryFilter* filter = state->settings.entryFilter;
      filter != nullptr && filter->routine != nullptr) {
    // Preset to keep, so a filter that returns 0 without touching the flag keeps the member.
    uint8_t keep = 1;
    if (filter->routine(state->settings.filterContext, static_cast<ModelSelection*>(list->record),
                        member, &keep) != 0)
      return {false, kSpecFilterFailed};
    if (keep == 0) return {false, 0};
  }
  if (isList(member->kind)) {
    const int32_t status = loadEntry(state, member, list, depth + 1);
    if (status >= 0) return {true, 0};
    // Below the top list a failure goes straight up, and the top list then drops the whole branch
    // or fails. For example, if A holds B and B holds A, the inner A gives kSpecCycle, B fails
    // with it, and A drops B unless kSpecNodeCycleIsError or kSpecNodeStrict is set.
    if ((status == kSpecCycle && (flags & kSpecNodeCycleIsError) != 0) || depth > 0 ||
        (flags & kSpecNodeStrict) != 0)
      return {false, status};
    report(state, 3, kSpecMessageMemberDropped, nameOf(member), nameOf(list));
    return {false, 0};
  }
  if (member->kind == kSpecKindUnknown && (flags & kSpecNodeKeepMissing) == 0) return {false, 0};
  return registerMember(state, list, member);
}

int32_t loadEntry(SpecNodeState* state, SpecEntry* entry, const SpecEntry* parent, int32_t depth) {
  const uint32_t flags = state->settings.flags;
  // Success without loading: an entry with no name, or a nested list while nesting is switched
  // off, stays in its parent's list with its record untouched.
  if (entry->name.length <= 0) return 0;
  if (depth > 0 && (flags & kSpecNodeNoNestedLists) != 0) return 0;

  // A list that is being loaded further up: the lists form a cycle.
  if (specManagerCheckName(state->manager, entry) == kSpecManagerPending) {
    report(state, 4, kSpecMessageCycle, nameOf(entry), nameOf(parent));
    return kSpecCycle;
  }
  // Has to follow the pending check. A list is registered before its members are read, so this
  // lookup alone could take a half-loaded list for a finished one.
  SpecNameRecord* record = nullptr;
  if (SpecLink* link = specManagerFind(state->manager, entry, &record)) {
    const SpecEntry* held = specNodeOf(link);
    entry->managerLink = link;
    entry->record = held->record;
    entry->loaderValue = held->loaderValue;
    return 0;
  }
  if (entry->text == nullptr) {
    const Fetched got = fetch(state, entry, depth);
    if (got.status != 0) return kSpecLoaderFailed;
    if (got.text == nullptr) {
      ++state->view.missingCount;
      return (flags & kSpecNodeMissingIsError) != 0 ? kSpecNotFound : kSpecWarnNotFound;
    }
    char16_t* text = nullptr;
    int32_t length = 0;
    if (const int32_t status = spec_node::copyText(state, got.text, got.length, &text, &length);
        status != 0)
      return status;
    entry->text = text;
    entry->textLength = length;
    entry->loaderValue = got.loaderValue;
    entry->typeCode = got.typeCode;
    // An unrecognized type code leaves the kind as the caller set it, which for the root is a
    // model selection.
    if (const int32_t kind = specKindOfTypeCode(got.typeCode); kind != kSpecKindUnknown)
      entry->kind = kind;
  }
  // Registered before the text is read, so that a member further down naming this list again is
  // recognized as a cycle.
  if (const int32_t status = specManagerInsert(state->manager, record, entry, nullptr); status != 0)
    return status;
  // Created only after the insert succeeded, so a failed insert pops nothing. From here each
  // return, including the errors, ends the pending state, and that happens after the members have
  // been loaded.
  PendingGuard pending(state->manager);
  if (isList(entry->kind)) pending.arm();
  countKind(state, entry->kind);

  // The root arrives with the list held in the node state; a nested list gets a zeroed one from
  // the node's pool.
  auto* list = static_cast<ModelSelection*>(entry->record);
  if (list == nullptr) {
    HostPool* pool = state->nodePool;
    list =
        static_cast<ModelSelection*>(pool->allocate(pool, sizeof(ModelSelection), kPoolZeroFill));
    if (list == nullptr) return kSpecNoMemory;
    entry->record = list;
  }
  SpecExtensionState* ext = spec_node::extensionOf(state);
  if (ext == nullptr || specReadSelectionList(&ext->xml, state->nodePool, kEncodingUtf16,
                                              entry->text, 2 * int64_t{entry->textLength}, list,
                                              spec_node::readerSink(state)) != 0)
    return kSpecUnreadable;
  // The list takes the name it was requested under, whatever the reader stored there.
  list->name = entry->name;
  if (list->memberCount <= 0) return kSpecEmptyList;
  if ((flags & kSpecNodeTopListOnly) != 0) return 0;

  // Kept members move forward in place; kept never passes i, so no unread slot is overwritten.
  // With five members and the second and fourth dropped, slots 0, 2 and 4 move to 0, 1 and 2, kept
  // ends at 3, and slots 3 and 4 are cleared below.
  int32_t kept = 0;
  for (int32_t i = 0; i < list->memberCount; ++i) {
    SpecEntry* member = list->members[i];
    if (member == nullptr) continue;
    const MemberOutcome outcome = loadMember(state, entry, member, depth);
    if (outcome.status < 0) return outcome.status;
    if (outcome.keep) list->members[kept++] = member;
  }
  // Needs the old count, so it runs before memberCount is lowered.
  for (int32_t i = kept; i < list->memberCount; ++i) list->members[i] = nullptr;
  list->memberCount = kept;
  return 0;
}

// The common part of the three loads: the root entry gets the name and (when given) the text.
int32_t loadRoot(SpecNode* node, std::u16string_view name, const void* text, int64_t length) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  if (name.empty() || name.size() > static_cast<size_t>(kSpecFixedNameUnits))
    return kSpecBadArgument;
  // A node can be loaded again: whatever an earlier load left is reset before the new name is
  // stored.
  if (state->loaded != 0 || state->rootEntry.kind != 0) specNodeReset(node);
  state->loaded = 1;
  SpecEntry& root = state->rootEntry;
  specSetFixedName(root.name, name);
  if (root.name.length == 0) return kSpecBadArgument;
  if (text != nullptr) {
    char16_t* copy = nullptr;
    int32_t units = 0;
    if (const int32_t status = spec_node::copyText(state, text, length, &copy, &units);
        status != 0) {
      specNodeReset(node);
      return status;
    }
    root.text = copy;
    root.textLength = units;
  }
  root.kind = kSpecKindModelSelection;
  // Setting the record here keeps loadEntry from allocating a list for the root.
  root.record = &state->rootList;

  const int32_t status = loadEntry(state, &root, nullptr, 0);
  // Only a negative status discards the node's contents. The results further down are returned
  // with the loaded lists still in place.
  if (status < 0) {
    specNodeReset(node);
    return status;
  }
  spec_node::fillView(state);
  // The order sets which result wins: an empty top list, then missing specifications, then the
  // outcome of compaction, which is skipped in the first two cases.
  if (state->rootList.memberCount <= 0) return kSpecEmptyList;
  if (state->view.missingCount > 0) return kSpecMissingSpecs;
  if (state->settings.entryFilter == nullptr) return 0;
  return spec_node::compactList(&state->rootList);
}

}  // namespace

int32_t specNodeLoadByName(SpecNode* node, const char16_t* name, int64_t length) {
  if (name == nullptr || length < 1) return kSpecBadArgument;
  return loadRoot(node, std::u16string_view(name, static_cast<size_t>(length)), nullptr, 0);
}

int32_t specNodeLoadText(SpecNode* node, const void* text, int64_t length) {
  SpecNodeState* state = specStateOf(node);
  // A length of 0 passes this check, but the text pointer must be set, since loadRoot takes a null
  // text as a request to use the loader.
  if (state == nullptr || text == nullptr || length < 0) return kSpecBadArgument;
  return loadRoot(node, std::u16string_view(state->name, static_cast<size_t>(state->nameLength)),
                  text, length);
}

int32_t specNodeLoadNamedText(SpecNode* node, const char16_t* name, int64_t nameLength,
                              const void* text, int64_t textLength) {
  if (name == nullptr || nameLength < 1 || text == nullptr || textLength < 0)
    return kSpecBadArgument;
  return loadRoot(node, std::u16string_view(name, static_cast<size_t>(nameLength)), text,
                  textLength);
}

namespace spec_node {

namespace {

bool isListKind(int32_t kind) {
  return kind == kSpecKindModelSelection || kind == kSpecKindModelCombination;
}

bool isEmptyList(const SpecEntry* member) {
  if (!isListKind(member->kind)) return false;
  const auto* list = static_cast<const ModelSelection*>(member->record);
  // A list without a record was never loaded, for instance because nesting is off, and counts as
  // empty.
  return list == nullptr || list->memberCount <= 0;
}

}  // namespace

// After a filtered load: a selection list loses its null members and its empty member lists and
// must keep at most one member; member lists are compacted the same way.
int32_t compactList(ModelSelection* list) {
  if (list == nullptr) return 0;
  int32_t result = 0;
  // Only selection lists are thinned out; a combination keeps its members and is just searched for
  // nested lists.
  if (list->kind == kSpecKindModelSelection) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list->memberCount; ++i) {
      SpecEntry* member = list->members[i];
      if (member == nullptr || isEmptyList(member)) continue;
      list->members[kept++] = member;
    }
    for (int32_t i = kept; i < list->memberCount; ++i) list->members[i] = nullptr;
    list->memberCount = kept;
    // With two members left the result is kSpecFilterFailed, yet the list stays compacted and the
    // nested lists are still processed.
    if (kept > 1) result = kSpecFilterFailed;
  }
  for (int32_t i = 0; i < list->memberCount; ++i) {
    SpecEntry* member = list->members[i];
    // A member whose record is this very list is skipped, as following it would recurse without
    // end.
    if (member == nullptr || !isListKind(member->kind) || member->record == list) continue;
    const int32_t status = compactList(static_cast<ModelSelection*>(member->record));
    // The first failure is the one returned; later lists are still compacted.
    if (result == 0) result = status;
  }
  return result;
}

}  // namespace spec_node
