// Fitting one candidate: the engine is loaded by name for the node's family, a model object is
// made from the list entry's specification text (or the engine's built-in default), the series
// tests' switches may rule the model out, and the object is given the working series, the
// interval and the spans of the mode, then prepared, estimated and forecast. What the session
// needs afterwards (criterion, result series, estimates, statistics of fit) is copied into the
// node and the object is destroyed, so no engine object outlives its task.
#include "manager/candidate_fit.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engines/idm/demand_series.h"
#include "engines/ucm/ucm_options.h"
#include "framework/create_settings.h"
#include "framework/engine_extension.h"
#include "framework/model_option_codes.h"
#include "framework/model_options.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "interval/name_parser.h"
#include "manager/adjustments.h"
#include "manager/arima_adapter.h"
#include "manager/default_forecast.h"
#include "manager/external_adapter.h"
#include "manager/idm_statistics.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/model_inputs.h"
#include "manager/score_document.h"
#include "manager/selection_rows.h"
#include "manager/ucm_adapter.h"
#include "runtime/messages.h"
#include "runtime/status_chain.h"
#include "spec/esm_spec.h"

namespace {

// Engine options read by the adapters.
constexpr int32_t kEngineFitCriterion = 31;
constexpr int32_t kEngineHoldoutCriterion = 32;
constexpr int32_t kEsmModelFlags = 104;              // bit 0 nonseasonal, bit 1 seasonal, bit 2 LOG
constexpr int32_t kArimaCharacteristics = 112;       // bit 1 seasonal, bit 2 LOG
constexpr int32_t kArimaManagerAttribute = 109;      // handed on from the options record
constexpr int32_t kIdmDemandThreshold = 105;         // double
constexpr int32_t kIdmIntermittencyThreshold = 106;  // double: prepare refuses a smooth series
constexpr int32_t kIdmDemandRecord = 107;            // get: the DemandSeries
constexpr int32_t kIdmSelectedMethod = 108;          // eleven int32 words
constexpr int32_t kEsmFlagNonseasonal = 1, kEsmFlagSeasonal = 2, kEsmFlagLog = 4;
constexpr int32_t kArimaSeasonal = 2, kArimaLog = 4, kArimaTrendCurve = 0x20;
constexpr int32_t kArimaFitWarning = 4;  // an estimation that ended with a warning mark

std::u16string nameText(const MoNameField& field) {
  if (field.buffer == nullptr || field.length <= 0) return {};
  std::u16string text(static_cast<const char16_t*>(field.buffer),
                      static_cast<size_t>(field.length));
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

void copyEstimates(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  mgrEngineEstimateRows(s, node, object, node.estimates);
}

bool copySeries(ModelObject* object, int32_t type, int64_t length, std::vector<double>& out) {
  out.assign(static_cast<size_t>(length), kRtMissing);
  if (length == 0) return true;
  MoSeriesWindow window{0, length, out.data()};
  return object->operations->getSeriesWindow(object, type, &window) == 0;
}

// The status-log text and code of a failed engine step, from the last call's status and the
// engine's own last status.
struct Failure {
  int32_t code;
  std::u16string_view text;
};
Failure failureOf(int32_t callStatus, int32_t engineStatus, bool created, int64_t values) {
  if (!created) return {kMgrLogResources, u"No model created"};
  if (callStatus == kMoNoMemory) return {kMgrLogResources, u"No memory"};
  if (callStatus == kMoTrapped) return {kMgrLogResources, u"Computational fault"};
  if (callStatus == kMoDataUnusable && values <= 1)
    return {kMgrLogInsufficientData, u"Insufficient observations"};
  switch (engineStatus) {
    case -100:
    case 1101:
      return {kMgrLogResources, u"No memory"};
    case -10:
    case 2106:
      return {kMgrLogTransform, u"Bad transform"};
    case -9:
      return {kMgrLogForecastFailed, u"Extreme values"};
    case -8:
    case -4:
      return {kMgrLogFitFailed, u"Fit failed"};
    case -7:
      return {kMgrLogForecastFailed, u"Negative forecasts"};
    case -2:
    case 2101:
      return {kMgrLogInsufficientData, u"Too many missing"};
    default:
      return {kMgrLogFitFailed, u"Model failed"};
  }
}

// The model description of a smoothing model from its specification's model and transform
// codes: family 1, transform, seasonal flag, trend flag (-1 for the BEST selections).
void describeEsm(ModelNode& node, ModelObject* object) {
  int64_t address = 0;
  if (object->operations->getOption(object, kMoOptionModelSpec, &address) != 0 || address == 0)
    return;
  const EsmModel& model = reinterpret_cast<const EsmSpecRecord*>(address)->model;
  const int32_t code = model.modelCode;
  int32_t transform = 1;
  switch (model.transformCode) {
    case 1:
      transform = 2;
      break;
    case 2:
      transform = 3;
      break;
    case 3:
      transform = 4;
      break;
    case 4:
      transform = 5;
      break;
    case 10:
      transform = 6;
      break;
    default:
      break;
  }
  int32_t seasonal = -1, trend = -1;
  if (code >= 1 && code <= 4) seasonal = 0;
  if (code == 9) seasonal = 0;
  if ((code >= 5 && code <= 7) || code == 10 || code == 11) seasonal = 1;
  if (code == 1 || code == 5 || code == 11) trend = 0;
  if ((code >= 2 && code <= 4) || code == 6 || code == 7) trend = 1;
  node.description = {kMgrFamilyEsm, transform, seasonal, trend, 0, 0, 0};
}

// The smoothing model of the object's specification (null when it cannot be read): prepare
// turns a BEST request and an AUTO transform into the model and transform it chose.
EsmModel* esmModelOf(ModelObject* object) {
  int64_t address = 0;
  if (object->operations->getOption(object, kMoOptionModelSpec, &address) != 0 || address == 0)
    return nullptr;
  return &reinterpret_cast<EsmSpecRecord*>(address)->model;
}
int32_t esmTransformCode(ModelObject* object) {
  const EsmModel* model = esmModelOf(object);
  return model != nullptr ? model->transformCode : -1;
}
constexpr int32_t kEsmTransformLog = 1, kEsmTransformAuto = 10;

// The smoothing model a run fits: the form an earlier run of the node settled on (a BEST or AUTO
// request it resolved), so that the forecast fits what the selection chose rather than choosing
// anew on other data, except where the caller's values decide (run modes 3 and 4); in a
// selection that filters by the log test, an AUTO transform that survived it takes the levels.
// Since every prepare starts from the specification the object was made from, the object is
// made again from its specification with those codes. Gives the object to use (null
// when it cannot be made again; the holder owns it).
ModelObject* esmSettleForm(const MgrSessionState& s, const ModelNode& node,
                           const EngineInterfaceBlock& block, ExtensionHeader* engine,
                           const CreateSettings& settings, MgrObjectHolder& holder,
                           bool selecting) {
  ModelObject* object = holder.object;
  const EsmModel* current = esmModelOf(object);
  if (current == nullptr) return object;
  int32_t model = current->modelCode, transform = current->transformCode;
  const bool given = !selecting && mgrModeGivenParameters(s.options.runMode);
  if (node.esm.saved && !given) {
    model = node.esm.savedModel;
    transform = node.esm.savedTransform;
  } else if (selecting && s.tests.switchLog != 0 && transform == kEsmTransformAuto) {
    transform = 0;
  }
  if (model == current->modelCode && transform == current->transformCode) return object;
  // The object's own copy of its specification (a header whose symbol list is anchored at
  // itself) takes the codes, and the new object is made from it; the old one goes.
  int64_t address = 0;
  object->operations->getOption(object, kMoOptionModelSpec, &address);
  auto* form = reinterpret_cast<EsmSpecRecord*>(address);
  form->model.modelCode = model;
  form->model.transformCode = transform;
  ModelObject* again = block.createFromSpec(engine, form, &settings);
  if (again == nullptr) return nullptr;
  object->destroy(object, 0, 0, 0);
  holder.object = again;
  return again;
}
// The smoothing engine's last statuses (option 21) that the manager tells apart.
constexpr int32_t kEsmNoMemory = -100, kEsmTransformFailed = -10, kEsmNoData = -2,
                  kEsmBelowMinimum = -7;

// The family's rules for a model the series tests rule out (selection modes only): true skips,
// with the reason kept in the node's note.
bool ruledOut(MgrSessionState& s, ModelNode& node, ModelObject* object, int32_t& status) {
  status = 0;
  if (node.type == kMgrNodeEsm) {
    int32_t flags = 0;
    object->operations->getOption(object, kEsmModelFlags, &flags);
    node.modelFlags = flags;
    describeEsm(node, object);
    const bool seasonalModel = (flags & kEsmFlagSeasonal) != 0;
    const bool bestLike = (flags & kEsmFlagNonseasonal) != 0 && seasonalModel;
    // Models that need a trend or a season (LINEAR to WINTERS and BESTS).
    const bool needsTrendOrSeason =
        node.description[kMgrDescTrend] == 1 || node.description[kMgrDescSeasonal] == 1;
    if (s.series.nonMissing < s.options.trendMinimum && needsTrendOrSeason) {
      node.note = u"too few values for a trend";
      return true;
    }
    if (seasonalModel && !bestLike && s.cycleLength < 2) {
      mgrReportModel(s, kMgrClassWarning, kMgrMsgSeasonalNoCycle, node.name);
      status = kMgrSeasonless;
      return true;
    }
    if (s.cycleLength > 1 && s.tests.switchSeason == 1 && !bestLike &&
        seasonalModel != (s.tests.seasonal == 1)) {
      node.note = seasonalModel ? u"series not seasonal" : u"series seasonal";
      return true;
    }
    if (s.tests.switchLog != 0 && ((flags & kEsmFlagLog) != 0) != (s.tests.logBetter == 1)) {
      node.note = (flags & kEsmFlagLog) != 0 ? u"levels fit better" : u"logs fit better";
      return true;
    }
  }
  // An intermittent series leaves every family but the intermittent-demand one.
  if (node.type != kMgrNodeIdm && s.tests.switchIntermittency == 1 && s.intermittent.load() == 1) {
    node.note = u"series intermittent";
    return true;
  }
  return false;
}

// The ARIMA rules, once prepare has worked out the model's characteristics (the engine's flag
// word: bit 1 seasonal, bit 2 LOG): a model whose seasonal or LOG form disagrees with the series
// tests is left out.
bool arimaRuledOut(const MgrSessionState& s, ModelNode& node, ModelObject* object) {
  int32_t flags = 0;
  object->operations->getOption(object, kArimaCharacteristics, &flags);
  node.modelFlags = flags;
  if (s.tests.switchLog != 0 && ((flags & kArimaLog) != 0) != (s.tests.logBetter == 1)) {
    node.note = (flags & kArimaLog) != 0 ? u"levels fit better" : u"logs fit better";
    return true;
  }
  const bool seasonalModel = (flags & kArimaSeasonal) != 0;
  if (s.cycleLength > 1 && s.tests.switchSeason == 1 && seasonalModel != (s.tests.seasonal == 1)) {
    node.note = seasonalModel ? u"series not seasonal" : u"series seasonal";
    return true;
  }
  return false;
}

// The label of the specification when the list entry gives none.
// The specification's name is kept for the model-information row.
void labelFromSpec(ModelNode& node, ModelObject* object) {
  MoSpecNameUnits label{};
  if (object->operations->getOption(object, kMoOptionSpecName, &label) != 0 || label.length <= 0)
    return;
  node.specName.assign(label.units, static_cast<size_t>(label.length));
  while (!node.specName.empty() && node.specName.back() == u' ') node.specName.pop_back();
  if (node.label.empty()) node.label = node.specName;
}

template <typename T>
int32_t setOption(ModelObject* object, int32_t code, const T& value) {
  return object->operations->setOption(object, code, &value);
}

}  // namespace

int32_t mgrEngineEstimateRows(const MgrSessionState& s, const ModelNode& node, ModelObject* object,
                              std::vector<EstimatesRow>& out) {
  out.clear();
  MoEstimateTable table{};
  const int32_t status = object->operations->getEstimates(object, &table);
  if (status != 0 || table.rows == nullptr) return status;
  for (int32_t r = 0; r < table.count; ++r) {
    const MoNameRow& in = table.rows[r];
    EstimatesRow row{};
    mgrSetName(row.series, s.series.name);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, nameText(in.names[kMoNameComponent]));
    std::u16string parameter = nameText(in.names[kMoNameParameter]);
    if (parameter.empty()) parameter = nameText(in.names[kMoNameComponent]);
    mgrSetName(row.parameter, parameter);
    mgrSetName(row.variable, nameText(in.names[kMoNameVariable]));
    mgrSetName(row.modelVar, nameText(in.names[kMoNameSymbol]));
    mgrSetName(row.varType, nameText(in.names[kMoNameRole]));
    mgrSetName(row.transform, nameText(in.names[kMoNameTransform]));
    mgrSetName(row.compModel, nameText(in.names[kMoNameModel]));
    mgrSetName(row.componentLabel, nameText(in.names[kMoNameComponentLabel]));
    row.factor = in.factor;
    row.lag = in.lag;
    row.shift = in.shift;
    row.estimate = in.values[kMoValueEstimate];
    row.standardError = in.values[kMoValueStandardError];
    row.tValue = in.values[kMoValueTValue];
    row.pValue = in.values[kMoValueProbability];
    out.push_back(row);
  }
  return 0;
}

CreateSettings mgrObjectSettings(const MgrSessionState& s) {
  CreateSettings settings{};
  settings.seasonLength = s.cycleLength;
  settings.reportStatuses = 1;
  settings.sink = s.journal;
  settings.encoding = kEncodingUtf16;
  // A data-defined interval: the objects parse its name through the service that knows the
  // interval's table (the session's interval has the table's kind and found it there).
  if (s.interval.kind == kIvlCustom) settings.intervalContext = s.interval.customService;
  return settings;
}

const char* mgrSourceModule(int32_t nodeType) {
  switch (nodeType) {
    case kMgrNodeEsm:
      return "vxcalderesm";
    case kMgrNodeArima:
      return "vxcalderarima";
    case kMgrNodeUcm:
      return "vxcalderucm";
    case kMgrNodeIdm:
      return "vxcalderidm";
    case kMgrNodeExternal:
      return "vxcalderext";
    default:
      return "vxcaldertsm";
  }
}

void mgrTrace(MgrSessionState& s, ModelObject* object, const char* module, int32_t line,
              int32_t status) {
  // The engine has reported the failure in its own words already (its objects report their
  // statuses, mgrObjectSettings): the trace line says where the manager met it.
  (void)object;
  if (status >= 0) return;
  if (s.options.trace != 0 && s.journal != nullptr)
    rtPrintMessage(s.journal, 4, u"TRACE: File=%hs Line=%d\n", 0, module, line);
}

int32_t mgrSetEngineOptions(MgrSessionState& s, const ModelNode& node, ModelObject* object) {
  ModelOperationTable& op = *object->operations;
  // The message gate finds the session in the object's own table.
  op.reserved0 = &s;
  MoObjectName name{};
  name.length = static_cast<int16_t>(std::min<size_t>(node.name.size(), 32));
  std::copy_n(node.name.begin(), name.length, name.units);
  // The session's interval, field by field, then by its name (which the object parses again).
  TimeInterval interval{};
  const bool parsed = !s.intervalName.empty() &&
                      ivlParseName(s.intervalName.data(),
                                   static_cast<int64_t>(s.intervalName.size()), &interval) == 0;
  auto intervalFields = [&]() -> int32_t {
    if (!parsed) return 0;
    return rtFirstFailure(
        [&] {
          return setOption(object, kMoOptionIntervalDomain, static_cast<uint8_t>(interval.domain));
        },
        [&] { return setOption(object, kMoOptionIntervalKind, interval.kind); },
        [&] { return setOption(object, kMoOptionIntervalMultiplier, interval.multiplier); },
        [&] { return setOption(object, kMoOptionIntervalShift, interval.shift); },
        [&] { return setOption(object, kMoOptionIntervalWorkdays, interval.workdays); },
        [&] { return op.setOption(object, kMoOptionIntervalWeekend, interval.weekend); });
  };
  // The engine's own messages: all of them when tracing; for intermittent-demand and external
  // models those the quota grants; for the other families none (the manager reports their
  // outcomes itself).
  auto messageRoute = [&]() -> int32_t {
    if (s.options.trace != 0) return setOption(object, kMoOptionNotifyProgress, uint8_t{0});
    if (node.type != kMgrNodeIdm && node.type != kMgrNodeExternal) return 0;
    return rtFirstFailure(
        [&] { return setOption(object, kMoOptionNotifyProgress, uint8_t{1}); },
        [&] { return setOption(object, kMoOptionProgressRoutine, &mgrEngineMessageGate); });
  };
  // The dates of the data, one per time position of the working series (the engines read one
  // per observation they are given), and the caller's alignment, passed on as given.
  return rtFirstFailure(
      [&] { return name.length > 0 ? op.setOption(object, kMoOptionObjectName, &name) : 0; },
      [&] { return setOption(object, kMoOptionSignificance, s.tests.significance); },
      [&] { return setOption(object, kMoOptionSelectionStatistic, node.criterionCode); },
      intervalFields,
      [&] {
        return s.intervalName.empty()
                   ? 0
                   : op.setOption(object, kMoOptionIntervalName, s.intervalName.c_str());
      },
      [&] {
        return s.observationDates.empty()
                   ? 0
                   : op.setOption(object, kMoOptionTimeValues, s.observationDates.data());
      },
      [&] { return setOption(object, kMoOptionAlignment, s.settings.alignment); }, messageRoute);
}

int32_t mgrSetWindowOptions(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                            const MgrFitWindow& window) {
  return rtFirstFailure([&] { return setOption(object, kMoOptionDependentEnd64, window.length); },
                        [&] { return setOption(object, kMoOptionLead64, window.lead); },
                        [&] { return setOption(object, kMoOptionHeldOut64, window.holdout); },
                        [&] { return setOption(object, kMoOptionBack64, window.back); },
                        [&] { return mgrSetEngineOptions(s, node, object); });
}

int32_t mgrPrepareMode(const ModelNode& node, int32_t engineMode) {
  return node.type == kMgrNodeUcm ? engineMode | kUcmRunPredictionsOnly : engineMode;
}

int32_t mgrParameterEngineMode(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                               bool selecting) {
  const int32_t runMode = s.options.runMode;
  if (selecting || !mgrModeGivenParameters(runMode)) return kMgrEngineEstimate;
  if (mgrAddParameterSpecs(s, node, object) == 0)
    return runMode == kMgrModeFixedGiven ? kMgrEngineFixedParameters : kMgrEngineStartParameters;
  mgrReportModel(s, kMgrClassWarning, kMgrMsgParametersNotUsed, node.name);
  return kMgrEngineEstimate;
}

void mgrAppendOutlog(MgrSessionState& s, std::u16string_view variable, int32_t code,
                     std::u16string_view text) {
  if (s.options.wantOutlog == 0) return;
  OutlogRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.variable, variable);
  row.status = static_cast<double>(code);
  const size_t n = std::min<size_t>(text.size(), 32);
  std::copy_n(text.begin(), n, row.text);
  row.textLength = static_cast<int32_t>(n);
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&s.tables.outlog, &row, 0);
}

double mgrStatistic(const double* actual, const double* predicted, int64_t start, int64_t count,
                    int32_t parameters, int32_t code) {
  if (count <= 0) return kRtMissing;
  std::vector<double> work(static_cast<size_t>(count));
  double value = kRtMissing;
  if (moFitStatistic(kRtMissing, actual + start, predicted + start, static_cast<int32_t>(count),
                     parameters, static_cast<FitStatisticCode>(code), work.data(), &value) < 0)
    return kRtMissing;
  return value;
}

namespace {

// The inactive model: the series itself over the fit span, no forecasts.
int32_t fitInactive(MgrSessionState& s, ModelNode& node) {
  if (node.name.size() == 10) {
    std::u16string upper = node.name;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (upper == u"_INACTIVE_") node.label = u"Predefined Model: _INACTIVE_";
  }
  // A holdout beyond the data end is clamped to the data, so nothing is read past the series.
  const int64_t fitEnd = std::clamp<int64_t>(s.fitSpans[kMgrFitLast], 0, s.series.observations);
  const int64_t d = static_cast<int64_t>(s.series.working.size());
  MgrResults fresh;  // the previous run's record is dropped
  fresh.length = d;
  fresh.actual.assign(s.series.working.begin(), s.series.working.end());
  fresh.predicted.assign(static_cast<size_t>(d), kRtMissing);
  fresh.error.assign(static_cast<size_t>(d), kRtMissing);
  fresh.upper.assign(static_cast<size_t>(d), kRtMissing);
  fresh.lower.assign(static_cast<size_t>(d), kRtMissing);
  fresh.standardError.assign(static_cast<size_t>(d), kRtMissing);
  for (int64_t t = 0; t < fitEnd; ++t) {
    fresh.predicted[static_cast<size_t>(t)] = s.series.working[static_cast<size_t>(t)];
    if (!rtIsMissing(s.series.working[static_cast<size_t>(t)]))
      fresh.error[static_cast<size_t>(t)] = 0.0;
  }
  node.results = std::move(fresh);
  node.description = {kMgrFamilyInactive, 1, 0, 0, 0, 0, 0};
  node.parameterCount = 0;
  // One estimate row: the series itself as its own dependent, untransformed, a constant of 0
  // without statistics.
  EstimatesRow constant{};
  mgrSetName(constant.series, s.series.name);
  mgrSetName(constant.model, node.name);
  mgrSetName(constant.modelVar, u"Y");
  mgrSetName(constant.variable, s.series.name);
  mgrSetName(constant.varType, u"DEPENDENT");
  mgrSetName(constant.transform, u"NONE");
  mgrSetName(constant.component, {});
  mgrSetName(constant.parameter, u"CONSTANT");
  constant.estimate = 0.0;
  constant.standardError = constant.tValue = constant.pValue = kRtMissing;
  node.estimates.assign(1, constant);
  // The criterion compares the caller's series with the series the models see (they differ by
  // the adjustments made before the fit) over the fit span.
  node.criterion = mgrStatistic(s.series.original.data(), node.results.predicted.data(), 0, fitEnd,
                                0, node.criterionCode);
  // The statistics of the selection: over the holdout (its h positions before the selection end,
  // from position 0 when the holdout is longer) or, without one, over the selection span.
  const int64_t e = std::clamp<int64_t>(s.fitSpans[kMgrFitDataEnd], 0, d);
  const int64_t h = s.tests.holdoutUsed;
  const int64_t start = h > 0 ? std::max<int64_t>(e - h, 0) : 0;
  const int64_t count = std::min<int64_t>(h > 0 ? h : e, d - start);
  FitStatistics& stats = h > 0 ? node.holdoutStatistics : node.fitStatistics;
  std::memset(&stats, 0, sizeof stats);
  if (count > 0) {
    std::vector<double> work(2 * static_cast<size_t>(count));
    moFitStatistics(work.data(), kRtMissing, s.series.original.data() + start,
                    s.series.working.data() + start, static_cast<int32_t>(count), 0, &stats);
  }
  node.hasHoldoutStatistics = h > 0;
  node.fitOutcome = 1;
  node.fitStatus = 0;
  return 0;
}

// One run of a candidate through its engine's model object: the pass, the spans, the inputs
// bound and the mode the engine was prepared in.
struct CandidateRun {
  CandidateRun(MgrSessionState& session, ModelNode& candidate) : s(session), node(candidate) {}
  MgrSessionState& s;
  ModelNode& node;
  ModelObject* object = nullptr;
  bool selecting = false;
  int32_t initialTransform = -1;  // ESM: the transform code the specification asked for
  int64_t dataEnd = 0, lead = 0, holdout = 0, back = 0, window = 0;
  int32_t inputs = 0;
  MgrInputUse inputUse;
  int32_t engineMode = kMgrEngineEstimate;
};

// The step's verdict: no value to go on, else the candidate's result.
using StepResult = std::optional<int32_t>;

// A failed model: the engine's report of a failed call, its status-log row (ARIMA models by
// the library code, 0: the engine's last one), its note, fit status and outcome.
// (__builtin_LINE() as a default argument gives the line of the call.)
int32_t failRun(CandidateRun& run, int32_t callStatus, int32_t result, int32_t code = 0,
                int32_t line = __builtin_LINE()) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  mgrTrace(s, object, mgrSourceModule(node.type), line, callStatus);
  if (node.type == kMgrNodeArima) {
    node.note = mgrArimaLogFailure(s, node, object, callStatus, code);
  } else if (node.type == kMgrNodeUcm) {
    node.note = mgrUcmLogFailure(s, node, object, callStatus, code);
  } else {
    int32_t engineStatus = 0;
    if (object != nullptr) object->operations->getOption(object, kMoOptionRunStatus, &engineStatus);
    const Failure f = failureOf(callStatus, engineStatus, object != nullptr, s.series.nonMissing);
    mgrAppendOutlog(s, node.name, f.code, f.text);
    node.note = f.text;
  }
  node.fitStatus = result;
  if (node.fitOutcome == 0) node.fitOutcome = 2;
  return result;
}

// The model object the candidate's entry makes: its specification as the spec service parsed
// it (the engine copies it); its text when the service kept no record; the engine's built-in
// default without an entry.
ModelObject* createObject(const ModelNode& node, ExtensionHeader* engine,
                          const CreateSettings& settings) {
  auto* block = static_cast<EngineInterfaceBlock*>(engine->interfaceBlock);
  const SpecEntry* entry = node.entry;
  if (entry != nullptr && entry->record != nullptr)
    return block->createFromSpec(engine, entry->record, &settings);
  if (entry != nullptr && entry->text != nullptr && entry->textLength > 0)
    return block->createFromText(engine, kEncodingUtf16, entry->text, entry->textLength, &settings);
  return block->createFromSpec(engine, nullptr, &settings);
}

// The family's rules and the selection's tests that leave the model out before it is fitted.
StepResult ruleOutEarly(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  if ((node.type == kMgrNodeArima && mgrArimaUnusable(s, node, run.object)) ||
      (node.type == kMgrNodeUcm && mgrUcmRuledOut(s, node, run.object, run.selecting))) {
    node.fitOutcome = 2;
    return 0;
  }
  if (run.selecting) {
    int32_t status = 0;
    if (ruledOut(s, node, run.object, status)) {
      node.fitOutcome = 2;
      if (status != 0) return failRun(run, 0, status);
      return 0;
    }
  }
  return std::nullopt;
}

// The spans: selection fits the usable stretch less the holdout and forecasts the holdout;
// the forecast pass fits the usable observations and forecasts LEAD positions beyond them.
void settleSpans(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  const bool selecting = run.selecting;
  run.dataEnd =
      selecting ? std::min(s.fitSpans[kMgrFitDataEnd], s.series.usable) : s.series.observations;
  run.lead = selecting ? 0 : s.options.lead;
  run.holdout = selecting ? s.tests.holdoutUsed : 0;
  run.back = selecting ? 0 : s.series.observations - s.series.usable;
  if (node.type == kMgrNodeIdm) {
    // An intermittent-demand model reads its series to the end of the time axis (without an
    // END date): the periods after the last present value are periods without demand, and its
    // forecasts start after them. Selection fits the data less BACK.
    const int64_t d = mgrIntermittentLength(s);
    run.dataEnd = selecting ? d - s.fitSpans[kMgrFitBack] : d;
    run.back = selecting ? 0 : s.fitSpans[kMgrFitBack];
    node.dataLength = d;
    node.fitEnd = d - s.fitSpans[kMgrFitBack];
  }
  run.window = run.dataEnd + run.lead;
  node.holdout = run.holdout;
  // The engines fit the data less the BACK values and forecast from there.
  if (!selecting) node.score.forecastOrigin = run.dataEnd - run.back;
}

// The dependent series, the inputs, the window and the family's own options.
StepResult bindSeries(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  MoVariable* dependent = nullptr;
  int32_t status = op.addVariable(object, kMoRoleDependent, s.series.name.data(),
                                  static_cast<int32_t>(s.series.name.size()), &dependent);
  if (status >= 0) {
    MoDataWindow data{0, run.dataEnd, s.series.working.data()};
    status = op.setVariableData(object, dependent, &data, 0);
  }
  if (status < 0) return failRun(run, status, kMgrEngineFailed);
  // The families whose specifications name input series (smoothing and intermittent-demand
  // models have none and do not walk symbols).
  const bool withInputs = node.type == kMgrNodeArima || node.type == kMgrNodeUcm;
  // Inputs are wanted over the whole time axis and the forecasts after it.
  const int64_t inputsNeeded = std::max(static_cast<int64_t>(s.series.working.size()),
                                        s.settings.axisLength + s.options.lead);
  run.inputs =
      withInputs ? mgrBindInputs(s, node, object, run.selecting, inputsNeeded, &run.inputUse) : 0;
  if (run.inputs == kMgrFailure) {
    mgrAppendOutlog(s, node.name, kMgrLogFitFailed, u"Input not found");
    node.note = u"Input not found";
    node.fitOutcome = 2;
    node.fitStatus = kMgrFailure;
    return kMgrFailure;
  }
  if (run.inputs < 0) return failRun(run, 0, kMgrEngineFailed);
  if (mgrSetWindowOptions(s, node, object, {run.window, run.lead, run.holdout, run.back}) != 0)
    return failRun(run, 0, kMgrEngineFailed);
  if (node.type == kMgrNodeArima)
    setOption(object, kArimaManagerAttribute, s.options.arimaAttribute);
  if (node.type == kMgrNodeIdm) {
    const double base = s.options.intermittencyBase;
    if (!rtIsMissing(base)) setOption(object, kIdmDemandThreshold, base);
    if (s.tests.switchIntermittency == 1 && !rtIsMissing(s.tests.intermittencyThreshold))
      setOption(object, kIdmIntermittencyThreshold, s.tests.intermittencyThreshold);
    if (!run.selecting && node.idm.methodKept)
      op.setOption(object, kIdmSelectedMethod, node.idm.method.data());
  }
  return std::nullopt;
}

// Prepares the object. Run modes 3 and 4: the caller's parameter values start the estimation
// or are kept as they are; without usable ones the model is estimated as in mode 2.
StepResult prepareRun(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  run.engineMode = mgrParameterEngineMode(s, node, object, run.selecting);
  const EsmModel* esmModel = node.type == kMgrNodeEsm ? esmModelOf(object) : nullptr;
  int32_t status = op.prepare(object, mgrPrepareMode(node, run.engineMode));
  // A prepare again without the values is a plain fit: the model is estimated.
  if (status == kUcmPrepareAskedPlainFit && node.type == kMgrNodeUcm) {
    status = mgrUcmPrepareAgain(s, node, object);  // once: a second -15 fails the model
    run.engineMode = kMgrEngineEstimate;
  }
  if (status < 0 && run.engineMode != kMgrEngineEstimate) {
    mgrReportModel(s, kMgrClassWarning, kMgrMsgParametersNotUsed, node.name);
    status = op.prepare(object, mgrPrepareMode(node, kMgrEngineEstimate));
    run.engineMode = kMgrEngineEstimate;
  }
  const bool arima = node.type == kMgrNodeArima;
  if (node.type == kMgrNodeEsm && status == kMoDataUnusable) {
    // The smoothing engine's own status says why: no memory, or a transform the series refuses
    // (warned about unless the model chose its transform itself).
    int32_t code = 0;
    op.getOption(object, kMoOptionRunStatus, &code);
    if (code == kEsmNoMemory) return failRun(run, status, kMgrLockFailed);
    if (code == kEsmTransformFailed && run.initialTransform != kEsmTransformAuto)
      mgrReportModel(s, kMgrClassWarning, kMgrMsgTransformSkipped, node.name);
    return failRun(run, status, kMgrNoModel);
  }
  if ((arima || node.type == kMgrNodeUcm) && status == kMoDataUnusable) {
    // A series the model's transform cannot take: the model is left out of a selection, and
    // fails a forecast run.
    int32_t code = 0;
    op.getOption(object, kMoOptionRunStatus, &code);
    if (node.type == kMgrNodeUcm && code == kUcmDetailNoMemory)
      return failRun(run, status, kMgrLockFailed, code);
    if (code == kArimaCodeTransformFailed ||
        (node.type == kMgrNodeUcm && code == kUcmDetailTransformFailed)) {
      mgrReportModel(s, kMgrClassWarning, kMgrMsgTransformSkipped, node.name);
      if (run.selecting) {
        node.note = u"transformation failed";
        node.fitOutcome = 2;
        return 0;
      }
      return failRun(run, status, kMgrNoModel, code);
    }
  }
  if (status < 0) return failRun(run, status, status == kMoNoMemory ? kMgrLockFailed : kMgrNoModel);
  // An ARIMA or UCM model fits without the inputs it could not use: the status log says so.
  if (arima || node.type == kMgrNodeUcm) {
    const int32_t* counters = nullptr;
    if (op.getOption(object, kMoOptionInputCounters, &counters) == 0 && counters != nullptr &&
        counters[kMoDroppedInputsCounter] > 0)
      mgrAppendOutlog(s, node.name, kMgrLogDroppedInputs, mgrOutlogText(kMgrLogDroppedInputs));
  }
  if (esmModel != nullptr) {
    node.esm.saved = true;
    node.esm.savedModel = esmModel->modelCode;
    node.esm.savedTransform = esmModel->transformCode;
  }
  // A smoothing model that chose logs for itself says so in its label.
  if (run.selecting && run.initialTransform == kEsmTransformAuto &&
      esmTransformCode(object) == kEsmTransformLog && !node.esm.logLabel) {
    node.label = u"Log " + node.label;
    if (node.label.size() > 256) node.label.resize(256);
    node.esm.logLabel = true;
  }
  if (run.selecting && arima && arimaRuledOut(s, node, object)) {
    node.fitOutcome = 2;
    return 0;
  }
  return std::nullopt;
}

// Fits (unless the parameters are held as given: the forecast uses them) and forecasts.
StepResult fitAndForecast(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  const bool arima = node.type == kMgrNodeArima;
  int32_t status = 0;
  if (run.engineMode != kMgrEngineFixedParameters) {
    status = op.fit(object);
    if (arima) {
      // ARIMA: a warning of the fit marks and goes on; a library code decides the rest.
      int32_t code = 0;
      if (status == kArimaFitWarning) {
        mgrArimaFitWarnings(s, node, object);
      } else if (status == 2 || status == kMoNumericalFailure) {
        op.getOption(object, kMoOptionRunStatus, &code);
        if (const int32_t result = mgrArimaLibraryStatus(s, node, code); result != 0)
          return failRun(run, status, result, code);
      } else if (status < 0) {
        return failRun(run, status, status == kMoNoMemory ? kMgrLockFailed : kMgrEngineFailed);
      }
    } else if (node.type == kMgrNodeUcm) {
      if (status != 0) {
        if (const int32_t result = mgrUcmFitOutcome(s, node, object, status); result != 0)
          return failRun(run, status, result);
      }
    } else if (status < 0) {
      return failRun(run, status, status == kMoTrapped ? kMgrEngineFailed : kMgrNoModel);
    }
  }
  status = op.forecast(object);
  if (node.type == kMgrNodeUcm && status < 0)
    return failRun(run, status, mgrUcmForecastOutcome(s, node, object, status));
  if (node.type == kMgrNodeEsm && status < 0 && status != kMoNoMemory && status != kMoTrapped) {
    int32_t code = 0;
    op.getOption(object, kMoOptionRunStatus, &code);
    if (code == kEsmNoMemory) return failRun(run, status, kMgrLockFailed);
    const std::u16string_view series = mgrMessageSeries(s);
    const bool noData = code == kEsmNoData;
    mgrReport(s, noData ? kMgrClassWarning : kMgrClassError,
              noData                     ? 0x857FFA59u
              : code == kEsmBelowMinimum ? 0x857FFA5Au
                                         : 0x857FFA5Bu,
              mgrArgLength(series), series.data(), mgrArgLength(node.name), node.name.data());
    return failRun(run, status, kMgrNoModel);
  }
  if (arima && status < 0 && status != kMoNoMemory && status != kMoTrapped) {
    int32_t code = 0;
    op.getOption(object, kMoOptionRunStatus, &code);
    const int32_t result = mgrArimaLibraryStatus(s, node, code);
    return failRun(run, status, result != 0 ? result : kMgrEngineFailed, code);
  }
  if (status < 0) {
    const int32_t result = status == kMoNoMemory  ? kMgrLockFailed
                           : status == kMoTrapped ? kMgrEngineFailed
                                                  : kMgrNoModel;
    return failRun(run, status, result);
  }
  return std::nullopt;
}

// What the tables need, copied out of the object: the series over the window and the
// estimates.
StepResult copyResults(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  const int64_t length = run.window;
  MgrResults& r = node.results;
  r.length = length;
  r.actual.assign(static_cast<size_t>(length), kRtMissing);
  std::copy_n(s.series.working.begin(), std::min<int64_t>(run.dataEnd, length), r.actual.begin());
  if (!copySeries(object, 0, length, r.predicted) || !copySeries(object, 1, length, r.error) ||
      !copySeries(object, 2, length, r.standardError) || !copySeries(object, 3, length, r.upper) ||
      !copySeries(object, 4, length, r.lower))
    return failRun(run, 0, kMgrEngineFailed);
  // The intermittent-demand engine's second series is its running balance of forecast against
  // demand, not the errors: those are the actual less the predicted value, period by period.
  if (node.type == kMgrNodeIdm)
    for (size_t i = 0; i < r.error.size(); ++i)
      r.error[i] = rtIsMissing(r.actual[i]) || rtIsMissing(r.predicted[i])
                       ? kRtMissing
                       : r.actual[i] - r.predicted[i];
  copyEstimates(s, node, object);
  // Smoothing weights held as given (run mode 4) were not estimated: they have no statistics.
  if (node.type == kMgrNodeEsm && run.engineMode == kMgrEngineFixedParameters)
    for (EstimatesRow& row : node.estimates)
      row.standardError = row.tValue = row.pValue = kRtMissing;
  // The UCM engine counts its parameters in its estimate rows, one per estimated value; an
  // input the data do not identify keeps its row without an estimate and is not counted. With
  // every value held as given it estimates nothing and has no rows: the rows are the values
  // as given, without statistics.
  if (node.type == kMgrNodeUcm) {
    node.parameterCount = static_cast<int32_t>(
        std::count_if(node.estimates.begin(), node.estimates.end(),
                      [](const EstimatesRow& row) { return !rtIsMissing(row.estimate); }));
    if (run.engineMode == kMgrEngineFixedParameters && node.estimates.empty())
      mgrHeldParameterRows(s, node, node.estimates);
  } else {
    op.getOption(object, kMoOptionParameterCount, &node.parameterCount);
  }
  return std::nullopt;
}

// The statistics of fit, of the holdout and of the values held back, and the criterion.
void keepStatistics(CandidateRun& run) {
  MgrSessionState& s = run.s;
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  if (op.getFitStatistics(object, 1, 0, &node.fitStatistics) != 0)
    std::memset(&node.fitStatistics, 0, sizeof node.fitStatistics);
  // The engine measures its predictions over the holdout it forecast (or over its fit span).
  node.hasHoldoutStatistics =
      run.holdout > 0 && op.getFitStatistics(object, 2, 0, &node.holdoutStatistics) == 0;
  // An intermittent-demand model measures the demand sizes held back by BACK itself (the
  // engine's span 3: the records after the fit and holdout, no parameters, the last size
  // before them as benchmark).
  node.idm.hasBackStatistics = node.type == kMgrNodeIdm && !run.selecting && run.back > 0 &&
                               op.getFitStatistics(object, 3, 0, &node.idm.backStatistics) == 0;
  // Asked for the statistics of the adjusted forecasts, an intermittent-demand model measures
  // its post-adjusted predicted rates (the engine's are unadjusted); where they cannot be
  // adjusted the engine's stand.
  if (node.type == kMgrNodeIdm && s.options.outstatSource != 0 && mgrHasPostAdjustments(s)) {
    mgrIdmAdjustedStatistics(s, object, 0, &node.fitStatistics);
    if (node.idm.hasBackStatistics)
      mgrIdmAdjustedStatistics(s, object, 1, &node.idm.backStatistics);
  }
  double criterion = kRtMissing;
  op.getOption(object, run.holdout > 0 ? kEngineHoldoutCriterion : kEngineFitCriterion, &criterion);
  node.criterion = criterion;
}

// An intermittent-demand model's demand analysis: the base it used, the mark a combination
// matches its IDM sources by, and its demand records; in the selection pass the method and
// component models it chose.
void keepIdmDemand(CandidateRun& run) {
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  ModelOperationTable& op = *object->operations;
  void* demand = nullptr;
  const bool analysed = op.getOption(object, kIdmDemandRecord, &demand) == 0 && demand != nullptr;
  node.idm.base = analysed ? static_cast<const DemandSeries*>(demand)->base : kRtMissing;
  node.idm.records = MgrDemandRecords{};
  if (analysed) {
    const auto& d = *static_cast<const DemandSeries*>(demand);
    const auto t = static_cast<size_t>(std::max<int64_t>(d.demands, 0));
    MgrDemandRecords& records = node.idm.records;
    records.intervalLengths.assign(
        d.intervals().values.begin(),
        d.intervals().values.begin() +
            static_cast<std::ptrdiff_t>(std::min(t, d.intervals().values.size())));
    records.sizes.assign(d.sizes().values.begin(),
                         d.sizes().values.begin() +
                             static_cast<std::ptrdiff_t>(std::min(t, d.sizes().values.size())));
    records.records = static_cast<int64_t>(records.intervalLengths.size());
    records.fit = d.fitDemands;
    records.holdout = d.holdoutDemands;
    records.lead = d.backDemands;
  }
  if (run.selecting) {
    node.idm.methodKept = op.getOption(object, kIdmSelectedMethod, node.idm.method.data()) == 0;
    mgrKeepIdmChoice(node, object);
  }
}

// The model description of the fitted candidate, by family.
void describeFitted(CandidateRun& run) {
  ModelNode& node = run.node;
  ModelObject* object = run.object;
  if (node.type == kMgrNodeEsm) {
    describeEsm(node, object);
  } else if (node.type == kMgrNodeArima) {
    object->operations->getOption(object, kArimaCharacteristics, &node.modelFlags);
    node.description[kMgrDescFamily] = kMgrFamilyArima;
    node.description[kMgrDescInputs] = run.inputs > 0 ? 1 : 0;
    node.description[kMgrDescSeasonal] = (node.modelFlags & kArimaSeasonal) != 0 ? 1 : 0;
    node.description[kMgrDescTrend] =
        mgrArimaDifferencedForTrend(object) || (node.modelFlags & kArimaTrendCurve) != 0 ? 1 : 0;
    node.description[kMgrDescTransform] = (node.modelFlags & kArimaLog) != 0 ? 2 : 1;
    node.description[kMgrDescEvents] = run.inputUse.events > 0 ? 1 : 0;
    node.description[kMgrDescOutliers] = run.inputUse.outliers > 0 ? 1 : 0;
  } else if (node.type == kMgrNodeIdm) {
    // The demand series is modelled as it is (its components' transforms are the IDMSelect
    // rows'): a transform the model code leaves unknown is none. No season, trend or inputs.
    const int32_t kept = node.description[kMgrDescTransform];
    const int32_t transform = kept >= 1 && kept <= 5 ? kept : 1;
    node.description = {kMgrFamilyIdm, transform, 0, 0, 0, 0, 0};
    node.coveredLength = run.window;
    // A series an intermittent-demand model fits is forecast as intermittent.
    run.s.intermittentByFit.store(1);
  } else if (node.type == kMgrNodeUcm) {
    mgrDescribeUcm(node, run.inputUse, object);
  }
}

}  // namespace

int32_t mgrFitCandidate(MgrSessionState& s, ModelNode& node, int32_t mode) {
  node.criterion = kRtMissing;
  node.fitOutcome = 0;
  node.fitStatus = 0;
  node.results = MgrResults{};
  node.estimates.clear();
  node.note = {};
  if (node.type == kMgrNodeInactive) return fitInactive(s, node);
  if (node.type == kMgrNodeExternal) {
    const int32_t status = mgrFitExternal(s, node, mode);
    if (status == 0 && mode == kMgrModeForecast && s.options.wantScore != 0)
      mgrGatherScore(s, node, nullptr);
    return status;
  }

  ExtensionHeader* engine = mgrLoadEngine(s.extension, node.type);
  if (engine == nullptr) {
    node.fitOutcome = 2;
    node.fitStatus = kMgrEngineMissing;
    mgrAppendOutlog(s, node.name, kMgrLogResources, u"Engine not loaded");
    return kMgrEngineMissing;
  }
  const CreateSettings settings = mgrObjectSettings(s);
  MgrObjectHolder holder;
  holder.object = createObject(node, engine, settings);
  CandidateRun run(s, node);
  run.object = holder.object;
  if (run.object == nullptr) return failRun(run, 0, kMgrEngineFailed);
  run.selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  if (node.type == kMgrNodeEsm) {
    run.initialTransform = esmTransformCode(run.object);
    auto* block = static_cast<EngineInterfaceBlock*>(engine->interfaceBlock);
    run.object = esmSettleForm(s, node, *block, engine, settings, holder, run.selecting);
    if (run.object == nullptr) return failRun(run, 0, kMgrEngineFailed);
  }
  labelFromSpec(node, run.object);
  if (node.label.empty() && (node.type == kMgrNodeArima || node.type == kMgrNodeUcm))
    node.label = mgrComposedLabel(s, node, run.object);
  if (const StepResult result = ruleOutEarly(run)) return *result;
  settleSpans(run);
  if (const StepResult result = bindSeries(run)) return *result;
  if (const StepResult result = prepareRun(run)) return *result;
  if (const StepResult result = fitAndForecast(run)) return *result;
  if (const StepResult result = copyResults(run)) return *result;
  keepStatistics(run);
  // The score element, while the model object is alive (a node without one fails the document).
  if (!run.selecting && s.options.wantScore != 0) mgrGatherScore(s, node, run.object);
  if (node.type == kMgrNodeIdm) keepIdmDemand(run);
  describeFitted(run);
  node.fitOutcome = 1;
  node.fitStatus = 0;
  return 0;
}
