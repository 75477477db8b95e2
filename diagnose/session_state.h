// The state behind a diagnosis session: the caller's settings and option blocks as copied at
// open, the prepared series every family reads, the inputs and events, the family records
// with their result objects, the session tables, the thread pools and the work-object pool,
// and the busy, abort and diagnosed words. Family tasks read the prepared series and options
// (they do not change while a diagnosis runs) and write only their own family record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/diag_abi.h"
#include "diagnose/unit_root_front.h"
#include "interval/time_interval.h"
#include "runtime/atomics.h"
#include "runtime/missing.h"
#include "runtime/named_record_table.h"
#include "runtime/task_queue.h"
#include "tidemark/host/task_abi.h"

struct DiagExtensionData;

// Family record slots, in the order IDM, ESM, ARIMA, ARIMA with regressors, UCM, stationarity.
enum : int32_t {
  kDgSlotIdm = 0,
  kDgSlotEsm,
  kDgSlotArima,
  kDgSlotArimax,
  kDgSlotUcm,
  kDgSlotStationarity,
  kDgSlotCount
};

// Task types of the family tasks (the order the driver hands them out: 5, 1, 2, 3, 4).
enum : int32_t {
  kDgTaskTypeEsm = 1,
  kDgTaskTypeArima = 2,
  kDgTaskTypeArimax = 3,
  kDgTaskTypeUcm = 4,
  kDgTaskTypeStationarity = 5,
};

// The base of every family's result object (IdmDiagResult, EsmDiagResult, the ARIMA, REGARIMA
// and UCM results); it lives until the session is reset or closed.
struct DiagFamilyOutcome {
  virtual ~DiagFamilyOutcome() = default;
};

// One family's record: its result object, the criterion of its chosen model (missing when
// none), the status of its task, and whether it was tried and has a model.
struct DiagFamilyResult {
  std::unique_ptr<DiagFamilyOutcome> object;
  double criterion = kRtMissing;
  int32_t status = 0;
  bool tried = false;
  bool hasModel = false;
};

// An input or event of the session.
struct DiagVariableEntry {
  int32_t selectionMode = 0;  // bits 8-15 of the variable's attribute word
  int32_t sign = 0;           // its low byte; 255 gives -1
  int32_t kind = 0;           // 1 input, 2 event
  const DiagVariableRecord* variable = nullptr;
};

// The series after preparation, as every family reads it. A, B and C hold `length` values
// (the series length), of which the first n are the span: A the trimmed span, B the span with
// missing values filled (by the driver), C the cleaned span (extreme values missing).
struct DiagPreparedSeries {
  std::vector<double> a, b, c;
  const double* timeIds = nullptr;  // the time ID of the span's first observation, or null
  double firstTimeId = 0.0;         // the observation number (1-based) without time IDs
  int64_t n = 0;
  int64_t holdout = 0;
  int64_t season = 1;  // effective seasonality
  int64_t first = 0;   // index of the span in the caller's series
  int64_t last = -1;
  int64_t maxOutliers = 0;
  int64_t extremeCount = 0;
  std::vector<int64_t> extremes;  // positions of the cleaned extreme values (option 3)
  bool allMissing = false, allZero = false, constant = false;
};

// A work object: an unnamed host memory pool that a task borrows (dgPoolGet) and returns
// (dgPoolPut); a few are kept idle for the next borrower.
struct DiagObjectPool {
  std::mutex mutex;
  HostServices* host = nullptr;
  int32_t capacity = 4;
  struct Node {
    HostPool* object = nullptr;
    int32_t useCount = 0;
  };
  std::vector<Node> nodes;      // every object made and not yet released
  std::vector<HostPool*> idle;  // oldest first
};

// A family task as the thread pool runs it: the shared task head, then the item's own words.
struct DiagTaskItem {
  TaskRecord task;  // run, abort (the family-task trap), owner (the session state), counter
  int32_t status = 0;
  int32_t trapCode = 0;
  int32_t type = 0;
  int32_t reserved = 0;
};

// The session's thread pool, made from the thread-pool service, with its worker bounds.
struct DiagThreadPool {
  HostThreadPool* instance = nullptr;
  int32_t minWorkers = 0;
  int32_t maxWorkers = 0;
};

// The seven session tables (result ids 12..18).
inline constexpr int32_t kDgSessionTableCount = 7;

struct DiagSessionState {
  DiagSession object{};
  DiagSessionOps ops{};
  DiagSessionSettings settings{};
  DiagSummary summary{};
  std::array<void*, 7> optionBlocks{};  // null, then blocks 4 to 9
  DiagUnitRootOptions unitRootOptions{};
  DiagTransformOptions transformOptions{};
  DiagEsmOptions esmOptions{};
  DiagIdmOptions idmOptions{};
  DiagArimaOptions arimaOptions{};
  DiagUcmOptions ucmOptions{};

  DiagExtensionData* extension = nullptr;
  HostServices* host = nullptr;
  HostPool* pool = nullptr;  // "MRLPool" of the session
  HostMessageSink* journal = nullptr;
  HostMessageSink* ownJournal = nullptr;
  HostLock* lock = nullptr;
  int64_t trackerEntry = 0;

  // Busy (1 while a diagnosis runs), abort (0 or the first fatal status) and diagnosed.
  RtTaggedWord busy{}, abort{}, diagnosed{};
  bool prepared = false;

  std::u16string seriesName;
  DiagCountedName variableName{};  // the series variable's name, in every message
  const DiagVariableRecord* variable = nullptr;
  const DiagVariableProvider* variables = nullptr;
  const DiagEventProvider* events = nullptr;
  TimeInterval interval{};

  const DiagMessageFilter* messageFilter = nullptr;
  const DiagAdjustment* adjustments = nullptr;
  const DiagWaitCallback* waitCallback = nullptr;
  HostThreadPool* poolInUse = nullptr;
  HostThreadPool* callerPool = nullptr;
  std::unique_ptr<DiagThreadPool> ownPool;
  HostThreadPool* selectionPool = nullptr;
  DiagObjectPool workObjects;
  std::vector<int32_t> callerIntegers;

  std::vector<DiagVariableEntry> inputs, eventEntries;
  int32_t dependentCount = 0;

  DiagPreparedSeries series;

  // Task items (kept for the session's life; the mutex guards the free list).
  std::mutex taskMutex;
  std::vector<std::unique_ptr<DiagTaskItem>> taskItems;
  std::vector<DiagTaskItem*> freeItems;
  TaskCounter counter{};

  UnitRootRequest unitRoot;  // of the stationarity family
  DiagTransform transform;   // the transform test's choice (code 10: left open)
  int32_t taskCount = 0;
  int32_t taskMask = 0;
  std::array<DiagFamilyResult, kDgSlotCount> families;
  std::array<NamedRecordTable, kDgSessionTableCount> tables{};
  std::mutex tableMutex;  // serialises making session tables on demand
};

inline DiagSessionState* dgStateOf(DiagSession* session) {
  return session == nullptr || session->ops == nullptr ? nullptr : session->ops->state;
}

// The abort word: 0 while the run may go on.
inline int64_t dgAbortStatus(DiagSessionState& s) {
  return std::atomic_ref<int64_t>(s.abort.value).load(std::memory_order_seq_cst);
}
// Records a fatal status (at or below -900) unless one is recorded already: the first wins.
inline void dgRecordAbort(DiagSessionState& s, int64_t status) {
  rtCompareSwap(&s.abort.value, 0, status);
}

// What a family task gets: the session (read its prepared series and options; write only its
// own family record and the tables it owns) and its family record.
struct DiagFamilyContext {
  DiagSessionState& session;
  DiagFamilyResult& family;
  // True once the session was cancelled or a fatal status recorded: stop at the next check.
  bool aborted() const { return dgAbortStatus(session) != 0; }
};

// Borrows a work object (null when none can be made) and hands it back (-2 when the object
// is not the pool's; null does nothing).
HostPool* dgPoolGet(DiagObjectPool* pool);
int32_t dgPoolPut(DiagObjectPool* pool, HostPool* object);
// Releases every object (borrowed or idle).
void dgObjectPoolReset(DiagObjectPool* pool);

// A borrowed work object, handed back when the holder goes.
class DiagWorkObject {
 public:
  explicit DiagWorkObject(DiagSessionState& s) : pool_(&s.workObjects), object_(dgPoolGet(pool_)) {}
  ~DiagWorkObject() { dgPoolPut(pool_, object_); }
  DiagWorkObject(const DiagWorkObject&) = delete;
  DiagWorkObject& operator=(const DiagWorkObject&) = delete;
  HostPool* get() const { return object_; }

 private:
  DiagObjectPool* pool_;
  HostPool* object_;
};
