// Resolving a spec node: every specification of the loaded lists is parsed once by its kind's
// reader, the lists' predefined events are added to the ARIMAX and UCM specifications as
// symbols, and the variables the specifications need are indexed by upper-cased name (in the
// extension's container, over the node's own root word).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "runtime/wide_text.h"
#include "spec/arimax_spec.h"
#include "spec/esm_spec.h"
#include "spec/ext_spec.h"
#include "spec/fixed_name.h"
#include "spec/idm_spec.h"
#include "spec/spec_node.h"
#include "spec/spec_node_state.h"
#include "spec/spec_records.h"
#include "spec/ucm_spec.h"

using spec_node::report;

namespace {

bool isList(int32_t kind) {
  return kind == kSpecKindModelSelection || kind == kSpecKindModelCombination;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b.data(),
                           static_cast<int64_t>(b.size())) == 1;
}

std::u16string_view symbolName(const SpecSymbol* symbol) {
  const int64_t length = symbol->nameLength < 0 ? 0 : symbol->nameLength;
  return {symbol->name, static_cast<size_t>(length > 32 ? 32 : length)};
}

// Parses a member's text with the reader of its kind; null for kinds without a reader.
int32_t readSpecification(SpecNodeState* state, const SpecEntry* entry, SpecHeader** out) {
  *out = nullptr;
  SpecExtensionState* ext = spec_node::extensionOf(state);
  if (ext == nullptr || entry->text == nullptr) return kSpecUnreadable;
  const XmlSupport* xml = &ext->xml;
  HostPool* pool = state->nodePool;
  const int64_t bytes = 2 * int64_t{entry->textLength};
  HostMessageSink* sink = spec_node::readerSink(state);
  int32_t status = 0;
  switch (entry->kind) {
    case kSpecKindArimax: {
      ArimaxSpecRecord* record = nullptr;
      status = specReadArimaxSpec(xml, pool, kEncodingUtf16, entry->text, bytes,
                                  state->settings.seasonLength, &record, sink);
      if (status == 0) *out = &record->header;
      break;
    }
    case kSpecKindUcm: {
      UcmSpecRecord* record = nullptr;
      status = specReadUcmSpec(xml, pool, kEncodingUtf16, entry->text, bytes, &record, sink);
      if (status == 0) *out = &record->header;
      break;
    }
    case kSpecKindEsm: {
      EsmSpecRecord* record = nullptr;
      status = specReadEsmSpec(xml, pool, kEncodingUtf16, entry->text, bytes, &record, sink);
      if (status == 0) *out = &record->header;
      break;
    }
    case kSpecKindIdm: {
      IdmSpecRecord* record = nullptr;
      status = specReadIdmSpec(xml, pool, kEncodingUtf16, entry->text, bytes, &record, sink);
      if (status == 0) *out = &record->header;
      break;
    }
    case kSpecKindExt: {
      ExtSpecRecord* record = nullptr;
      status = specReadExtSpec(xml, pool, kEncodingUtf16, entry->text, bytes, &record, sink);
      if (status == 0) *out = &record->header;
      break;
    }
    default:
      return 0;
  }
  return status == 0 && *out != nullptr ? 0 : kSpecUnreadable;
}

// Appends a symbol at the end of the record's circular symbol list (from the record's pool).
SpecSymbol* appendSymbol(SpecHeader* header, std::u16string_view name, uint32_t roles) {
  HostPool* pool = header->pool;
  if (pool == nullptr || name.size() > 32) return nullptr;
  auto* symbol = static_cast<SpecSymbol*>(pool->allocate(pool, sizeof(SpecSymbol), kPoolZeroFill));
  if (symbol == nullptr) return nullptr;
  specCopyName(name.data(), static_cast<int64_t>(name.size()), symbol->name, 32);
  symbol->nameLength = static_cast<int16_t>(name.size());
  symbol->roles = roles;
  specLinkSymbol(header, symbol);
  return symbol;
}

// The roles of a predefined event: an input that is an event, or a trend keyword when the
// name is one (a seasonal one also difference-free), and difference-free when the binding says.
uint32_t predefinedRoles(std::u16string_view name, int32_t nodiff) {
  const int32_t trend = specTrendCode(name.data(), static_cast<int64_t>(name.size()));
  uint32_t roles = kSpecRoleInput | (trend != 0 ? kSpecRoleTrendKeyword : kSpecRoleEvent);
  if ((trend & kSpecTrendSeasonal) != 0) roles |= kSpecRoleNodeEvent;
  if (nodiff != 0) roles |= kSpecRoleNodeEvent;
  return roles;
}

// Adds the member's Event bindings of model "_NONE_" to the specification as symbols.
int32_t addPredefinedEvents(SpecNodeState* state, const SpecEntry* entry, SpecHeader* header) {
  for (int32_t i = 0; i < entry->eventCount; ++i) {
    const SpecBinding& binding = entry->events[i];
    if (!equalNoCase(specFixedNameView(binding.modelName), u"_NONE_")) continue;
    std::u16string_view event = specFixedNameView(binding.dataName);
    if (equalNoCase(event, u"SEASONALDUMMIES")) event = u"SEASONAL";
    bool held = false;
    for (SpecSymbol* s = specFirstSymbol(header); s != nullptr && !held;
         s = specNextSymbol(header, s)) {
      held = equalNoCase(symbolName(s), event);
    }
    if (held) {
      report(state, 3, kSpecMessageEventExists, specFixedNameView(entry->name), event);
      continue;
    }
    if (appendSymbol(header, event, predefinedRoles(event, binding.nodiff)) == nullptr)
      return kSpecNoMemory;
  }
  return 0;
}

// Makes sure `count` free rows are at hand, growing the index in one block.
bool reserveRows(SpecNodeState* state, int64_t count) {
  if (state->freeCount >= count) return true;
  const int64_t rows = std::max(2 * state->capacity, count);
  HostPool* pool = state->nodePool;
  auto* block = static_cast<SpecVariableRow*>(
      pool->allocate(pool, rows * static_cast<int64_t>(sizeof(SpecVariableRow)), kPoolZeroFill));
  if (block == nullptr) return false;
  for (int64_t i = rows - 1; i >= 0; --i) {
    block[i].next = state->freeRows;
    state->freeRows = &block[i];
  }
  state->freeCount += rows;
  state->capacity += rows;
  return true;
}

// The variable a symbol stands for: the data name of the member's Input binding of that model
// name, else the event of its Event binding (the symbol then is an event), else its own name.
std::u16string_view variableOf(const SpecEntry* entry, SpecSymbol* symbol) {
  const std::u16string_view name = symbolName(symbol);
  for (int32_t i = 0; i < entry->inputCount; ++i) {
    if (equalNoCase(specFixedNameView(entry->inputs[i].modelName), name))
      return specFixedNameView(entry->inputs[i].dataName);
  }
  for (int32_t i = 0; i < entry->eventCount; ++i) {
    if (equalNoCase(specFixedNameView(entry->events[i].modelName), name)) {
      symbol->roles |= kSpecRoleEvent;
      return specFixedNameView(entry->events[i].dataName);
    }
  }
  return name;
}

int32_t indexSymbols(SpecNodeState* state, const SpecEntry* entry, SpecHeader* header) {
  SpecExtensionState* ext = spec_node::extensionOf(state);
  if (ext == nullptr || ext->variableTree == nullptr) return kSpecBadState;
  if (!reserveRows(state, header->symbolCount)) return kSpecNoMemory;
  for (SpecSymbol* symbol = specFirstSymbol(header); symbol != nullptr;
       symbol = specNextSymbol(header, symbol)) {
    if (symbol->roles == 0) symbol->roles = kSpecRoleInput;
    const std::u16string_view written = variableOf(entry, symbol);
    if (state->freeRows == nullptr && !reserveRows(state, 1)) return kSpecNoMemory;
    SpecVariableRow* row = state->freeRows;
    std::memset(row->treeLinks, 0, sizeof row->treeLinks);
    std::memcpy(row->upperName, written.data(), written.size() * 2);
    rtWideUpcase(row->upperName, static_cast<int64_t>(written.size()));
    row->key = {row->upperName, static_cast<int32_t>(written.size())};
    if (ext->variableTree->insert(ext->variableTree, &state->indexRoot, row) != row) continue;
    state->freeRows = row->next;
    --state->freeCount;
    row->next = nullptr;
    row->writtenName = written.data();
    row->writtenLength = static_cast<int32_t>(written.size());
    row->symbol = symbol;
    if (state->indexTail == nullptr) {
      state->indexHead = row;
    } else {
      state->indexTail->next = row;
    }
    state->indexTail = row;
    ++state->indexCount;
  }
  return 0;
}

// Parses one specification member (once per registered entry) and does what follows a parse.
int32_t resolveMember(SpecNodeState* state, SpecEntry* member) {
  SpecEntry* held = specNodeOf(static_cast<SpecLink*>(member->managerLink));
  if (held == nullptr) held = member;
  if (held->record == nullptr) {
    SpecHeader* header = nullptr;
    if (readSpecification(state, held, &header) != 0) {
      report(state, 4, kSpecMessageUnreadable, specFixedNameView(member->name));
      return kSpecUnreadable;
    }
    if (header == nullptr) return 0;  // a kind without a reader (score documents)
    held->record = header;
    state->view.predefinedBits |= header->predefinedBits;
    if (held->kind == kSpecKindArimax || held->kind == kSpecKindUcm) {
      if (const int32_t status = addPredefinedEvents(state, held, header); status != 0)
        return status;
    }
    if (header->symbolCount > 0) {
      if (const int32_t status = indexSymbols(state, held, header); status != 0) return status;
    }
  }
  member->record = held->record;
  return 0;
}

int32_t resolveList(SpecNodeState* state, ModelSelection* list) {
  if (list == nullptr || list->resolved != 0) return 0;
  for (int32_t i = 0; i < list->memberCount; ++i) {
    SpecEntry* member = list->members[i];
    if (member == nullptr || member->kind == kSpecKindUnknown || member->kind == kSpecKindInactive)
      continue;
    const int32_t status = isList(member->kind)
                               ? resolveList(state, static_cast<ModelSelection*>(member->record))
                               : resolveMember(state, member);
    if (status != 0) return status;
  }
  list->resolved = 1;
  return 0;
}

}  // namespace

int32_t specNodeResolve(SpecNode* node) {
  SpecNodeState* state = specStateOf(node);
  if (state == nullptr) return kSpecBadArgument;
  if (state->view.resolved != 0) return kSpecBadState;
  if (state->rootEntry.record == nullptr || state->rootList.memberCount <= 0) return kSpecEmptyList;
  if (const int32_t status = resolveList(state, &state->rootList); status != 0) return status;
  state->view.resolved = 1;
  return 0;
}
