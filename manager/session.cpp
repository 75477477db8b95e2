// The session object: opening from the caller's creation settings and options, the interface
// block's operations (status messages, caller values, results, PREPARE and RUN under the busy
// word, cancel, the model walk and the series fetches) and closing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "interval/name_parser.h"
#include "interval/season_cycles.h"
#include "manager/manager_extension.h"
#include "manager/score_document.h"
#include "manager/session_internal.h"
#include "runtime/abort_handler.h"
#include "runtime/messages.h"
#include "runtime/name_tree.h"
#include "runtime/table_word.h"
#include "runtime/trap.h"
#include "spec/spec_node.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/task_abi.h"

namespace {

// rebuildOuttime pairs these names with the session's timings by position alone, so their order
// must follow the timing indexes. A new index needs its name at the same place; a name left out
// would leave a blank row of length 0 in OUTTIME.
constexpr std::u16string_view kTimingNames[kMgrTimingCount] = {
    u"PREPARE",      u"RUN",          u"SELECT",       u"FORECAST",       u"OUTPUT",
    u"ESM:SELECT",   u"ESM:FORECAST", u"ARIMA:SELECT", u"ARIMA:FORECAST", u"UCM:SELECT",
    u"UCM:FORECAST", u"IDM:SELECT",   u"IDM:FORECAST", u"EXM:SELECT",     u"EXM:FORECAST",
    u"CSL:SELECT",   u"CSL:FORECAST"};

// Holds the optional session lock for one operation (mode 0 shared, 1 exclusive).
class SessionLock : public RtHeldLock {
 public:
  SessionLock(HostLock* lock, int32_t mode) : RtHeldLock(lock, static_cast<RtLockMode>(mode)) {}
  // Each operation must test this before it touches the state: when the lock was refused the
  // object still exists but holds nothing, and the operation returns kMgrLockFailed.
  bool ok() const { return !refused(); }
};

// An unwanted table returns before its pool is set, and tableResult later reads the null pool as
// "not asked for". The layout is kept by address, so it must live as long as the table: the fixed
// ones are constants, and OUTSUM's is a member of the session state.
void initTable(MgrSessionState& s, NamedRecordTable& table, bool wanted, int32_t size,
               std::u16string_view name, const RtRecordLayout& layout) {
  if (!wanted) return;
  rtTableInit(&table, s.pool, size, name.data(), static_cast<int64_t>(name.size()));
  table.layout = &layout;
}

void createTables(MgrSessionState& s) {
  const MgrOptions& o = s.options;
  MgrTables& t = s.tables;
  initTable(s, t.outest, o.wantOutest != 0, sizeof(EstimatesRow), u"OUTEST", kOutestLayout);
  initTable(s, t.outstatSelect, o.wantOutstatSelect != 0, sizeof(OutstatSelectRow),
            u"OUTSTATSELECT", kOutstatSelectLayout);
  initTable(s, t.outstat, o.wantOutstat != 0, sizeof(OutstatRow), u"OUTSTAT", kOutstatLayout);
  initTable(s, t.outModelInfo, o.wantOutModelInfo != 0, sizeof(OutModelInfoRow), u"OUTMODELINFO",
            kOutModelInfoLayout);
  initTable(s, t.outlog, o.wantOutlog != 0, sizeof(OutlogRow), u"OUTLOG", kOutlogLayout);
  // OUTSUM is the one table whose row shape depends on an option: layout and row size both come
  // from LEAD, so the layout is made before the table that points to it. A row size of 0 or less
  // leaves the table out even when it is wanted.
  mgrMakeOutsumLayout(o.lead, s.outsumLayout);
  initTable(s, t.outsum, o.wantOutsum != 0 && mgrOutsumRowSize(o.lead) > 0,
            mgrOutsumRowSize(o.lead), u"OUTSUM", s.outsumLayout.layout);
  initTable(s, t.modelSelect, o.wantModelSelect != 0, sizeof(ModelSelectRow), u"ModelSelect",
            kModelSelectLayout);
  initTable(s, t.estimates, o.wantEstimates != 0, sizeof(EstimatesRow), u"Estimates",
            kEstimatesLayout);
  initTable(s, t.candidateEstimates, o.wantCandidateEstimates != 0, sizeof(EstimatesRow),
            u"CandidateEstimates", kEstimatesLayout);
  // Both IDM selection tables follow the ModelSelect wish and have no option of their own. The two
  // snapshot tables below likewise share one wish, and also one table name, so only the result id
  // tells them apart.
  initTable(s, t.idmSelect, o.wantModelSelect != 0, sizeof(IdmSelectRow), u"IDMSelect",
            kIdmSelectLayout);
  initTable(s, t.idmModelSelect, o.wantModelSelect != 0, sizeof(IdmSelectRow), u"IDMModelSelect",
            kIdmSelectLayout);
  initTable(s, t.snapshotSelect, o.wantSnapshot != 0, sizeof(SnapshotRow), u"SNAPSHOT",
            kSnapshotLayout);
  initTable(s, t.snapshotForecast, o.wantSnapshot != 0, sizeof(SnapshotRow), u"SNAPSHOT",
            kSnapshotLayout);
  // OUTTIME is made whatever the options say, which is why getResult can hand it out without the
  // check for a missing pool.
  initTable(s, t.outtime, true, sizeof(OuttimeRow), u"OUTTIME", kOuttimeLayout);
}

// Serves both a closed session and one whose opening failed halfway, so each handle is tested
// before it is released. The quota and the journal are released only when the session made them
// itself; a caller's own stay open. The pool goes after the other handles because the output
// tables were set up on it, and the state, which holds all these pointers, goes last.
void releaseSession(MgrSessionState* s) {
  if (s == nullptr) return;
  s->root.reset();
  rtCounterRelease(&s->run.counter);
  if (s->ownQuota && s->quota != nullptr) s->quota->destroy(s->quota, 0, 0, 0);
  if (s->lock != nullptr) s->lock->release(s->lock);
  if (s->ownJournal && s->journal != nullptr) s->journal->release(s->journal);
  if (s->pool != nullptr) s->pool->release(s->pool);
  delete s;
}

int32_t closeSession(MgrSession* session, int64_t, int64_t, int64_t) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return 0;
  // The entry is taken out and zeroed before the release is requested, so the state no longer
  // names an entry that is being given up. The request must come before releaseSession: the
  // session object passed to it is a member of the state that is about to be deleted.
  const int64_t entry = s->trackerEntry;
  s->trackerEntry = 0;
  mgrRequestRelease(s->extension, entry, session);
  releaseSession(s);
  return 0;
}

int32_t reportStatus(MgrSession* session, int32_t status, HostMessageSink* sink) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || status >= 0) return 0;
  // Statuses from -1 to -9 are the ones with a message. The message code is the base plus the
  // status without its sign, so -3 gives 0x857ff803. Zero and positive values report nothing and
  // return 0.
  if (status < -9) return static_cast<int32_t>(kHostStatusInvalid);
  if (sink == nullptr) sink = s->journal;
  if (sink == nullptr) return 0;
  // The message names the series set by setSeries; until one with a name is set, the label given
  // at opening stands in.
  const std::u16string& name = s->series.name.empty() ? s->label : s->series.name;
  rtReportStatus(sink, 4, static_cast<int32_t>(0x857ff800u + static_cast<uint32_t>(-status)),
                 static_cast<int64_t>(name.size()), name.c_str());
  return 0;
}

int32_t setOption(MgrSession* session, int32_t id, void* value) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return kMgrBadArgument;
  SessionLock lock(s->lock, 1);
  if (!lock.ok()) return kMgrLockFailed;
  // The stores and the thread pool are kept as bare pointers, neither copied nor released by the
  // session, so the caller must keep them alive while they are set. A null value simply clears the
  // slot.
  switch (id) {
    case kMgrValueThreadPool:
      s->threadPool = static_cast<HostThreadPool*>(value);
      return 0;
    case kMgrValueSeriesStore:
      s->stores.series = static_cast<const MgrSeriesStore*>(value);
      return 0;
    case kMgrValueParameterStore:
      s->stores.parameters = static_cast<const MgrParameterStore*>(value);
      return 0;
    case kMgrValueExternalStore:
      s->stores.external = static_cast<const MgrSeriesStore*>(value);
      return 0;
    case kMgrValueSeriesGenerator:
      s->stores.generator = static_cast<const MgrSeriesGenerator*>(value);
      return 0;
    default:
      return kMgrUnknownId;
  }
}

void rebuildOuttime(MgrSessionState& s) {
  // The table is emptied first because it is rebuilt from the running totals at every fetch;
  // without this a second fetch would add another kMgrTimingCount rows to the first set.
  rtTableClear(&s.tables.outtime);
  for (int32_t i = 0; i < kMgrTimingCount; ++i) {
    OuttimeRow row{};
    std::fill(std::begin(row.name), std::end(row.name), u' ');
    std::copy(kTimingNames[i].begin(), kTimingNames[i].end(), row.name);
    row.nameLength = static_cast<int16_t>(kTimingNames[i].size());
    row.seconds = s.run.timings[static_cast<size_t>(i)];
    rtTableAddRow(&s.tables.outtime, &row, 0);
  }
}

// Gives null for a table that was not asked for. With needRows an empty table gives null too, so
// for the estimates and IDM tables the caller can't tell "not wanted" from "no rows"; for the
// others an empty table is still returned.
void* tableResult(NamedRecordTable& table, bool needRows) {
  if (table.pool == nullptr) return nullptr;
  if (needRows && table.rowCount == 0) return nullptr;
  return &table;
}

// What `out` must point to depends on the id: a pointer for the tables, stores and views, an
// int64_t for the combination's IDM source, a double for the significance and an int32_t for the
// criterion. A caller passing the wrong width would have neighbouring memory overwritten or part
// of its variable left unset.
int32_t getResult(MgrSession* session, int32_t id, void* out) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || out == nullptr) return kMgrBadArgument;
  if (id < 0 || id > 24) return kMgrUnknownId;
  // During a run the lock is free, since run gives it up once the busy word is set. It is this
  // word, not the lock, that turns a caller away while the tables are being filled.
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 0);
  if (!lock.ok()) return kMgrLockFailed;
  auto put = [out](void* value) { *static_cast<void**>(out) = value; };
  MgrTables& t = s->tables;
  switch (id) {
    case kMgrResultSeriesGenerator:
      put(const_cast<MgrSeriesGenerator*>(s->stores.generator));
      break;
    case 1:
      put(s->threadPool);
      break;
    case kMgrResultParameterStore:
      put(const_cast<MgrParameterStore*>(s->stores.parameters));
      break;
    case kMgrResultSeasonIndexes:
      put(s->seasonView.indexes != nullptr ? &s->seasonView : nullptr);
      break;
    case kMgrResultCombinationIdm: {
      // The reference IDM source of a combination the root chose.
      const ModelNode* chosen = s->root != nullptr ? s->root->chosen : nullptr;
      *static_cast<int64_t*>(out) = chosen != nullptr && chosen->type == kMgrNodeCombination
                                        ? mgrEngineValue(chosen->combination.idmReference)
                                        : 0;
      break;
    }
    case kMgrResultGeneratedSeries:
      put(&s->stores.generatedView);
      break;
    case kMgrResultCandidates:
      put(s->stores.candidatesMade ? &s->stores.candidateView : nullptr);
      break;
    case kMgrResultOutest:
      put(tableResult(t.outest, false));
      break;
    case kMgrResultOutsum:
      put(tableResult(t.outsum, false));
      break;
    case kMgrResultOutstat:
      put(tableResult(t.outstat, false));
      break;
    case kMgrResultOutstatSelect:
      put(tableResult(t.outstatSelect, false));
      break;
    case kMgrResultOutModelInfo:
      put(tableResult(t.outModelInfo, false));
      break;
    case kMgrResultModelSelect:
      put(tableResult(t.modelSelect, false));
      break;
    case kMgrResultSignificance:
      *static_cast<double*>(out) = s->tests.significance;
      break;
    case kMgrResultCriterion:
      *static_cast<int32_t*>(out) = s->root != nullptr ? s->root->criterionCode : 0;
      break;
    case 13:
      put(tableResult(t.candidateEstimates, true));
      break;
    case kMgrResultEstimates:
      put(tableResult(t.estimates, true));
      break;
    case kMgrResultIdmSelect:
      put(tableResult(t.idmSelect, true));
      break;
    case kMgrResultIdmModelSelect:
      put(tableResult(t.idmModelSelect, true));
      break;
    case kMgrResultSnapshotSelect:
      put(tableResult(t.snapshotSelect, false));
      break;
    case kMgrResultSnapshotForecast:
      put(tableResult(t.snapshotForecast, false));
      break;
    case kMgrResultOutlog:
      put(tableResult(t.outlog, false));
      break;
    case kMgrValueSeriesStore:
      put(const_cast<MgrSeriesStore*>(s->stores.series));
      break;
    case kMgrValueExternalStore:
      put(const_cast<MgrSeriesStore*>(s->stores.external));
      break;
    case kMgrResultOuttime:
      rebuildOuttime(*s);
      put(&t.outtime);
      break;
    default:
      // An id inside the range 0 to 24 but without a case of its own counts as known: the caller
      // gets a null pointer and status 0, not kMgrUnknownId.
      put(nullptr);
      break;
  }
  return 0;
}

int32_t prepare(MgrSession* session) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 1);
  if (!lock.ok()) return kMgrLockFailed;
  const double start = mgrClock(*s);
  // A trap or a failure that left the body half done leaves no model tree behind.
  const auto dropTree = [&] {
    s->root.reset();
    s->prepareStatus = kMgrTrap;
  };
  // The body works under a guard that turns a trap into one of the kMgrWordStatuses and calls
  // dropTree, so a later call meets an absent tree and not a half-built one.
  const int32_t status = rtGuardedWord(
      kMgrWordStatuses, [&] { return mgrPrepareBody(*s); }, dropTree);
  // The failure status also comes here when the body returned it in the ordinary way, without
  // dropTree having run, so the tree is dropped here as well and the session counts as unprepared.
  // Other statuses leave both as the body set them.
  if (status == kMgrFailure) {
    s->root.reset();
    s->prepared = false;
  }
  mgrAddElapsed(*s, kMgrTimePrepare, start);
  return status;
}

int32_t run(MgrSession* session) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return kMgrBadArgument;
  // The busy word is cleared when the run ends, by return or by exception.
  RtBusyMark busy;
  {
    // Taking the lock exclusively waits for operations already holding it to finish before the run
    // is marked. It is then given up at once, so callers arriving during a long run get kMgrBusy
    // immediately where they would otherwise wait for its end.
    SessionLock lock(s->lock, 1);
    if (!lock.ok()) return kMgrLockFailed;
    if (!busy.enter(s->run.busy)) return kMgrBusy;
  }
  // A request left over from an earlier run would stop this one at its start, so the word is
  // cleared before the body begins.
  s->run.cancel.store(0);
  const double start = mgrClock(*s);
  const int32_t status = mgrRunBody(*s);
  mgrAddElapsed(*s, kMgrTimeRun, start);
  return status;
}

// Takes no lock, so that it can be called from another thread while the run goes on. It returns 2
// when nothing is running, 4 when the request was stored but there is no notifier to signal, and 3
// when the notifier was signalled too.
int32_t cancel(MgrSession* session) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return kMgrBadArgument;
  if (s->run.busy.load() == 0) return 2;
  int32_t none = 0;
  // The request is stored only over 0, so a reason for stopping that is already in the word is
  // kept and a repeated cancel changes nothing.
  s->run.cancel.compare_exchange_strong(none, kMgrCancelled);
  auto* notifier = static_cast<HostEvent*>(s->settings.notifier);
  if (notifier == nullptr) return 4;
  notifier->signal(notifier, 1);
  return 3;
}

// The models of the walk: a list's chosen child, a combination's children that took part, each
// list or combination after its models; a list without a choice ends the walk.
int32_t visitNode(MgrSessionState& s, MgrSession* session, ModelNode& node, MgrModelVisitor visitor,
                  void* user) {
  if (node.type == kMgrNodeList) {
    if (node.chosen == nullptr) return 0;
    if (int32_t r = visitNode(s, session, *node.chosen, visitor, user); r < 0) return r;
  } else if (node.type == kMgrNodeCombination) {
    for (size_t i = 0; i < node.children.size(); ++i) {
      // Children beyond the end of `used` count as having taken part. With three children and used
      // = {true, false} the walk visits the first and the third, then the combination itself; with
      // an empty `used` it visits all three.
      if (i < node.combination.used.size() && !node.combination.used[i]) continue;
      if (int32_t r = visitNode(s, session, *node.children[i], visitor, user); r < 0) return r;
    }
  }
  MgrSelectedSummary summary{};
  // The summary lives on the stack and its name points into the node, so a visitor must copy what
  // it wants to keep after it returns.
  summary.engineValue = mgrEngineValue(&node);
  summary.name = node.name.c_str();
  summary.nameLength = static_cast<int32_t>(node.name.size());
  summary.nodeType = node.type;
  // The condition groups as (intermittent or IDM) ? 1 : 0, so an IDM node counts as intermittent
  // even when its own flag is not set.
  summary.intermittent = node.intermittent || node.type == kMgrNodeIdm ? 1 : 0;
  const int32_t r = visitor(user, session, &summary, &node);
  // Only a negative answer stops the walk, and it is passed up through the levels unchanged.
  // Positive answers become 0, so forEachModel never returns a visitor's positive value.
  return r < 0 ? r : 0;
}

int32_t forEachModel(MgrSession* session, MgrModelVisitor visitor, void* user) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || visitor == nullptr) return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 0);
  if (!lock.ok()) return kMgrLockFailed;
  if (s->root == nullptr) return 0;
  // The visitor is the caller's code and runs inside the guard with the session lock still held,
  // so a trap in it comes back as a status. A session without a model tree has returned 0 above
  // without calling it.
  return rtGuardedWord(kMgrWordStatuses,
                       [&] { return visitNode(*s, session, *s->root, visitor, user); });
}

int32_t getSeriesArrays(MgrSession* session, int64_t n, double* dependent, double* predicted,
                        double* errors, double* lower, double* upper, double* stderrs,
                        int64_t* first, int64_t* count) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || n < 0) return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 0);
  if (!lock.ok()) return kMgrLockFailed;
  MgrSeriesRequest request;
  request.n = n;
  request.predicted = predicted;
  request.errors = errors;
  request.lower = lower;
  request.upper = upper;
  request.standardErrors = stderrs;
  const int32_t status = mgrFetchSeries(*s, dependent, request);
  // The span is handed back even when the fetch failed, so the caller must look at the status
  // before using it. Either pointer may be null.
  if (first != nullptr) *first = request.first;
  if (count != nullptr) *count = request.count;
  return status;
}

// The caller passes this record as an untyped pointer, so the order and width of its fields are
// part of the interface. The reserved word keeps `length` at offset 8.
struct SeriesRecord {
  int32_t fillLength;
  int32_t reserved;
  // On entry the number of positions `values` can hold; after a successful fetch the end of the
  // filled span, never more than was passed in.
  int64_t length;
  double* values;
};

int32_t getSeriesByType(MgrSession* session, int32_t type, void* record) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr) return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  if (type < 0 || type > 4 || record == nullptr) return kMgrBadArgument;
  SessionLock lock(s->lock, 0);
  if (!lock.ok()) return kMgrLockFailed;
  auto* r = static_cast<SeriesRecord*>(record);
  if (r->values == nullptr || r->length < 0) return kMgrBadArgument;
  if (!mgrHasSeries(*s)) {
    // Nothing fitted and no fallback forecast: the first fill-length positions are missing.
    const int64_t fill = std::clamp<int64_t>(r->fillLength, 0, r->length);
    std::fill(r->values, r->values + fill, kRtMissing);
    return 0;
  }
  // The engines' series codes: predicted, errors, standard errors, upper, lower.
  MgrSeriesRequest request;
  request.n = r->length;
  // The order here is the meaning of `type`, and it differs from the argument order of
  // getSeriesArrays: upper is 3 and lower is 4. Only the chosen slot is pointed at the caller's
  // buffer.
  double** const slots[5] = {&request.predicted, &request.errors, &request.standardErrors,
                             &request.upper, &request.lower};
  *slots[type] = r->values;
  if (mgrFetchSeries(*s, nullptr, request) < 0) return kMgrFailure;
  // With first 10 and count 5 a buffer of 100 comes back with length 15, so the length counts from
  // position 0 and not from the first value. With a buffer of 12 it stays 12.
  r->length = std::min(r->length, request.first + request.count);
  return 0;
}

int32_t writeScore(MgrSession* session, void* writer, void* argument) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || writer == nullptr) return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 1);
  if (!lock.ok()) return kMgrLockFailed;
  // `writer` must really point to an MgrScoreSink, as it is cast without a check. The lock above
  // is taken in exclusive mode because the document writer receives the state itself and may
  // change it.
  return mgrWriteScoreDocument(*s, *static_cast<const MgrScoreSink*>(writer), argument);
}

// The name of the score document written in this run (empty when none was). *length holds the
// buffer's capacity on entry (0 or less: a name field's kRtNameUnits units); a name longer than
// that is not copied, and its length comes back with kMgrBadArgument.
int32_t getModelName(MgrSession* session, char16_t* buffer, int32_t* length) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || buffer == nullptr || length == nullptr) return kMgrBadArgument;
  const int32_t capacity = *length > 0 ? *length : kRtNameUnits;
  *length = 0;
  if (s->root == nullptr) return 0;
  const std::u16string& name = s->root->score.name;
  *length = static_cast<int32_t>(name.size());
  if (*length > capacity) return kMgrBadArgument;
  // Exactly *length units are copied and no terminating zero is added, so the caller must go by
  // the length. A name of 40 units with a capacity of 32 leaves the buffer untouched and returns
  // 40 in *length.
  std::copy(name.begin(), name.end(), buffer);
  return 0;
}

// A count of 0 is accepted with null values and sets an empty series; a null pointer with a
// positive count or name length is refused before anything is changed. Name and values are copied,
// so the caller may free its own afterwards.
int32_t setSeries(MgrSession* session, const MgrSeries* series) {
  MgrSessionState* s = mgrStateOf(session);
  if (s == nullptr || series == nullptr || series->count < 0 ||
      (series->count > 0 && series->values == nullptr) || series->nameLength < 0 ||
      (series->nameLength > 0 && series->name == nullptr))
    return kMgrBadArgument;
  if (s->run.busy.load() != 0) return kMgrBusy;
  SessionLock lock(s->lock, 1);
  if (!lock.ok()) return kMgrLockFailed;
  s->series.name.assign(series->name == nullptr ? u"" : series->name,
                        static_cast<size_t>(std::min(series->nameLength, kRtNameUnits)));
  s->series.callerValues.assign(series->values, series->values + series->count);
  // What was prepared belongs to the earlier values, so the session no longer counts as prepared.
  s->prepared = false;
  return 0;
}

}  // namespace

double mgrClock(const MgrSessionState& s) { return mgrReadClock(s.extension); }

void mgrAddElapsed(MgrSessionState& s, int32_t index, double start) {
  const double elapsed = mgrClock(s) - start;
  // Times add up over repeated calls. A difference of zero or less is dropped, so a clock that was
  // set back can't lower a total.
  if (elapsed > 0) s.run.timings[static_cast<size_t>(index)] += elapsed;
}

namespace {

// Lets the owning pointer in openSession clean up through releaseSession; a plain delete would
// free the state but leave its pool, journal, lock and quota open.
struct ReleaseSession {
  void operator()(MgrSessionState* s) const { releaseSession(s); }
};

MgrSession* openSession(ExtensionHeader* extension, const MgrCreateSettings* settings,
                        HostMessageSink* sink) {
  MgrExtensionData* ext = mgrExtensionOf(extension);
  if (ext == nullptr || settings == nullptr || settings->options == nullptr ||
      settings->provider == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusInvalid));
    return nullptr;
  }
  SpecNode* provider = settings->provider;
  // The provider's members are parsed once; a node another session resolved is used as it is.
  if (provider->table == nullptr || provider->table->view == nullptr) return nullptr;
  if (provider->table->view->resolved == 0 && provider->table->resolve(provider) < 0)
    return nullptr;
  // The state is released on every way out but success, an exception of the allocations
  // below included.
  std::unique_ptr<MgrSessionState, ReleaseSession> owned(new MgrSessionState{});
  MgrSessionState* s = owned.get();
  // Status 0 means that the reason has already been reported, or was left to the function that
  // failed, so nothing more is sent to the sink. Returning from here also releases the state
  // through its owner.
  auto failOpen = [&](uint32_t status) -> MgrSession* {
    if (sink != nullptr && status != 0) rtReportStatus(sink, 4, static_cast<int32_t>(status));
    return nullptr;
  };
  s->extension = ext;
  s->host = ext->host;
  s->settings = *settings;
  s->options = *settings->options;
  // These changes touch the session's own copy of the options, never the caller's. A positive run
  // mode in the settings replaces the one in the options, and forceSelect wins over both.
  if (settings->runMode > 0) s->options.runMode = settings->runMode;
  if (settings->forceSelect != 0) s->options.runMode = kMgrModeSelect;
  // Checked after the overrides, so the mode tested is the one that will be used. A significance
  // may be missing; otherwise it must lie strictly between 0 and 1, so 0.05 passes while 0 and 1
  // are refused.
  if (s->options.runMode < kMgrModeSelect || s->options.runMode > kMgrModeSelectOnly ||
      s->options.back < 0 || s->options.lead < 0 ||
      (!rtIsMissing(s->options.significance) &&
       !(s->options.significance > 0 && s->options.significance < 1)))
    return failOpen(static_cast<uint32_t>(kHostStatusInvalid));
  if (settings->label != nullptr && settings->labelLength > 0)
    s->label.assign(settings->label, static_cast<size_t>(std::min(settings->labelLength, 32)));
  // The copied settings still point to the caller's options. Pointing them at the session's copy
  // makes readers of the block's settings see the adjusted run mode and frees the caller from
  // keeping its record alive.
  s->settings.options = &s->options;

  // The interval: the name given, or OBS1.
  TimeInterval interval{};
  std::u16string name = u"OBS1";
  if (settings->intervalName != nullptr && settings->intervalNameLength > 0)
    name.assign(settings->intervalName, static_cast<size_t>(settings->intervalNameLength));
  if (ivlParseName(name.data(), static_cast<int64_t>(name.size()), &interval) != 0) {
    // Named as the user gave it, by the module that refused it (the manager itself).
    rtPrintMessage(sink, 4, u"vxcalder: the interval %.*s is not a known time interval.\n", 0,
                   static_cast<int>(name.size()), name.data());
    return failOpen(0);
  }
  // Kept only when the caller named an interval: with the default OBS1 in use, the stored name
  // stays empty.
  if (settings->intervalName != nullptr && settings->intervalNameLength > 0) s->intervalName = name;
  s->interval = interval;
  s->cycleLength = settings->cycleLength;
  // A cycle length of 1 or more from the caller is taken as it is. Otherwise it is worked out from
  // the interval and the first date, with date 0 when none is given, and becomes 0 if that fails.
  if (s->cycleLength < 1) {
    TimeInterval cycle{};
    int32_t seasons = 0;
    const double date = settings->firstDate != nullptr ? *settings->firstDate : 0.0;
    s->cycleLength = ivlSeasonCycle(&interval, date, &cycle, &seasons) == 0 ? seasons : 0;
  }

  const HostPoolAttributes poolRecord = hostPoolAttributes();
  s->pool = s->host->createPool(s->host, &poolRecord, nullptr, "QMOSession");
  if (s->pool == nullptr) return failOpen(static_cast<uint32_t>(kHostStatusNoMemory));
  s->journal = settings->journal;
  if (s->journal == nullptr) {
    const HostJournalAttributes journalRecord = hostJournalAttributes();
    s->journal = s->host->createJournal(s->host, &journalRecord, nullptr, "QMOSession");
    s->ownJournal = true;
    if (s->journal == nullptr) return failOpen(static_cast<uint32_t>(kHostStatusNoMemory));
  }
  if (settings->locked != 0) {
    const HostLockAttributes lockRecord = hostLockAttributes(true);
    s->lock = s->host->createLock(s->host, &lockRecord, sink, nullptr);
    if (s->lock == nullptr) return failOpen(static_cast<uint32_t>(kHostStatusNoMemory));
  }
  // Has to follow both the creation of the pool, on which the tables are set up, and the check of
  // the options, since LEAD decides the OUTSUM row.
  createTables(*s);
  s->quota = settings->quota;
  if (s->quota == nullptr) {
    const int32_t limits[3] = {7, -1, 2147483647};
    s->quota = mgrOpenQuota(extension, limits, sink);
    s->ownQuota = true;
    if (s->quota == nullptr) return failOpen(0);
  }

  // The session object and its block are members of the state, so the returned pointer is valid
  // exactly as long as the state and must never be freed by itself, only closed.
  MgrSession& session = s->object;
  session.close = rtNoThrowWord<closeSession, kMgrWordStatuses>;
  session.block = &s->block;
  MgrSessionBlock& b = s->block;
  b.state = s;
  b.extension = extension;
  b.settings = &s->settings;
  b.quotaCounters = s->quota->block->counters;
  // The block holds addresses inside the state, so the state must stay where it was allocated and
  // can't be copied or moved once these are set.
  b.spans = s->spans.data();
  b.fitSpans = s->fitSpans.data();
  b.selected = &s->selected;
  b.view = &s->view;
  // Each operation is wrapped so that an exception comes back to the caller as one of the
  // kMgrWordStatuses. An operation added to the block needs the same wrapper.
  b.reportStatus = rtNoThrowWord<reportStatus, kMgrWordStatuses>;
  b.setOption = rtNoThrowWord<setOption, kMgrWordStatuses>;
  b.getResult = rtNoThrowWord<getResult, kMgrWordStatuses>;
  b.prepare = rtNoThrowWord<prepare, kMgrWordStatuses>;
  b.run = rtNoThrowWord<run, kMgrWordStatuses>;
  b.cancel = rtNoThrowWord<cancel, kMgrWordStatuses>;
  b.forEachModel = rtNoThrowWord<forEachModel, kMgrWordStatuses>;
  b.getSeriesArrays = rtNoThrowWord<getSeriesArrays, kMgrWordStatuses>;
  b.getSeriesByType = rtNoThrowWord<getSeriesByType, kMgrWordStatuses>;
  b.writeScore = rtNoThrowWord<writeScore, kMgrWordStatuses>;
  b.getModelName = rtNoThrowWord<getModelName, kMgrWordStatuses>;
  b.setSeries = rtNoThrowWord<setSeries, kMgrWordStatuses>;

  int32_t status = 0;
  // Registering is the last step that can fail, so a session is known to the tracker only once it
  // is complete. On failure the state is released without a release request, because there is no
  // entry to give up.
  s->trackerEntry =
      ext->tracker->registerObject(ext->tracker, 0, 1, &session, &s->trackerEntry, 0, 0, &status);
  if (s->trackerEntry == 0)
    return failOpen(status != 0 ? static_cast<uint32_t>(status) : kHostStatusInvalid);
  // From here on closeSession is what releases the state; without this line the owner would delete
  // the session just as its pointer is returned.
  owned.release();
  return &session;
}

}  // namespace

MgrSession* mgrOpenSession(ExtensionHeader* extension, const MgrCreateSettings* settings,
                           HostMessageSink* sink) {
  // Opening allocates throughout (the state, its names, its tables): no exception leaves it.
  constexpr RtWordStatuses kOpenFailures{static_cast<int32_t>(kHostStatusNoMemory),
                                         static_cast<int32_t>(kHostStatusInvalid), 0};
  MgrSession* session = nullptr;
  const int32_t status = rtNoThrow(kOpenFailures, [&] {
    session = openSession(extension, settings, sink);
    return 0;
  });
  // The guarded body returns 0 even when opening was refused, so a nonzero status means that an
  // exception was caught. Refusals are therefore not reported a second time here.
  if (status != 0 && sink != nullptr) rtReportStatus(sink, 4, status);
  return session;
}
