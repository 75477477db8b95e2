// Creation and destruction of an engine extension object, its version query, the shared spec
// parser set up once under the extension lock, and the release of the snapshot services.
#include "framework/engine_extension.h"

#include <cstring>

#include "framework/model_object.h"
#include "framework/status_trace.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/tracker_callback.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

// Builds the object that an engine's model objects share, sets up its spec parser on demand and
// takes everything down again. Creation acquires the pool, the container service with two indexes,
// the tracker and the lock in turn, and a failure after the block is allocated goes through the
// same release routine as normal destruction. Header, interface block and framework data lie in
// one pool block, so releasing the pool has to come last. Model objects reach the tracker through
// their extension when they leave it.
constexpr int32_t kLockExclusive = 1;
constexpr int32_t kLockWait = 1;
constexpr int64_t kTrackerCleanupEvent = 1;

// Adding 7 and clearing the low three bits gives the next multiple of 8: 41 becomes 48, and 48
// stays 48.
int64_t roundUp8(int64_t size) { return (size + 7) & ~int64_t{7}; }

// Tests the magic before following the interface word, so a header whose creation has not finished
// gives null, just as a null one does.
EngineInterfaceBlock* interfaceOf(ExtensionHeader* header) {
  return header != nullptr && header->magic == kExtensionMagic
             ? static_cast<EngineInterfaceBlock*>(header->interfaceBlock)
             : nullptr;
}

HostContainer* createIndex(ContainerService* service, uint32_t keyOffset, uint32_t keyKind,
                           const char* name) {
  const ContainerDescriptor descriptor{1, keyOffset, keyKind, 1, 0};
  return service->createContainer(service, &descriptor, nullptr, name);
}

// Releases everything the framework data holds, in the order of destruction, ending with the
// extension pool (which frees the extension object and so the framework data itself).
void releaseFramework(EngineFrameworkData* fw) {
  // Must be set before the tracker is released: that release destroys the remaining model objects
  // while fw->tracker is still non-null, and moUntrack relies on this flag to stay out of the
  // tracker then.
  fw->closing = 1;
  if (fw->tracker != nullptr) {
    HostTracker* tracker = fw->tracker;
    tracker->release(tracker);  // destroys the model objects still registered
    fw->tracker = nullptr;
  }
  if (fw->lock != nullptr) {
    fw->lock->release(fw->lock);
    fw->lock = nullptr;
  }
  moExtReleaseSnapServices(fw);
  if (fw->parser.initialised != 0) specReleaseXml(&fw->parser);
  if (fw->numberIndex != nullptr) {
    fw->numberIndex->release(fw->numberIndex);
    fw->numberIndex = nullptr;
  }
  if (fw->nameIndex != nullptr) {
    fw->nameIndex->release(fw->nameIndex);
    fw->nameIndex = nullptr;
  }
  // Released after the two indexes, which were created through this service.
  if (fw->containers != nullptr) {
    fw->containers->release(fw->containers);
    fw->containers = nullptr;
  }
  fw->parserReady = RtTaggedWord{};
  fw->snapshotReady = RtTaggedWord{};
  // fw lies in this pool, so neither it nor the header may be touched after the release.
  HostPool* pool = fw->pool;
  pool->release(pool);
}

// Word 2 of a sibling service releases it.
template <typename Service>
void releaseService(Service*& service) {
  if (service == nullptr) return;
  service->release(service);
  service = nullptr;
}

}  // namespace

EngineFrameworkData* moExtFramework(ExtensionHeader* header) {
  EngineInterfaceBlock* block = interfaceOf(header);
  return block != nullptr ? block->framework : nullptr;
}

extern "C" int32_t moExtCreate(HostServices* host, HostMessageSink* sink, int64_t headerSize,
                               const int32_t version[3], const char* moduleName,
                               ExtensionHeader** out) {
  // Cleared before the arguments are checked, so a caller that passes an out pointer finds null
  // there after any failure.
  if (out != nullptr) *out = nullptr;
  if (host == nullptr || version == nullptr || out == nullptr ||
      headerSize < static_cast<int64_t>(sizeof(ExtensionHeader))) {
    return kMoBadArgument;
  }
  const HostPoolAttributes poolRecord = hostPoolAttributes();
  HostPool* pool = host->createPool(host, &poolRecord, nullptr, "QMOPool");
  if (pool == nullptr) {
    if (sink != nullptr)
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    return kMoNoMemory;
  }
  const int64_t headerBytes = roundUp8(headerSize);
  // The header is padded so that the records behind it stay 8-byte aligned. A header of 500 bytes
  // takes 504, which puts the interface block (40 bytes) at 504 and the framework data at 544.
  const int64_t total = headerBytes + static_cast<int64_t>(sizeof(EngineInterfaceBlock) +
                                                           sizeof(EngineFrameworkData));
  // The zero fill matters to the failure path: releaseFramework tells by null words and a zero
  // parser.initialised what was never acquired, and skips it.
  auto* block = static_cast<uint8_t*>(pool->allocate(pool, total, kPoolZeroFill));
  if (block == nullptr) {
    if (sink != nullptr)
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    pool->release(pool);
    return kMoNoMemory;
  }
  auto* header = reinterpret_cast<ExtensionHeader*>(block);
  auto* interface = reinterpret_cast<EngineInterfaceBlock*>(block + headerBytes);
  auto* fw =
      reinterpret_cast<EngineFrameworkData*>(block + headerBytes + sizeof(EngineInterfaceBlock));
  header->interfaceBlock = interface;
  interface->framework = fw;
  fw->host = host;
  fw->extension = header;
  fw->pool = pool;
  std::memcpy(fw->version, version, sizeof(fw->version));

  // Set ahead of each group of steps, so that a jump to failed returns the code belonging to the
  // step that broke.
  int32_t status = kMoNoMemory;
  fw->containers = hostLoadService<ContainerService>(host, kHostContainerService, sink);
  if (fw->containers == nullptr) goto failed;

  status = kMoNoService;
  fw->nameIndex = createIndex(fw->containers, 24, kContainerKeyText, "QMONames");
  if (fw->nameIndex == nullptr) goto failed;
  fw->numberIndex = createIndex(fw->containers, 16, kContainerKeyNumber, "QMONumbers");
  if (fw->numberIndex == nullptr) goto failed;

  status = kMoNoMemory;
  {
    // The braces end this record's scope before the next jump, since C++ forbids a goto past an
    // initialised variable into its scope.
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(2);
    fw->tracker = host->createTracker(host, &trackerRecord, sink, "QMOTracker");
  }
  if (fw->tracker == nullptr) goto failed;
  fw->tracker->installCleanup(fw->tracker, kTrackerCleanupEvent, rtTrackerCallback);
  {
    const HostLockAttributes lockRecord = hostLockAttributes(false);
    fw->lock = host->createLock(host, &lockRecord, sink, nullptr);
  }
  if (fw->lock == nullptr) goto failed;

  rtTaggedWordInit(&fw->parserReady, 0);
  rtTaggedWordInit(&fw->snapshotReady, 0);
  // Written only once everything is acquired, because from here on moExtFramework accepts the
  // header.
  header->magic = kExtensionMagic;
  // Only the pointer is kept, so the name must live as long as the extension; the version numbers
  // were copied.
  header->name = moduleName;
  header->interfaceVersion = rtInterfaceVersion;
  header->componentVersion = moExtGetVersion;
  header->destroy = moExtDestroy;
  *out = header;
  return 0;

failed:
  // Called with fw directly, since moExtDestroy would find no magic in the header yet and release
  // nothing.
  releaseFramework(fw);
  return status;
}

// The header is freed along with the pool, so the caller's pointer is dead once this returns.
extern "C" int32_t moExtDestroy(ExtensionHeader* header) {
  EngineFrameworkData* fw = moExtFramework(header);
  if (fw == nullptr) return 0;
  releaseFramework(fw);
  return 0;
}

// Null outputs are skipped, and a header without framework data gives 0 for each number, still
// with status 0.
extern "C" int32_t moExtGetVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                   uint64_t* level) {
  EngineFrameworkData* fw = moExtFramework(header);
  const int32_t* v = fw != nullptr ? fw->version : nullptr;
  // Signed numbers widened to 64 bits (sign-extended).
  if (major != nullptr)
    *major = static_cast<uint64_t>(static_cast<int64_t>(v != nullptr ? v[0] : 0));
  if (minor != nullptr)
    *minor = static_cast<uint64_t>(static_cast<int64_t>(v != nullptr ? v[1] : 0));
  if (level != nullptr)
    *level = static_cast<uint64_t>(static_cast<int64_t>(v != nullptr ? v[2] : 0));
  return 0;
}

extern "C" XmlSupport* moExtGetParser(ExtensionHeader* header) {
  EngineFrameworkData* fw = moExtFramework(header);
  if (fw == nullptr) return nullptr;
  // Once the flag is 1, callers take the parser without touching the lock.
  const int64_t ready = std::atomic_ref<int64_t>(fw->parserReady.value).load();
  if (ready != 0) return &fw->parser;
  if (fw->lock == nullptr || fw->lock->acquire(fw->lock, kLockExclusive, kLockWait) != 0) {
    return nullptr;
  }
  bool ok = true;
  // Tested again under the lock, because another thread may have finished the set-up while this
  // one waited.
  if (fw->parser.initialised == 0) {
    ok = specInitXml(&fw->parser, fw->parserSink) == 0;
    // Raised only after the set-up succeeded, so a thread that reads 1 finds a usable parser;
    // after a failure it stays 0.
    if (ok) rtCompareSwap(&fw->parserReady.value, 0, 1);
  }
  fw->lock->unlock(fw->lock);
  return ok ? &fw->parser : nullptr;
}

extern "C" void moExtReleaseSnapServices(EngineFrameworkData* framework) {
  if (framework == nullptr) return;
  releaseService(framework->fileService);
  releaseService(framework->utilityService);
}

extern "C" void moUntrack(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  // A handle of 0 means there is nothing to unregister.
  if (state == nullptr || state->trackerHandle == 0) return;
  EngineFrameworkData* fw = moExtFramework(state->extension);
  if (fw == nullptr || fw->tracker == nullptr || fw->closing != 0) return;
  fw->tracker->unregisterObject(fw->tracker, 0x8000000, state->trackerHandle, state);
  // Cleared so that a second call for the same object returns early.
  state->trackerHandle = 0;
}
