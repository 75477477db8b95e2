// The state behind a model-manager session and its model nodes: the caller's settings and
// options as copied at open, the series of the current PREPARE with its spans and test results,
// the model tree (a selection list whose children are candidates of one family each, or nested
// lists), the output tables and the run state (busy and cancel words, phase timings).
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "framework/model_object.h"
#include "interval/time_interval.h"
#include "manager/manager_abi.h"
#include "manager/output_rows.h"
#include "runtime/missing.h"
#include "runtime/task_queue.h"
#include "spec/model_selection.h"

struct MgrExtensionData;
struct ModelNode;

// The results of a fitted candidate over the engine's window, copied from its model object.
struct MgrResults {
  int64_t length = 0;
  std::vector<double> actual, predicted, error, upper, lower, standardError;
};

// The choices an intermittent-demand model made in its selection fit, for the IDMSelect and
// IDMModelSelect rows: per demand component (interval, size, average) the candidate smoothing
// models of the untransformed and the transformed series with their statistics and the one
// taken; and the methods compared.
struct MgrIdmComponentChoice {
  bool present = false;
  int32_t transformCode = 0;
  int32_t criterion = 0;
  std::array<int32_t, 4> plain{}, transformed{};
  std::array<double, 4> plainValues{}, transformedValues{};
  int32_t chosenModel = -1;
  bool chosenTransformed = false;
};
struct MgrIdmChoice {
  bool kept = false;
  int32_t method = 0;    // the specification's: 1 Croston, 2 average demand, 20 both
  int32_t selected = 0;  // 1 or 2
  int32_t criterion = 0;
  double croston = kRtMissing, average = kRtMissing;
  std::array<MgrIdmComponentChoice, 3> components;  // interval, size, average
};

// The demand records of an intermittent-demand model's fit.
struct MgrDemandRecords {
  std::vector<double> intervalLengths, sizes;
  int64_t records = 0, fit = 0, holdout = 0, lead = 0;
};

// Exponential smoothing candidates: the label took "Log " in front when an AUTO transform chose
// logs; the model and transform codes the last prepare settled on (a BEST or AUTO request
// resolved), which later runs of the node keep, so that the forecast fits the form the
// selection chose.
struct MgrEsmNodePart {
  bool logLabel = false;
  bool saved = false;
  int32_t savedModel = 0, savedTransform = 0;
};

// Intermittent-demand candidates.
struct MgrIdmNodePart {
  // The method and component models the selection run found, handed back to the engine in the
  // forecast run so that it fits the same ones.
  std::array<int32_t, 11> method{};
  bool methodKept = false;
  MgrIdmChoice choice;
  // The demand base the model's fit used (missing until a fit gives one); combinations take
  // only intermittent sources of one base.
  double base = kRtMissing;
  // The demand records of the model's last fit (interval lengths and demand sizes; the records
  // in all, in the fit span, the holdout and after it), from which an intermittent combination
  // takes the spans it combines its sources on.
  MgrDemandRecords records;
  // The statistics of the demand sizes over the values held back by BACK, measured by the
  // forecast pass.
  FitStatistics backStatistics{};
  bool hasBackStatistics = false;
};

// Combinations.
struct MgrCombinationNodePart {
  // The engine's model object, kept after a successful run (reset by a later one) and
  // destroyed on a failed run, by a release that asks for it, or with the node.
  ModelObject* engineObject = nullptr;
  // The results of this pass are held (a further run of the pass returns the stored
  // criterion), the sources are fixed to the ones the engine kept, and the node lies on the
  // path the selection chose (a release that is not full leaves it alone).
  bool resultsSet = false;
  bool sourcesFixed = false;
  bool onSelectedPath = false;
  // Per child, whether it took part in the selection pass's combination and its weight (the
  // snapshot items; the tables and the score read the weights from the object).
  std::vector<bool> used;
  std::vector<double> weights;
  // The children the last combination kept, in child order (the order of the object's kept
  // sources and of its parameter table's rows).
  std::vector<size_t> sources;
  // The IDM model whose demand base the combination's intermittent sources share (null when
  // it has none).
  const ModelNode* idmReference = nullptr;

  MgrCombinationNodePart() = default;
  MgrCombinationNodePart(const MgrCombinationNodePart&) = delete;
  MgrCombinationNodePart& operator=(const MgrCombinationNodePart&) = delete;
  ~MgrCombinationNodePart() {
    if (engineObject != nullptr && engineObject->destroy != nullptr)
      engineObject->destroy(engineObject, 0, 0, 0);
  }
};

// What the forecast pass gathers for the score document.
struct MgrScoreNodePart {
  // The element text and model code gathered when the options ask for a score (empty text:
  // none), and the name of the node's group in the score document being written (for the
  // root: the name of the document written in this run).
  std::u16string text;
  std::array<char, 18> modelCode{};
  std::u16string name;
  // Where the model began to forecast: the end of the data it was given less the values held
  // back (BACK), which it forecasts.
  int64_t forecastOrigin = 0;
  // An ARIMA or UCM model whose forecasts continue from a position after the first score
  // position: its predictions at the positions before it (predicted, standard errors, limits;
  // length the number of positions), kept with the score before any post adjustment. Empty
  // when the model forecasts from the first score position, as it does with BACK.
  MgrResults beforeOrigin;
  // Inputs that are control variables: their names and future values at the score positions,
  // which the document stores in its group of control variables instead of the model's score.
  std::vector<std::pair<std::u16string, std::vector<double>>> controls;
};

// Run modes of a session (the options' run mode) and of a candidate fit.
enum : int32_t {
  kMgrModeSelect = 1,      // fit on the selection span, score over the holdout
  kMgrModeForecast = 2,    // fit on the usable observations and forecast LEAD positions
  kMgrModeRefitGiven = 3,  // as 2, the caller's stored parameters as start values, estimated again
  kMgrModeFixedGiven = 4,  // as 2, forecasting with the caller's stored parameters as they are
  kMgrModeSelectOnly = 5,  // select without retries and candidate outputs
};
// The two modes that choose among the candidates.
inline bool mgrModeSelects(int32_t mode) {
  return mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
}
// The modes that forecast with the list's single model.
inline bool mgrModeSingleModel(int32_t mode) {
  return mode >= kMgrModeForecast && mode <= kMgrModeFixedGiven;
}
// The modes that bring the caller's stored parameters.
inline bool mgrModeGivenParameters(int32_t mode) {
  return mode == kMgrModeRefitGiven || mode == kMgrModeFixedGiven;
}

// Slots of a model node's description (ModelNode::description).
enum MgrDescriptionSlot : size_t {
  kMgrDescFamily,     // the family code below
  kMgrDescTransform,  // the transform code of the dependent series
  kMgrDescSeasonal,   // 1 seasonal, 0 not, -1 decided by a selection
  kMgrDescTrend,      // 1 trend, 0 none, -1 decided by a selection
  kMgrDescInputs,     // 1 with inputs
  kMgrDescEvents,     // 1 when the list entry mapped a symbol to an event
  kMgrDescOutliers,   // 1 when it mapped one to an outlier event
  kMgrDescriptionSlots
};
// Family codes of a description.
enum : int32_t {
  kMgrFamilyEsm = 1,
  kMgrFamilyArima = 2,
  kMgrFamilyUcm = 3,
  kMgrFamilyIdm = 4,
  kMgrFamilyExternal = 5,
  kMgrFamilyInactive = 6,
  kMgrFamilyCombination = 20,
};

// One model of the tree: a selection list (its children are the candidates) or a candidate
// of one family, bound to an engine model object while it is fitted. The members every node
// has come first; each family and purpose keeps its own part below them, so a new family adds
// a part of its own.
struct ModelNode {
  int32_t type = kMgrNodeBase;
  int32_t position = 0;
  std::u16string name;
  std::u16string label;
  std::u16string specName;         // the name of the model's specification, from its model object
  SpecEntry* entry = nullptr;      // the list entry that produced the node; null for the root
  ModelSelection* list = nullptr;  // lists: their own specification
  ModelNode* parent = nullptr;
  int32_t criterionCode = 43;  // MAPE unless the list or the options say otherwise
  // Outcome of the last fit: status (0 usable, negative failed), outcome (-1 queued, 0 running,
  // 1 fitted, 2 skipped, 3 trapped) and the criterion over the holdout (or the fit span).
  int32_t fitStatus = 0;
  int32_t fitOutcome = -1;
  double criterion = kRtMissing;
  int32_t statusCode = 0;    // OUTLOG code carried by the node (3003 default list, 3004 trap)
  std::u16string_view note;  // why the last fit gave no value (a rule of the tests, a failure)
  // The model description, by MgrDescriptionSlot: family, transform, seasonal, trend, inputs,
  // events, outliers.
  std::array<int32_t, kMgrDescriptionSlots> description{};
  // Lists. A node is shared by every list of the tree that names the same specification (it is
  // fitted once); its parent and position are those of the list that named it first.
  std::vector<std::shared_ptr<ModelNode>> children;
  ModelNode* chosen = nullptr;
  std::u16string chosenLabel;  // lists: the label of the chosen model
  // Preselection: the entry is the one the list's Choose element names; a list counts its
  // entries so flagged, and while it does (no retry yet) only they are fitted and chosen.
  bool preselected = false;
  int32_t preselectedCount = 0;
  bool queued = true;  // fitted by the next pass (a preselected list leaves the others out)
  double best = kRtMissing;
  bool intermittent = false;
  bool containsIdm = false;
  bool snapshotVisited = false;
  // Candidates: the engine and its model object, the results and the estimates.
  ExtensionHeader* engine = nullptr;
  int64_t holdout = 0;
  MgrResults results;
  std::vector<EstimatesRow> estimates;
  FitStatistics fitStatistics{};
  FitStatistics holdoutStatistics{};
  bool hasHoldoutStatistics = false;
  int32_t parameterCount = 0;
  // The engine's flags: ESM and UCM their model flags (bit 0 nonseasonal, 1 seasonal, 2 log),
  // external models their engine's characteristics word.
  int32_t modelFlags = 0;
  // Combinations and external models: the held result record (external models: their engine's
  // series copied by each successful fit; combinations: made by the post-adjustment, their
  // series otherwise read from the live model object) and the spans of the last run: the data
  // length, the covered length (data and lead) and the fit end (intermittent-demand models keep
  // the spans too: their data run to the end of the time axis, their forecasts from the fit end).
  std::unique_ptr<MgrResults> held;
  int64_t dataLength = 0, coveredLength = 0, fitEnd = 0;

  MgrEsmNodePart esm;
  MgrIdmNodePart idm;
  MgrCombinationNodePart combination;
  MgrScoreNodePart score;

  ModelNode() = default;
  ModelNode(const ModelNode&) = delete;
  ModelNode& operator=(const ModelNode&) = delete;
};

inline constexpr int32_t kMgrTimingCount = 17;
enum : int32_t {
  kMgrTimePrepare = 0,
  kMgrTimeRun = 1,
  kMgrTimeSelect = 2,
  kMgrTimeForecast = 3,
  kMgrTimeOutput = 4,
  kMgrTimeFamilies = 5,  // then two per family: ESM, ARIMA, UCM, IDM, EXM, CSL
};

struct MgrTables {
  NamedRecordTable outest, outstat, outstatSelect, outModelInfo, outlog, outsum, modelSelect,
      estimates, candidateEstimates, outtime, idmSelect, idmModelSelect, snapshotSelect,
      snapshotForecast;
};

// The series of the current PREPARE.
struct MgrPreparedSeries {
  std::u16string name;
  std::vector<double> callerValues;
  std::vector<double> original;  // the caller's values padded to the working length
  std::vector<double> working;   // what the tests and models see: pre-adjusted when asked
  int64_t observations = 0;      // N: up to the last present value
  int64_t usable = 0;            // U: N less BACK
  int64_t nonMissing = 0;
};

// Per-series settings (holdout, significance, the test switches) and the results of the tests
// that PREPARE runs on the series.
struct MgrSeriesTests {
  int64_t holdoutCount = 0;
  double holdoutPercent = 0.0;
  int64_t holdoutUsed = 0;
  double significance = 0.05;
  int32_t switchLog = 0, switchSeason = -1, switchIntermittency = -1;
  double seasonLevel = kRtMissing, intermittencyThreshold = kRtMissing;
  int32_t seasonal = 0, logBetter = 0;
  // What the intermittency test used: the base of the demand analysis that found the series
  // intermittent and the threshold of the last test (missing until one ran).
  double intermittencyBaseUsed = kRtMissing, intermittencyThresholdUsed = kRtMissing;
};

// The caller's stores the session reads series and parameters from, and the series it keeps
// for the caller: those the generator made (result 21) and the candidates' forecasts of the
// last selection (result 23). Entries point into the vectors beside them.
struct MgrCallerStores {
  const MgrSeriesStore* series = nullptr;         // caller value 17
  const MgrSeriesStore* external = nullptr;       // caller value 20
  const MgrParameterStore* parameters = nullptr;  // caller value 8
  const MgrSeriesGenerator* generator = nullptr;  // caller value 0
  struct StoredSeries {
    MgrStoredSeries view{};
    std::array<std::vector<double>, 5> values;
  };
  // The generated series are a cache of the generator's answers, filled by whoever first reads
  // a series (tasks too, under the store's mutex).
  mutable std::mutex mutex;
  mutable std::deque<StoredSeries> generated;
  mutable std::vector<MgrStoredSeries> generatedRows;
  mutable MgrStoredSeriesView generatedView{};
  std::deque<StoredSeries> candidates;
  std::vector<MgrStoredSeries> candidateRows;
  MgrStoredSeriesView candidateView{};
  bool candidatesMade = false;
};

// The model numbers of the selection and estimates tables' rows.
struct MgrRowNumbers {
  int32_t idmComponent = 0;  // IDMSelect
  int32_t idmMethod = 0;     // IDMModelSelect
  int32_t estimates = 0;     // Estimates
  int32_t candidate = 0;     // CandidateEstimates
};

// The state of the session's current operation: whether one is under way (busy) and asked to
// stop (cancel), the runner guard, the counter the tasks of a pass report to, the traps the
// current RUN has recovered from, and the time spent in each phase (the OUTTIME rows).
struct MgrRunState {
  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> cancel{0};
  // The runners inside the model and input runners: one at a time (see MgrRunnerGuard).
  std::atomic<int32_t> runGuard{0};
  TaskCounter counter{};
  int32_t trapCount = 0;
  std::array<double, kMgrTimingCount> timings{};
};

// A session: the caller's settings, options and services, the series of the current PREPARE
// with its tests, the caller's stores, the model tree, the output tables and the run state. A
// new purpose adds a part of its own like the ones above.
struct MgrSessionState {
  MgrSession object{};
  MgrSessionBlock block{};
  MgrCreateSettings settings{};
  MgrOptions options{};
  MgrExtensionData* extension = nullptr;
  HostServices* host = nullptr;
  HostPool* pool = nullptr;
  HostMessageSink* journal = nullptr;
  bool ownJournal = false;
  HostLock* lock = nullptr;  // optional session lock
  MessageQuota* quota = nullptr;
  bool ownQuota = false;
  int64_t trackerEntry = 0;

  std::u16string label;
  std::u16string intervalName;
  TimeInterval interval{};
  int32_t cycleLength = 0;
  std::array<int64_t, kMgrSpanSlots> spans{};
  std::array<int64_t, kMgrFitSpanSlots> fitSpans{};
  MgrSelectedSummary selected{};
  MgrSeriesView view{};

  MgrPreparedSeries series;
  MgrSeriesTests tests;
  std::atomic<int32_t> intermittent{0};
  // Set by every intermittent-demand model that fits (tasks on several threads may set it): the
  // series is then forecast as intermittent. Kept apart from the test's verdict above, which the
  // candidates' filters read, so that a filter never depends on which fit finished first.
  std::atomic<int32_t> intermittentByFit{0};
  int32_t prepareStatus = 0;
  // The spans as PREPARE left them while the forecast pass of an intermittent series runs on
  // the whole time axis (held: a copy is kept and is put back when that pass fails).
  struct HeldSpans {
    bool held = false;
    std::array<int64_t, kMgrSpanSlots> spans{};
    int64_t observations = 0, usable = 0;
  } heldSpans;
  bool prepared = false;

  std::unique_ptr<ModelNode> root;
  MgrResults fallback;  // the default forecast of a series that ended without a model
  bool hasFallback = false;
  // The dates of the fallback's positions when a series with no usable observation moved them
  // ahead of its first date (empty otherwise: the dates follow from the first date).
  std::vector<double> timeIds;

  MgrRunState run;
  HostThreadPool* threadPool = nullptr;
  MgrCallerStores stores;
  // The date of every time position of the current series (the working length), handed to the
  // engines as the dates of the data; empty when the caller gave no first date.
  std::vector<double> observationDates;
  // The season indexes of the time positions: the caller's array, or one built per series.
  std::vector<int32_t> seasonIndexes;
  MgrSeasonIndexes seasonView{};

  MgrTables tables{};
  std::mutex tableMutex;  // serialises appends of rows made by tasks on several threads
  MgrRowNumbers rowNumbers;
  MgrOutsumLayout outsumLayout;  // OUTSUM's columns for the session's LEAD
};

inline MgrSessionState* mgrStateOf(MgrSession* session) {
  return session == nullptr || session->block == nullptr ? nullptr : session->block->state;
}

// Admits one runner (the model runner or the input runner) into the session at a time: the
// runner proceeds when its increment of the guard word yields 1; otherwise the increment is
// taken back at once and the runner returns kMgrRunnerInside. The guard word is 0 again when the
// admitted runner leaves.
class MgrRunnerGuard {
 public:
  explicit MgrRunnerGuard(std::atomic<int32_t>& word) : word_(word) {
    admitted_ = word_.fetch_add(1) + 1 == 1;
    if (!admitted_) word_.fetch_sub(1);
  }
  ~MgrRunnerGuard() {
    if (admitted_) word_.fetch_sub(1);
  }
  MgrRunnerGuard(const MgrRunnerGuard&) = delete;
  MgrRunnerGuard& operator=(const MgrRunnerGuard&) = delete;
  bool admitted() const { return admitted_; }

 private:
  std::atomic<int32_t>& word_;
  bool admitted_ = false;
};
