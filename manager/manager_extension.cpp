// The manager extension: entry, destruction and the engine slots. Sessions are opened through
// word 1 of the interface block (session.cpp).
#include "manager/manager_extension.h"

#include <atomic>
#include <string_view>

#include "manager/session_internal.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/own_pool.h"
#include "runtime/table_word.h"
#include "runtime/tracker_callback.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

// The record, its interface block and the private data in one allocation.
struct ExtensionObject {
  ExtensionHeader header;
  // mgrCreateExtension links the three parts by pointer: header.interfaceBlock leads to this
  // block, and block.data leads to the private data. mgrExtensionOf follows those links, so it
  // does not depend on the order of the members.
  MgrInterfaceBlock block;
  MgrExtensionData data;
};

// Ties a node's class code to its index in MgrExtensionData::engines and to the module name
// mgrLoadEngine asks the host for. A new engine family needs a row here as well as a slot before
// kMgrSlotCount.
struct EngineName {
  int32_t classCode;
  int32_t slot;
  std::u16string_view module;
};
constexpr EngineName kEngines[] = {
    {kMgrNodeArima, kMgrSlotArima, u"vxgarnet"},
    {kMgrNodeUcm, kMgrSlotUcm, u"vxhollin"},
    {kMgrNodeEsm, kMgrSlotEsm, u"vxsorrel"},
    {kMgrNodeIdm, kMgrSlotIdm, u"vxtamber"},
    {kMgrNodeExternal, kMgrSlotExternal, u"vxlattice"},
    {kMgrNodeCombination, kMgrSlotCombination, u"vxkestrel"},
};

int64_t releaseTracked(HostTrackerEntry* entry, int64_t a, int64_t b, int64_t c) {
  return rtTrackerCallback(entry, a, b, c);
}

}  // namespace

// Null for a null header or one whose interface block is not set. The block is cast unchecked, so
// only headers built by mgrCreateExtension may be passed.
MgrExtensionData* mgrExtensionOf(ExtensionHeader* header) {
  if (header == nullptr || header->interfaceBlock == nullptr) return nullptr;
  return static_cast<MgrInterfaceBlock*>(header->interfaceBlock)->data;
}

// Joins the timer's two parts into one number: 5 seconds and 250000 microseconds give 5.25.
double mgrReadClock(const MgrExtensionData* extension) {
  if (extension == nullptr || extension->timer == nullptr) return 0.0;
  int64_t seconds = 0, micros = 0;
  extension->timer->now(extension->timer, &seconds, &micros);
  return static_cast<double>(seconds) + static_cast<double>(micros) * 1e-6;
}

// Also the clean-up path of a creation that failed halfway, which is why each service is tested
// for null before its release. The pool is not tested, because creation sets it before its first
// possible failure.
extern "C" int32_t mgrDestroy(ExtensionHeader* header) {
  MgrExtensionData* ext = mgrExtensionOf(header);
  if (ext == nullptr) return 0;
  // Must come before the tracker's release: from here on mgrRequestRelease returns at once, so an
  // object destroyed during the shutdown does not call back into the tracker.
  ext->closing = 1;
  if (ext->tracker != nullptr) ext->tracker->release(ext->tracker);
  // The loop variable is a reference to the slot, so clearing it empties the table itself. Slots
  // whose engine was never demanded are null and are skipped.
  for (ExtensionHeader*& engine : ext->engines) {
    if (engine != nullptr && engine->destroy != nullptr) engine->destroy(engine);
    engine = nullptr;
  }
  if (ext->timer != nullptr) ext->timer->release(ext->timer);
  if (ext->containers != nullptr) {
    auto* service = static_cast<ContainerService*>(ext->containers);
    service->release(service);
  }
  if (ext->lock != nullptr) ext->lock->release(ext->lock);
  // The data that ext points to lies in this pool, so the pointer is copied out first and neither
  // header nor ext may be touched after the release.
  HostPool* pool = ext->pool;
  pool->release(pool);  // frees the record with it
  return 0;
}

// Double-checked loading: a lock-free look at the slot serves the common case, and only a miss
// takes the extension lock. The returned engine stays owned by the extension, so callers must not
// destroy it.
extern "C" ExtensionHeader* mgrLoadEngine(MgrExtensionData* ext, int32_t classCode) {
  if (ext == nullptr) return nullptr;
  const EngineName* engine = nullptr;
  for (const EngineName& e : kEngines)
    if (e.classCode == classCode) engine = &e;
  if (engine == nullptr) return nullptr;
  // The slot is a plain pointer made atomic for this access. The acquire load pairs with the
  // release store below, so a thread that sees the pointer also sees the engine's initialised
  // contents.
  std::atomic_ref<ExtensionHeader*> slot(ext->engines[engine->slot]);
  if (ExtensionHeader* loaded = slot.load(std::memory_order_acquire)) return loaded;
  RtHeldLock lock(ext->lock, RtLockMode::kExclusive);
  if (lock.refused()) return nullptr;
  // Looked at again under the lock, since another thread may have filled the slot while this one
  // waited. Without this the module would be loaded twice and one header lost.
  ExtensionHeader* loaded = slot.load(std::memory_order_acquire);
  if (loaded == nullptr) {
    loaded = hostLoadService<ExtensionHeader>(ext->host, engine->module, nullptr);
    // A header without an interface block cannot make model objects: treat it as absent.
    if (loaded != nullptr && loaded->interfaceBlock == nullptr) {
      if (loaded->destroy != nullptr) loaded->destroy(loaded);
      loaded = nullptr;
    }
    // After a failed load this stores null, which leaves the slot as it was, so the next call
    // makes a new attempt.
    slot.store(loaded, std::memory_order_release);
  }
  return loaded;
}

// A handle of 0 means the object was never registered, the same value mgrOpenQuota takes as a
// failed registration.
extern "C" void mgrRequestRelease(MgrExtensionData* ext, int64_t handle, void* object) {
  if (ext == nullptr || handle == 0 || ext->closing != 0 || ext->tracker == nullptr) return;
  ext->tracker->unregisterObject(ext->tracker, 0x8000000, handle, object);
}

MgrSession* mgrOpenSession(ExtensionHeader* extension, const MgrCreateSettings* settings,
                           HostMessageSink* sink);
MessageQuota* mgrOpenQuota(ExtensionHeader* extension, const int32_t* limits,
                           HostMessageSink* sink);

// Each step that fails leaves the block with ok still false, and mgrDestroy then undoes whatever
// was acquired. The links between header, block and data are therefore set before the first
// service is loaded, as mgrDestroy finds the data through them.
extern "C" ExtensionHeader* mgrCreateExtension(HostServices* host, HostMessageSink* sink) {
  if (host == nullptr) return nullptr;
  HostPool* pool = nullptr;
  auto* object = rtCreateInOwnPool<ExtensionObject>(host, "QMOMPool", sink, &pool);
  if (object == nullptr) return nullptr;
  ExtensionHeader& header = object->header;
  MgrExtensionData& ext = object->data;
  header.interfaceBlock = &object->block;
  object->block.data = &ext;
  ext.header = &header;
  ext.host = host;
  ext.pool = pool;
  bool ok = false;
  do {
    ext.containers = hostLoadService<ContainerService>(host, kHostContainerService, sink);
    if (ext.containers == nullptr) {
      if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
      break;
    }
    ext.timer = hostLoadService<TimerService>(host, kHostTimerService, sink);
    if (ext.timer == nullptr) {
      rtPrintMessage(sink, 4, u"Unable to load VXHALYARD", 0);
      break;
    }
    const HostLockAttributes lockRecord = hostLockAttributes(false);
    ext.lock = host->createLock(host, &lockRecord, sink, nullptr);
    if (ext.lock == nullptr) {
      if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
      break;
    }
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(3);
    ext.tracker = host->createTracker(host, &trackerRecord, sink, "QMOTracker");
    if (ext.tracker == nullptr) {
      if (sink != nullptr) rtReportStatus(sink, 4, -1);
      break;
    }
    // Installed before the extension is handed out, so both cleanups are in place before
    // mgrOpenQuota can register an object.
    ext.tracker->installCleanup(ext.tracker, 1, releaseTracked);
    ext.tracker->installCleanup(ext.tracker, 2, releaseTracked);
    ok = true;
  } while (false);
  if (!ok) {
    mgrDestroy(&header);
    return nullptr;
  }
  // The identifying fields and entry points are filled in only once every service is present. The
  // failure path above calls mgrDestroy directly and does not need header.destroy.
  header.magic = kExtensionMagic;
  header.name = "VXCALDER";
  header.interfaceVersion = rtInterfaceVersion;
  header.componentVersion = rtComponentVersion;
  header.destroy = rtNoThrowWord<mgrDestroy, kMgrWordStatuses>;
  object->block.openSession = mgrOpenSession;  // guarded itself: it reports what failed
  object->block.openQuota = rtNoThrowWord<mgrOpenQuota, kMgrWordStatuses>;
  return &header;
}
