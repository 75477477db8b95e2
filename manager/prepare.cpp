// PREPARE: the per-series settings (holdout, significance level, the test switches) from the
// selection list and the options, the working series with its spans, the intermittency test
// (asked of the intermittent-demand engine), the seasonality test and the model tree.
#include <algorithm>
#include <cmath>

#include "engines/esm/log_test.h"
#include "engines/esm/seasonality_test.h"
#include "framework/engine_entries.h"
#include "interval/season_cycles.h"
#include "manager/adjustments.h"
#include "manager/default_forecast.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/model_tree.h"
#include "manager/observation_dates.h"
#include "manager/session_internal.h"
#include "runtime/messages.h"
#include "runtime/numeric_limits.h"
#include "spec/idm_spec.h"
#include "spec/spec_node.h"
#include "tidemark/host/intermittency_abi.h"

namespace {

constexpr double kSeasonTolerance = kRtHalfEpsilonRounded;

const ModelSelection* listOf(const MgrSessionState& s) {
  const SpecNode* provider = s.settings.provider;
  const SpecNodeView* view = provider != nullptr ? provider->table->view : nullptr;
  return view != nullptr ? view->rootList : nullptr;
}

void applyPrepareDefaults(MgrSessionState& s) {
  const MgrOptions& o = s.options;
  int64_t holdout = -1;
  double percent = -1.0;
  s.tests.switchLog = 0;
  s.tests.switchSeason = -1;
  s.tests.switchIntermittency = -1;
  s.tests.seasonLevel = kRtMissing;
  s.tests.intermittencyThreshold = kRtMissing;
  s.tests.significance = kRtMissing;
  if (const ModelSelection* list = listOf(s)) {
    holdout = list->holdoutCount;
    percent = list->holdoutPercent;
    s.tests.switchLog = std::max(list->logTestFilter, 0);
    s.tests.switchSeason = list->seasonalityTestFilter;
    s.tests.seasonLevel = list->seasonalitySigLevel;
    s.tests.switchIntermittency = list->intermittencyTestFilter;
    s.tests.intermittencyThreshold = list->intervalThreshold;
    s.tests.significance = list->alpha;
  }
  if (o.holdout >= 0 && (holdout < 0 || o.force != 0)) holdout = o.holdout;
  s.tests.holdoutCount = std::max<int64_t>(0, holdout);
  // A percentage that is not a number counts as none.
  const double optionPercent = std::isnan(o.holdoutPercent) ? kRtMissing : o.holdoutPercent;
  if (!rtIsMissing(optionPercent) && (percent < 0 || o.force != 0)) percent = optionPercent;
  s.tests.holdoutPercent =
      std::isnan(percent) || rtIsMissing(percent) ? 0.0 : std::max(0.0, percent);
  if (!rtIsMissing(o.intermittencyThreshold) && (s.tests.switchIntermittency < 0 || o.force != 0)) {
    s.tests.switchIntermittency = 1;
    s.tests.intermittencyThreshold = o.intermittencyThreshold;
  } else if (s.tests.switchIntermittency < 0) {
    s.tests.switchIntermittency = 1;
    if (rtIsMissing(s.tests.intermittencyThreshold)) s.tests.intermittencyThreshold = 2.0;
  }
  if (!rtIsMissing(o.seasonalityLevel) && (s.tests.switchSeason < 0 || o.force != 0)) {
    if (o.seasonalityLevel < 0) {
      s.tests.switchSeason = 0;
    } else {
      s.tests.switchSeason = 1;
      s.tests.seasonLevel = o.seasonalityLevel;
    }
  } else if (s.tests.switchSeason < 0) {
    s.tests.switchSeason = 1;
  }
  if (rtIsMissing(s.tests.seasonLevel)) s.tests.seasonLevel = 0.01;
  if (!rtIsMissing(o.significance) && (rtIsMissing(s.tests.significance) || o.force != 0))
    s.tests.significance = o.significance;
  if (rtIsMissing(s.tests.significance)) s.tests.significance = 0.05;
}

// The season index of every time position: the caller's array, else one built from the
// interval, the first date and the cycle length over the working series and the time axis.
void buildSeasonIndexes(MgrSessionState& s, int64_t workingLength) {
  if (s.settings.seasonIndexes != nullptr) {
    s.seasonView = {s.settings.axisLength, s.settings.seasonIndexes};
    return;
  }
  s.seasonIndexes.clear();
  s.seasonView = {};
  if (s.cycleLength <= 0) return;
  const int64_t count = std::max(workingLength, s.settings.axisLength);
  s.seasonIndexes.assign(static_cast<size_t>(count), 0);
  int32_t length = s.cycleLength;
  const double first = s.settings.firstDate != nullptr ? *s.settings.firstDate : 0.0;
  if (ivlSeasonIndexes(&s.interval, first, 0, count, s.seasonIndexes.data(), &length) < 0) {
    // No calendar to go by: the positions run through the cycle from the first.
    for (int64_t t = 0; t < count; ++t)
      s.seasonIndexes[static_cast<size_t>(t)] = static_cast<int32_t>(t % s.cycleLength);
  }
  s.seasonView = {count, s.seasonIndexes.data()};
}

// The working series and its spans. 0, or -14 without values.
int32_t buildWorkingSeries(MgrSessionState& s) {
  const auto length = static_cast<int64_t>(s.series.callerValues.size());
  if (length == 0) return kMgrNoSeries;
  int64_t first = -1, last = -1;
  s.series.nonMissing = 0;
  for (int64_t t = 0; t < length; ++t) {
    if (rtIsMissing(s.series.callerValues[static_cast<size_t>(t)])) continue;
    if (first < 0) first = t;
    last = t;
    ++s.series.nonMissing;
  }
  // 0 when every value is missing; an END date sets where the series ends.
  s.series.observations = mgrObservationsThrough(s, last + 1);
  int64_t back = s.options.back;
  if (back >= s.series.observations && back > 0 && s.options.stopAfterBack == 0) {
    mgrReportSeries(s, kMgrClassWarning, kMgrMsgBackIgnored);
    back = 0;
  }
  // Negative only when BACK reaches before the data and the options say to stop there: RUN
  // then ends the series with the forecast origin that many positions before the first.
  s.series.usable = s.series.observations - back;
  const int64_t lead = s.options.lead;
  // Long enough for the forecasts after the whole time axis too: an intermittent series is
  // forecast from the axis' end.
  const int64_t size = std::max({s.series.usable + lead, length + lead, mgrAxisLength(s) + lead});
  s.series.working.assign(static_cast<size_t>(size), kRtMissing);
  std::copy(s.series.callerValues.begin(), s.series.callerValues.end(), s.series.working.begin());
  s.spans = {length,
             first + 1,
             s.series.observations,
             s.series.usable,
             s.series.usable + lead,
             std::max(length, s.series.usable + lead),
             0,
             s.series.usable + lead - 1};
  const int64_t fitStart = (s.settings.spanRule & 1) != 0 ? first + 1 : 1;
  const int64_t fitEnd = (s.settings.spanRule & 2) != 0 ? last + 1 : s.series.observations;
  s.fitSpans = {fitStart, fitEnd, first, last, back, lead, std::min(last + 1, s.series.usable), 0};
  s.series.original = s.series.working;
  if (int32_t status = mgrApplyPreAdjustments(s, s.series.working, length); status < 0)
    return status;
  buildSeasonIndexes(s, size);
  mgrBuildObservationDates(s, size);
  s.view.length = length;
  s.view.working = s.series.original.data();
  s.view.preAdjusted = s.series.working.data();
  return 0;
}

bool listHasIdm(const ModelSelection* list, int depth = 0) {
  if (list == nullptr || list->members == nullptr || depth > 32) return false;
  for (int32_t i = 0; i < list->memberCount; ++i) {
    const SpecEntry* e = list->members[i];
    if (e == nullptr) continue;
    if (e->kind == kSpecKindIdm) return true;
    if ((e->kind == kSpecKindModelSelection || e->kind == kSpecKindModelCombination) &&
        listHasIdm(static_cast<const ModelSelection*>(e->record), depth + 1))
      return true;
  }
  return false;
}

// The intermittency test of a list (and, through them, of its nested lists), entry by entry:
// each intermittent-demand entry asks the engine with the list's threshold and the entry's own
// base value (else the list's), until one finds the series intermittent. A list's threshold and
// base are its own (missing unless it sets them); the session's settled threshold stands in for
// a missing threshold, and the options' threshold and base replace both when they are forced.
struct IntermittencyRun {
  ExtensionHeader* engine;
  const IntermittencyTest* test;
  IntermittencyQuery request;
};

int32_t intermittencyTestList(MgrSessionState& s, IntermittencyRun& run, const ModelSelection* list,
                              int depth) {
  if (list == nullptr || list->members == nullptr || depth > 32) return 0;
  double threshold = list->intervalThreshold;
  double base = list->idmBase;
  if (rtIsMissing(threshold) && !rtIsMissing(s.tests.intermittencyThreshold))
    threshold = s.tests.intermittencyThreshold;
  if (s.options.force != 0 && !rtIsMissing(s.options.intermittencyThreshold)) {
    threshold = s.options.intermittencyThreshold;
    base = s.options.intermittencyBase;
  }
  for (int32_t i = 0; i < list->memberCount && rtIsMissing(s.tests.intermittencyBaseUsed); ++i) {
    const SpecEntry* e = list->members[i];
    if (e == nullptr) continue;
    if (e->kind == kSpecKindIdm) {
      if (rtIsMissing(threshold)) continue;
      const auto* spec = static_cast<const IdmSpecRecord*>(e->record);
      run.request.threshold = threshold;
      run.request.base = spec != nullptr && spec->baseGiven != 0 ? spec->base : base;
      run.request.intermittent = 0;
      run.request.baseUsed = kRtMissing;
      run.request.medianInterval = kRtMissing;
      if (run.test->test(run.engine, &run.request) < 0) return kMgrEngineFailed;
      s.tests.intermittencyThresholdUsed = threshold;
      if (run.request.intermittent != 0) {
        s.intermittent.store(1);
        s.tests.intermittencyBaseUsed = run.request.baseUsed;
        return 0;
      }
    } else if (e->kind == kSpecKindModelSelection || e->kind == kSpecKindModelCombination) {
      const int32_t status =
          intermittencyTestList(s, run, static_cast<const ModelSelection*>(e->record), depth + 1);
      if (status < 0) return status;
    }
  }
  return 0;
}

// Asks the intermittent-demand engine whether the series is intermittent, unless the list
// switches the test off. The engine is needed only when the list holds an intermittent-demand
// candidate, the one family the test can send a series to. 0, or -5 when that engine does not
// load or its test fails.
int32_t intermittencyTest(MgrSessionState& s) {
  s.intermittent.store(0);
  s.tests.intermittencyBaseUsed = kRtMissing;
  s.tests.intermittencyThresholdUsed = kRtMissing;
  const ModelSelection* list = listOf(s);
  if (list == nullptr || list->intermittencyTestFilter == 0 || !listHasIdm(list)) return 0;
  IntermittencyRun run{};
  run.engine = mgrLoadEngine(s.extension, kMgrNodeIdm);
  const MoEngineModule* module = run.engine != nullptr ? moEngineModule(run.engine) : nullptr;
  run.test =
      module != nullptr ? static_cast<const IntermittencyTest*>(module->engineRecord) : nullptr;
  if (run.test == nullptr || run.test->test == nullptr) return kMgrEngineFailed;
  run.request.count = static_cast<int64_t>(s.series.callerValues.size());
  run.request.values = s.series.working.data();
  run.request.seasonLength = s.cycleLength;
  run.request.alignment = static_cast<char16_t>(s.settings.alignment);
  run.request.intervalKind = s.interval.kind;
  run.request.multiplier = s.interval.multiplier;
  run.request.shift = s.interval.shift;
  run.request.workdays = s.interval.workdays;
  run.request.domain = s.interval.domain;
  std::copy(std::begin(s.interval.weekend), std::end(s.interval.weekend), run.request.weekend);
  return intermittencyTestList(s, run, list, 0);
}

// The stretch the series tests look at: from the first fit position to the last usable
// observation, less the missing values at both ends; its start, its length and the number of
// present values in it. False when nothing is left.
struct TestSpan {
  int64_t start = 0, length = 0, present = 0;
};
bool testSpan(const MgrSessionState& s, TestSpan& span) {
  if (s.fitSpans[kMgrFitFirst] >= s.series.usable)
    return false;  // the span holds one position at most
  int64_t first = std::max<int64_t>(s.fitSpans[kMgrFitFirst] - 1, 0);
  int64_t end = s.series.usable;
  while (first < end && rtIsMissing(s.series.working[static_cast<size_t>(first)])) ++first;
  while (end > first && rtIsMissing(s.series.working[static_cast<size_t>(end - 1)])) --end;
  if (end <= first) return false;
  span.start = first;
  span.length = end - first;
  span.present = 0;
  for (int64_t t = first; t < end; ++t)
    if (!rtIsMissing(s.series.working[static_cast<size_t>(t)])) ++span.present;
  return true;
}

// The seasonality test: enough seasonal cycles, then the smoothing engine's test on the levels
// and, when that finds no season, on the first differences.
void seasonTest(MgrSessionState& s, const TestSpan& span) {
  if (s.cycleLength < 2) return;
  if (span.present < s.options.seasonalCycles * s.cycleLength) return;
  const double alpha = s.tests.seasonLevel;
  if (alpha > 0.9999999999999999) {
    s.tests.seasonal = 1;
    return;
  }
  if (alpha < kSeasonTolerance) return;
  EsmSeasonalityResult result{};
  const double* y = s.series.working.data() + span.start;
  const auto n = static_cast<int32_t>(span.length);
  int32_t r = esmSeasonalityTest(s.pool, y, n, nullptr, 0, 1, s.cycleLength, kSeasonTolerance,
                                 alpha, &result);
  if (r == 0) {
    const int32_t lag = 1;
    r = esmSeasonalityTest(s.pool, y, n, &lag, 1, 1, s.cycleLength, kSeasonTolerance, alpha,
                           &result);
  }
  if (r >= 0) s.tests.seasonal = r;
}

// The log test: a seasonal comparison of levels and logarithms when there are more than two
// cycles and six values, else (or when that one cannot decide) a non-seasonal one from seven
// values on. Only "logs fit better" marks the series; every other answer leaves the levels.
void logTest(MgrSessionState& s, const TestSpan& span) {
  std::vector<double> logs(static_cast<size_t>(span.length));
  const double* y = s.series.working.data() + span.start;
  int32_t result = 0;
  if (s.cycleLength >= 2 && span.present > 2 * static_cast<int64_t>(s.cycleLength) + 6)
    result = rtLogTest(s.pool, y, span.length, s.cycleLength, 0.0, 2, 0.0, logs.data());
  if (result == 0 && span.present >= 7)
    result = rtLogTest(s.pool, y, span.length, 0, 0.0, 2, 0.0, logs.data());
  s.tests.logBetter = result == 1 ? 1 : 0;
}

// The seasonality and log tests of a series that is not intermittent. The log test runs only
// when the list filters models by it (a retry only switches that filter off).
void seasonLogTests(MgrSessionState& s) {
  s.tests.seasonal = 0;
  s.tests.logBetter = 0;
  TestSpan span;
  if (!testSpan(s, span)) return;
  // The seasonality test runs whatever the list's filter says: a retry may switch the filter on.
  seasonTest(s, span);
  if (s.tests.switchLog != 0) logTest(s, span);
}

// Drops what the previous series left: a PREPARE that fails before the working series is
// built (an empty series) must not leave RUN's fallback forecast the old values to work from.
void forgetSeries(MgrSessionState& s) {
  s.series.working.clear();
  s.series.original.clear();
  s.series.observations = s.series.usable = s.series.nonMissing = 0;
  s.spans = {};
  s.fitSpans = {0, 0, -1, -1, 0, 0, 0, 0};
  s.fallback = MgrResults{};
  s.hasFallback = false;
  s.timeIds.clear();
  s.tests.seasonal = s.tests.logBetter = 0;
  s.intermittent.store(0);
  s.intermittentByFit.store(0);
  s.heldSpans = {};
}

}  // namespace

int32_t mgrPrepareBody(MgrSessionState& s) {
  s.prepared = false;
  s.root.reset();
  s.options.retryDone = 0;
  s.stores.candidatesMade = false;
  s.prepareStatus = 0;
  s.tests.holdoutUsed = 0;
  s.view = MgrSeriesView{};
  s.selected = MgrSelectedSummary{};
  forgetSeries(s);
  s.prepared = true;  // RUN may follow: a failed step below ends the series there
  if (s.series.callerValues.empty()) {
    s.prepareStatus = kMgrNoSeries;
    return kMgrPrepareFailed;
  }
  applyPrepareDefaults(s);
  if (int32_t status = buildWorkingSeries(s); status < 0) {
    s.prepareStatus = status;
    return kMgrPrepareFailed;
  }
  int32_t result = 0;
  if (int32_t status = intermittencyTest(s); status < 0) {
    s.prepareStatus = status;
    mgrStatusToMessage(s, status);
    return kMgrPrepareFailed;
  }
  s.tests.seasonal = 0;
  s.tests.logBetter = 0;
  if (s.intermittent.load() == 0) seasonLogTests(s);
  const int32_t mode = s.options.runMode;
  const int32_t status = mgrBuildCandidates(s, mode, s.root);
  if (status < 0) {
    s.prepareStatus = status;
    s.root.reset();
    return kMgrPrepareFailed;
  }
  if (status > 0) {
    s.prepareStatus = status;
    result = 1;
  }
  s.view.intermittent = static_cast<uint8_t>(s.intermittent.load());
  return result;
}
