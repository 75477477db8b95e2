// The message quota shared by sessions, and the gate every session message passes: a message
// of class 1 (error), 2 (warning) or 4 (note) is counted and issued only while the quota grants
// it in the session's run mode.
#include <algorithm>
#include <new>

#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/session_internal.h"
#include "runtime/messages.h"
#include "tidemark/host/creation_records.h"

namespace {

struct QuotaObject {
  // Must stay the first member: callers hold a pointer to it, and quotaDestroy casts that pointer
  // back to the whole object.
  MessageQuota quota;
  MgrQuotaBlock block;
  MgrQuotaData data;
  MgrExtensionData* extension;
};

// Returns 1 when granted, 0 when refused and 254 when the lock cannot be had, in which case
// nothing is counted. Callers must compare with 1 rather than test for non-zero.
int32_t quotaRequest(MessageQuota* quota, int32_t mode, int32_t messageClass, int32_t amount) {
  MgrQuotaData& q = *quota->block->data;
  if (q.lock->acquire(q.lock, 1, 1) != 0) return 254;
  // Counted before the decision, so the counters hold refused messages too: notes in 0, warnings
  // in 1, errors in 2.
  if (messageClass == 1) ++q.counters[2];
  if (messageClass == 2) ++q.counters[1];
  if (messageClass == 4) ++q.counters[0];
  // A zero class mask refuses everything. A negative mode or mode mask skips both the class and
  // the mode test, leaving just the limit. Otherwise both must share a bit: with class mask 3 and
  // mode mask 2, a warning (2) in mode 2 passes, but a note (4) does not, as 4 & 3 is 0.
  const bool granted = q.classMask != 0 && q.used < q.limit &&
                       (mode < 0 || q.modeMask < 0 ||
                        ((messageClass & q.classMask) != 0 && (mode & q.modeMask) != 0));
  // The limit is tested before the amount is added, so one grant may carry used past it: used 9,
  // limit 10 and amount 3 end at 12. The gate below asks for 1 at a time.
  if (granted) q.used += amount;
  q.lock->unlock(q.lock);
  return granted ? 1 : 0;
}

int32_t quotaDestroy(MessageQuota* quota, int64_t, int64_t, int64_t) {
  auto* object = reinterpret_cast<QuotaObject*>(quota);
  // Comes first because it needs the tracker handle and the extension pointer stored in the object
  // deleted below. While the extension is closing this call does nothing.
  mgrRequestRelease(object->extension, object->data.trackerEntry, quota);
  if (object->data.lock != nullptr) object->data.lock->release(object->data.lock);
  delete object;
  return 0;
}

}  // namespace

// Reads three values from limits: class mask, mode mask and limit. A null extension or null limits
// returns null without a message; later failures are reported when there is a sink.
MessageQuota* mgrOpenQuota(ExtensionHeader* extension, const int32_t* limits,
                           HostMessageSink* sink) {
  MgrExtensionData* ext = mgrExtensionOf(extension);
  if (ext == nullptr || limits == nullptr) return nullptr;
  // The braces zero the object, so the used amount and the counters start from 0.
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
  const HostLockAttributes lockRecord = hostLockAttributes(true);
  q.lock = ext->host->createLock(ext->host, &lockRecord, sink, nullptr);
  if (q.lock == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    delete object;
    return nullptr;
  }
  object->quota.destroy = rtNoThrowWord<quotaDestroy, kMgrWordStatuses>;
  object->quota.block = &object->block;
  object->block.data = &q;
  object->block.data2 = &q;
  object->block.extension = extension;
  object->block.counters = q.counters;
  object->block.request = rtNoThrowWord<quotaRequest, kMgrWordStatuses>;
  int32_t status = 0;
  // Registration comes last, when the quota's destroy word, block and lock are all set, so the
  // tracker receives a complete object. A handle of 0 means failure, and the lock and the object
  // are then released here directly.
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

// The result is tested as a bit against the quota's mode mask, so it must be a single bit or -1.
// Run mode 5 passed on unchanged would match masks 1 and 4 alike; here it becomes 1.
int32_t mgrQuotaMode(int32_t run) {
  return run == kMgrQuotaAnyMode     ? kMgrQuotaAnyMode
         : run == kMgrModeFixedGiven ? kMgrModeFixedGiven
         : mgrModeSelects(run)       ? kMgrModeSelect
                                     : kMgrModeForecast;
}

// A granted call uses up one unit of the quota, so ask once per message and not as a trial. A
// quota whose lock is refused answers 254, which counts as not allowed.
bool mgrMessageAllowedIn(MgrSessionState& s, int32_t mode, int32_t messageClass) {
  MessageQuota* quota = s.quota;
  if (quota == nullptr) return true;
  return quota->block->request(quota, mode, messageClass, 1) == 1;
}

bool mgrMessageAllowed(MgrSessionState& s, int32_t messageClass) {
  return mgrMessageAllowedIn(s, mgrQuotaMode(s.options.runMode), messageClass);
}

// The session pointer is taken from the operation table and used as it is, so it must be a live
// MgrSessionState or null whenever the engine can issue a message.
int32_t mgrEngineMessageGate(ModelObject* object, int32_t severity, int64_t, int32_t) {
  if (object == nullptr || object->operations == nullptr) return 1;
  auto* s = static_cast<MgrSessionState*>(object->operations->reserved0);
  if (s == nullptr) return 1;
  const int32_t messageClass = severity == 4   ? kMgrClassError
                               : severity == 3 ? kMgrClassWarning
                                               : kMgrClassNote;
  return mgrMessageAllowed(*s, messageClass) ? 1 : 0;
}

// The view points into the session's own name, so it must not outlive the session or a change of
// that name.
std::u16string_view mgrMessageSeries(const MgrSessionState& s) {
  return s.series.name.empty() ? std::u16string_view(u"Y") : std::u16string_view(s.series.name);
}

bool mgrReportSeries(MgrSessionState& s, int32_t messageClass, uint32_t id) {
  const std::u16string_view series = mgrMessageSeries(s);
  return mgrReport(s, messageClass, id, mgrArgLength(series), series.data());
}

bool mgrReportModel(MgrSessionState& s, int32_t messageClass, uint32_t id,
                    std::u16string_view model) {
  const std::u16string_view series = mgrMessageSeries(s);
  return mgrReport(s, messageClass, id, mgrArgLength(model), model.data(), mgrArgLength(series),
                   series.data());
}

// False covers three cases: a status not in the table, a session without a journal, and a refusal
// by the quota. It does not show by itself that the status has no message. Statuses -1 and -8
// share one message.
bool mgrStatusToMessage(MgrSessionState& s, int32_t status) {
  struct Entry {
    int32_t status;
    int32_t messageClass;
    uint32_t id;
  };
  static constexpr Entry kMessages[] = {
      {-1, kMgrClassError, 0x857FF813u},  {-2, kMgrClassError, 0x857FF80Au},
      {-4, kMgrClassError, 0x857FF80Bu},  {-5, kMgrClassError, 0x857FF80Du},
      {-8, kMgrClassError, 0x857FF813u},  {-10, kMgrClassError, 0x857FF80Eu},
      {-11, kMgrClassNote, 0x857FF80Fu},  {-12, kMgrClassWarning, 0x857FF810u},
      {-13, kMgrClassError, 0x857FF811u}, {-14, kMgrClassError, 0x857FF812u},
      {-15, kMgrClassError, 0x857FF814u}, {-17, kMgrClassError, 0x857FF815u},
      {-18, kMgrClassError, 0x857FF816u}, {-19, kMgrClassError, 0x857FF817u},
      {-20, kMgrClassError, 0x857FF818u},
  };
  for (const Entry& e : kMessages) {
    if (e.status != status) continue;
    // The dependent variable of a series is the series itself here.
    const std::u16string_view series = mgrMessageSeries(s);
    return mgrReport(s, e.messageClass, e.id, mgrArgLength(series), series.data(),
                     mgrArgLength(series), series.data());
  }
  return false;
}

std::u16string mgrCatalogText(uint32_t id) {
  // Room for 256 units and a terminator. The reported length is capped at 256 below, so the copy
  // cannot read past the buffer even if the full text is longer.
  char16_t buffer[257] = {};
  int64_t length = 0;
  if (rtFormatMessage(nullptr, id, buffer, 257, &length) != 0 || length <= 0) return {};
  return {buffer, static_cast<size_t>(std::min<int64_t>(length, 256))};
}
