// The unit-root test front and differencing decision (see unit_root_front.h): the ADF tests of
// the simple and seasonal roots, the seasonality test for long seasons, the joint double-root
// test and the decision on d and D.
#include "diagnose/unit_root_front.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "diagnose/df_distribution.h"
#include "diagnose/df_regression.h"
#include "diagnose/series_routines.h"
#include "engines/arima/series_transform.h"
#include "engines/esm/seasonality_test.h"
#include "engines/esm/weight_estimation.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"

namespace {

constexpr double kRankFactor = 1e-12;
// A double-root regression whose residual sum of squares is at most this share of the sum of
// squares of the series' first differences over the same rows fits exactly: its statistic is
// not formed. The share, not an absolute floor, so that the test gives the same verdict for the
// series in any units (a floor on the sum itself failed every short series in small units).
constexpr double kTinyResidual = kRtSqrtHalfEpsilonRounded;
constexpr double kSeasonalityTolerance = kRtHalfEpsilonRounded;

int64_t spanLength(const UnitRootSettings& s) { return std::max<int64_t>(0, s.end - s.start); }

// The seasonality test in place of seasonal regressions: status and flags of the record.
int32_t seasonalityStage(HostPool* work, const UnitRootSettings& s, const double* series, int64_t n,
                         DifferencingDecision* record) {
  EsmSeasonalityResult result{};
  const int32_t found =
      esmSeasonalityTest(work, series, static_cast<int32_t>(n), nullptr, 0, 1, s.season,
                         kSeasonalityTolerance, s.significance, &result);
  if (found == 0 || found == 1) {
    record->status = found;
    record->zeroMeanFlag = found;
    record->singleMeanFlag = found;
    record->trendFlag = 0;
    return 0;
  }
  record->status = found == kEsmSeasTestNoMemory ? kDgsUrNoMemory
                   : found == kEsmSeasTestTooFew ? kDgsUrTooFew
                                                 : kDgsUrBadArgument;
  return record->status;
}

// Rows of one double-root regression: the regressors of case c, the root terms, the lagged
// second (or seasonal-simple) differences and the response.
struct DoubleRootLayout {
  int32_t season;    // effective season: 1 two simple roots, S a simple and a seasonal root
  int32_t roots;     // 2 or 3
  int32_t first;     // first row t
  double shifts[3];  // null values of the root coefficients
};

double filteredDifference(const double* y, int64_t t, int32_t season) {
  return season == 1 ? y[t] - 2.0 * y[t - 1] + y[t - 2]
                     : y[t] - y[t - 1] - y[t - season] + y[t - season - 1];
}

}  // namespace

int32_t dgsDoubleRootStatistic(const UnitRootSettings& settings, const double* x,
                               int32_t deterministic, double* statistic) {
  *statistic = kRtMissing;
  const int64_t n = spanLength(settings);
  const int32_t p = std::max(settings.lag, 0);
  const int32_t s = settings.effectiveSeason;
  DoubleRootLayout layout = s <= 1 ? DoubleRootLayout{1, 2, p + 2, {1.0, 1.0, 0.0}}
                                   : DoubleRootLayout{s, 3, s + p + 1, {1.0, 0.0, 1.0}};
  const int32_t c = deterministic;
  const int32_t k = c + layout.roots + p;
  const int64_t rows = n - layout.first;
  const FpFlagScope keptFlags;  // the caller's exception flags, kept once around the rows
  std::vector<double> row(static_cast<size_t>(k + 1));
  std::vector<double> packed;
  std::vector<double> scratch(static_cast<size_t>(2 * (k + 1)));
  std::string flags(static_cast<size_t>(k + 1), '0');
  if (x == nullptr) return kDgsUrMissingValue;
  for (int64_t t = 0; t < n; ++t) {
    if (rtIsMissing(x[t])) return kDgsUrMissingValue;
  }
  if (p > 0) {
    // Preliminary autoregression of the filtered differences: it must have full rank.
    if (rows < p + 1) return kDgsUrTooFew;
    packed.assign(static_cast<size_t>((p + 1) * (p + 2) / 2), 0.0);
    for (int64_t t = layout.first; t < n; ++t) {
      for (int32_t j = 1; j <= p; ++j) row[j - 1] = filteredDifference(x, t - j, layout.season);
      row[p] = filteredDifference(x, t, layout.season);
      esmPackedScaledOuterRows(row.data(), p + 1, 1.0, packed.data());
    }
    if (dgsSweepRank(packed.data(), p, p + 1, flags.data(), kRankFactor, scratch.data()) < p) {
      return kDgsUrRankDeficient;
    }
  }
  const int64_t h = rows - k;
  if (h <= 0) return kDgsUrTooFew;
  packed.assign(static_cast<size_t>((k + 1) * (k + 2) / 2), 0.0);
  for (int64_t t = layout.first; t < n; ++t) {
    int32_t j = 0;
    if (c >= 1) row[j++] = 1.0;
    if (c == 2) {
      row[j++] =
          static_cast<double>(t - p - (layout.season == 1 ? 2 : layout.season + 1) - n / 2 + 1);
    }
    row[j++] = x[t - 1];
    if (layout.season == 1) {
      row[j++] = x[t - 1] - x[t - 2];
    } else {
      row[j++] = x[t - 1] - x[t - s - 1];
      row[j++] = x[t - s] - x[t - s - 1];
    }
    for (int32_t i = 1; i <= p; ++i) row[j++] = filteredDifference(x, t - i, layout.season);
    row[j] = x[t];
    esmPackedScaledOuterRows(row.data(), k + 1, 1.0, packed.data());
  }
  if (dgsSweepRank(packed.data(), k, k + 1, flags.data(), kRankFactor, scratch.data()) < k) {
    return kDgsUrRankDeficient;
  }
  const double sse = packed[ivlPackedIndex(k, k)];
  double differenceSquares = 0.0;
  for (int64_t t = layout.first; t < n; ++t)
    differenceSquares += (x[t] - x[t - 1]) * (x[t] - x[t - 1]);
  // Deviations of the root coefficients from their null values.
  double deviation[3];
  for (int32_t i = 0; i < layout.roots; ++i) {
    deviation[i] = packed[ivlPackedIndex(k, c + i)] - layout.shifts[i];
  }
  // Sweeping the root pivots back leaves the inverse of their covariance block (up to the error
  // variance) in their rows.
  for (int32_t i = 0; i < layout.roots; ++i) {
    ssnPackedSweep(packed.data(), c + i, k + 1, flags.data(), scratch.data(), 0.0);
  }
  for (int32_t i = 0; i < layout.roots; ++i) {
    if (flags[c + i] != '0') return kDgsUrResweepShort;
  }
  double inverse[6];
  for (int32_t i = 0; i < layout.roots; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      inverse[ivlPackedIndex(i, j)] = packed[ivlPackedIndex(c + i, c + j)];
    }
  }
  double quadratic = 0.0;
  dgsPackedSandwichStrided(&quadratic, deviation, inverse, deviation, 1, layout.roots);
  if (!(sse > kTinyResidual * differenceSquares)) return kDgsUrTinyResidual;
  *statistic = static_cast<double>(h) / (layout.roots * sse) * quadratic;
  return 0;
}

int32_t dgsDoubleRootTest(const UnitRootSettings& settings, const double* x,
                          DifferencingDecision* record) {
  record->stageMarker = 2;
  double* block = record->doubleRoot.data();
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t status = dgsDoubleRootStatistic(settings, x, c, &block[5 * c]);
    if (status != 0) {
      record->doubleRootStatus = -1;
      return status;
    }
  }
  dgsDoubleRootCritical(settings.effectiveSeason, spanLength(settings), block);
  const double alpha = settings.significance;
  const int32_t slot = alpha == 0.1 ? 1 : alpha == 0.05 ? 2 : 3;
  for (int32_t c = 0; c < 3; ++c) {
    const double f = block[5 * c];
    const double critical = block[5 * c + slot];
    record->doubleRootDecisions[c] = rtIsMissing(f) || rtIsMissing(critical) ? 2
                                     : critical >= f                         ? 1
                                                                             : 0;
  }
  // The zero-mean regression (no constant) has y_{t-1} - y_{t-2} stand in for a constant: on a
  // series with a drift (first differences around a mean mu) that coefficient is pulled to 1 as
  // mu grows against the differences' spread, which is just the double-root null, so the test
  // keeps a second root for every drifting random walk. Its vote counts only while the mean of
  // the first differences is not significantly away from 0; otherwise the single-mean test,
  // valid whatever the drift, decides alone (a double root still stands at its own level).
  bool zeroMeanCounts = true;
  if (settings.effectiveSeason <= 1) {
    const int64_t n = spanLength(settings);
    std::vector<double> differences(static_cast<size_t>(std::max<int64_t>(n - 1, 0)));
    for (int64_t t = 1; t < n; ++t) differences[static_cast<size_t>(t - 1)] = x[t] - x[t - 1];
    zeroMeanCounts = !dgsMeanDiffersFromZero(differences.data(),
                                             static_cast<int64_t>(differences.size()), alpha);
  }
  record->doubleRootStatus =
      (zeroMeanCounts && record->doubleRootDecisions[0] == 1) || record->doubleRootDecisions[1] == 1
          ? 1
          : 0;
  return 0;
}

int32_t dgsAdfStatistics(const UnitRootSettings& settings, const double* series,
                         DifferencingDecision* record, double* scratch, int32_t seasonal) {
  const int32_t season = seasonal == 0 ? 1 : settings.effectiveSeason;
  const int64_t n = spanLength(settings);
  UnitRootWork work;
  if (dgsUnitRootWorkInit(1, settings.regressionType, settings.deterministicTerms, season,
                          settings.lag, settings.lagCount, settings.lagList, n, &work) != 0) {
    record->status = kDgsUrSetupFailed;
    return kDgsUrNoMemory;
  }
  int32_t result = 0;
  try {
    result = dgsAdfRegressions(series, n, &work, scratch);
  } catch (const std::bad_alloc&) {
    record->status = kDgsUrSetupFailed;
    return kDgsUrNoMemory;
  }
  if (result < 0) {
    result = result == kDgsDfTooFew                                     ? kDgsUrTooFew
             : result == kDgsDfConstant || result == kDgsDfConstantDiff ? kDgsUrConstant
             : result == kDgsDfBadArgument                              ? kDgsUrBadArgument
                                                                        : result;
    record->status = result;
    return result;
  }
  const int32_t cases = seasonal == 0 ? 3 : 2;
  for (int32_t i = 0; i < settings.lagCount; ++i) {
    double* out = &record->statistics[static_cast<size_t>(12 * i)];
    for (int32_t c = 0; c < cases; ++c) {
      const DfStatisticsRow& r = work.results[c][static_cast<size_t>(i)];
      out[4 * c] = r.rho;
      out[4 * c + 1] = r.rhoProbability;
      out[4 * c + 2] = r.tau;
      out[4 * c + 3] = r.tauProbability;
    }
  }
  auto notRejected = [&](int32_t c) {
    const double p = record->statistics[static_cast<size_t>(4 * c + 3)];
    return !rtIsMissing(p) && p >= settings.significance ? 1 : 0;
  };
  record->zeroMeanFlag = notRejected(0);
  record->singleMeanFlag = notRejected(1);
  if (seasonal == 0) record->trendFlag = notRejected(2);
  record->nonRejections = record->zeroMeanFlag + record->singleMeanFlag;
  // The zero-mean regression (no constant) describes a series that, if stationary, varies
  // around 0. Around any other mean mu it has no power: the fitted level coefficient tends to
  // 0 as mu grows against the series' spread, so its tau stays near 0 and the root "stands" for
  // every stationary series with a mean. The simple root therefore keeps the zero-mean test's
  // vote only while the series' mean is not significantly different from 0; otherwise the
  // single-mean test, valid whatever the mean, decides alone. On a seasonal series the simple
  // regression (fewer augmenting lags than the season) leaves the seasonal swings in its errors
  // and its single-mean test rejects a root for them alone, so there both votes still count, as
  // they do for the seasonal record.
  const bool zeroMeanCounts =
      seasonal != 0 || settings.season > 1 ||
      !dgsMeanDiffersFromZero(series, n, settings.significance);
  record->status =
      (zeroMeanCounts && record->zeroMeanFlag == 1) || record->singleMeanFlag == 1 ? 1 : 0;
  return 0;
}

bool dgsMeanDiffersFromZero(const double* series, int64_t n, double significance) {
  int64_t count = 0;
  double mean = 0.0;
  double squares = 0.0;
  for (int64_t t = 0; t < n; ++t) {
    if (rtIsMissing(series[t])) continue;
    ++count;
    const double delta = series[t] - mean;
    mean += delta / static_cast<double>(count);
    squares += delta * (series[t] - mean);
  }
  if (count < 2) return false;
  const double spread = std::sqrt(squares / static_cast<double>(count - 1));
  if (!(spread > 0.0)) return mean != 0.0;
  const double alpha = significance > 0.0 && significance < 1.0 ? significance : 0.05;
  const double critical = esmNormalQuantile(1.0 - alpha / 2.0);
  return std::fabs(mean) * std::sqrt(static_cast<double>(count)) / spread > critical;
}

int32_t dgsRunUnitRootTests(HostPool* work, UnitRootSettings* settings, const double* y,
                            const double* x, DecisionSlots& slots) {
  DifferencingDecision* first = slots[0].get();
  DifferencingDecision* second = slots[1].get();
  DifferencingDecision* third = slots[2].get();
  const int64_t n = spanLength(*settings);
  const int32_t season = settings->season;
  int32_t d = 0;
  int32_t seasonalD = 0;
  settings->effectiveSeason = season;
  first->season = season;
  if (y == nullptr) {
    // No series to test: the decision keeps d = D = 0 and says why.
    first->status = kDgsUrTooFew;
    return kDgsUrTooFew;
  }
  std::vector<int32_t> lagList;
  std::vector<double> block;
  try {
    lagList.assign(static_cast<size_t>(std::max(settings->lagCount, 0)), settings->lag);
    block.resize(static_cast<size_t>(n * (settings->transform.code != 0 ? 4 : 2)));
  } catch (const std::bad_alloc&) {
    return kDgsUrNoMemory;
  }
  settings->lagList = lagList.data();
  double* differences = block.data();
  if (settings->transform.code != 0) {
    double* ty = block.data() + 2 * n;
    double* tx = block.data() + 3 * n;
    double parameter = settings->transform.parameter;
    if (settings->transform.code == 3) armLogitScale(y, n, &parameter);
    armTransformSeries(y, n, settings->transform.code, parameter, ty);
    if (x != nullptr) {
      if (settings->transform.code == 3) armLogitScale(x, n, &parameter);
      armTransformSeries(x, n, settings->transform.code, parameter, tx);
      x = tx;
    }
    y = ty;
  }
  int32_t status = 0;
  auto doubleRoot = [&](DifferencingDecision* record) {
    const int32_t result = dgsDoubleRootTest(*settings, x, record);
    if (result != 0) record->doubleRootStatus = result;
    return result;
  };
  switch (settings->testKind) {
    case 2:
      status = dgsAdfStatistics(*settings, y, first, differences, 0);
      d = first->status == 1 ? 1 : 0;
      seasonalD = settings->givenSeasonalD;
      break;
    case 3:
      d = settings->givenD;
      if (season <= 12) {
        status = dgsAdfStatistics(*settings, y, second, differences, 1);
      } else {
        status = seasonalityStage(work, *settings, y, n, second);
      }
      seasonalD = second->status == 1 ? 1 : 0;
      break;
    case 1:
      if (season <= 1) {
        status = dgsAdfStatistics(*settings, y, first, differences, 0);
        d = first->status == 1 ? 1 : 0;
        if (settings->maximumD == 2 && d == 1) {
          status = doubleRoot(first);
          seasonalD = first->doubleRootStatus == 1 ? 1 : 0;
        }
        break;
      }
      status = season <= 12 ? dgsAdfStatistics(*settings, y, second, differences, 1)
                            : seasonalityStage(work, *settings, y, n, second);
      if (status == kDgsUrNoMemory) break;
      status = dgsAdfStatistics(*settings, y, first, differences, 0);
      if (second->status == 1 && first->status == 1) {
        seasonalD = 1;
        if (season <= 12) {
          status = doubleRoot(first);
          if (first->doubleRootStatus == 1) {
            d = 1;
          } else if (first->nonRejections > second->nonRejections) {
            d = 1;
            seasonalD = 0;
            first->chosenByCount = 1;
          }
        } else {
          // Seasonality of the simple differences (the first n doubles of the block).
          status = seasonalityStage(work, *settings, differences + 1, n - 1, third);
          if (third->status == 1) {
            d = 1;
            third->stageMarker = 3;
          } else if (first->nonRejections >= 2) {
            d = 1;
            seasonalD = 0;
            first->chosenByCount = 1;
          }
        }
      } else if (second->status == 1) {
        seasonalD = 1;
      } else if (first->status == 1) {
        settings->effectiveSeason = 1;
        d = 1;
        status = doubleRoot(first);
        seasonalD = first->doubleRootStatus == 1 ? 1 : 0;
      }
      break;
    default:
      break;
  }
  first->d = d;
  first->seasonalD = seasonalD;
  first->season = settings->effectiveSeason;
  if (settings->effectiveSeason == 1) {
    // A second root on a non-seasonal series is a second simple difference.
    if (first->seasonalD == 1) first->d = std::min(first->d + 1, settings->maximumD);
    first->seasonalD = 0;
  }
  settings->lagList = nullptr;
  return status;
}

int32_t dgsDecideDifferencing(HostPool* work, UnitRootSettings* settings, const double* y,
                              const double* x, DecisionSlots& slots) {
  auto releaseAll = [&] {
    for (auto& slot : slots) slot.reset();
  };
  try {
    slots[0] = std::make_unique<DifferencingDecision>();
    DifferencingDecision* first = slots[0].get();
    first->d = settings->givenD;
    first->seasonalD = settings->givenSeasonalD;
    first->season = settings->season;
    first->lagCount = settings->lagCount;
    if (settings->testKind != 0) {
      const size_t rows = static_cast<size_t>(std::max(settings->lagCount, 0)) * 12;
      first->statistics.assign(rows, 0.0);
      slots[1] = std::make_unique<DifferencingDecision>();
      slots[2] = std::make_unique<DifferencingDecision>();
      slots[1]->lagCount = slots[2]->lagCount = settings->lagCount;
      if (settings->testKind != 2) {
        slots[1]->statistics.assign(rows, 0.0);
        slots[2]->statistics.assign(rows, 0.0);
      }
      if (settings->testKind == 1) first->doubleRoot.assign(15, 0.0);
      if (dgsRunUnitRootTests(work, settings, y, x, slots) == kDgsUrNoMemory) {
        releaseAll();
        return kDgsUrNoMemory;
      }
    }
    const int32_t status =
        dgsDifferenceList(first->d, first->seasonalD, settings->season, &first->differencing);
    if (status != 0) {
      releaseAll();
      return status;
    }
  } catch (const std::bad_alloc&) {
    releaseAll();
    return kDgsUrNoMemory;
  }
  return 0;
}

int32_t dgsUnitRootTest(HostPool* work, const double* y, const double* x,
                        UnitRootRequest* request) {
  const bool testing = request->settings.testKind != 0;
  const int32_t status = dgsDecideDifferencing(work, &request->settings, testing ? y : nullptr,
                                               testing ? x : nullptr, request->decisions);
  return status == kDgsUrNoMemory ? kDgsUrNoMemory : 0;
}

void dgsUpdateUnitRootSettings(UnitRootSettings* target, const UnitRootSettings* source,
                               const DiagTransform* transform) {
  if (source != nullptr) {
    if (source != target) *target = *source;
    target->effectiveSeason = source->season;
    const int64_t usable = source->end - source->start;
    const int64_t cap = usable > 0 ? usable / 10 : 0;
    if (cap < target->lag) target->lag = static_cast<int32_t>(cap);
  }
  target->transform = transform != nullptr ? *transform : DiagTransform{};
}
