// The diagnosis session: open from the caller's settings, the option blocks with their
// defaults, setting and reading options, reset, cancel and close, the status messages, and
// the dispatch of the family queries by family bit.
#include <algorithm>
#include <cstring>
#include <new>

#include "diagnose/diag_extension.h"
#include "diagnose/family_tasks.h"
#include "diagnose/result_rows.h"
#include "diagnose/session_internal.h"
#include "interval/name_parser.h"
#include "runtime/abort_handler.h"
#include "runtime/messages.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "tidemark/host/creation_records.h"

namespace {

// Ties a family bit from the caller to two things: the family's slot in the session's family
// records and the table of functions that answers queries about it.
struct FamilyDispatch {
  int32_t bit;
  int32_t slot;
  const DiagFamilyQueries* queries;
};
// The stationarity family has a slot but no row here, so a query cannot reach it. A new family
// that should answer queries needs its row in this table.
const FamilyDispatch kFamilies[] = {
    {kDgFamilyIdm, kDgSlotIdm, &kDgIdmQueries},
    {kDgFamilyEsm, kDgSlotEsm, &kDgEsmQueries},
    {kDgFamilyArima, kDgSlotArima, &kDgArimaQueries},
    {kDgFamilyArimax, kDgSlotArimax, &kDgArimaxQueries},
    {kDgFamilyUcm, kDgSlotUcm, &kDgUcmQueries},
};

// The bit must match exactly. A mask with two family bits set finds no row and gives null, which
// query() turns into a bad-arguments status.
const FamilyDispatch* familyOf(int32_t bit) {
  for (const FamilyDispatch& f : kFamilies)
    if (f.bit == bit) return &f;
  return nullptr;
}

// Has to run before the caller's blocks are copied in at open. A given block replaces the whole
// default block, so these values last just for blocks the caller left out.
void setDefaultBlocks(DiagSessionState& s) {
  // Unit-root tests of the simple and the seasonal difference with up to 12 augmentation lags
  // and at most one simple difference; the level 0 stands for the session's level.
  s.unitRootOptions = {};
  s.unitRootOptions.testKind = 1;
  s.unitRootOptions.maximumD = 1;
  s.unitRootOptions.lagLimit = 12;
  s.transformOptions = {};
  s.transformOptions.forecastOption = 2;
  s.transformOptions.parameter = kRtMissing;
  s.esmOptions = {};
  s.esmOptions.selectionList = 8;
  // Filled by position, so the values depend on the member order of DiagIdmOptions.
  s.idmOptions = {2.0, kRtMissing, 20, 10, 0.0};
  s.arimaOptions = {};
  DiagArimaOptions& a = s.arimaOptions;
  // Fields not set here, such as the lower order bounds, keep what the empty initialiser above
  // gave them.
  a.pMax = 5;
  a.qMax = 5;
  a.seasonalPMax = 2;
  a.seasonalQMax = 2;
  a.identificationSignificance = 0.05;
  a.outlierMode = 2;
  a.maxOutliers = 2;
  a.outlierSignificance = 0.05;
  a.maxOutlierFraction = 0.02;
  s.ucmOptions = {};
  s.ucmOptions.irregular = 1;
  s.ucmOptions.level = 1;
}

// The option block of an id (4..9) with its size; null for other ids.
void* blockOf(DiagSessionState& s, int32_t id, int64_t* size) {
  // The block ids are consecutive, which the loop in dgOpenSession relies on. For an id outside
  // them *size is left as it was, so callers set it to 0 first.
  switch (id) {
    case kDgOptionUnitRoot:
      *size = sizeof(DiagUnitRootOptions);
      return &s.unitRootOptions;
    case kDgOptionTransform:
      *size = sizeof(DiagTransformOptions);
      return &s.transformOptions;
    case kDgOptionEsm:
      *size = sizeof(DiagEsmOptions);
      return &s.esmOptions;
    case kDgOptionIdm:
      *size = sizeof(DiagIdmOptions);
      return &s.idmOptions;
    case kDgOptionArima:
      *size = sizeof(DiagArimaOptions);
      return &s.arimaOptions;
    case kDgOptionUcm:
      *size = sizeof(DiagUcmOptions);
      return &s.ucmOptions;
    default:
      return nullptr;
  }
}

// Takes the series variable of the settings: its record, name and the series name. False when
// the provider does not resolve the index.
bool takeVariable(DiagSessionState& s, const DiagSessionSettings& settings) {
  const DiagVariableProvider* provider = settings.variables;
  if (provider == nullptr || provider->variable == nullptr) return false;
  const DiagVariableRecord* record = provider->variable(provider, settings.variableIndex);
  // Nothing has been stored up to here, so an unresolved index leaves the session's present
  // variable in place.
  if (record == nullptr) return false;
  s.variables = provider;
  s.events = settings.events;
  s.variable = record;
  dgPutName(&s.variableName,
            record->name != nullptr && record->nameLength > 0
                ? std::u16string_view(record->name, static_cast<size_t>(record->nameLength))
                : std::u16string_view{});
  // The length is forced into 0..32: 40 becomes 32 and -1 becomes 0. It is read before the
  // settings are written below, because callers pass the session's own settings as the argument.
  const int32_t length = std::clamp(settings.seriesNameLength, 0, 32);
  s.seriesName.assign(settings.seriesName != nullptr ? settings.seriesName : u"",
                      settings.seriesName != nullptr ? static_cast<size_t>(length) : 0);
  // The settings now point at the session's copy of the name, so the caller's buffer need not
  // outlive the call. Whoever changes seriesName has to set this pointer and length again.
  s.settings.seriesName = s.seriesName.data();
  s.settings.seriesNameLength = static_cast<int32_t>(s.seriesName.size());
  return true;
}

void releaseTables(DiagSessionState& s) {
  for (NamedRecordTable& table : s.tables) rtTableClear(&table);
  // The cleared records are also reset to their initial state, so a later release starts from
  // empty tables.
  s.tables = {};
}

void clearFamilies(DiagSessionState& s) {
  // Assigning a fresh record destroys the old result object through its unique_ptr and puts the
  // criterion back to missing. Pointers into an earlier family result end here.
  for (DiagFamilyResult& f : s.families) f = DiagFamilyResult{};
}

void clearSummary(DiagSessionState& s) {
  // Back, holdout and criterion code are taken from the settings, so these must already be in the
  // session. A negative holdout count is shown as 0.
  s.summary = DiagSummary{};
  s.summary.intermittency = kRtMissing;
  s.summary.baseDemand = kRtMissing;
  s.summary.bestCriterion = kRtMissing;
  s.summary.back = s.settings.back;
  s.summary.holdout = std::max<int64_t>(0, s.settings.holdoutCount);
  s.summary.criterionCode = s.settings.criterionCode;
}

int32_t opClose(void* object, int64_t, int64_t, int64_t);

// Brings the session back to its state before preparation. Settings, option blocks, caller pools
// and callbacks are kept, so the caller can prepare and diagnose again without setting them anew.
int32_t opReset(DiagSession* session) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  DiagLockGuard lock(*s, true);
  if (!lock.ok()) return kDgLockFailed;
  // Tested with the exclusive lock held and before anything is released: a running diagnosis still
  // uses the series, the families and the work objects dropped below.
  if (dgWordValue(s->busy) != 0) return kDgRefused;
  dgUcmReleaseOptimizer(*s);
  clearSummary(*s);
  // A cancel or fatal status of the last run would otherwise stay in the abort word, and the
  // family tasks of the next run would stop at their first check.
  rtTaggedWordInit(&s->abort, 0);
  rtTaggedWordInit(&s->diagnosed, 0);
  // The flag falls together with the series, so that the empty series is not taken for a prepared
  // one.
  s->prepared = false;
  s->series = DiagPreparedSeries{};
  s->taskMask = 0;
  s->taskCount = 0;
  clearFamilies(*s);
  releaseTables(*s);
  // This releases borrowed work objects as well as idle ones, so no task may hold one at this
  // point.
  dgObjectPoolReset(&s->workObjects);
  // A journal supplied by the caller is left alone; just the one the session made is cleared.
  if (s->ownJournal != nullptr && s->ownJournal->clear != nullptr)
    s->ownJournal->clear(s->ownJournal);
  // Emptied and not released, because the session goes on using it. Memory handed out from this
  // pool, for instance to opModelSpecXml when its caller gave no pool, does not outlive a reset.
  if (s->pool != nullptr) s->pool->empty(s->pool);
  return kDgOk;
}

int32_t opReportStatus(DiagSession* session, int32_t status, HostMessageSink* sink) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  // Without a sink the message goes to the session's journal, which is the caller's or the
  // session's own.
  HostMessageSink* target = sink != nullptr ? sink : s->journal;
  dgStatusToMessage(target, status, s->seriesName.data(),
                    static_cast<int64_t>(s->seriesName.size()));
  return kDgOk;
}

// Option 20: the new settings' series replaces the one diagnosed so far, with its name and
// span, so that a session is never left diagnosing a variable other than the one it was told.
int32_t replaceSettings(DiagSessionState& s, const void* value, int64_t size) {
  // All checks come before the first assignment, so a refused call leaves the old series and
  // settings untouched.
  if (size != static_cast<int64_t>(sizeof(DiagSessionSettings)) || value == nullptr)
    return kDgRefused;
  const auto& given = *static_cast<const DiagSessionSettings*>(value);
  // A name length outside 0..32 is refused here, whereas takeVariable would clamp it.
  if (given.variables == nullptr || given.seriesNameLength > 32 || given.seriesNameLength < 0)
    return kDgRefused;
  if (given.variables->variable == nullptr ||
      given.variables->variable(given.variables, given.variableIndex) == nullptr)
    return kDgRefused;
  // Both time ID arrays are needed once there are observations; one alone is refused.
  if (given.observationCount > 0 && (given.timeIds == nullptr || given.timeIds2 == nullptr))
    return kDgRefused;
  // Just the fields that describe the series are taken over. Criterion, holdout, back and the rest
  // keep the values from open.
  s.settings.variables = given.variables;
  s.settings.events = given.events;
  s.settings.variableIndex = given.variableIndex;
  s.settings.seriesName = given.seriesName;
  s.settings.seriesNameLength = given.seriesNameLength;
  // With a count of 0 the session keeps its present time IDs and observation count.
  if (given.observationCount > 0) {
    s.settings.timeIds = given.timeIds;
    s.settings.timeIds2 = given.timeIds2;
    s.settings.observationCount = given.observationCount;
  }
  // Copies the new name into the session and points the settings at that copy, replacing the
  // caller's pointer stored above.
  takeVariable(s, s.settings);
  s.prepared = false;  // the new series has to be prepared before it is diagnosed
  return kDgOk;
}

int32_t opSetOption(DiagSession* session, int32_t id, const void* value, int64_t size) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  DiagLockGuard lock(*s, true);
  if (!lock.ok()) return kDgLockFailed;
  // Busy is tested under the exclusive lock, so that options do not change while family tasks read
  // them.
  if (dgWordValue(s->busy) != 0) return kDgRefused;
  int64_t blockSize = 0;
  if (void* block = blockOf(*s, id, &blockSize)) {
    // A block is replaced as a whole or not at all: the size must equal the block's exactly, and
    // single fields cannot be set.
    if (value == nullptr || size != blockSize) return kDgRefused;
    // Copied in place, so the addresses published through the optionBlocks array stay valid.
    std::memcpy(block, value, static_cast<size_t>(blockSize));
    return kDgOk;
  }
  switch (id) {
    case kDgOptionThreadPool:
      // Once the session has made its own thread pool, a caller's pool is no longer accepted.
      if (s->ownPool != nullptr) return kDgRefused;
      s->callerPool = static_cast<HostThreadPool*>(const_cast<void*>(value));
      return kDgOk;
    case kDgOptionMessageFilter:
      // The pointer is stored, not the filter behind it, so the caller must keep the filter alive
      // while the session may use it. The adjustments, the wait callback and the two thread pools
      // are held the same way.
      s->messageFilter = static_cast<const DiagMessageFilter*>(value);
      return kDgOk;
    case kDgOptionAdjustments:
      s->adjustments = static_cast<const DiagAdjustment*>(value);
      return kDgOk;
    case kDgOptionIntegers: {
      const auto* ints = static_cast<const int32_t*>(value);
      // The size is in bytes: 12 gives three integers, and 14 also gives three because the
      // remainder is dropped. A size of 0 empties the list.
      const int64_t count = size / 4;
      if (count < 0 || (count > 0 && ints == nullptr)) return kDgRefused;
      // Unlike the pointer options, the integers are copied, so the caller's array may go after
      // the call.
      s->callerIntegers.assign(ints, ints + count);
      return kDgOk;
    }
    case kDgOptionSettings:
      return replaceSettings(*s, value, size);
    case kDgOptionSelectionPool:
      s->selectionPool = static_cast<HostThreadPool*>(const_cast<void*>(value));
      return kDgOk;
    case kDgOptionWaitCallback:
      s->waitCallback = static_cast<const DiagWaitCallback*>(value);
      return kDgOk;
    default:
      return kDgBadArgument;
  }
}

int32_t putPointer(void* out, int64_t size, const void* pointer) {
  if (out == nullptr || size < static_cast<int64_t>(sizeof(void*))) return kDgBadArgument;
  // Writes the pointer itself, not what it points at. memcpy puts no alignment demand on the
  // caller's buffer, and a buffer larger than a pointer is accepted.
  std::memcpy(out, &pointer, sizeof(void*));
  return kDgOk;
}

int32_t opGetResult(DiagSession* session, int32_t id, void* out, int64_t size) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  // The lock is taken shared, so several readers can run together while opSetOption and opReset
  // wait.
  DiagLockGuard lock(*s, false);
  if (!lock.ok()) return kDgLockFailed;
  switch (id) {
    case kDgOptionThreadPool:
      return putPointer(out, size, s->callerPool);
    case kDgOptionMessageFilter:
      return putPointer(out, size, s->messageFilter);
    case kDgOptionAdjustments:
      return putPointer(out, size, s->adjustments);
    case kDgOptionIntegers: {
      const int64_t bytes = static_cast<int64_t>(s->callerIntegers.size()) * 4;
      // The buffer has to hold the whole list, for example 12 bytes for three integers; nothing is
      // copied in part. A null buffer is refused even for an empty list.
      if (out == nullptr || size < bytes) return kDgBadArgument;
      if (bytes > 0) std::memcpy(out, s->callerIntegers.data(), static_cast<size_t>(bytes));
      return kDgOk;
    }
    case kDgOptionSelectionPool:
      return putPointer(out, size, s->selectionPool);
    case kDgOptionWaitCallback:
      return putPointer(out, size, s->waitCallback);
    default:
      // This needs the table ids to stay consecutive. The option blocks are not served here;
      // callers reach them through the optionBlocks array of the operations table.
      if (id >= kDgResultTransform && id <= kDgResultRegarJointTest)
        return putPointer(out, size, dgSessionTableIfMade(*s, id));
      return kDgBadArgument;
  }
}

// Takes no lock, so that it can act while a diagnosis runs. It touches the run through the atomic
// busy and abort words.
int32_t opCancel(DiagSession* session) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr || dgWordValue(s->busy) == 0) return 0;
  // The swap succeeds just from 0, so a fatal status recorded earlier is not overwritten by the
  // cancellation.
  rtCompareSwap(&s->abort.value, 0, kDgsCancelled);
  if (s->settings.completionEvent == nullptr) return 1;
  HostEvent* event = s->settings.completionEvent;
  // Signalled after the abort word is set, so a thread woken by the event already finds the run
  // aborted.
  rtSignal(nullptr, 1, &event, nullptr, 1, -1);
  return 0;
}

// The shared steps of the three queries: refuse while busy, take the lock shared, find the
// family; the query's own call; a negative family status becomes -7.
template <typename Call>
int32_t query(DiagSession* session, int32_t bit, Call call) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  // Tested ahead of the lock, so a query that meets a running diagnosis is refused before it could
  // wait.
  if (dgWordValue(s->busy) != 0) return kDgRefused;
  DiagLockGuard lock(*s, false);
  if (!lock.ok()) return kDgLockFailed;
  const FamilyDispatch* family = familyOf(bit);
  const int32_t status = family == nullptr ? kDgsBadArguments : call(*s, *family);
  return status < 0 ? kDgFailed : status;
}

int32_t opModelInfo(DiagSession* session, int32_t bit, DiagModelInfo* out) {
  // Cleared before any check can fail, so the caller never reads stale values after an error.
  if (out != nullptr) *out = DiagModelInfo{};
  if (out == nullptr) return kDgBadArgument;
  return query(session, bit, [out](DiagSessionState& s, const FamilyDispatch& f) {
    return f.queries->modelInfo(s, out);
  });
}

int32_t opModelSpecXml(DiagSession* session, int32_t bit, const DiagCountedName* name,
                       HostPool* pool, char16_t** text, int32_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr || length == nullptr) return kDgBadArgument;
  return query(session, bit, [&](DiagSessionState& s, const FamilyDispatch& f) {
    // A family without a model gives -1, which query() reports as kDgFailed; the text stays null
    // and the length 0.
    if (!s.families[static_cast<size_t>(f.slot)].hasModel) return -1;
    const std::u16string_view specName = name != nullptr ? dgNameView(*name) : u"";
    int64_t written = 0;
    const int32_t status =
        f.queries->specXml(s, specName, pool != nullptr ? pool : s.pool, text, &written);
    *length = static_cast<int32_t>(written);
    return status;
  });
}

int32_t opFamilyInfo(DiagSession* session, int32_t bit, int32_t kind, void* out) {
  // The kind is checked before the session is looked at. Kinds 0 to 8 go through to the family
  // together with the out pointer, which is not examined here.
  if (kind < 0 || kind > 8) return kDgBadArgument;
  const int32_t status = query(session, bit, [&](DiagSessionState& s, const FamilyDispatch& f) {
    return f.queries->familyInfo(s, kind, out);
  });
  // Positive family statuses are folded into 2; zero and the negative results of query() pass
  // unchanged.
  return status > 0 ? 2 : status;
}

// Serves both opClose and a failed open, so it has to cope with a half-built session: the pool,
// lock and journal may still be null.
void releaseSession(DiagSessionState* s) {
  dgUcmReleaseOptimizer(*s);
  dgThreadPoolDestroy(s->ownPool);
  dgObjectPoolReset(&s->workObjects);
  rtCounterRelease(&s->counter);
  if (s->lock != nullptr) s->lock->release(s->lock);
  if (s->ownJournal != nullptr) s->ownJournal->release(s->ownJournal);
  rtTaggedWordRelease(&s->busy);
  rtTaggedWordRelease(&s->abort);
  rtTaggedWordRelease(&s->diagnosed);
  releaseTables(*s);
  clearFamilies(*s);
  // The pool goes after the tables and family results, so whatever of theirs lies in it is still
  // there while they are torn down.
  if (s->pool != nullptr) s->pool->release(s->pool);
  // The handle the caller holds is a member of this state, so it is invalid from here on.
  delete s;
}

int32_t opClose(void* object, int64_t, int64_t, int64_t) {
  DiagSessionState* s = dgStateOf(static_cast<DiagSession*>(object));
  if (s == nullptr) return 0;
  // An entry of 0 means the session was never registered. While the extension itself is closing,
  // the tracker is not called.
  if (s->extension != nullptr && s->trackerEntry != 0 && s->extension->closing == 0 &&
      s->extension->tracker != nullptr)
    s->extension->tracker->unregisterObject(s->extension->tracker, 0x8000000, s->trackerEntry,
                                            &s->object);
  releaseSession(s);
  return 0;
}

void reportOpenFailure(HostMessageSink* sink, int32_t status, const DiagSessionSettings* settings) {
  // Uses the caller's settings and not the session, because open can fail before a session exists.
  // Null settings give a message without a series name.
  const char16_t* name = settings != nullptr ? settings->seriesName : nullptr;
  const int64_t length = settings != nullptr ? settings->seriesNameLength : 0;
  dgStatusToMessage(sink, status, name, length);
}

}  // namespace

void dgThreadPoolDestroy(std::unique_ptr<DiagThreadPool>& pool) {
  if (pool == nullptr) return;
  if (pool->instance != nullptr) pool->instance->release(pool->instance);
  // Leaves the pointer null, so a second call returns at once.
  pool.reset();
}

DiagSession* dgOpenSession(ExtensionHeader* extension, const DiagSessionSettings* settings,
                           HostMessageSink* sink, void*) {
  DiagExtensionData* ext = dgExtensionOf(extension);
  // The index is resolved here before anything is allocated, so a bad variable costs no cleanup.
  if (settings == nullptr || settings->variables == nullptr ||
      settings->variables->variable == nullptr ||
      settings->variables->variable(settings->variables, settings->variableIndex) == nullptr) {
    reportOpenFailure(sink, kDgBadArgument, settings);
    return nullptr;
  }
  if (ext == nullptr) {
    reportOpenFailure(sink, kDgBadArgument, settings);
    return nullptr;
  }
  // The nothrow form gives null on failure, which can be reported as a status instead of leaving
  // through an exception.
  auto* s = new (std::nothrow) DiagSessionState;
  if (s == nullptr) {
    reportOpenFailure(sink, kDgNoMemory, settings);
    return nullptr;
  }
  s->extension = ext;
  s->host = ext->host;
  // A shallow copy: apart from the series name and the interval, handled below, its pointers still
  // lead to the caller's data.
  s->settings = *settings;
  takeVariable(*s, s->settings);
  // The three words are set up before fail() can be used, since releaseSession releases them.
  rtTaggedWordInit(&s->busy, 0);
  rtTaggedWordInit(&s->abort, 0);
  rtTaggedWordInit(&s->diagnosed, 0);

  // The interval: the given one, else the name parsed, else observations.
  if (settings->interval != nullptr) {
    s->interval = *settings->interval;
  } else {
    std::u16string_view name = u"OBS1";
    if (settings->intervalName != nullptr && settings->intervalNameLength > 0)
      name = {settings->intervalName, static_cast<size_t>(settings->intervalNameLength)};
    if (ivlParseName(name.data(), static_cast<int64_t>(name.size()), &s->interval) != 0) {
      // The user sees which interval was refused (not a failure of another module).
      if (sink != nullptr)
        rtPrintMessage(sink, 4, u"The interval %.*s is not a known time interval.\n", 0,
                       static_cast<int>(name.size()), name.data());
      delete s;
      return nullptr;
    }
  }
  // The session works from its own copy of the interval, so the caller's pointer is not kept.
  s->settings.interval = nullptr;

  // From here on a failing step reports its status and releases what has been made so far.
  const auto fail = [&](int32_t status) -> DiagSession* {
    reportOpenFailure(sink, status, settings);
    releaseSession(s);
    return nullptr;
  };
  const HostPoolAttributes poolRecord = hostPoolAttributes();
  s->pool = s->host->createPool(s->host, &poolRecord, nullptr, "MRLPool");
  if (s->pool == nullptr) return fail(kDgNoMemory);
  s->workObjects.host = s->host;
  s->workObjects.capacity = 4;
  s->journal = settings->journal;
  if (s->journal == nullptr) {
    const HostJournalAttributes journalRecord = hostJournalAttributes();
    s->ownJournal = s->host->createJournal(s->host, &journalRecord, nullptr, "MRLJnl");
    if (s->ownJournal == nullptr) return fail(kDgNoMemory);
    s->journal = s->ownJournal;
  }
  // Without a lock, DiagLockGuard does nothing and reports ok, so the caller then has to keep
  // calls from overlapping.
  if (settings->createLock != 0) {
    const HostLockAttributes lockRecord = hostLockAttributes(false);
    s->lock = s->host->createLock(s->host, &lockRecord, sink, nullptr);
    if (s->lock == nullptr) return fail(kDgNoMemory);
  }

  setDefaultBlocks(*s);
  // Ids 4 to 9 go to places 1 to 6: i = 0 is id 4 in place 1, i = 5 is id 9 in place 6, and place
  // 0 stays null. No size comes with a given block, so it must have the full size of its type.
  for (int32_t i = 0; i < 6; ++i) {
    const void* given = settings->optionBlocks[i];
    int64_t size = 0;
    void* block = blockOf(*s, kDgOptionUnitRoot + i, &size);
    if (given != nullptr) std::memcpy(block, given, static_cast<size_t>(size));
    s->optionBlocks[static_cast<size_t>(i + 1)] = block;
  }
  clearSummary(*s);
  clearFamilies(*s);

  DiagSessionOps& ops = s->ops;
  // dgStateOf finds the session through this pointer; without it the operations below would take
  // the handle for a bad argument.
  ops.state = s;
  ops.extension = extension;
  ops.settings = &s->settings;
  ops.optionBlocks = s->optionBlocks.data();
  ops.summary = &s->summary;
  ops.reset = opReset;
  ops.reportStatus = opReportStatus;
  ops.setOption = opSetOption;
  ops.getResult = opGetResult;
  ops.prepare = dgPrepare;
  ops.diagnose = dgDiagnose;
  ops.cancel = opCancel;
  ops.modelInfo = opModelInfo;
  ops.modelSpecXml = opModelSpecXml;
  ops.familyInfo = opFamilyInfo;
  s->object.magic = kExtensionMagic;
  s->object.destroy = opClose;
  s->object.ops = &s->ops;

  // Registered last, when the handle and its operations are complete. If no entry is given, fail()
  // can release the session without unregistering it.
  if (ext->tracker != nullptr) {
    int32_t status = 0;
    s->trackerEntry = ext->tracker->registerObject(ext->tracker, 0, 1, &s->object, &s->trackerEntry,
                                                   0, 0, &status);
    if (s->trackerEntry == 0) return fail(kDgNoMemory);
  }
  return &s->object;
}

int32_t dgRunBody(DiagSessionState& s, int32_t (*body)(DiagSessionState&), int32_t* bodyStatus) {
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] {
    // The allocation failure is caught inside the guarded call, so the exception does not have to
    // cross the trap frame.
    try {
      status = body(s);
    } catch (const std::bad_alloc&) {
      status = kDgsOutOfMemory;
    }
  });
  // The summary keeps the body's detailed status, while the return value is the coarser run status
  // made from it.
  s.summary.status = trapped ? kDgsTrap : status;
  *bodyStatus = s.summary.status;
  return trapped ? kDgTrapped : dgRunStatus(s, status);
}

int32_t dgRunStatus(DiagSessionState& s, int32_t r) {
  // Issues the series message and ends with kDgEndedEarly, so a case that warns is never reported
  // as kDgOk.
  const auto warn = [&](uint32_t id, int32_t flags, int32_t messageClass) {
    dgSeriesMessage(s, id, flags, messageClass);
    return kDgEndedEarly;
  };
  if (r == 0) {
    // Even a body status of 0 ends early when the span has nothing to model. The zero or constant
    // test comes first, so it decides the message if the all-missing flag is set too.
    if (s.summary.allZero != 0 || s.summary.constant != 0)
      return warn(kDgMsgConstantSpan, 2, kDgClassRun);
    if (s.summary.allMissing != 0) return warn(kDgMsgAllMissing, 2, kDgClassRun);
    return kDgOk;
  }
  if (r > 0) return kDgPositiveStatus;
  switch (r) {
    case kDgsOutOfMemory:
      return kDgNoMemory;
    case kDgsTaskFailed:
      return kDgTrapped;
    case kDgsTooFewForBack:
      return warn(kDgMsgTooFewForBack, 1, kDgClassSpan);
    case -79:
      return warn(kDgMsgTooFewDates, 1, kDgClassRun);
    case kDgsNotEnoughData:
      return warn(kDgMsgNothingLeft, 1, kDgClassRun);
    // Negative statuses without a case of their own, a cancelled run among them, become kDgFailed
    // with no message from here.
    default:
      return kDgFailed;
  }
}
