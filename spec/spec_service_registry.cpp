// The registry operations of a SpecService: get-or-create a node by name with a reference
// count, find a node, walk the registry in name order, and release a reference (the last one
// destroys the node and removes its name). Every operation holds the service's lock, if any.
#include <cstring>

#include "runtime/atomics.h"
#include "runtime/messages.h"
#include "runtime/wide_text.h"
#include "spec/fixed_name.h"
#include "spec/spec_node_state.h"
#include "spec/spec_service.h"
#include "spec/spec_service_state.h"

namespace spec_service {

bool upperName(const char16_t* name, int64_t length, char16_t (&upper)[32]) {
  if (name == nullptr || length < 1 || length > kSpecFixedNameUnits) return false;
  std::memcpy(upper, name, static_cast<size_t>(length) * 2);
  rtWideUpcase(upper, length);
  return true;
}

SpecRegistryEntry* findEntry(SpecServiceState* state, const char16_t* upper, int32_t length) {
  const ContainerTextKey key{upper, length};
  return static_cast<SpecRegistryEntry*>(
      state->registry->find(state->registry, &state->registryRoot, &key));
}

}  // namespace spec_service

namespace {

using spec_service::RegistryLock;

// Messages of the registry go to the caller's sink, else to the service's journal.
HostMessageSink* sinkFor(const SpecServiceState* state, HostMessageSink* sink) {
  return sink != nullptr ? sink : state->journal;
}

// The decimal text of a positive counter value; gives its length.
int32_t decimalName(int64_t value, char16_t (&out)[32]) {
  char16_t digits[20];
  int32_t count = 0;
  uint64_t v = static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int32_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// Takes the entry out of the registry tree. The container keeps no removal of its own, so the
// tree is rebuilt from the other entries, chained in name order first.
void removeEntry(SpecServiceState* state, SpecRegistryEntry* removed) {
  HostContainer* registry = state->registry;
  SpecRegistryEntry* head = nullptr;
  SpecRegistryEntry** tail = &head;
  for (auto* e = static_cast<SpecRegistryEntry*>(registry->first(registry, &state->registryRoot));
       e != nullptr;
       e = static_cast<SpecRegistryEntry*>(registry->next(registry, &state->registryRoot, e))) {
    if (e == removed) continue;
    *tail = e;
    tail = &e->chain;
  }
  *tail = nullptr;
  state->registryRoot = nullptr;
  for (SpecRegistryEntry* e = head; e != nullptr;) {
    SpecRegistryEntry* next = e->chain;
    e->chain = nullptr;
    registry->insert(registry, &state->registryRoot, e);
    e = next;
  }
  removed->treeLinks[0] = removed->treeLinks[1] = nullptr;
}

}  // namespace

SpecNode* specServiceGetNode(SpecService* service, const SpecNodeSettings* settings,
                             HostMessageSink* sink, int32_t* status) {
  int32_t ignored = 0;
  int32_t& result = status != nullptr ? *status : ignored;
  SpecServiceState* state = specServiceStateOf(service);
  char16_t given[32];
  if (state == nullptr || settings == nullptr ||
      !spec_service::upperName(settings->name, settings->nameLength, given)) {
    result = kSpecBadArgument;
    return nullptr;
  }
  const RegistryLock lock(state);
  if (!lock.held()) {
    result = kSpecLockFailed;
    return nullptr;
  }
  HostMessageSink* out = sinkFor(state, sink);
  char16_t name[32];
  int32_t length = 0;
  if (state->options.named != 0) {
    length = settings->nameLength;
    std::memcpy(name, given, sizeof name);
    if (SpecRegistryEntry* entry = spec_service::findEntry(state, name, length)) {
      rtAtomicAdd(&entry->references.value, 1);
      rtPrintMessage(out, 2, u"Use existing ZOLMNODE %.*s\n", 0, length, name);
      result = 0;
      return entry->node;
    }
  } else {
    length = decimalName(rtAtomicAdd(&state->nodeCounter.value, 1), name);
  }

  HostPool* pool = state->pool;
  auto* entry = static_cast<SpecRegistryEntry*>(
      pool->allocate(pool, sizeof(SpecRegistryEntry), kPoolZeroFill));
  if (entry == nullptr) {
    rtPrintMessage(out, 4, u"Unable to allocate ZOLMNODE %.*s\n", 0, length, name);
    result = kSpecNoMemory;
    return nullptr;
  }
  SpecNodeSettings copy = *settings;
  if (copy.transcoder == nullptr) copy.transcoder = state->transcoder;
  if (copy.journal == nullptr) copy.journal = state->journal;
  int32_t created = 0;
  SpecNode* node = specCreateNode(pool, state->extension, name, length, &copy, sink, &created);
  if (node == nullptr) {
    rtPrintMessage(out, 4, u"ZOLM %.*s creation failed\n", 0, length, name);
    pool->free(pool, entry);
    result = created != 0 ? created : kSpecNoMemory;
    return nullptr;
  }
  node->table->service = service;
  std::memcpy(entry->name, name, sizeof name);
  entry->key = ContainerTextKey{entry->name, length};
  entry->node = node;
  rtTaggedWordInit(&entry->references, 1);
  if (state->registry->insert(state->registry, &state->registryRoot, entry) != entry) {
    specNodeDestroy(node);
    pool->free(pool, entry);
    result = kSpecLockFailed;
    return nullptr;
  }
  node->destroy = specServiceReleaseNode;
  specStateOf(node)->registryEntry = entry;
  result = 0;
  return node;
}

SpecNode* specServiceFindNode(SpecService* service, const char16_t* name, int64_t length) {
  SpecServiceState* state = specServiceStateOf(service);
  char16_t upper[32];
  if (state == nullptr || !spec_service::upperName(name, length, upper)) return nullptr;
  const RegistryLock lock(state);
  if (!lock.held()) return nullptr;
  SpecRegistryEntry* entry = spec_service::findEntry(state, upper, static_cast<int32_t>(length));
  return entry != nullptr ? entry->node : nullptr;
}

int32_t specServiceNextNode(SpecService* service, void** cursor, SpecNode** node) {
  SpecServiceState* state = specServiceStateOf(service);
  if (state == nullptr || cursor == nullptr || node == nullptr) return kSpecBadArgument;
  const RegistryLock lock(state);
  if (!lock.held()) return kSpecLockFailed;
  HostContainer* registry = state->registry;
  auto* entry = static_cast<SpecRegistryEntry*>(
      *cursor == nullptr ? registry->first(registry, &state->registryRoot)
                         : registry->next(registry, &state->registryRoot, *cursor));
  *node = entry != nullptr ? entry->node : nullptr;
  *cursor = entry;
  return 0;
}

int32_t specServiceReleaseNode(SpecNode* node) {
  SpecNodeState* nodeState = specStateOf(node);
  if (nodeState == nullptr) return kSpecBadArgument;
  auto* entry = static_cast<SpecRegistryEntry*>(nodeState->registryEntry);
  auto* service = static_cast<SpecService*>(node->table->service);
  SpecServiceState* state = specServiceStateOf(service);
  if (entry == nullptr || state == nullptr) return kSpecBadArgument;
  // The count is changed under the lock as well: a lookup that finds the entry must not hand out
  // a node whose last reference is being released at the same time.
  const RegistryLock lock(state);
  if (!lock.held()) return kSpecLockFailed;
  if (!rtTaggedWordInUse(&entry->references)) return kSpecBadState;
  if (rtAtomicAdd(&entry->references.value, -1) > 0) return 0;
  const int32_t destroyed = specNodeDestroy(node);
  removeEntry(state, entry);
  entry->node = nullptr;
  entry->references.value = 0;
  rtTaggedWordRelease(&entry->references);
  state->pool->free(state->pool, entry);
  return destroyed;
}
