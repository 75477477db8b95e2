// A spec node's life and its small operations: creation (in a pool, or standalone under the
// extension's tracker), destroy and reset, options, status reports, the view and summary, the
// visitors over models and variables, and the helpers the load and resolve files share.
#include "spec/spec_node.h"

#include <cstring>

#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "spec/fixed_name.h"
#include "spec/spec_node_state.h"
#include "spec/spec_records.h"

namespace spec_node {

// Builds, empties and tears down a spec node, and answers the questions clients put to it.
// Creation takes one zero-filled block from the owner pool, points the operation table at the
// block's own fields, then makes a private node pool and a manager on it; destroy undoes this in
// reverse, and reset empties both but keeps name and settings. The report helpers pass through one
// gate, mayReport, while status reports and creation failures go straight to a sink. The visitors
// walk the manager's entries and the index rows, so they see what was placed there since the last
// reset.
SpecExtensionState* extensionOf(const SpecNodeState* state) {
  return state != nullptr ? specExtensionOf(state->extension) : nullptr;
}

// A message filter with a working table decides alone: the quiet flag is then not looked at, so a
// quiet node can still report. Without one the quiet flag decides. No journal means no message in
// either case.
bool mayReport(const SpecNodeState* state, int32_t severity) {
  if (state == nullptr || state->journal == nullptr) return false;
  const SpecMessageFilter* filter = state->messageFilter;
  if (filter != nullptr && filter->table != nullptr && filter->table->allow != nullptr) {
    // Severity 4 and above is asked as level 1 (errors), anything lower as level 2; severity 3
    // therefore asks for level 2.
    const int64_t level = severity >= 4 ? 1 : 2;
    return filter->table->allow(const_cast<SpecMessageFilter*>(filter), 1, level, 1) != 0;
  }
  return (state->settings.flags & kSpecNodeQuiet) == 0;
}

// Gives the journal itself, for code that writes to a sink without asking mayReport. With a
// message filter set it gives null, even if the filter would allow the message, because a bare
// sink has no way to consult it.
HostMessageSink* readerSink(const SpecNodeState* state) {
  if (state == nullptr || state->messageFilter != nullptr) return nullptr;
  return (state->settings.flags & kSpecNodeQuiet) == 0 ? state->journal : nullptr;
}

void report(const SpecNodeState* state, int32_t severity, uint32_t message, std::u16string_view a) {
  if (!mayReport(state, severity)) return;
  specHostMessage(state->journal, severity, message, static_cast<int>(a.size()), a.data());
}

void report(const SpecNodeState* state, int32_t severity, uint32_t message, std::u16string_view a,
            std::u16string_view b) {
  if (!mayReport(state, severity)) return;
  specHostMessage(state->journal, severity, message, static_cast<int>(a.size()), a.data(),
                  static_cast<int>(b.size()), b.data());
}

// Each call raises one kind counter and the total by one, so call it once per entry newly
// registered with the manager, not for an entry linked to one already held.
void countKind(SpecNodeState* state, int32_t kind) {
  SpecNodeView& view = state->view;
  switch (kind) {
    case kSpecKindModelSelection:
      ++view.listCount;
      break;
    case kSpecKindModelCombination:
      ++view.combinationCount;
      break;
    case kSpecKindEsm:
      ++view.esmCount;
      break;
    case kSpecKindIdm:
      ++view.idmCount;
      break;
    case kSpecKindArimax:
      ++view.arimaxCount;
      break;
    case kSpecKindUcm:
      ++view.ucmCount;
      break;
    case kSpecKindExt:
      ++view.extCount;
      break;
    default:
      ++view.otherCount;
      break;
  }
  ++view.entryCount;
}

// Copies a text into the node pool as terminated UTF-16. `length` counts units without a
// transcoder and bytes with one; `outLength` is in units either way. On failure the outputs stay
// null and 0.
int32_t copyText(SpecNodeState* state, const void* text, int64_t length, char16_t** out,
                 int32_t* outLength) {
  *out = nullptr;
  *outLength = 0;
  // The limit keeps the sizes computed below, at most 2 * length + 2 bytes, within an int32. An
  // empty text is accepted and gives a lone terminator.
  if (text == nullptr || length < 0 || length > INT32_MAX / 4) return kSpecBadArgument;
  HostPool* pool = state->nodePool;
  if (state->transcoder == nullptr) {
    auto* copy = static_cast<char16_t*>(pool->allocate(pool, (length + 1) * 2, 0));
    if (copy == nullptr) return kSpecNoMemory;
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length) * 2);
    copy[length] = u'\0';
    *out = copy;
    *outLength = static_cast<int32_t>(length);
    return 0;
  }
  // Any byte of the source gives at most one UTF-16 unit.
  const int64_t capacity = 2 * length + 2;
  auto* copy = static_cast<char16_t*>(pool->allocate(pool, capacity, 0));
  if (copy == nullptr) return kSpecNoMemory;
  int64_t written = 0;
  HostTranscoder* transcoder = state->transcoder;
  // Two bytes are held back for the terminator. A 5-byte source gets a 12-byte buffer of which the
  // transcoder may fill 10; if it writes 6, the copy is 3 units long and the terminator goes to
  // copy[3].
  if (transcoder->convert(transcoder, text, length, copy, capacity - 2, &written, 0) != 0 ||
      written < 0 || written > capacity - 2) {
    pool->free(pool, copy);
    return kSpecUnreadable;
  }
  copy[written / 2] = u'\0';
  *out = copy;
  *outLength = static_cast<int32_t>(written / 2);
  return 0;
}

// The pointers lead to the state's own fields and stay current, but the loader value, name length
// and list kind are copied. Call this again after the root entry or root list changes, and after a
// reset, which zeroes the view.
void fillView(SpecNodeState* state) {
  SpecNodeView& view = state->view;
  view.manager = state->manager;
  view.rootEntry = &state->rootEntry;
  view.rootList = &state->rootList;
  view.rootLoaderValue = state->rootEntry.loaderValue;
  view.rootName = state->rootEntry.name.units;
  view.rootNameLength = state->rootEntry.name.length;
  view.listKind = state->rootList.kind;
}

// Drops the index's pointers and counts without freeing a row.
void clearIndex(SpecNodeState* state) {
  state->freeRows = nullptr;
  state->indexHead = state->indexTail = nullptr;
  state->indexRoot = nullptr;
  state->indexCount = state->freeCount = state->capacity = 0;
}

}  // namespace spec_node

using spec_node::fillView;

int32_t specStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                            int64_t nameLength) {
  // Positive statuses are outcomes rather than errors and give no message, as do values below
  // kSpecNotFound. Status -7 becomes message 0x857FF007.
  if (sink == nullptr || status > -1 || status < kSpecNotFound) return 0;
  const uint32_t message = 0x857FF000u + static_cast<uint32_t>(-status);
  const int length = name != nullptr && nameLength > 0 ? static_cast<int>(nameLength) : 0;
  specHostMessage(sink, 4, message, length, name != nullptr ? name : u"");
  return 1;
}

namespace {

// The table and the node point into the object that holds them, so the object must stay at its
// address for life. The table's `service` word is not set here and stays null from the zero fill.
void fillTable(SpecNodeObject* object) {
  SpecNodeTable& t = object->table;
  t.state = &object->state;
  t.settings = &object->state.settings;
  t.view = &object->state.view;
  t.reset = specNodeReset;
  t.reportStatus = specNodeReportStatus;
  t.setUserData = specNodeSetUserData;
  t.loadText = specNodeLoadText;
  t.loadByName = specNodeLoadByName;
  t.forEachModel = specNodeForEachModel;
  t.forEachVariable = specNodeForEachVariable;
  t.loadNamedText = specNodeLoadNamedText;
  t.resolve = specNodeResolve;
  t.setOption = specNodeSetOption;
  t.nextVariable = specNodeNextVariable;
  t.summary = specNodeSummary;
  t.clone = specNodeClone;
  t.setList = specNodeSetList;
  t.setSpecText = specNodeSetSpecText;
  t.importList = specNodeImportList;
  t.setCombination = specNodeSetCombination;
  t.growList = specNodeGrowList;
  object->node.magic = kExtensionMagic;
  object->node.destroy = specNodeDestroy;
  object->node.table = &object->table;
}

}  // namespace

SpecNode* specCreateNode(HostPool* pool, ExtensionHeader* extension, const char16_t* name,
                         int64_t nameLength, const SpecNodeSettings* settings,
                         HostMessageSink* sink, int32_t* status) {
  int32_t ignored = 0;
  // Callers that pass no status still get the null result; the reference lets the code below write
  // the status without checking.
  int32_t& result = status != nullptr ? *status : ignored;
  SpecExtensionState* ext = specExtensionOf(extension);
  // A refused argument sets the status but sends no message; the messages below are for resources
  // that could not be had.
  if (pool == nullptr || settings == nullptr || ext == nullptr || name == nullptr ||
      nameLength < 1 || nameLength > kSpecFixedNameUnits) {
    result = kSpecBadArgument;
    return nullptr;
  }
  auto* object =
      static_cast<SpecNodeObject*>(pool->allocate(pool, sizeof(SpecNodeObject), kPoolZeroFill));
  if (object == nullptr) {
    specHostMessage(sink, 4, kHostStatusNoMemory);
    result = kSpecNoMemory;
    return nullptr;
  }
  fillTable(object);
  SpecNodeState& state = object->state;
  std::memcpy(state.name, name, static_cast<size_t>(nameLength) * 2);
  state.nameLength = static_cast<int32_t>(nameLength);
  state.settings = *settings;
  // The copied settings still point at the caller's name. Turning them to the node's own copy lets
  // the caller's text go away, and gives a clone made from these settings a name that lives as
  // long as this node.
  state.settings.name = state.name;
  state.settings.nameLength = state.nameLength;
  state.host = ext->host != nullptr ? ext->host : rtHost();
  state.extension = extension;
  state.ownerPool = pool;
  state.transcoder = settings->transcoder;
  state.journal = settings->journal;

  // The node pool serves one thread: its creation record's first word is 1.
  const uint32_t record[6] = {1, 0, 0, 0, 0, 0};
  HostServices* host = state.host;
  state.nodePool = host != nullptr ? host->createPool(host, record, nullptr, nullptr) : nullptr;
  if (state.nodePool == nullptr) {
    // Both failures are only reported here; the cleanup below recognises them by the null pool or
    // null manager, which the zero fill guarantees when creation was not reached.
    specHostMessage(sink, 4, kHostStatusNoMemory);
  } else if (specCreateManager(pool, state.nodePool, ext->treeService, &state.manager) != 0) {
    rtPrintMessage(sink, 4, u"Unable to get SPECMGR\n", 0);
  }
  if (state.nodePool == nullptr || state.manager == nullptr) {
    // The node pool goes first because the pointer to it lies in the object freed next.
    if (state.nodePool != nullptr) state.nodePool->release(state.nodePool);
    pool->free(pool, object);
    result = kSpecNoMemory;
    return nullptr;
  }
  result = 0;
  return &object->node;
}

// Creation passes no status, so a caller learns the reason from the sink alone. An extension
// without a tracker yields no handle and the call fails, since nothing would then destroy the node
// along with the extension.
SpecNode* specCreateStandaloneNode(ExtensionHeader* extension, const SpecNodeSettings* settings,
                                   HostMessageSink* sink) {
  SpecExtensionState* ext = specExtensionOf(extension);
  if (ext == nullptr || settings == nullptr) return nullptr;
  SpecNode* node = specCreateNode(ext->pool, extension, settings->name, settings->nameLength,
                                  settings, sink, nullptr);
  if (node == nullptr) return nullptr;
  SpecNodeState* state = specStateOf(node);
  int32_t status = 0;
  HostTracker* tracker = ext->tracker;
  const int64_t handle =
      tracker != nullptr
          ? tracker->registerObject(tracker, 0, 2, node, &state->trackerHandle, 0, 0, &status)
          : 0;
  if (handle == 0) {
    // With no tracker, or a tracker that gave no status, the general "invalid" status is reported
    // instead of 0.
    specHostMessage(sink, 4, status != 0 ? static_cast<uint32_t>(status) : kHostStatusInvalid);
    specNodeDestroy(node);
    return nullptr;
  }
  state->trackerHandle = handle;
  return node;
}

// Takes the node down in the reverse order of its creation: tracker, manager, node pool, object. A
// node without a state gives 0.
int32_t specNodeDestroy(SpecNode* node) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return 0;
  SpecExtensionState* ext = spec_node::extensionOf(state);
  // While the extension is closing the tracker is left alone; otherwise the node is unregistered
  // before any part of it is released, so the tracker does not keep a handle to a dead node.
  if (state->trackerHandle != 0 && ext != nullptr && ext->closing == 0 && ext->tracker != nullptr)
    ext->tracker->unregisterObject(ext->tracker, 0x8000000, state->trackerHandle, node);
  state->trackerHandle = 0;
  // The manager was created on the node pool, so it is released before that pool.
  specReleaseManager(state->manager, false);
  state->manager = nullptr;
  if (state->nodePool != nullptr) state->nodePool->release(state->nodePool);
  state->nodePool = nullptr;
  // An object owned by the service keeps its memory and magic; just its contents are released.
  // Otherwise the block returns to the pool it came from, through the node's address, which must
  // therefore be the address the pool gave out.
  if (state->ownedByService == 0) {
    HostPool* pool = state->ownerPool;
    node->magic = 0;
    pool->free(pool, node);
  }
  return 0;
}

// Empties the node for reuse. The name, settings, journal, message filter and user value survive,
// as do the manager and pool themselves. Entries, lists and texts taken from the node pool are
// gone afterwards, so pointers to them must not be kept across a reset.
int32_t specNodeReset(SpecNode* node) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  // The manager and index let go of their contents before the pool is emptied, because entries
  // registered with the manager lie in that pool.
  specManagerClear(state->manager);
  spec_node::clearIndex(state);
  if (state->nodePool != nullptr) state->nodePool->empty(state->nodePool);
  // The root entry and root list lie inside the state, not in the pool, so emptying the pool does
  // not clear them.
  std::memset(static_cast<void*>(&state->rootEntry), 0, sizeof state->rootEntry);
  std::memset(static_cast<void*>(&state->rootList), 0, sizeof state->rootList);
  std::memset(static_cast<void*>(&state->view), 0, sizeof state->view);
  state->loaded = 0;
  return 0;
}

// Neither the quiet flag nor the message filter is consulted: a client that asks for a report gets
// one, through its own sink or else the journal.
int32_t specNodeReportStatus(SpecNode* node, int32_t status, HostMessageSink* sink) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return 0;
  return specStatusToMessage(sink != nullptr ? sink : state->journal, status, state->name,
                             state->nameLength);
}

int32_t specNodeSetUserData(SpecNode* node, void* value) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  state->userValue = value;
  return 0;
}

// Apart from the season length, which is copied, the node stores the pointer it is given, so the
// object behind it must outlive its use. Null clears such an option.
int32_t specNodeSetOption(SpecNode* node, int32_t id, void* value) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  SpecNodeSettings& settings = state->settings;
  switch (id) {
    case kSpecOptionEntryFilter:
      settings.entryFilter = static_cast<SpecEntryFilter*>(value);
      return 0;
    case kSpecOptionMessageFilter:
      // The message filter lives in the state, not in the settings, so a clone has to copy it
      // separately.
      state->messageFilter = static_cast<SpecMessageFilter*>(value);
      return 0;
    case kSpecOptionSeasonLength:
      if (value == nullptr) return kSpecBadArgument;
      std::memcpy(&settings.seasonLength, value, sizeof settings.seasonLength);
      return 0;
    case kSpecOptionLoader:
      settings.loader = static_cast<SpecLoader*>(value);
      return 0;
    case kSpecOptionLoaderContext:
      settings.loaderContext = value;
      return 0;
    case kSpecOptionJournal:
      settings.journal = static_cast<HostMessageSink*>(value);
      // Both copies must change together: reports read the state's journal, while a clone takes
      // its journal from the settings.
      state->journal = settings.journal;
      return 0;
    default:
      return kSpecBadArgument;
  }
}

// Refreshes the view, then judges the list. Emptiness is tested first: a list with no members and
// two missing ones gives kSpecEmptyList, not kSpecMissingSpecs.
int32_t specNodeSummary(SpecNode* node) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  fillView(state);
  if (state->rootList.memberCount <= 0) return kSpecEmptyList;
  if (state->view.missingCount > 0) return kSpecMissingSpecs;
  return 0;
}

// A negative result from the visitor ends the walk early, yet the return is still 0; a visitor
// that needs to tell its caller why must do so through `user`.
int32_t specNodeForEachModel(SpecNode* node, SpecModelVisitor visitor, void* user) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr || visitor == nullptr) return 0;
  SpecLink* cursor = nullptr;
  while (SpecEntry* entry = specManagerNext(state->manager, &cursor)) {
    SpecModelVisit visit{entry};
    if (visitor(user, node, &visit) < 0) break;
  }
  return 0;
}

int32_t specNodeForEachVariable(SpecNode* node, SpecVariableVisitor visitor, void* user) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr || visitor == nullptr) return 0;
  for (SpecVariableRow* row = state->indexHead; row != nullptr; row = row->next) {
    // A row without a symbol is still visited, with roles 0.
    const uint32_t roles = row->symbol != nullptr ? row->symbol->roles : 0;
    SpecVariableVisit visit{row->upperName, row->key.length, roles};
    if (visitor(user, node, &visit, roles) < 0) break;
  }
  return 0;
}

// Start with *cursor null and pass it back unchanged. After the last row *cursor is null again, so
// one more call starts over at the first. Rows must not be reset between calls, as the cursor is
// the row itself.
SpecSymbol* specNodeNextVariable(SpecNode* node, void** cursor, SpecCountedName* name) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr || cursor == nullptr) return nullptr;
  auto* row = static_cast<SpecVariableRow*>(*cursor);
  row = row == nullptr ? state->indexHead : row->next;
  *cursor = row;
  if (row == nullptr) return nullptr;
  if (name != nullptr) {
    name->count = static_cast<int16_t>(row->writtenLength);
    // The name is copied as written, without a terminator; the count gives its length, and `name`
    // must have room for that many units.
    std::memcpy(name->units, row->writtenName, static_cast<size_t>(row->writtenLength) * 2);
  }
  return row->symbol;
}
