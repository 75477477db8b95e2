// RUN: the checks on the usable data, the holdout, the selection pass over the candidates, the
// default list when nothing could be chosen, the forecast pass of the chosen model, the
// recovery from a trap inside a candidate, and the outcome of the series with its rows in the
// output tables.
#include <algorithm>
#include <cmath>
#include <set>

#include "manager/adjustments.h"
#include "manager/candidate_fit.h"
#include "manager/default_forecast.h"
#include "manager/input_reads.h"
#include "manager/manager_messages.h"
#include "manager/manager_utilities.h"
#include "manager/model_tree.h"
#include "manager/node_results.h"
#include "manager/selection_rows.h"
#include "manager/series_outputs.h"
#include "manager/session_internal.h"
#include "runtime/abort_handler.h"
#include "runtime/messages.h"
#include "runtime/trap.h"

namespace {

// ---- Outcomes ----

// Ends a series without a model: the tree goes, the default forecast of the kind is kept, and
// the status log, model-information and summary rows record the outcome.
int32_t finishSeries(MgrSessionState& s, int32_t code, int32_t kind, uint32_t note) {
  s.root.reset();
  if (s.settings.meanFallback != 0) {
    kind = kMgrKindMean;
    note = kMgrMsgMeanForecast;
  }
  if (note != 0) mgrReportSeries(s, kMgrClassWarning, note);
  if (kind == kMgrKindFailedModel && s.options.keepFailedKind == 0) kind = kMgrKindNoModel;
  // Nothing usable once BACK is taken off: the forecast origin lies before the data's end, or
  // before its start.
  if (code == kMgrLogNoDataAfterBack && s.settings.meanFallback == 0 && s.series.usable < 1)
    mgrNoForecast(s, code);
  else
    mgrDefaultForecast(s, kind, code);
  mgrAppendOutlog(s, s.series.name, code, mgrOutlogText(code));
  mgrWriteFallbackEstimate(s, kind, s.series.name, code);
  mgrWriteFallbackModelInfo(s, kind, code);
  mgrWriteFallbackStatSelect(s, s.series.name);
  s.view.outcomeKind = kind;
  s.view.statusCode = code;
  return kMgrDefaultListUsed;
}

// Trailing zeros: a series that ends in a run of zeros longer than any earlier run.
bool trailingZeros(MgrSessionState& s) {
  const MgrOptions& o = s.options;
  int64_t t = s.series.observations - 1;
  while (t >= 0 && rtIsMissing(s.series.working[static_cast<size_t>(t)])) --t;
  int64_t z = 0;
  while (t >= 0 && s.series.working[static_cast<size_t>(t)] == 0.0) {
    ++z;
    --t;
  }
  int64_t earlier = 0, run = 0;
  for (; t >= 0; --t) {
    const double v = s.series.working[static_cast<size_t>(t)];
    if (!rtIsMissing(v) && v == 0.0) {
      ++run;
    } else {
      earlier = std::max(earlier, run);
      run = 0;
    }
  }
  earlier = std::max(earlier, run);
  const double percent = s.series.observations > 0 ? static_cast<double>(z) * 100.0 /
                                                         static_cast<double>(s.series.observations)
                                                   : 0;
  if (z <= o.trailingZeroLimit && !(percent > o.trailingZeroPercent)) return false;
  return s.series.observations >= o.trailingZeroMinLength && earlier < z;
}

// ---- Output rows of a modelled series ----

// A candidate's statistics of fit over its selection region; its mark comes when the series
// is done.
void writeStatSelectRow(MgrSessionState& s, const ModelNode& node, std::u16string_view list) {
  OutstatSelectRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, node.name);
  mgrSetName(row.selection, list);
  mgrSetName(row.selected, {});
  const std::u16string_view region = node.hasHoldoutStatistics ? u"FORECAST" : u"FIT";
  std::copy(region.begin(), region.end(), row.region);
  row.regionLength = static_cast<int32_t>(region.size());
  row.fit = node.hasHoldoutStatistics ? node.holdoutStatistics : node.fitStatistics;
  mgrSetLabel(row.label, node.label);
  const int32_t counts[6] = {row.fit.dfError,     row.fit.nobsSpan,       row.fit.nobs,
                             row.fit.nmissActual, row.fit.nmissPredicted, row.fit.nparms};
  for (size_t k = 0; k < 6; ++k) row.counts[k] = counts[k];
  // The inactive model's count is missing only when negative (it has no parameters to take).
  if (node.type == kMgrNodeInactive ? counts[0] < 0 : counts[0] <= 0) row.counts[0] = kRtMissing;
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&s.tables.outstatSelect, &row, 0);
}

// The rows of the selection: one per candidate of every list, the chosen one marked; for a
// combination the sources it combined are marked (it selects them all, not one).
void writeSelectionRows(MgrSessionState& s, const ModelNode& list) {
  for (size_t i = 0; i < list.children.size(); ++i) {
    const auto& child = list.children[i];
    if (child->type == kMgrNodeList) writeSelectionRows(s, *child);
    if (s.options.wantModelSelect != 0) {
      ModelSelectRow row{};
      mgrSetName(row.series, s.series.name);
      mgrSetName(row.list, list.name);
      mgrSetName(row.model, child->name);
      mgrSetLabel(row.label, child->label);
      row.criterionCode = list.criterionCode;
      const bool combined = list.type == kMgrNodeCombination && i < list.combination.used.size() &&
                            list.combination.used[i] && list.fitOutcome == 1;
      row.selected = list.chosen == child.get() || combined ? 1 : 0;
      row.value = child->criterion;
      row.fitOutcome = child->fitOutcome;
      row.position = child->position;
      mgrSetName(row.note, child->note);
      std::lock_guard guard(s.tableMutex);
      rtTableAddRow(&s.tables.modelSelect, &row, 0);
    }
    if (child->type == kMgrNodeList || child->fitOutcome != 1) continue;
    if (s.options.wantOutstatSelect != 0) writeStatSelectRow(s, *child, list.name);
    if (s.options.wantCandidateEstimates != 0)
      mgrWriteNodeEstimates(s, s.tables.candidateEstimates, *child, list.name,
                            s.rowNumbers.candidate++);
  }
  if (list.chosen != nullptr && list.chosen->type == kMgrNodeIdm)
    mgrWriteIdmSelectRows(s, *list.chosen);
}

// ---- Passes ----

void holdoutFor(MgrSessionState& s) {
  // The percentage is of the fit positions, first to last; a holdout that leaves the selection
  // nothing to fit (it ends at the usable observations, before BACK) is dropped.
  const int64_t fitCount =
      s.fitSpans[kMgrFitLast] - std::max<int64_t>(s.fitSpans[kMgrFitFirst], 1) + 1;
  const int64_t fitEnd = std::min(s.fitSpans[kMgrFitDataEnd], s.series.usable);
  int64_t h = mgrHoldoutLength(s.tests.holdoutCount, s.tests.holdoutPercent,
                               std::max<int64_t>(fitCount, 0));
  if (h > 0 && h >= fitEnd) {
    const std::u16string_view series = mgrMessageSeries(s);
    mgrReport(s, kMgrClassWarning, kMgrMsgHoldoutTooLong, static_cast<int>(h), mgrArgLength(series),
              series.data());
    h = 0;
  }
  s.tests.holdoutUsed = h;
  s.fitSpans[kMgrFitHoldout] = h;
}

// The series no longer counts as intermittent: neither the test's verdict nor the fits of
// intermittent-demand models hold.
void clearIntermittent(MgrSessionState& s) {
  s.intermittent.store(0);
  s.intermittentByFit.store(0);
}

// Fits the default list in the mode; true when it chose a model.
bool useDefaultList(MgrSessionState& s, int32_t mode, int32_t code) {
  s.tests.holdoutUsed = 0;
  clearIntermittent(s);
  s.root = mgrDefaultList(s);
  if (mgrRunModels(s, *s.root, kMgrModeSelect) != 0 || s.root->chosen == nullptr) return false;
  s.root->chosen->statusCode = code;
  s.view.defaultListUsed = 1;
  (void)mode;
  return true;
}

// The random-walk and no-forecast fallbacks after a trap.
int32_t trapFallback(MgrSessionState& s, int32_t code) {
  if (code == kMgrLogTrapRandomWalk)
    return finishSeries(s, code, kMgrKindRandomWalk, kMgrMsgTrapRandomWalk);
  return finishSeries(s, code, kMgrKindFailedModel, kMgrMsgTrapNoForecast);
}

// The test switches of a selection pass by its retry type: 0 as prepared; 2 without the log
// filter and with the seasonality and intermittency filters on; 3 with the log filter and
// without the seasonality filter; 1 without either, and without the intermittency filter's
// verdict when the tree has no preselected entries (with some, the filter is off instead).
void retrySwitches(MgrSessionState& s, int32_t retry) {
  switch (retry) {
    case 2:
      s.tests.switchLog = 0;
      s.tests.switchSeason = 1;
      s.tests.switchIntermittency = 1;
      break;
    case 3:
      s.tests.switchLog = 1;
      s.tests.switchSeason = 0;
      s.tests.switchIntermittency = 1;
      break;
    case 1:
      s.tests.switchLog = 0;
      s.tests.switchSeason = 0;
      if (s.root != nullptr && mgrTreePreselected(*s.root) > 0) {
        s.tests.switchIntermittency = 0;
      } else {
        s.tests.switchIntermittency = 1;
        clearIntermittent(s);
      }
      break;
    default:
      break;
  }
}

// One selection pass: the candidates fitted and the lists' choices made. A root list whose
// best value is missing has chosen nothing a forecast could be judged by, unless its choice is a
// model that needs no value of its own (an external or the inactive model): -10.
int32_t selectPass(MgrSessionState& s, int32_t mode) {
  const int32_t status = mgrRunModels(s, *s.root, mode);
  if (status != 0 || s.root->type != kMgrNodeList) return status;
  const ModelNode* chosen = s.root->chosen;
  if (chosen == nullptr) return kMgrNoModel;
  if (rtIsMissing(s.root->best) && chosen->type != kMgrNodeExternal &&
      chosen->type != kMgrNodeInactive)
    return kMgrNoModel;
  return 0;
}

// Selection passes: when the filters of the series tests leave no model, the selection is
// tried again with fewer filters (a failed pass adds a 3000 row to the status log); the last
// retry, when some lists were preselected, fits every candidate of the tree once more. 0 with a
// choice; -10 when every pass failed; kMgrLogNoModelNoRetry when retries are switched off and
// the last pass failed; or the fatal status of a pass.
int32_t selectWithRetries(MgrSessionState& s, int32_t mode) {
  int32_t retry = 0;
  for (;;) {
    retrySwitches(s, retry);
    // Forced options: a series with fewer values than the seasonal cycles asked for is judged
    // by the seasonality filter (which then leaves seasonal models out).
    if (s.options.force != 0 &&
        s.series.nonMissing < static_cast<int64_t>(s.cycleLength) * s.options.seasonalCycles)
      s.tests.switchSeason = 1;
    const int32_t status = selectPass(s, mode);
    if (status != kMgrNoModel || mode != kMgrModeSelect) return status;
    mgrAppendOutlog(s, s.series.name, kMgrLogNoModelRetry, mgrOutlogText(kMgrLogNoModelRetry));
    switch (retry) {
      case 0:
        mgrReportSeries(s, kMgrClassWarning,
                        s.tests.switchLog == 0 ? kMgrMsgRetry : kMgrMsgRetryOtherSettings);
        retry = s.tests.switchLog == 0 ? 1 : 2;
        break;
      case 2: {
        const bool further = s.tests.switchLog != 0 && s.tests.switchSeason != 0;
        mgrReportSeries(s, kMgrClassWarning, further ? kMgrMsgRetryFurther : kMgrMsgRetry);
        retry = further ? 3 : 1;
        break;
      }
      case 3:
        mgrReportSeries(s, kMgrClassWarning, kMgrMsgRetry);
        retry = 1;
        break;
      default:
        if (s.options.noRetry != 0) return kMgrLogNoModelNoRetry;
        if (s.options.retryDone != 0 || mgrTreePreselected(*s.root) == 0) return kMgrNoModel;
        // Once more with every candidate: the preselection is dropped.
        clearIntermittent(s);
        s.options.retryDone = 1;
        mgrRequeueTree(s, *s.root);
        break;
    }
  }
}

bool hasModelOfType(const ModelNode& node, std::initializer_list<int32_t> types) {
  for (const auto& child : node.children) {
    if (std::find(types.begin(), types.end(), child->type) != types.end()) return true;
    if (hasModelOfType(*child, types)) return true;
  }
  return false;
}

int32_t runChecked(MgrSessionState& s) {
  const int32_t mode = s.options.runMode;
  s.view.runMode = mode;
  // A failed PREPARE (its status reported there) ends the series with a fallback outcome.
  if (s.prepareStatus < 0)
    return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
  // No usable observation (U = N - BACK below 1): when the options say to stop rather than
  // ignore BACK (PREPARE ignored it otherwise), the series ends here, before any test of its
  // values.
  if (s.series.usable < 1 && s.options.stopAfterBack != 0) {
    const std::u16string_view series = mgrMessageSeries(s);
    mgrReport(s, kMgrClassError, 0x857FF8D9u, static_cast<int>(s.options.back),
              mgrArgLength(series), series.data());
    return finishSeries(s, kMgrLogNoDataAfterBack, kMgrKindNoModel, 0);
  }
  if (s.series.nonMissing == 0)
    return finishSeries(s, kMgrLogInsufficientData, kMgrKindNoModel, kMgrMsgNoObservations);
  if (s.options.trailingZeroTest != 0 && mode == kMgrModeSelect && trailingZeros(s))
    return finishSeries(s, kMgrLogTrailingZeros, kMgrKindZeros, kMgrMsgTrailingZeros);
  // External and inactive models need no observations of their own.
  if (s.series.nonMissing < s.options.minimumObservations &&
      (s.root == nullptr || !hasModelOfType(*s.root, {kMgrNodeExternal, kMgrNodeInactive})))
    return finishSeries(s, kMgrLogMeanMinObs, kMgrKindMean, 0);

  // The generated input series of the tree, read once for the series before any candidate is
  // fitted when the caller asks for it; a failure is reported and the run goes on (a model
  // that needs a series that could not be read fails alone).
  if (s.prepareStatus == 0 && s.settings.readInputs != 0 && s.root != nullptr) {
    const int32_t status = mgrReadInputs(s, *s.root);
    if (status == kMgrCancelled) return kMgrCancelled;
    if (status < 0) mgrStatusToMessage(s, status);
  }

  bool usedDefault = false;
  int32_t code = kMgrLogOk;
  const double selectStart = mgrClock(s);
  if (s.prepareStatus > 0 || s.root == nullptr) {
    const std::u16string_view series = mgrMessageSeries(s);
    const uint32_t why = s.prepareStatus == 1 ? kMgrMsgNotAList : kMgrMsgNoSelection;
    mgrReport(s, kMgrClassWarning, why, mgrArgLength(series), series.data(), mgrArgLength(series),
              series.data());
    if (!useDefaultList(s, kMgrModeSelect, kMgrLogDefaultList))
      return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
    usedDefault = true;
    code = kMgrLogDefaultList;
  } else if (mode == kMgrModeSelect || mode == kMgrModeSelectOnly) {
    holdoutFor(s);
    const int32_t status = selectWithRetries(s, mode);
    if (status == kMgrCancelled) return kMgrCancelled;
    if (status == kMgrLogNoModelNoRetry) {
      return finishSeries(s, kMgrLogNoModelNoRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
    } else if (status != 0 && status != kMgrNoModel && status != kMgrLockFailed &&
               status != kMgrEmptyList) {
      // A failure of the selection itself (an engine that does not load, a trap in the runner,
      // an internal state), not of the candidates: the default list would meet it too.
      mgrStatusToMessage(s, status);
      return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
    } else if (status != 0) {
      // No model chosen, or memory ran short: the default list, a single smoothing model, may
      // still be fitted.
      if (mode == kMgrModeSelectOnly)
        mgrAppendOutlog(s, s.series.name, kMgrLogNoModelRetry, mgrOutlogText(kMgrLogNoModelRetry));
      if (status != kMgrNoModel) mgrStatusToMessage(s, status);
      mgrReportSeries(s, kMgrClassWarning, kMgrMsgDefaultList);
      if (!useDefaultList(s, kMgrModeSelect, kMgrLogDefaultList))
        return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
      usedDefault = true;
      code = kMgrLogDefaultList;
    } else {
      writeSelectionRows(s, *s.root);
      mgrMarkSelectRows(s, *s.root, 0);
      if (mgrWriteSnapshotRows(s, *s.root, s.tables.snapshotSelect) != 0)
        mgrReport(s, kMgrClassError, kMgrMsgTableNotWritten, 8, u"SNAPSHOT");
      if (s.options.wantCandidates != 0 && mgrStoreCandidates(s, *s.root) != 0)
        mgrReport(s, kMgrClassError, kMgrMsgTableNotWritten, 10, u"Candidates");
    }
  }
  mgrAddElapsed(s, kMgrTimeSelect, selectStart);
  return forecastAndWrite(s, code, usedDefault);
}

}  // namespace

// The forecast pass of the chosen model (the default list when it fails), then the outputs of
// the series under the code.
int32_t forecastAndWrite(MgrSessionState& s, int32_t code, bool usedDefault) {
  // An intermittent series (the test found it so, or an intermittent-demand model fitted it)
  // is forecast after the end of its time axis: its trailing periods without a value are
  // periods without demand, not the future.
  if (s.intermittent.load() != 0 || s.intermittentByFit.load() != 0) mgrSpansForIntermittent(s);
  const double forecastStart = mgrClock(s);
  s.tests.holdoutUsed = 0;
  int32_t status = mgrRunModels(s, *s.root, kMgrModeForecast);
  mgrAddElapsed(s, kMgrTimeForecast, forecastStart);
  if (status == kMgrCancelled) return kMgrCancelled;
  // A failed pass ends the series, or hands it to the default list, on the spans PREPARE
  // derived.
  if (status != 0) mgrRestoreSpans(s);
  if (status != 0 && status != kMgrNoModel) mgrStatusToMessage(s, status);
  // Retries switched off: a chosen model that cannot be forecast ends the series, as a failed
  // selection does. The trap recovery's default list has its own fallbacks.
  if (status != 0 && s.options.noRetry != 0 && code != kMgrLogTrapDefault)
    return finishSeries(s, kMgrLogNoModelNoRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
  if (status != 0 && !usedDefault) {
    if (!useDefaultList(s, kMgrModeForecast, kMgrLogDefaultList))
      return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
    status = mgrRunModels(s, *s.root, kMgrModeForecast);
    usedDefault = true;
    code = kMgrLogDefaultList;
  }
  if (status != 0)
    return finishSeries(s, kMgrLogNoModelRetry, kMgrKindFailedModel, kMgrMsgNoModelSelected);
  if (s.run.cancel.load() != 0) return kMgrCancelled;

  const double outputStart = mgrClock(s);
  mgrMarkSelectRows(s, *s.root, 1);
  if (mgrWriteSnapshotRows(s, *s.root, s.tables.snapshotForecast) != 0)
    mgrReport(s, kMgrClassError, kMgrMsgTableNotWritten, 8, u"SNAPSHOT");
  ModelNode* leaf = mgrChosenLeaf(*s.root);
  // The forecasts back on the scale of the caller's series (an adjusting series that is gone
  // leaves them missing, as they cannot be stated).
  mgrPostAdjustModel(s, *leaf);
  mgrWriteSeriesOutputs(s, *leaf, code);
  if (code != kMgrLogOk) mgrAppendOutlog(s, s.series.name, code, mgrOutlogText(code));
  s.selected.engineValue = mgrEngineValue(leaf);
  s.selected.name = leaf->name.c_str();
  s.selected.nameLength = static_cast<int32_t>(leaf->name.size());
  s.selected.nodeType = leaf->type;
  s.selected.intermittent = s.root->intermittent ? 1 : 0;
  s.view.statusCode = code;
  s.view.outcomeKind = kMgrKindModel;
  mgrAddElapsed(s, kMgrTimeOutput, outputStart);
  return usedDefault ? kMgrDefaultListUsed : 0;
}

int32_t mgrRecoverTrap(MgrSessionState& s) {
  // A trap that reached RUN's own frame may have jumped past a runner's exit: no runner is
  // inside any more, and the recovery's own runs must be admitted.
  s.run.runGuard.store(0);
  // A trap in an intermittent series' forecast pass: the fallbacks work on PREPARE's spans.
  mgrRestoreSpans(s);
  ++s.run.trapCount;
  const int32_t policy = s.options.trapPolicy;
  if (s.run.trapCount == 1) {
    if (policy == 3) return trapFallback(s, kMgrLogTrapFailure);
    if (policy == 2) return trapFallback(s, kMgrLogTrapRandomWalk);
    // An error whatever the quota says: the series' models are replaced.
    if (s.journal != nullptr) {
      const std::u16string_view series = mgrMessageSeries(s);
      rtReportStatus(s.journal, 4, static_cast<int32_t>(kMgrMsgTrapDefaultList),
                     mgrArgLength(series), series.data());
    }
    if (useDefaultList(s, kMgrModeSelect, kMgrLogTrapDefault))
      return forecastAndWrite(s, kMgrLogTrapDefault, true);
    ++s.run.trapCount;
    return trapFallback(s, kMgrLogTrapRandomWalk);
  }
  if (s.run.trapCount == 2 && policy != 2) return trapFallback(s, kMgrLogTrapRandomWalk);
  return trapFallback(s, kMgrLogTrapFailure);
}

namespace {

void copyInto(const std::vector<double>& from, double* to, int64_t n) {
  if (to == nullptr) return;
  for (int64_t t = 0; t < n; ++t)
    to[t] = t < static_cast<int64_t>(from.size()) ? from[static_cast<size_t>(t)] : kRtMissing;
}

}  // namespace

int32_t mgrRunBody(MgrSessionState& s) {
  if (!s.prepared) return kMgrBusy;  // RUN before PREPARE
  s.prepared = false;                // one RUN per PREPARE
  s.run.trapCount = 0;
  s.hasFallback = false;
  // A journal of the session's own starts each series empty.
  if (s.ownJournal && s.journal != nullptr && s.journal->hasMessages != nullptr &&
      s.journal->hasMessages(s.journal) != 0 && s.journal->clear != nullptr)
    s.journal->clear(s.journal);
  s.view.defaultListUsed = 0;
  // A trap in RUN's own stretch (outside the runner and its tasks, which keep theirs) goes to
  // the trap recovery of the options' policy.
  // A trap inside the recovery lands here again and takes the next step of the policy; the
  // third trap ends the series without a forecast.
  int32_t status = 0;
  HostJumpBuffer jump{};
  bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] { status = runChecked(s); });
  while (trapped && s.run.trapCount < 3)
    trapped = rtRunGuarded(rtAbortHandler, jump, [&] { status = mgrRecoverTrap(s); });
  if (trapped) status = trapFallback(s, kMgrLogTrapFailure);
  s.view.intermittent =
      s.intermittent.load() != 0 || s.intermittentByFit.load() != 0 ? uint8_t{1} : uint8_t{0};
  if (status == kMgrCancelled) {
    // Nothing of a cancelled series is written: its tree and results go.
    s.root.reset();
    s.view.statusCode = 0;
  }
  return status;
}

bool mgrHasSeries(MgrSessionState& s) {
  const ModelNode* leaf = s.root != nullptr ? mgrChosenLeaf(*s.root) : nullptr;
  return (leaf != nullptr && leaf->fitOutcome == 1) || s.hasFallback;
}

namespace {

// One candidate's series into the store, each node once.
void storeCandidate(MgrSessionState& s, ModelNode& node, std::set<const ModelNode*>& seen) {
  if (!seen.insert(&node).second) return;
  for (auto& child : node.children) storeCandidate(s, *child, seen);
  if (node.type == kMgrNodeBase || node.type == kMgrNodeList || node.fitOutcome != 1) return;
  MgrCallerStores::StoredSeries& entry = s.stores.candidates.emplace_back();
  MgrStoredSeries& v = entry.view;
  const size_t n = std::min<size_t>(node.name.size(), 32);
  std::fill(std::begin(v.name), std::end(v.name), u' ');
  std::copy_n(node.name.begin(), n, v.name);
  v.nameLength = static_cast<int16_t>(n);
  v.state = kMgrStoredCandidate;
  const int64_t length = mgrNodeLength(node);
  v.length = length;
  MgrSeriesRequest request;
  request.n = length;
  for (auto& values : entry.values) values.assign(static_cast<size_t>(length), kRtMissing);
  request.predicted = entry.values[0].data();
  request.errors = entry.values[1].data();
  request.standardErrors = entry.values[2].data();
  request.upper = entry.values[3].data();
  request.lower = entry.values[4].data();
  if (length > 0) mgrNodeSeries(s, node, request);
  for (size_t k = 0; k < 5; ++k) v.values[k] = entry.values[k].data();
}

}  // namespace

int32_t mgrStoreCandidates(MgrSessionState& s, ModelNode& root) {
  s.stores.candidates.clear();
  std::set<const ModelNode*> seen;
  storeCandidate(s, root, seen);
  s.stores.candidateRows.clear();
  for (const auto& entry : s.stores.candidates) s.stores.candidateRows.push_back(entry.view);
  s.stores.candidateView = {static_cast<int64_t>(s.stores.candidateRows.size()),
                            s.stores.candidateRows.data()};
  s.stores.candidatesMade = true;
  return 0;
}

int32_t mgrFetchSeries(MgrSessionState& s, double* dependent, MgrSeriesRequest& request) {
  const int64_t n = request.n;
  const ModelNode* leaf = s.root != nullptr ? mgrChosenLeaf(*s.root) : nullptr;
  if (leaf != nullptr && leaf->fitOutcome != 1) leaf = nullptr;
  copyInto(s.series.original, dependent, std::min<int64_t>(n, s.series.observations));
  if (dependent != nullptr)
    for (int64_t t = std::max<int64_t>(0, std::min(n, s.series.observations)); t < n; ++t)
      dependent[t] = kRtMissing;
  request.first = 0;
  request.count = 0;
  // The chosen model's family fills the arrays; without one, the fallback forecast kept by the
  // series' end, or nothing.
  static const MgrResults none;
  int32_t status = 0;
  if (leaf != nullptr)
    status = mgrNodeSeries(s, *leaf, request);
  else
    mgrCopiedSeries(s, s.hasFallback ? s.fallback : none, request);
  return status < 0 ? kMgrFailure : 0;
}
