// The spec-service extension's entry and destroy: its pool, the container service with the
// container of every node's variable index, the lock, the XML support record, and the tracker
// whose cleanup destroys the services and standalone nodes still open when the extension goes.
#include <cstring>

#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/own_pool.h"
#include "spec/spec_service.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

// The variable index of every node: text keys 24 bytes into each row.
constexpr ContainerDescriptor kVariableDescriptor{1, 24, kContainerKeyText, 1, 0};

// The header, the interface block and the extension state in one allocation.
struct ExtensionObject {
  ExtensionHeader header;
  SpecInterfaceBlock block;
  SpecExtensionState state;
};

// The tracker's cleanup: destroys what is still registered through its own destroy (word 2 of
// services and standalone nodes alike).
int64_t destroyTracked(HostTrackerEntry* entry, int64_t, int64_t, int64_t) {
  if (entry == nullptr || entry->object == nullptr) return 0;
  // Both kinds of tracked object keep their destroy in word 2; it tells which kind this is.
  const auto* object = static_cast<const uint8_t*>(entry->object);
  int32_t (*closeService)(SpecService*) = nullptr;
  std::memcpy(&closeService, object + 16, sizeof closeService);
  if (closeService == specServiceClose) {
    specServiceClose(static_cast<SpecService*>(entry->object));
    return 0;
  }
  int32_t (*destroyNode)(SpecNode*) = nullptr;
  std::memcpy(&destroyNode, object + 16, sizeof destroyNode);
  if (destroyNode == specNodeDestroy) specNodeDestroy(static_cast<SpecNode*>(entry->object));
  return 0;
}

// Releases what the state holds, in the order of destroy, ending with the pool (which holds the
// extension object itself).
void releaseExtension(SpecExtensionState* ext) {
  ext->closing = 1;
  if (ext->tracker != nullptr) ext->tracker->release(ext->tracker);
  ext->tracker = nullptr;
  if (ext->variableTree != nullptr) ext->variableTree->release(ext->variableTree);
  ext->variableTree = nullptr;
  if (ext->treeService != nullptr) ext->treeService->release(ext->treeService);
  ext->treeService = nullptr;
  if (ext->xml.initialised != 0) specReleaseXml(&ext->xml);
  if (ext->lock != nullptr) ext->lock->release(ext->lock);
  ext->lock = nullptr;
  HostPool* pool = ext->pool;
  if (pool != nullptr) pool->release(pool);
}

}  // namespace

ExtensionHeader* specCreateExtension(HostServices* host, HostMessageSink* sink) {
  if (host == nullptr) return nullptr;
  HostPool* pool = nullptr;
  auto* object = rtCreateInOwnPool<ExtensionObject>(host, "ZOLMPool", sink, &pool);
  if (object == nullptr) return nullptr;
  SpecExtensionState& ext = object->state;
  ext.host = host;
  ext.header = &object->header;
  ext.pool = pool;

  bool ok = false;
  do {
    ext.treeService = hostLoadService<ContainerService>(host, kHostContainerService, sink);
    if (ext.treeService == nullptr) break;
    ext.variableTree =
        ext.treeService->createContainer(ext.treeService, &kVariableDescriptor, sink, "ZOLMVars");
    if (ext.variableTree == nullptr) {
      if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
      break;
    }
    const HostLockAttributes lockRecord = hostLockAttributes(false);
    ext.lock = host->createLock(host, &lockRecord, sink, nullptr);
    if (ext.lock == nullptr) {
      rtPrintMessage(sink, 4, u"VXLUMEN lock create failed", 0);
      break;
    }
    if (specInitXml(&ext.xml, sink) != 0) {
      rtPrintMessage(sink, 4, u"VXLUMEN XML init failed", 0);
      break;
    }
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(3);
    ext.tracker = host->createTracker(host, &trackerRecord, sink, "ZOLMTracker");
    if (ext.tracker == nullptr) {
      rtPrintMessage(sink, 4, u"VXLUMEN track create failed\n", 0);
      break;
    }
    ext.tracker->installCleanup(ext.tracker, 1, destroyTracked);
    ext.tracker->installCleanup(ext.tracker, 2, destroyTracked);
    ok = true;
  } while (false);
  if (!ok) {
    releaseExtension(&ext);
    return nullptr;
  }

  object->block.state = &ext;
  object->block.openService = specOpenService;
  object->block.createStandaloneNode = specCreateStandaloneNode;
  ExtensionHeader& header = object->header;
  header.magic = kExtensionMagic;
  header.name = "VXLUMEN";
  header.interfaceVersion = rtInterfaceVersion;
  header.componentVersion = rtComponentVersion;
  header.destroy = specDestroyExtension;
  header.interfaceBlock = &object->block;
  return &header;
}

int32_t specDestroyExtension(ExtensionHeader* header) {
  SpecExtensionState* ext = specExtensionOf(header);
  if (ext == nullptr || header->magic != kExtensionMagic) return 0;
  header->magic = 0;
  releaseExtension(ext);
  return 0;
}
