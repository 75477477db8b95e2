// The combination engine's model object driven for one combination.
#include "manager/combination_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engines/combine/combine_client.h"
#include "engines/combine/combine_options.h"
#include "framework/create_settings.h"
#include "framework/fit_statistics.h"
#include "framework/model_option_codes.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "manager/adjustments.h"
#include "manager/candidate_fit.h"
#include "manager/combination_results.h"
#include "manager/manager_messages.h"
#include "manager/node_results.h"
#include "manager/session_internal.h"
#include "runtime/missing.h"
#include "runtime/status_chain.h"

namespace {

// The call carries no size, so the argument's type alone fixes the bytes behind the address: spans
// go as int64_t, flags as int32_t or uint8_t exactly as each call spells them. Changing a field's
// type therefore changes what the engine reads.
template <typename T>
int32_t setOption(ModelObject* object, int32_t code, const T& value) {
  return object->operations->setOption(object, code, &value);
}

// The sources' AICCs over the positions of the fit span where the series and every source have
// a value: Akaike weights compare likelihoods of the same observations, and sources fitted over
// different stretches (a smoothing model from the first observation, an ARIMA model after its
// differencing, a UCM after its diffuse start) would otherwise be weighed on different data. A
// source whose results cannot be read keeps the AICC of its own fit span.
std::vector<double> commonSpanAicc(MgrSessionState& s, const EngineSources& sources,
                                   int64_t fitEnd) {
  std::vector<double> aicc;
  // These own-span values are the fallback: each early return below hands them back unchanged.
  for (const EngineSource& source : sources) aicc.push_back(source.model->fitStatistics.AICC);
  const int64_t n = std::min<int64_t>(std::max<int64_t>(fitEnd, 0),
                                      static_cast<int64_t>(s.series.working.size()));
  // The statistic routine takes a 32-bit count, so a longer span keeps the own-span values, as
  // does an empty one.
  if (n <= 0 || n > INT32_MAX) return aicc;
  std::vector<std::vector<double>> predicted(sources.size());
  std::vector<uint8_t> common(static_cast<size_t>(n), 1);
  for (int64_t t = 0; t < n; ++t)
    common[static_cast<size_t>(t)] = !rtIsMissing(s.series.working[t]);
  for (size_t k = 0; k < sources.size(); ++k) {
    predicted[k].assign(static_cast<size_t>(n), kRtMissing);
    MgrSeriesRequest request;
    request.n = n;
    request.predicted = predicted[k].data();
    // One failed read gives up the common span for all sources, since nothing in aicc is replaced
    // before the second loop. The values stay comparable among themselves rather than half on one
    // basis and half on the other.
    if (mgrNodeSeries(s, *sources[k].model, request) != 0) return aicc;
    for (int64_t t = 0; t < n; ++t)
      if (rtIsMissing(predicted[k][static_cast<size_t>(t)])) common[static_cast<size_t>(t)] = 0;
  }
  std::vector<double> work(2 * static_cast<size_t>(n));
  for (size_t k = 0; k < sources.size(); ++k) {
    // Blanking the predictions outside the common set puts every source on the same positions.
    // With a series present at 0 to 4, source A missing 0 and source B missing 0 and 1, both are
    // measured on 2 to 4.
    for (int64_t t = 0; t < n; ++t)
      if (common[static_cast<size_t>(t)] == 0) predicted[k][static_cast<size_t>(t)] = kRtMissing;
    double value = kRtMissing;
    // The parameter count is still that of the source's own fit; only the observations change. If
    // no value comes back, the entry stays missing and handSource replaces it.
    moFitStatistic(kRtMissing, s.series.working.data(), predicted[k].data(),
                   static_cast<int32_t>(n), sources[k].model->fitStatistics.nparms,
                   FitStatisticCode::AICC, work.data(), &value);
    aicc[k] = value;
  }
  return aicc;
}

// Hands one source to the variable already added for it: attributes first, then the series. Any
// failed step gives -1, which runEngine turns into kMgrEngineFailed. A missing AICC goes over as
// 1e300, so that a source without one ranks behind any real value instead of passing a missing
// value into the weighing.
int32_t handSource(MgrSessionState& s, ModelObject* o, MoVariable* v, const EngineSource& source,
                   double aicc, bool givenWeights, int32_t method, int64_t length) {
  ModelOperationTable& op = *o->operations;
  // Attribute 10: the source's AICC (what the AICC method weighs); 11 its parameter count; 12
  // its weight when one is given.
  const double aiccValue = rtIsMissing(aicc) ? 1e300 : aicc;
  const int32_t parameters = mgrNodeParameterCount(*source.model);
  if (combineSetAttribute(o, v, kCombineAttributeAicc, &aiccValue) != 0 ||
      combineSetAttribute(o, v, kCombineAttributeParameters, &parameters) != 0)
    return -1;
  // A weight goes over only for stored or user-defined weights. engineSources has already turned a
  // missing user weight into 0, so such a source is given 0 and not left without a weight.
  if ((givenWeights || method == kCombineUserDefined) && !rtIsMissing(source.given) &&
      combineSetAttribute(o, v, kCombineAttributeWeight, &source.given) != 0)
    return -1;
  // The source's predictions, errors and standard errors, read by its family straight into the
  // object's windows.
  MgrSeriesRequest predictions;
  predictions.n = length;
  MoVariableWindow data{length, 0, nullptr};
  // The window's pointer is filled by the first call and becomes the destination of the second, so
  // the order inside the condition matters; a null window counts as a failure.
  if (op.getVariableData(o, v, &data) != 0 || (predictions.predicted = data.data) == nullptr ||
      mgrNodeSeries(s, *source.model, predictions) != 0)
    return -1;
  MgrSeriesRequest spreads;
  spreads.n = length;
  // Both windows must be open before the single mgrNodeSeries call, which fills standard errors
  // and errors together.
  MoVariableWindow se{length, 0, nullptr}, errors{length, 0, nullptr};
  if (combineAuxWindow(o, v, kCombineAuxStandardErrors, &se) != 0 ||
      (spreads.standardErrors = se.data) == nullptr ||
      combineAuxWindow(o, v, kCombineAuxErrors, &errors) != 0 ||
      (spreads.errors = errors.data) == nullptr || mgrNodeSeries(s, *source.model, spreads) != 0)
    return -1;
  // Length and commits come last, once all three series are written; an earlier return leaves the
  // auxiliary windows uncommitted.
  if (op.setVariableLength(o, v, &length) != 0 ||
      combineCommitAuxWindow(o, v, kCombineAuxStandardErrors, &se) != 0 ||
      combineCommitAuxWindow(o, v, kCombineAuxErrors, &errors) != 0)
    return -1;
  return 0;
}

// The spans, the significance and criterion, and the demand records of the reference IDM model.
int32_t setSpans(MgrSessionState& s, const ModelNode& node, ModelObject* o,
                 const EngineSpans& spans) {
  // engineSpans caps dataEnd at length, so the lead is never negative: a length of 112 with data
  // to 100 leaves 12.
  const int64_t lead = spans.length - spans.dataEnd;
  int32_t status =
      rtFirstFailure([&] { return setOption(o, kMoOptionDependentEnd64, spans.length); },
                     [&] { return setOption(o, kMoOptionHeldOut64, spans.holdout); },
                     [&] { return setOption(o, kMoOptionBack64, spans.back); },
                     [&] { return setOption(o, kMoOptionLead64, lead); },
                     [&] { return mgrSetEngineOptions(s, node, o); });
  if (status != 0 || !node.intermittent) return status;
  // gatherSources sets the reference together with the first intermittent source it accepts. The
  // records of that one model describe the whole combination, because sources with another demand
  // base were turned away.
  const ModelNode* reference = node.combination.idmReference;
  if (reference == nullptr) return kMgrBusy;
  const MgrDemandRecords& d = reference->idm.records;
  // The option receives the address of this pointer, not of the array; the array itself belongs to
  // the reference node.
  const double* lengths = d.intervalLengths.data();
  return rtFirstFailure([&] { return setOption(o, kCombineOptionDemandRecords, d.records); },
                        [&] { return setOption(o, kCombineOptionFitRecords, d.fit); },
                        [&] { return setOption(o, kCombineOptionLeadRecords, d.lead); },
                        [&] { return setOption(o, kCombineOptionHoldoutRecords, d.holdout); },
                        [&] { return setOption(o, kCombineOptionDemandBase, reference->idm.base); },
                        [&] { return setOption(o, kCombineOptionIntervalLengths, lengths); });
}

}  // namespace

// runEngine returns from a failed step with the object still in the node. mgrCombine then drops it
// through noUsableSource, so a later run does not start from a partly configured object.
void mgrCombineDropObject(ModelNode& node) { combineDestroyObject(node.combination.engineObject); }

// Opens or resets the object, sets its options, hands over the series and the sources, then
// prepares, fits, forecasts and reads the weights back. The order of `sources` is a contract:
// weights and kept flags return by the same index, and keepWeights maps them to child positions.
// kMgrEngineMissing means that no object could be created; every other failure is
// kMgrEngineFailed.
int32_t runEngine(MgrSessionState& s, ModelNode& node, ExtensionHeader* engine,
                  const CombineCreateRecord& record, const EngineSpans& spans,
                  const EngineSources& sources, bool givenWeights, int32_t runMode,
                  CombinedOutput& out) {
  // The object of an earlier successful run is reset and used again; in the forecast run it
  // combines the sources that run kept as they are (option 102).
  const bool kept = node.combination.engineObject != nullptr;
  switch (combineOpenObject(engine, record, mgrObjectSettings(s), node.combination.engineObject,
                            nullptr)) {
    case CombineOpenResult::kResetFailed:
      return kMgrEngineFailed;
    case CombineOpenResult::kNotCreated:
      return kMgrEngineMissing;
    case CombineOpenResult::kReady:
      break;
  }
  ModelObject* o = node.combination.engineObject;
  // `kept` was read before the open call, which can fill the pointer on a first run, so a newly
  // created object does not get this option.
  if (kept && runMode == kMgrModeForecast && setOption(o, kCombineOptionRestart, int32_t{0}) != 0)
    return kMgrEngineFailed;
  ModelOperationTable& op = *o->operations;
  // Method options: AICC's select rule, value and lambda (the rule ALL outside the selection
  // pass, which fixed the sources), LAD's objective and error types, and the restricted
  // methods' Hessian type.
  const void* options = node.list->combination->methodOptions;
  const int32_t method = record.weightMethod;
  if (options != nullptr) {
    if (method == kCombineAicc) {
      // The options arrive as an untyped pointer whose layout depends on the method, hence the
      // copy into the matching struct.
      CombineAiccOptions aicc{};
      std::memcpy(&aicc, options, sizeof aicc);
      const int32_t mode = s.options.runMode;
      // The session's run mode is tested here, not the runMode argument. Only the leading int32_t,
      // the select rule, is cleared; value and lambda stay as copied.
      if (!mgrModeSelects(mode)) std::memset(&aicc, 0, sizeof(int32_t));
      if (setOption(o, kCombineOptionAicc, aicc) != 0) return kMgrEngineFailed;
    } else if (method == kCombineLad) {
      CombineLadOptions lad{};
      std::memcpy(&lad, options, sizeof lad);
      if (setOption(o, kCombineOptionLad, lad) != 0) return kMgrEngineFailed;
    } else if (method >= kCombineErls && method <= kCombineNerls) {
      int32_t word = 0;
      std::memcpy(&word, options, sizeof word);
      if (setOption(o, kCombineOptionRestricted, word) != 0) return kMgrEngineFailed;
    }
  }
  // The session's selection tables ask for the intermittent-demand component tables: the
  // engine keeps the demand-record table of a combination of intermittent sources.
  if (s.options.wantModelSelect != 0 &&
      setOption(o, kCombineOptionComponentTables, uint8_t{1}) != 0)
    return kMgrEngineFailed;
  MoVariable* dependent = nullptr;
  if (op.addVariable(o, kMoRoleDependent | kMoRoleReferData, s.series.name.data(),
                     static_cast<int32_t>(s.series.name.size()), &dependent) != 0)
    return kMgrEngineFailed;
  if (setSpans(s, node, o, spans) != 0) return kMgrEngineFailed;
  // Data may end before spans.dataEnd when the working series is shorter; with nothing to hand
  // over, the dependent variable is added without data.
  const int64_t dataCount =
      std::min<int64_t>(spans.dataEnd, static_cast<int64_t>(s.series.working.size()));
  if (dataCount > 0) {
    MoDataWindow data{0, dataCount, s.series.working.data()};
    if (op.setVariableData(o, dependent, &data, 0) != 0) return kMgrEngineFailed;
  }
  std::vector<double> aicc;
  if (method == kCombineAicc) {
    // This is the end of the fit span. In a forecast pass with 100 observations of which 94 are
    // usable, holdout is 0 and back is 6, giving 94.
    aicc = commonSpanAicc(s, sources, spans.dataEnd - spans.holdout - spans.back);
  } else {
    for (const EngineSource& source : sources) aicc.push_back(source.model->fitStatistics.AICC);
  }
  for (size_t k = 0; k < sources.size(); ++k) {
    MoVariable* v = nullptr;
    if (combineAddSource(o, sources[k].name, k, &v) != 0 ||
        handSource(s, o, v, sources[k], aicc[k], givenWeights, method, spans.length) != 0)
      return kMgrEngineFailed;
  }
  // A failing run step keeps its status and the engine's detail code for the status log.
  auto failed = [&](int32_t engineStatus) {
    // Only the run steps below record a status; the setup failures above return without touching
    // `out`.
    out.engineStatus = engineStatus;
    op.getOption(o, kMoOptionRunStatus, &out.detail);
    return kMgrEngineFailed;
  };
  // Given mode is for the caller's stored weights alone. User-defined weights also travel as
  // attribute 12, but run in estimate mode and pass through fit.
  int32_t mode = givenWeights ? kCombineModeGiven : kCombineModeEstimate;
  int32_t status = op.prepare(o, mode);
  if (status == kMoInvalidParameter && mode == kCombineModeGiven) {
    // The stored weights cannot be used: always told, then they are estimated.
    if (s.journal != nullptr) {
      const std::u16string_view series = mgrMessageSeries(s);
      rtReportStatus(s.journal, 3, static_cast<int32_t>(kMgrMsgCombineParamsUnused),
                     mgrArgLength(node.name), node.name.data(), mgrArgLength(series),
                     series.data());
    }
    mode = kCombineModeEstimate;
    status = op.prepare(o, mode);
  }
  // For the run steps only a negative status is a failure, unlike the setup calls, where any
  // nonzero value is.
  if (status < 0) return failed(status);
  // Given weights skip the fit, so they are not estimated again.
  if (mode != kCombineModeGiven && (status = op.fit(o)) < 0) return failed(status);
  if ((status = op.forecast(o)) < 0) return failed(status);

  const size_t k = sources.size();
  int32_t keptCount = 0;
  // Starting at -1 means that an entry the engine leaves unwritten marks no source.
  std::vector<int32_t> indices(k, -1);
  out.weights.assign(k, 0.0);
  if (op.getOption(o, kCombineOptionWeights, out.weights.data()) != 0 ||
      op.getOption(o, kCombineOptionKeptCount, &keptCount) != 0 ||
      op.getOption(o, kCombineOptionKeptIndices, indices.data()) != 0)
    return kMgrEngineFailed;
  out.kept.assign(k, 0);
  // With three sources, a count of 2 and indices 0, 2, -1, the flags become 1, 0, 1.
  for (int32_t i = 0; i < keptCount && i < static_cast<int32_t>(k); ++i)
    if (indices[static_cast<size_t>(i)] >= 0 &&
        indices[static_cast<size_t>(i)] < static_cast<int32_t>(k))
      out.kept[static_cast<size_t>(indices[static_cast<size_t>(i)])] = 1;
  // If the criterion cannot be read it stays missing, and an outer combination then passes this
  // node over as a source.
  out.criterion = kRtMissing;
  op.getOption(o, spans.holdout > 0 ? kCombineOptionHoldoutCriterion : kCombineOptionFitCriterion,
               &out.criterion);
  return 0;
}

// The engine status is judged before the detail code. Unusable data counts as too few observations
// only with at most one nonmissing value; with 40 values and detail -5 the row is "Fail missing
// test".
CombineFailureRow mgrCombineFailureRow(int32_t engineStatus, int32_t detail, int64_t nonMissing) {
  if (engineStatus == kMoNoMemory) return {kMgrLogResources, u"No memory"};
  if (engineStatus == kMoTrapped) return {kMgrLogResources, u"Computational fault"};
  if (engineStatus == kMoDataUnusable && nonMissing <= 1)
    return {kMgrLogInsufficientData, u"Insufficient observations"};
  switch (detail) {
    case 0:
      return {kMgrLogResources, u"Unexpected error"};
    case -13:
      return {kMgrLogResources, u"Negative error variance"};
    case -12:
      return {kMgrLogResources, u"Weight restore failed"};
    case -11:
      return {kMgrLogInsufficientData, u"No obs in series"};
    case -10:
      return {kMgrLogFitFailed, u"SEMODE failure"};
    case -9:
      return {kMgrLogInsufficientData, u"Incomplete inputs"};
    case -8:
      return {kMgrLogInsufficientData, u"No Y series"};
    case -7:
      return {kMgrLogFitFailed, u"Solver failed"};
    case -6:
      return {kMgrLogResources, u"VX load failed"};
    case -5:
      return {kMgrLogInsufficientData, u"Fail missing test"};
    case -4:
      return {kMgrLogResources, u"Not supported"};
    case -3:
      return {kMgrLogResources, u"Invalid argument"};
    case -2:
      return {kMgrLogResources, u"Software error"};
    case -1:
      return {kMgrLogResources, u"Unstable model"};
    default:
      return {kMgrLogFitFailed, u"Combination failed"};
  }
}

// Records lie in the order fit, holdout, lead. With 10, 3 and 2 of them, region 0 covers records 1
// to 12, region 2 covers 10 to 12 and region 1 covers 13 and 14, counted from 0. A null argument
// or a failed read leaves `stats` untouched.
int32_t mgrCombineIdmStatistics(MgrSessionState& s, const ModelNode& node, int32_t region,
                                FitStatistics* stats) {
  const ModelNode* reference = node.combination.idmReference;
  if (reference == nullptr || stats == nullptr) return kMgrBusy;
  const MgrDemandRecords& d = reference->idm.records;
  // The combined demand rates as the object gives them, before any post-adjustment.
  std::vector<double> predicted;
  if (const int32_t status = mgrCombineReadSeries(node, 0, predicted); status != 0) return status;
  const int64_t f = d.fit, h = d.holdout, l = d.lead;
  int64_t skip = 1, count = f + h - 1;
  int32_t parameters = mgrCombineParameterCount(node);
  double previous = kRtMissing;
  if (region == 1 || region == 2) {
    skip = region == 1 ? f + h : f;
    count = region == 1 ? l : h;
    // Outside region 0 no parameters are charged, and the size just before the region, record 9 or
    // 12 in that example, is passed as the previous value.
    parameters = 0;
    if (skip >= 1 && skip - 1 < static_cast<int64_t>(d.sizes.size()))
      previous = d.sizes[static_cast<size_t>(skip - 1)];
  }
  // The cap can turn negative when skip exceeds the records, hence the floor at 0; an empty region
  // returns zeroed statistics with status 0.
  count = std::max<int64_t>(std::min<int64_t>(count, d.records - skip), 0);
  std::memset(stats, 0, sizeof *stats);
  if (count == 0) return 0;
  // t counts the periods up to the end of the last record passed. For lengths 3, 2, 4 and skip 1
  // it starts at 3; record 1 brings it to 5, so its rate is read at position 4.
  int64_t t = 0;
  for (int64_t r = 0; r < skip && r < d.records; ++r)
    t += static_cast<int64_t>(std::trunc(d.intervalLengths[static_cast<size_t>(r)]));
  std::vector<double> actual, sizes;
  std::vector<int64_t> ends;  // each record's last position (counted from 0)
  for (int64_t r = skip; r < skip + count; ++r) {
    const double length = std::trunc(d.intervalLengths[static_cast<size_t>(r)]);
    t += static_cast<int64_t>(length);
    const double demand = d.sizes[static_cast<size_t>(r)];
    actual.push_back(demand);
    ends.push_back(t - 1);
    const bool inside = t >= 1 && t - 1 < static_cast<int64_t>(predicted.size());
    const double rate = inside ? predicted[static_cast<size_t>(t - 1)] : kRtMissing;
    // The rate is per period and includes the base, so the size is the excess over the whole
    // interval: length 4, rate 2.5 and base 1 give 6.
    sizes.push_back(rtIsMissing(demand) || rtIsMissing(rate)
                        ? kRtMissing
                        : length * (rate - reference->idm.base));
  }
  // Sizes of post-adjusted forecasts, when the statistics are asked of those: each size takes
  // the adjustments at its record's last position.
  if (s.options.outstatSource == 1 && node.held != nullptr)
    mgrPostAdjustPredictionsAt(s, sizes, ends);
  std::vector<double> work(2 * actual.size());
  if (moFitStatistics(work.data(), previous, actual.data(), sizes.data(),
                      static_cast<int32_t>(actual.size()), parameters, stats) >= 0 &&
      stats->dfError < 0)
    stats->dfError = INT32_MIN;
  return 0;
}
