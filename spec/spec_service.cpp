// A SpecService's life: open (the service pool, journal, registry tree, lock and transcoder, and
// its registration with the extension's tracker), clear, close and the status report. The
// registry operations on the nodes are in spec_service_registry.cpp.
#include "spec/spec_service.h"

#include "runtime/messages.h"
#include "spec/spec_node_state.h"
#include "spec/spec_service_state.h"
#include "spec/xml_support.h"
#include "tidemark/host/creation_records.h"

namespace spec_service {

// Leaves the entries themselves in place: nothing is unlinked or freed here, so the tree keeps its
// shape during the walk and the caller must follow with emptying or releasing the service pool. A
// null registry, as after an open that failed early, means there is nothing to walk.
void destroyAllNodes(SpecServiceState* state) {
  HostContainer* registry = state->registry;
  if (registry == nullptr) return;
  auto* entry = static_cast<SpecRegistryEntry*>(registry->first(registry, &state->registryRoot));
  while (entry != nullptr) {
    // The successor is found by the entry's key, which stays valid until the pool goes.
    auto* next =
        static_cast<SpecRegistryEntry*>(registry->next(registry, &state->registryRoot, entry));
    if (SpecNodeState* node = specStateOf(entry->node); node != nullptr) {
      node->ownedByService = 1;  // its block goes with the service pool
      specNodeDestroy(entry->node);
    }
    entry->node = nullptr;
    // The count is overwritten, not counted down, so references clients still hold do not keep a
    // node alive; their pointers are dead after this.
    entry->references.value = 0;
    rtTaggedWordRelease(&entry->references);
    entry = next;
  }
  // Dropping the root forgets every entry at once, so the same container can start again with an
  // empty tree.
  state->registryRoot = nullptr;
}

}  // namespace spec_service

namespace {

// The registry tree's descriptor: text keys 16 bytes into each entry.
constexpr ContainerDescriptor kRegistryDescriptor{1, 16, kContainerKeyText, 1, 0};

// State, table and handle share one block and point into each other, so the block must never be
// moved or copied. The options pointer may be set before the options are filled in, because it
// addresses the block's own copy.
void fillTable(SpecServiceObject* object, ExtensionHeader* extension) {
  SpecServiceTable& t = object->table;
  t.state = &object->state;
  t.extension = extension;
  t.options = &object->state.options;
  t.clear = specServiceClear;
  t.reportStatus = specServiceReportStatus;
  t.getNode = specServiceGetNode;
  t.nextNode = specServiceNextNode;
  t.findNode = specServiceFindNode;
  object->service.destroy = specServiceClose;
  object->service.table = &object->table;
}

// Everything but the handle itself, in the order close releases it.
void releaseParts(SpecServiceState* state) {
  // Nodes go first, while the registry that finds them and the pool that holds their blocks still
  // exist. Each part is tested for null, so this also serves an open that stopped halfway.
  spec_service::destroyAllNodes(state);
  if (state->registry != nullptr) state->registry->release(state->registry);
  state->registry = nullptr;
  // Only a transcoder the service obtained itself is released; one equal to the client's pointer
  // in the options stays the client's.
  if (state->transcoder != nullptr && state->transcoder != state->options.transcoder)
    state->transcoder->release(state->transcoder);
  state->transcoder = nullptr;
  if (state->lock != nullptr) state->lock->release(state->lock);
  state->lock = nullptr;
  // Released after the lock, which was created with this journal. A client's journal is never in
  // createdJournal, so it is only forgotten.
  if (state->createdJournal != nullptr) state->createdJournal->release(state->createdJournal);
  state->createdJournal = nullptr;
  state->journal = nullptr;
  if (state->pool != nullptr) state->pool->release(state->pool);
  state->pool = nullptr;
}

}  // namespace

SpecService* specOpenService(ExtensionHeader* extension, const SpecServiceOptions* options,
                             HostMessageSink* sink, void*) {
  SpecExtensionState* ext = specExtensionOf(extension);
  if (ext == nullptr || ext->pool == nullptr || ext->host == nullptr || options == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusInvalid));
    return nullptr;
  }
  HostPool* extPool = ext->pool;
  // The handle comes from the extension's pool, not the service's, so it outlives releaseParts and
  // can be freed last. Zero filling is what lets releaseParts tell which parts were made.
  auto* object = static_cast<SpecServiceObject*>(
      extPool->allocate(extPool, sizeof(SpecServiceObject), kPoolZeroFill));
  if (object == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    return nullptr;
  }
  fillTable(object, extension);
  SpecServiceState& state = object->state;
  // The structure is copied, but the journal and transcoder in it are kept as pointers, so those
  // two must outlive the service.
  state.options = *options;
  state.host = ext->host;
  state.extension = extension;
  HostServices* host = state.host;
  bool ok = false;
  // Runs once; a break at any step leaves ok false and leads to the single cleanup below.
  do {
    // A service without a lock is used by one thread: its pool's first record word says so.
    const HostPoolAttributes poolRecord = hostPoolAttributes(options->locked == 0);
    state.pool = host->createPool(host, &poolRecord, nullptr, nullptr);
    if (state.pool == nullptr) {
      if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
      break;
    }
    state.journal = options->journal;
    if (state.journal == nullptr) {
      const HostJournalAttributes journalRecord = hostJournalAttributes();
      state.createdJournal = host->createJournal(host, &journalRecord, nullptr, "ZOLMJournal");
      if (state.createdJournal == nullptr) {
        if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
        break;
      }
      state.journal = state.createdJournal;
    }
    state.registry = ext->treeService != nullptr
                         ? ext->treeService->createContainer(ext->treeService, &kRegistryDescriptor,
                                                             sink, "ZOLMRegistry")
                         : nullptr;
    if (state.registry == nullptr) break;
    if (options->locked != 0) {
      const HostLockAttributes lockRecord = hostLockAttributes(true);
      state.lock = host->createLock(host, &lockRecord, state.journal, nullptr);
      if (state.lock == nullptr) break;
    }
    // For UTF-16 the transcoder stays null, even when the client supplied one.
    if (options->encoding != kEncodingUtf16) {
      state.transcoder = options->transcoder != nullptr
                             ? options->transcoder
                             : specGetTranscoder(options->encoding, sink);
      if (state.transcoder == nullptr) {
        rtPrintMessage(sink, 4, u"Unable to get NC transcoder\n", 0);
        break;
      }
    }
    rtTaggedWordInit(&state.nodeCounter, 0);
    HostTracker* tracker = ext->tracker;
    int32_t status = 0;
    // Registration is the last step that can fail, so the cleanup never has to unregister. Success
    // is judged by a nonzero handle, not by status: without a tracker both are 0 and
    // kHostStatusInvalid is reported.
    const int64_t handle = tracker != nullptr
                               ? tracker->registerObject(tracker, 0, 1, &object->service,
                                                         &state.trackerHandle, 0, 0, &status)
                               : 0;
    if (handle == 0) {
      if (sink != nullptr)
        rtReportStatus(sink, 4, status != 0 ? status : static_cast<int32_t>(kHostStatusInvalid));
      break;
    }
    state.trackerHandle = handle;
    ok = true;
  } while (false);
  if (!ok) {
    releaseParts(&state);
    extPool->free(extPool, object);
    return nullptr;
  }
  object->service.magic = kExtensionMagic;
  return &object->service;
}

// Takes no registry lock, since it releases that lock itself; no other call may be running on the
// service.
int32_t specServiceClose(SpecService* service) {
  SpecServiceState* state = specServiceStateOf(service);
  if (state == nullptr) return kSpecBadArgument;
  SpecExtensionState* ext = specExtensionOf(state->extension);
  // Skipped while the extension is closing, when the tracker is itself destroying what is still
  // open.
  if (state->trackerHandle != 0 && ext != nullptr && ext->closing == 0 && ext->tracker != nullptr)
    ext->tracker->unregisterObject(ext->tracker, 0x8000000, state->trackerHandle, service);
  state->trackerHandle = 0;
  releaseParts(state);
  service->magic = 0;
  // Frees the whole object through the handle's address, which requires the handle to be the
  // object's first member.
  if (ext != nullptr && ext->pool != nullptr) ext->pool->free(ext->pool, service);
  return 0;
}

// Empties the service but keeps it open: registry container, lock, transcoder and tracker
// registration all remain for new nodes. Node pointers obtained earlier become invalid.
int32_t specServiceClear(SpecService* service) {
  SpecServiceState* state = specServiceStateOf(service);
  if (state == nullptr) return kSpecBadArgument;
  const spec_service::RegistryLock lock(state);
  if (!lock.held()) return kSpecLockFailed;
  state->clearing = 1;
  spec_service::destroyAllNodes(state);
  rtTaggedWordInit(&state->nodeCounter, 0);
  // Only the service's own journal is cleared; a client's journal keeps its messages.
  if (state->createdJournal != nullptr) state->createdJournal->clear(state->createdJournal);
  // Must come after destroyAllNodes, which still reads the entries and node blocks this gives
  // back.
  state->pool->empty(state->pool);
  state->clearing = 0;
  return 0;
}

// An unusable service gives 0, meaning no message was issued, where clear and close return
// kSpecBadArgument.
int32_t specServiceReportStatus(SpecService* service, int32_t status, HostMessageSink* sink) {
  SpecServiceState* state = specServiceStateOf(service);
  if (state == nullptr) return 0;
  return specStatusToMessage(sink != nullptr ? sink : state->journal, status, u"", 0);
}
