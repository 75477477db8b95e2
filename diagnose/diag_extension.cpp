// The diagnosis extension: its entry (pool, thread-pool and timing services, tracker, lock and
// the normal weight table), destroy (sessions still open are released through the tracker),
// the optimizer the UCM family borrows, and the mapping of session statuses to messages.
#include "diagnose/diag_extension.h"

#include <atomic>
#include <string_view>

#include "diagnose/session_internal.h"
#include "diagnose/session_state.h"
#include "engines/arima/series_transform.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/own_pool.h"
#include "runtime/tracker_callback.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

// The header, its interface block and the private data in one allocation.
struct ExtensionObject {
  ExtensionHeader header;
  DiagInterfaceBlock block;
  DiagExtensionData data;
};

// The tracker calls this for a registered object. The shared callback receives all four words
// unchanged and reaches the session's own destroy operation, which DiagSession keeps in word 2.
int64_t releaseTracked(HostTrackerEntry* entry, int64_t a, int64_t b, int64_t c) {
  return rtTrackerCallback(entry, a, b, c);
}

void failText(HostMessageSink* sink, const char16_t* text) {
  if (sink != nullptr) rtPrintMessage(sink, 4, text, 0);
}

void failStatus(HostMessageSink* sink) {
  if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
}

}  // namespace

// Takes two steps, from the header to its interface block and from there to word 0, the private
// data. A header without a block gives null, so dgDestroy accepts a null header as well as one
// that was never linked.
DiagExtensionData* dgExtensionOf(ExtensionHeader* header) {
  if (header == nullptr || header->interfaceBlock == nullptr) return nullptr;
  return static_cast<DiagExtensionData*>(
      static_cast<DiagInterfaceBlock*>(header->interfaceBlock)->data);
}

// Serves both the normal close and the cleanup of a creation that failed halfway, so a member that
// was not obtained must be null here. The tracker goes first because releasing it closes the open
// sessions, which may still use the optimizer, the thread pool and the lock.
extern "C" int32_t dgDestroy(ExtensionHeader* header) {
  DiagExtensionData* ext = dgExtensionOf(header);
  if (ext == nullptr) return 0;
  ext->closing = 1;
  if (ext->tracker != nullptr) ext->tracker->release(ext->tracker);
  if (ext->threads != nullptr) ext->threads->release(ext->threads);
  if (ext->optimizer != nullptr) ext->optimizer->release(ext->optimizer);
  if (ext->timer != nullptr) ext->timer->release(ext->timer);
  if (ext->lock != nullptr) ext->lock->release(ext->lock);
  HostPool* pool = ext->pool;
  // The private data and the weight table also lie in this pool, so neither header nor ext may be
  // touched after this call.
  pool->release(pool);  // frees the header with it
  return 0;
}

extern "C" ExtensionHeader* dgCreateExtension(HostServices* host, HostMessageSink* sink) {
  if (host == nullptr) return nullptr;
  HostPool* pool = nullptr;
  auto* object = rtCreateInOwnPool<ExtensionObject>(host, "MRLPool", sink, &pool);
  if (object == nullptr) return nullptr;
  ExtensionHeader& header = object->header;
  DiagExtensionData& ext = object->data;
  // These links are made before any service is loaded, because a failure below goes through
  // dgDestroy. Without them dgExtensionOf would return null and the pool would stay unreleased.
  header.interfaceBlock = &object->block;
  object->block.data = &ext;
  ext.header = &header;
  ext.host = host;
  ext.pool = pool;
  bool ok = false;
  do {
    ext.threads = hostLoadService<ThreadPoolService>(host, kHostThreadPoolService, nullptr);
    if (ext.threads == nullptr) {
      failText(sink, u"Unable to load THREAD_POOL\n");
      break;
    }
    ext.timer = hostLoadService<TimerService>(host, kHostTimerService, sink);
    if (ext.timer == nullptr) {
      failText(sink, u"Unable to load VXHALYARD");
      break;
    }
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(3);
    ext.tracker = host->createTracker(host, &trackerRecord, sink, "MRLTracker");
    if (ext.tracker == nullptr) {
      failText(sink, u"Unable to create MRLTracker\n");
      break;
    }
    ext.tracker->installCleanup(ext.tracker, 1, releaseTracked);
    const HostLockAttributes lockRecord = hostLockAttributes(false);
    ext.lock = host->createLock(host, &lockRecord, sink, nullptr);
    if (ext.lock == nullptr) {
      failText(sink, u"Unable to create MRLLock\n");
      break;
    }
    ext.normalWeights = static_cast<double*>(pool->allocate(pool, 101 * sizeof(double), 0));
    if (ext.normalWeights == nullptr) {
      failStatus(sink);
      break;
    }
    // The 101 entries cover the points 0.0 to 10.0 in steps of 0.1; entry 10, for example, is
    // phi(1) / 10, about 0.0242. The table has no release of its own.
    armNormalWeights(100, 10, ext.normalWeights);
    ok = true;
  } while (false);
  if (!ok) {
    dgDestroy(&header);
    return nullptr;
  }
  // The magic number, the destroy operation and the session factory are set only once everything
  // has been obtained, so an extension that fails to build never carries them.
  header.magic = kExtensionMagic;
  header.name = "vxmorel";
  header.interfaceVersion = rtInterfaceVersion;
  header.componentVersion = rtComponentVersion;
  header.destroy = dgDestroy;
  object->block.openSession = dgOpenSession;
  return &header;
}

extern "C" int32_t dgStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                                     int64_t length) {
  if (sink == nullptr || status == 0) return 0;
  if (name == nullptr || length < 1) {
    name = u"??";
    length = 2;
  }
  uint32_t id = 0;
  // The message number is the base plus the magnitude of the status: -3 gives 0x85BFC803. Statuses
  // -6 and -7 have numbers of their own, and one that matches none of the three lines, such as -8,
  // is printed as a plain number.
  if (status <= -1 && status >= -5) id = 0x85BFC800u + static_cast<uint32_t>(-status);
  if (status == -6) id = 0x85BFC828u;
  if (status == -7) id = 0x85BFC829u;
  if (id != 0) {
    rtReportStatus(sink, 4, static_cast<int32_t>(id), static_cast<int>(length), name);
  } else {
    rtPrintMessage(sink, 4, u"Unknown MRL error status=%d", 0, status);
  }
  return 1;
}

OptimizerObject* dgLoadOptimizer(DiagSessionState& s) {
  DiagExtensionData* ext = s.extension;
  if (ext == nullptr || ext->lock == nullptr) return nullptr;
  // The lock covers only the load and the read of the shared pointer, so two sessions arriving
  // together load the service once. The instance is created after the unlock; it belongs to the
  // caller, who hands it back through dgReleaseOptimizer.
  if (ext->lock->acquire(ext->lock, 1, 1) != 0) return nullptr;
  if (ext->optimizer == nullptr)
    ext->optimizer = hostLoadService<OptimizerService>(ext->host, kHostOptimizerService, s.journal);
  OptimizerService* service = ext->optimizer;
  ext->lock->unlock(ext->lock);
  if (service == nullptr) return nullptr;  // tried again on the next call
  return service->createOptimizer(service, s.journal);
}

void dgReleaseOptimizer(DiagSessionState& s, OptimizerObject* instance) {
  if (instance == nullptr || s.extension == nullptr || s.extension->optimizer == nullptr) return;
  s.extension->optimizer->destroyOptimizer(s.extension->optimizer, instance);
}
