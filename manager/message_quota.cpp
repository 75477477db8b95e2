// The message quota shared by sessions, and the gate every session message passes: a message
// of class 1 (error), 2 (warning) or 4 (note) is counted and issued only while the quota grants
// it in the session's run mode.
#include <new>

#include "manager/manager_extension.h"
#include "manager/session_internal.h"
#include "runtime/messages.h"

namespace {

struct QuotaObject {
  MessageQuota quota;
  MgrQuotaBlock block;
  MgrQuotaData data;
  MgrExtensionData* extension;
};

int32_t quotaRequest(MessageQuota* quota, int32_t mode, int32_t messageClass, int32_t amount) {
  MgrQuotaData& q = *quota->block->data;
  if (q.lock->acquire(q.lock, 1, 1) != 0) return 254;
  if (messageClass == 1) ++q.counters[2];
  if (messageClass == 2) ++q.counters[1];
  if (messageClass == 4) ++q.counters[0];
  const bool granted = q.classMask != 0 && q.used < q.limit &&
                       (mode < 0 || q.modeMask < 0 ||
                        ((messageClass & q.classMask) != 0 && (mode & q.modeMask) != 0));
  if (granted) q.used += amount;
  q.lock->unlock(q.lock);
  return granted ? 1 : 0;
}

int32_t quotaDestroy(MessageQuota* quota, int64_t, int64_t, int64_t) {
  auto* object = reinterpret_cast<QuotaObject*>(quota);
  mgrRequestRelease(object->extension, object->data.trackerEntry, quota);
  if (object->data.lock != nullptr) object->data.lock->release(object->data.lock);
  delete object;
  return 0;
}

}  // namespace

MessageQuota* mgrOpenQuota(ExtensionHeader* extension, const int32_t* limits,
                           HostMessageSink* sink) {
  MgrExtensionData* ext = mgrExtensionOf(extension);
  if (ext == nullptr || limits == nullptr) return nullptr;
  auto* object = new (std::nothrow) QuotaObject{};
  if (object == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    return nullptr;
  }
  object->extension = ext;
  MgrQuotaData& q = object->data;
  q.classMask = limits[0];
  q.modeMask = limits[1];
  q.limit = limits[2];
  q.host = ext->host;
  const int32_t lockRecord[6] = {0, 1};
  q.lock = ext->host->createLock(ext->host, lockRecord, sink, nullptr);
  if (q.lock == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    delete object;
    return nullptr;
  }
  object->quota.destroy = quotaDestroy;
  object->quota.block = &object->block;
  object->block.data = &q;
  object->block.data2 = &q;
  object->block.extension = extension;
  object->block.counters = q.counters;
  object->block.request = quotaRequest;
  int32_t status = 0;
  q.trackerEntry = ext->tracker->registerObject(ext->tracker, 0, 1, &object->quota, &q.trackerEntry,
                                                0, 0, &status);
  if (q.trackerEntry == 0) {
    if (sink != nullptr)
      rtReportStatus(sink, 4, status != 0 ? status : static_cast<int32_t>(kHostStatusInvalid));
    q.lock->release(q.lock);
    delete object;
    return nullptr;
  }
  return &object->quota;
}

void mgrMessage(MgrSessionState& s, int32_t messageClass, std::u16string_view text) {
  if (s.journal == nullptr) return;
  MessageQuota* quota = s.quota;
  if (quota != nullptr) {
    const int32_t run = s.options.runMode;
    const int32_t mode = run == -1 ? -1 : run == 4 ? 4 : (run == 1 || run == 5) ? 1 : 2;
    if (quota->block->request(quota, mode, messageClass, 1) != 1) return;
  }
  const int32_t level = messageClass == 1 ? 4 : messageClass == 2 ? 3 : 2;
  const std::u16string terminated(text);
  rtPrintMessage(s.journal, level, terminated.c_str(), 0);
}
