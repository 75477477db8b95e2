// RUN: the checks on the usable data, the holdout, the selection pass over the candidates, the
// default list when nothing could be chosen, the forecast pass of the chosen model, the
// recovery from a trap inside a candidate, and the outcome of the series with its rows in the
// output tables.
#include <algorithm>
#include <cmath>

#include "manager/candidate_fit.h"
#include "manager/model_tree.h"
#include "manager/session_internal.h"
#include "runtime/messages.h"

namespace {

// ---- Outcomes ----

// The default forecast of a series without a model, over the usable stretch and LEAD positions
// beyond it (never further): the mean (kind 2), the previous value (kind 7), zeros (kind 9) or
// nothing (kinds 1 and 8).
void writeDefaultForecast(MgrSessionState& s, int32_t kind) {
  MgrResults& r = s.fallback;
  const int64_t end =
      std::min<int64_t>(s.usable + s.options.lead, static_cast<int64_t>(s.working.size()));
  r = MgrResults{};
  r.length = end;
  r.actual.assign(s.working.begin(), s.working.begin() + end);
  for (auto* series : {&r.predicted, &r.error, &r.upper, &r.lower, &r.standardError})
    series->assign(static_cast<size_t>(end), kRtMissing);
  double sum = 0;
  int64_t count = 0;
  for (int64_t t = 0; t < s.usable; ++t) {
    const double v = s.working[static_cast<size_t>(t)];
    if (!rtIsMissing(v)) {
      sum += v;
      ++count;
    }
  }
  double previous = kRtMissing;
  for (int64_t t = 0; t < end; ++t) {
    const auto i = static_cast<size_t>(t);
    switch (kind) {
      case kMgrKindMean:
        if (count > 0) r.predicted[i] = sum / static_cast<double>(count);
        break;
      case kMgrKindRandomWalk:
        r.predicted[i] = previous;
        if (t < s.usable && !rtIsMissing(r.actual[i])) previous = r.actual[i];
        break;
      case kMgrKindZeros:
        r.predicted[i] = 0.0;
        break;
      default:
        break;
    }
    if (t < s.usable && !rtIsMissing(r.actual[i]) && !rtIsMissing(r.predicted[i]))
      r.error[i] = r.actual[i] - r.predicted[i];
  }
  s.hasFallback = true;
}

void writeModelInfo(MgrSessionState& s, const ModelNode* leaf, int32_t code, int32_t kind) {
  if (s.options.wantOutModelInfo == 0) return;
  OutModelInfoRow row{};
  mgrSetName(row.series, s.seriesName);
  row.statusCode = code;
  row.outcomeKind = kind;
  row.criterionValue = kRtMissing;
  if (leaf != nullptr) {
    mgrSetName(row.model, leaf->name);
    row.family = leaf->description[0];
    row.transform = leaf->description[1];
    row.seasonal = leaf->description[2];
    row.trend = leaf->description[3];
    row.inputs = leaf->description[4];
    row.events = leaf->description[5];
    row.criterionCode = leaf->criterionCode;
    row.criterionValue = leaf->criterion;
  }
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&s.tables.outModelInfo, &row, 0);
}

void writeSummary(MgrSessionState& s, int32_t code) {
  if (s.options.wantOutsum == 0) return;
  OutsumRow row{};
  mgrSetName(row.series, s.seriesName);
  row.statusCode = code;
  SeriesSummary summary{};
  moSeriesSummary(s.working.data(), static_cast<int32_t>(s.usable), &summary);
  row.observations = static_cast<double>(s.usable);
  row.missing = static_cast<double>(summary.nmiss);
  row.holdout = static_cast<double>(s.holdoutUsed);
  row.lead = static_cast<double>(s.options.lead);
  row.minimum = summary.minimum;
  row.maximum = summary.maximum;
  row.mean = summary.mean;
  row.standardDeviation = summary.stdDev;
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&s.tables.outsum, &row, 0);
}

// Ends a series without a model: the tree goes, the default forecast of the kind is kept, and
// the status log, model-information and summary rows record the outcome.
int32_t finishSeries(MgrSessionState& s, int32_t code, int32_t kind, std::u16string_view note) {
  s.root.reset();
  if (s.settings.meanFallback != 0) kind = kMgrKindMean;
  if (!note.empty()) {
    const std::u16string text = s.seriesName + u": " + std::u16string(note);
    mgrMessage(s, 2, text.c_str());
  }
  if (kind == kMgrKindFailedModel && s.options.keepFailedKind == 0) kind = kMgrKindNoModel;
  writeDefaultForecast(s, kind);
  mgrAppendOutlog(s, s.seriesName, code, mgrOutlogText(code));
  writeModelInfo(s, nullptr, code, kind);
  writeSummary(s, code);
  s.view.outcomeKind = kind;
  s.view.statusCode = code;
  return kMgrDefaultListUsed;
}

// Trailing zeros: a series that ends in a run of zeros longer than any earlier run.
bool trailingZeros(MgrSessionState& s) {
  const MgrOptions& o = s.options;
  int64_t t = s.observations - 1;
  while (t >= 0 && rtIsMissing(s.working[static_cast<size_t>(t)])) --t;
  int64_t z = 0;
  while (t >= 0 && s.working[static_cast<size_t>(t)] == 0.0) {
    ++z;
    --t;
  }
  int64_t earlier = 0, run = 0;
  for (; t >= 0; --t) {
    const double v = s.working[static_cast<size_t>(t)];
    if (!rtIsMissing(v) && v == 0.0) {
      ++run;
    } else {
      earlier = std::max(earlier, run);
      run = 0;
    }
  }
  earlier = std::max(earlier, run);
  const double percent =
      s.observations > 0 ? static_cast<double>(z) * 100.0 / static_cast<double>(s.observations) : 0;
  if (z <= o.trailingZeroLimit && !(percent > o.trailingZeroPercent)) return false;
  return s.observations >= o.trailingZeroMinLength && earlier < z;
}

// ---- Output rows of a modelled series ----

void writeStatRow(MgrSessionState& s, NamedRecordTable& table, const ModelNode& node,
                  std::u16string_view selection, std::u16string_view region,
                  const FitStatistics& fit) {
  OutstatRow row{};
  mgrSetName(row.series, s.seriesName);
  mgrSetName(row.model, node.name);
  mgrSetName(row.selection, selection);
  std::copy(region.begin(), region.end(), row.region);
  row.regionLength = static_cast<int32_t>(region.size());
  row.fit = fit;
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&table, &row, 0);
}

void writeEstimates(MgrSessionState& s, NamedRecordTable& table, const ModelNode& node) {
  std::lock_guard guard(s.tableMutex);
  for (const EstimatesRow& row : node.estimates) rtTableAddRow(&table, &row, 0);
}

// The rows of the selection: one per candidate of every list, the chosen one marked.
void writeSelectionRows(MgrSessionState& s, const ModelNode& list) {
  for (const auto& child : list.children) {
    if (child->type == kMgrNodeList) writeSelectionRows(s, *child);
    if (s.options.wantModelSelect != 0) {
      ModelSelectRow row{};
      mgrSetName(row.series, s.seriesName);
      mgrSetName(row.list, list.name);
      mgrSetName(row.model, child->name);
      mgrSetLabel(row.label, child->label);
      row.criterionCode = list.criterionCode;
      row.selected = list.chosen == child.get() ? 1 : 0;
      row.value = child->criterion;
      row.fitOutcome = child->fitOutcome;
      row.position = child->position;
      std::lock_guard guard(s.tableMutex);
      rtTableAddRow(&s.tables.modelSelect, &row, 0);
    }
    if (child->type == kMgrNodeList || child->fitOutcome != 1) continue;
    if (s.options.wantOutstatSelect != 0)
      writeStatRow(s, s.tables.outstatSelect, *child, list.name,
                   child->hasHoldoutStatistics ? u"FORECAST" : u"FIT",
                   child->hasHoldoutStatistics ? child->holdoutStatistics : child->fitStatistics);
    if (s.options.wantCandidateEstimates != 0)
      writeEstimates(s, s.tables.candidateEstimates, *child);
  }
}

void writeSeriesOutputs(MgrSessionState& s, ModelNode& leaf, int32_t code) {
  if (s.options.wantOutest != 0) writeEstimates(s, s.tables.outest, leaf);
  if (s.options.wantEstimates != 0) writeEstimates(s, s.tables.estimates, leaf);
  if (s.options.wantOutstat != 0)
    writeStatRow(s, s.tables.outstat, leaf, s.root->name, u"FIT", leaf.fitStatistics);
  writeModelInfo(s, &leaf, code, kMgrKindModel);
  writeSummary(s, code);
}

// ---- Passes ----

int32_t holdoutFor(MgrSessionState& s) {
  int64_t h = s.holdoutCount;
  if (s.holdoutPercent > 0) {
    const auto fromPercent =
        static_cast<int64_t>(std::floor(static_cast<double>(s.usable) * s.holdoutPercent / 100.0));
    h = h > 0 ? std::min(h, fromPercent) : fromPercent;
  }
  const int64_t selectEnd = std::min(s.fitSpans[6], s.usable);
  if (h > 0 && h >= selectEnd) {
    const std::u16string text =
        s.seriesName +
        u": the holdout leaves no observation to fit; the models are compared "
        u"over the fit span instead.";
    mgrMessage(s, 2, text.c_str());
    h = 0;
  }
  s.holdoutUsed = h;
  s.fitSpans[7] = h;
  return 0;
}

// Fits the default list in the mode; true when it chose a model.
bool useDefaultList(MgrSessionState& s, int32_t mode, int32_t code) {
  s.holdoutUsed = 0;
  s.intermittent.store(0);
  s.root = mgrDefaultList(s);
  if (mgrRunModels(s, *s.root, kMgrModeSelect) != 0 || s.root->chosen == nullptr) return false;
  s.root->chosen->statusCode = code;
  s.view.defaultListUsed = 1;
  (void)mode;
  return true;
}

int32_t trapOutcome(MgrSessionState& s) {
  ++s.trapCount;
  const int32_t policy = s.options.trapPolicy;
  if (s.trapCount == 1) {
    if (policy == 3) return finishSeries(s, kMgrLogTrapFailure, kMgrKindFailedModel, {});
    if (policy == 2) return finishSeries(s, kMgrLogTrapRandomWalk, kMgrKindRandomWalk, {});
    mgrMessage(s, 1,
               (s.seriesName + u": an arithmetic exception stopped a model; "
                               u"the default model list takes over.")
                   .c_str());
    if (useDefaultList(s, kMgrModeSelect, kMgrLogTrapDefault)) return 0;
    ++s.trapCount;
    return finishSeries(s, kMgrLogTrapRandomWalk, kMgrKindRandomWalk, {});
  }
  if (s.trapCount == 2 && policy != 2)
    return finishSeries(s, kMgrLogTrapRandomWalk, kMgrKindRandomWalk, {});
  return finishSeries(s, kMgrLogTrapFailure, kMgrKindFailedModel, {});
}

int32_t engineMissing(MgrSessionState& s) {
  mgrMessage(s, 1,
             (s.seriesName + u": the engine of a candidate model does not "
                             u"load; the series has no forecast.")
                 .c_str());
  finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
  return kMgrRunFailed;
}

int32_t runChecked(MgrSessionState& s) {
  const int32_t mode = s.options.runMode;
  s.view.runMode = mode;
  if (s.prepareStatus < 0) {
    if (s.prepareStatus == kMgrEngineFailed) {
      finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
      return kMgrRunFailed;
    }
    return finishSeries(s, kMgrLogNoModelRetry, kMgrKindNoModel, u"the preparation failed.");
  }
  if (s.nonMissing == 0) return finishSeries(s, kMgrLogInsufficientData, kMgrKindNoModel, {});
  if (s.usable == 0) return finishSeries(s, kMgrLogNoDataAfterBack, kMgrKindNoModel, {});
  if (s.options.trailingZeroTest != 0 && trailingZeros(s))
    return finishSeries(s, kMgrLogTrailingZeros, kMgrKindZeros, {});
  if (s.nonMissing < s.options.minimumObservations)
    return finishSeries(s, kMgrLogMeanMinObs, kMgrKindMean, {});

  bool usedDefault = false;
  int32_t code = kMgrLogOk;
  const double selectStart = mgrClock(s);
  if (s.prepareStatus > 0 || s.root == nullptr) {
    if (!useDefaultList(s, kMgrModeSelect, kMgrLogDefaultList))
      return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
    usedDefault = true;
    code = kMgrLogDefaultList;
  } else if (mode == kMgrModeSelect || mode == kMgrModeSelectOnly) {
    holdoutFor(s);
    const int32_t status = mgrRunModels(s, *s.root, mode);
    if (status == kMgrCancelled) return kMgrCancelled;
    if (status == kMgrEngineMissing || status == kMgrLockFailed) return engineMissing(s);
    if (status == kMgrTaskTrap) {
      const int32_t outcome = trapOutcome(s);
      if (s.root == nullptr) return outcome;
      usedDefault = true;
      code = kMgrLogTrapDefault;
    } else if (status != 0) {
      if (s.options.noRetry != 0)
        return finishSeries(s, kMgrLogNoModelNoRetry, kMgrKindFailedModel, {});
      mgrAppendOutlog(s, s.seriesName, kMgrLogNoModelRetry, mgrOutlogText(kMgrLogNoModelRetry));
      if (!useDefaultList(s, kMgrModeSelect, kMgrLogDefaultList))
        return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
      usedDefault = true;
      code = kMgrLogDefaultList;
    } else if (!usedDefault) {
      writeSelectionRows(s, *s.root);
    }
  }
  mgrAddElapsed(s, kMgrTimeSelect, selectStart);

  const double forecastStart = mgrClock(s);
  s.holdoutUsed = 0;
  int32_t status = mgrRunModels(s, *s.root, kMgrModeForecast);
  mgrAddElapsed(s, kMgrTimeForecast, forecastStart);
  if (status == kMgrCancelled) return kMgrCancelled;
  if (status == kMgrEngineMissing) return engineMissing(s);
  if (status == kMgrTaskTrap) {
    const int32_t outcome = trapOutcome(s);
    if (s.root == nullptr) return outcome;
    status = mgrRunModels(s, *s.root, kMgrModeForecast);
    usedDefault = true;
    code = kMgrLogTrapDefault;
  }
  if (status != 0 && !usedDefault) {
    if (!useDefaultList(s, kMgrModeForecast, kMgrLogDefaultList))
      return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
    status = mgrRunModels(s, *s.root, kMgrModeForecast);
    usedDefault = true;
    code = kMgrLogDefaultList;
  }
  if (status != 0) return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, {});
  if (s.cancel.load() != 0) return kMgrCancelled;

  const double outputStart = mgrClock(s);
  ModelNode* leaf = mgrChosenLeaf(*s.root);
  writeSeriesOutputs(s, *leaf, code);
  if (code != kMgrLogOk) mgrAppendOutlog(s, s.seriesName, code, mgrOutlogText(code));
  s.selected.engineValue = 0;
  s.selected.name = leaf->name.c_str();
  s.selected.nameLength = static_cast<int32_t>(leaf->name.size());
  s.selected.nodeType = leaf->type;
  s.selected.intermittent = leaf->type == kMgrNodeIdm ? 1 : 0;
  s.view.statusCode = code;
  s.view.outcomeKind = kMgrKindModel;
  mgrAddElapsed(s, kMgrTimeOutput, outputStart);
  return usedDefault ? kMgrDefaultListUsed : 0;
}

void copyInto(const std::vector<double>& from, double* to, int64_t n) {
  if (to == nullptr) return;
  for (int64_t t = 0; t < n; ++t)
    to[t] = t < static_cast<int64_t>(from.size()) ? from[static_cast<size_t>(t)] : kRtMissing;
}

}  // namespace

int32_t mgrRunBody(MgrSessionState& s) {
  if (!s.prepared) return kMgrBusy;  // RUN before PREPARE
  s.prepared = false;                // one RUN per PREPARE
  s.trapCount = 0;
  s.hasFallback = false;
  s.view.defaultListUsed = 0;
  const int32_t status = runChecked(s);
  if (status == kMgrCancelled) {
    // Nothing of a cancelled series is written: its tree and results go.
    s.root.reset();
    s.view.statusCode = 0;
  }
  return status;
}

int32_t mgrFetchSeries(MgrSessionState& s, int64_t n, double* dependent, double* predicted,
                       double* errors, double* lower, double* upper, double* stderrs,
                       int64_t* first, int64_t* count) {
  const MgrResults* r = nullptr;
  if (s.root != nullptr) {
    const ModelNode* leaf = mgrChosenLeaf(*s.root);
    if (leaf != nullptr && leaf->fitOutcome == 1) r = &leaf->results;
  }
  if (r == nullptr && s.hasFallback) r = &s.fallback;
  copyInto(s.working, dependent, std::min<int64_t>(n, s.observations));
  if (dependent != nullptr)
    for (int64_t t = std::max<int64_t>(0, std::min(n, s.observations)); t < n; ++t)
      dependent[t] = kRtMissing;
  static const std::vector<double> none;
  copyInto(r != nullptr ? r->predicted : none, predicted, n);
  copyInto(r != nullptr ? r->error : none, errors, n);
  copyInto(r != nullptr ? r->lower : none, lower, n);
  copyInto(r != nullptr ? r->upper : none, upper, n);
  copyInto(r != nullptr ? r->standardError : none, stderrs, n);
  if (first != nullptr) *first = s.usable;
  if (count != nullptr)
    *count = std::max<int64_t>(0, (r != nullptr ? r->length : s.usable) - s.usable);
  return 0;
}
