// The bootstrap result record. The seasons list holds the plain seasons first, then the
// harmonic-list ones; block seasons and cycles have lists of their own; the regression list
// holds one pair per time-varying coefficient series (a random regressor's one, each kept basis
// column of a spline regressor), term by term in the results' order; the four decomposition
// sums have their pairs. The spline-season list stays empty: the results carry no such series.
#include "ucengine/bootstrap_result.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/forecast_driver.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "ucengine/pelt_abi.h"

namespace {

int32_t countKind(const UvcGroupResults& r, int32_t kind) {
  int32_t count = 0;
  for (int32_t k = 0; k < r.componentCount; ++k)
    if (r.components[k].kind == kind) ++count;
  return count;
}

// Coefficient series of the results' random and spline regressors, over every term.
int32_t coefficientSeries(const UvcGroupResults& r) {
  // A negative count adds no series, just as forEachCoefficient makes no visits for it, so the
  // slots counted here match the slots used there.
  int32_t count = 0;
  for (int32_t k = 0; k < r.coefficientTermCount; ++k)
    count += std::max(r.coefficientTerms[k].coefficientCount, 0);
  return count;
}

// Rejects the missing value as well as infinities and NaN, so one bad time point cannot spoil a
// sum.
bool usable(double v) { return !rtIsMissing(v) && std::isfinite(v); }

void addTerm(double* sum, const double* fitted, const double* replication, const double* variance,
             int32_t n) {
  // Any absent array makes this a no-op. Callers rely on that for components without a pair and
  // for series the results do not carry.
  if (sum == nullptr || fitted == nullptr || replication == nullptr || variance == nullptr) return;
  for (int32_t t = 0; t < n; ++t) {
    const double x = fitted[t], xr = replication[t], v = variance[t];
    if (!usable(x) || !usable(xr) || !usable(v) || v < 0.0) continue;
    // Adds the replication's variance and its squared distance from the fitted value: fitted 10,
    // replication 10.5 and variance 0.2 add 0.2 + 0.25 = 0.45.
    const double d = x - xr;
    sum[t] += v + d * d;
  }
}

// No test for missing values is made: the sums start at zero and addTerm leaves out unusable
// terms.
void addArray(double* a, const double* b, int32_t n) {
  if (a == nullptr || b == nullptr) return;
  for (int32_t t = 0; t < n; ++t) a[t] += b[t];
}

void scaleInto(double* out, const double* sum, double factor, int32_t n) {
  if (out == nullptr || sum == nullptr) return;
  // The old content of out serves as a mask before it is replaced: a time point whose variance was
  // missing stays missing and does not become a zero or partial sum.
  for (int32_t t = 0; t < n; ++t)
    if (usable(out[t])) out[t] = sum[t] * factor;
}

// The category of a component kind: 0 irregular, 1 level, 2 slope, 3 autoregression, 4 season
// (plain and harmonic-list), 5 block season, 6 cycle; -1 none.
int32_t categoryOf(int32_t kind) {
  // Plain and harmonic seasons share a category, so they also share one run of slots in the
  // seasons list. The numbers must agree with the switch in uvcResultPair.
  switch (kind) {
    case kUcmSeriesIrregular:
      return 0;
    case kUcmSeriesLevel:
      return 1;
    case kUcmSeriesSlope:
      return 2;
    case kUcmSeriesAutoreg:
      return 3;
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
      return 4;
    case kUcmSeriesBlockSeason:
      return 5;
    case kUcmSeriesCycle:
      return 6;
    default:
      return -1;
  }
}

// Every pair of the record in layout order (the pairs in use only).
std::vector<UvcArrayPair> pairsOf(const UvcBootstrapResult& r) {
  // Copies the pointers and not the sums, so adding through the returned pairs changes the record
  // itself. Two records laid out for the same results give lists of equal length and order.
  std::vector<UvcArrayPair> pairs{r.series};
  if (r.hasIrregular) pairs.push_back(r.irregular);
  if (r.hasLevel) pairs.push_back(r.level);
  if (r.hasSlope) pairs.push_back(r.slope);
  if (r.hasAutoreg) pairs.push_back(r.autoreg);
  const std::pair<int32_t, const UvcPairList*> lists[] = {{r.seasonCount, &r.seasons},
                                                          {r.blockSeasonCount, &r.blockSeasons},
                                                          {r.splineSeasonCount, &r.splineSeasons},
                                                          {r.cycleCount, &r.cycles},
                                                          {r.regressionCount, &r.regressions}};
  for (const auto& [count, list] : lists)
    for (int32_t i = 0; i < count; ++i) pairs.push_back({list->filtered[i], list->smoothed[i]});
  for (const UvcArrayPair& pair : r.decomposition) pairs.push_back(pair);
  return pairs;
}

// Calls visit(accumulator pair, fitted term, replication term or null, coefficient) for every
// coefficient series of `fitted`'s terms, in the record's order. A term of `other` takes part
// only when it is the same regressor with the same number of coefficients.
template <class Visit>
void forEachCoefficient(const UvcBootstrapResult& r, const UvcGroupResults& fitted,
                        const UvcGroupResults* other, Visit&& visit) {
  // The slot runs on across terms: a random regressor followed by a spline with 4 columns uses
  // slot 0 and then slots 1 to 4.
  int32_t slot = 0;
  for (int32_t k = 0; k < fitted.coefficientTermCount; ++k) {
    const UvcCoefficientTerm& term = fitted.coefficientTerms[k];
    const UvcCoefficientTerm* match =
        other != nullptr && k < other->coefficientTermCount ? &other->coefficientTerms[k] : nullptr;
    // Terms are paired by position and then checked. A mismatch still visits the fitted term, with
    // a null match, so the slots of the later terms do not shift.
    if (match != nullptr &&
        (match->input != term.input || match->coefficientCount != term.coefficientCount))
      match = nullptr;
    for (int32_t j = 0; j < term.coefficientCount && slot < r.regressionCount; ++j, ++slot)
      visit(UvcArrayPair{r.regressions.filtered[slot], r.regressions.smoothed[slot]}, term, match,
            j);
  }
}

}  // namespace

// Has to agree with what uvcNewBootstrapResult hands out: 2 arrays for the series, 2 for each
// component or coefficient series, and 8 for the four decomposition pairs. Irregular, level and
// one season over 100 observations and a lead of 12 need (2 + 4 + 2 + 8) * 112 = 1792 doubles.
int64_t uvcBootstrapBlockDoubles(const UvcBootstrapResult& r) {
  const int32_t singles = r.hasIrregular + r.hasAutoreg + r.hasLevel + r.hasSlope;
  const int64_t listed = int64_t{r.seasonCount} + r.blockSeasonCount + r.splineSeasonCount +
                         r.cycleCount + r.regressionCount;
  const int64_t length = int64_t{r.observations} + r.lead;
  return std::max<int64_t>((2 + 2 * int64_t{singles} + 2 * listed + 8) * length, 1);
}

// Lays out a zeroed record whose shape follows the given results. The record and its arrays belong
// to the pool, and null means an allocation failed.
UvcBootstrapResult* uvcNewBootstrapResult(HostPool* pool, const UvcGroupResults& results) {
  auto* r = rtPoolArray<UvcBootstrapResult>(pool, 1);
  if (r == nullptr) return nullptr;
  *r = UvcBootstrapResult{};
  r->observations = results.observations;
  r->lead = results.lead;
  // The flags and counts come first, because the block size and the handing out below are both
  // derived from them.
  r->hasIrregular = countKind(results, kUcmSeriesIrregular) > 0;
  r->hasAutoreg = countKind(results, kUcmSeriesAutoreg) > 0;
  r->hasLevel = countKind(results, kUcmSeriesLevel) > 0;
  r->hasSlope = countKind(results, kUcmSeriesSlope) > 0;
  r->seasonCount =
      countKind(results, kUcmSeriesSeason) + countKind(results, kUcmSeriesHarmonicSeason);
  r->blockSeasonCount = countKind(results, kUcmSeriesBlockSeason);
  r->cycleCount = countKind(results, kUcmSeriesCycle);
  r->regressionCount = coefficientSeries(results);
  const int32_t listed = r->seasonCount + r->blockSeasonCount + r->cycleCount + r->regressionCount;
  // One pointer array serves all the lists, with a filtered and a smoothed pointer for each listed
  // series.
  double** pointers = rtPoolArray<double*>(pool, std::max(2 * listed, 1));
  if (pointers == nullptr) return nullptr;
  const int64_t length = int64_t{results.observations} + results.lead;
  const int64_t doubles = uvcBootstrapBlockDoubles(*r);
  double* block = rtPoolArray<double>(pool, doubles);
  if (block == nullptr) return nullptr;
  // The accumulation adds to these arrays and never sets them, so they must start at zero.
  std::fill(block, block + doubles, 0.0);
  // The block is handed out in layout order.
  auto take = [&](UvcArrayPair& pair) {
    // Each pair takes two neighbouring stretches of observations plus lead values; block then
    // moves past both.
    pair.filtered = block;
    pair.smoothed = block + length;
    block += 2 * length;
  };
  take(r->series);
  if (r->hasIrregular) take(r->irregular);
  if (r->hasLevel) take(r->level);
  if (r->hasSlope) take(r->slope);
  if (r->hasAutoreg) take(r->autoreg);
  const std::pair<int32_t, UvcPairList*> lists[] = {{r->seasonCount, &r->seasons},
                                                    {r->blockSeasonCount, &r->blockSeasons},
                                                    {r->cycleCount, &r->cycles},
                                                    {r->regressionCount, &r->regressions}};
  for (const auto& [count, list] : lists) {
    // A list of 3 series uses pointers 0 to 2 for its filtered arrays and 3 to 5 for its smoothed
    // ones, and the next list starts at 6.
    list->filtered = pointers;
    list->smoothed = pointers + count;
    pointers += 2 * count;
    for (int32_t i = 0; i < count; ++i) {
      UvcArrayPair pair{};
      take(pair);
      list->filtered[i] = pair.filtered;
      list->smoothed[i] = pair.smoothed;
    }
  }
  for (UvcArrayPair& pair : r->decomposition) take(pair);
  return r;
}

// Finds the sums that belong to one component by its position. The results must list their
// components as those the record was laid out for, or the slots would point to other series.
UvcArrayPair uvcResultPair(const UvcBootstrapResult& r, const UvcGroupResults& results,
                           int32_t component) {
  if (component < 0 || component >= results.componentCount) return {};
  const int32_t category = categoryOf(results.components[component].kind);
  // Listed components take their slot in the order the results list them.
  int32_t slot = 0;
  // Counts the earlier components of the same category. In level, season, cycle, harmonic season,
  // the last one has one season before it and gets slot 1 of the seasons.
  for (int32_t k = 0; k < component; ++k)
    if (categoryOf(results.components[k].kind) == category) ++slot;
  auto listed = [&](const UvcPairList& list, int32_t count) {
    // A slot beyond the list gives a pair of null pointers, which addTerm and scaleInto skip.
    return slot < count ? UvcArrayPair{list.filtered[slot], list.smoothed[slot]} : UvcArrayPair{};
  };
  switch (category) {
    case 0:
      return r.hasIrregular ? r.irregular : UvcArrayPair{};
    case 1:
      return r.hasLevel ? r.level : UvcArrayPair{};
    case 2:
      return r.hasSlope ? r.slope : UvcArrayPair{};
    case 3:
      return r.hasAutoreg ? r.autoreg : UvcArrayPair{};
    case 4:
      return listed(r.seasons, r.seasonCount);
    case 5:
      return listed(r.blockSeasons, r.blockSeasonCount);
    case 6:
      return listed(r.cycles, r.cycleCount);
    default:
      return {};
  }
}

// Adds one replication to the sums, with the fitted results as the centre of the deviations.
// Nothing is divided here; uvcApplyBootstrapResult does that once, after the merge.
void uvcAccumulateReplication(int32_t filteredOnly, const UvcGroupResults& fitted,
                              const UvcGroupResults& replication, UvcBootstrapResult& result) {
  const int32_t n = result.observations + result.lead;
  const UvcForecastSeries& f = fitted.forecast;
  const UvcForecastSeries& g = replication.forecast;
  addTerm(result.series.filtered, f.predicted, g.predicted, g.predictionVariance, n);
  if (!filteredOnly)
    addTerm(result.series.smoothed, f.smoothedSignal, g.smoothedSignal, g.smoothedSignalVariance,
            n);
  // Components are matched by index, which holds because both sets of results come from the same
  // model description.
  for (int32_t k = 0; k < fitted.componentCount && k < replication.componentCount; ++k) {
    const UvcComponentSeries& x = fitted.components[k];
    const UvcComponentSeries& xr = replication.components[k];
    const UvcArrayPair pair = uvcResultPair(result, fitted, k);
    addTerm(pair.filtered, x.filtered, xr.filtered, xr.filteredVariance, n);
    if (!filteredOnly) addTerm(pair.smoothed, x.smoothed, xr.smoothed, xr.smoothedVariance, n);
  }
  forEachCoefficient(
      result, fitted, &replication,
      [&](const UvcArrayPair& pair, const UvcCoefficientTerm& x, const UvcCoefficientTerm* xr,
          int32_t j) {
        // A regressor that has no counterpart in this replication adds nothing to its sums.
        if (xr == nullptr) return;
        addTerm(pair.filtered, x.filtered[j], xr->filtered[j], xr->filteredVariance[j], n);
        if (!filteredOnly)
          addTerm(pair.smoothed, x.smoothed[j], xr->smoothed[j], xr->smoothedVariance[j], n);
      });
  for (int32_t k = 0; k < 4; ++k) {
    const UvcComponentSeries& x = fitted.decomposition[k];
    const UvcComponentSeries& xr = replication.decomposition[k];
    const UvcArrayPair& pair = result.decomposition[k];
    addTerm(pair.filtered, x.filtered, xr.filtered, xr.filteredVariance, n);
    if (!filteredOnly) addTerm(pair.smoothed, x.smoothed, xr.smoothed, xr.smoothedVariance, n);
  }
  // This count becomes the divisor of the sums, so it goes up once per accumulated replication.
  ++result.replications;
}

// Adds b to a and leaves b as it was. Floating-point sums depend on their order, so callers must
// merge in a fixed order to get the same result each time.
void uvcMergeResults(int32_t filteredOnly, UvcBootstrapResult& a, const UvcBootstrapResult& b) {
  const int32_t n = a.observations + a.lead;
  // The counts are added along with the sums, so that the later division gives the mean over all
  // merged replications.
  a.replications += b.replications;
  // Both records were laid out for the same results: their pairs correspond in order.
  const std::vector<UvcArrayPair> to = pairsOf(a), from = pairsOf(b);
  for (size_t i = 0; i < to.size() && i < from.size(); ++i) {
    addArray(to[i].filtered, from[i].filtered, n);
    if (!filteredOnly) addArray(to[i].smoothed, from[i].smoothed, n);
  }
}

int32_t uvcApplyBootstrapResult(int32_t noSmoothing, const UvcBootstrapResult& result,
                                UvcGroupResults& results) {
  // Without replications there is no mean to take; the results keep their variances, and the
  // division below cannot be by zero.
  if (result.replications <= 0) return kUvcNoResultRecord;
  const double factor = 1.0 / result.replications;
  const int32_t n = result.observations + result.lead;
  UvcForecastSeries& f = results.forecast;
  // The mean replaces the variance of the fitted model: a sum of 90 over 200 replications becomes
  // 0.45.
  scaleInto(f.predictionVariance, result.series.filtered, factor, n);
  if (!noSmoothing) scaleInto(f.smoothedSignalVariance, result.series.smoothed, factor, n);
  for (int32_t k = 0; k < results.componentCount; ++k) {
    UvcComponentSeries& c = results.components[k];
    const UvcArrayPair pair = uvcResultPair(result, results, k);
    scaleInto(c.filteredVariance, pair.filtered, factor, n);
    if (!noSmoothing) scaleInto(c.smoothedVariance, pair.smoothed, factor, n);
  }
  // With no second set of results the visitor gets a null match, and the fitted terms' own
  // variance arrays are overwritten.
  forEachCoefficient(result, results, nullptr,
                     [&](const UvcArrayPair& pair, const UvcCoefficientTerm& term,
                         const UvcCoefficientTerm*, int32_t j) {
                       scaleInto(term.filteredVariance[j], pair.filtered, factor, n);
                       if (!noSmoothing)
                         scaleInto(term.smoothedVariance[j], pair.smoothed, factor, n);
                     });
  for (int32_t k = 0; k < 4; ++k) {
    UvcComponentSeries& d = results.decomposition[k];
    scaleInto(d.filteredVariance, result.decomposition[k].filtered, factor, n);
    if (!noSmoothing) scaleInto(d.smoothedVariance, result.decomposition[k].smoothed, factor, n);
  }
  // The forecasts' standard errors and limits follow their new variances.
  const double z = ucmLimitMultiplier(f.alpha);
  for (int32_t t = 0; t < n && f.standardError != nullptr; ++t) {
    const double v = f.predictionVariance[t];
    // Where the variance or the prediction is unusable, or the variance is not positive, the
    // earlier standard error and limits stay as they are.
    if (!usable(v) || v <= 0.0 || !usable(f.predicted[t])) continue;
    f.standardError[t] = std::sqrt(v);
    // With prediction 50, variance 4 and a multiplier of 1.96, the standard error is 2 and the
    // limits are 46.08 and 53.92.
    f.lower[t] = f.predicted[t] - z * f.standardError[t];
    f.upper[t] = f.predicted[t] + z * f.standardError[t];
  }
  // Keeps the number of replications behind the new variances, which may differ from the number
  // asked for.
  results.bootstrapReplications = result.replications;
  return 0;
}
