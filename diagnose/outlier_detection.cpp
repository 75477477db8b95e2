/*
 * Grows an ARIMA model by one outlier column at a time, then refits it and, for order selection,
 * chooses its simple orders again. dgsOrderOutlierStep sets up the chosen model and calls
 * dgsDetectOutliers, which may simplify the seasonal part before searchLoop runs and restores it
 * afterwards. All of them change the same OrderModel in place: its first g regressors belong to
 * the caller and the kept outliers follow from index g. A fit made with kKeep leaves its fitted
 * model in the scratch pool, so the pool is emptied only once the search has read that model.
 */
#include "diagnose/outlier_detection.h"

#include <cmath>
#include <limits>

#include "diagnose/outlier_search.h"
#include "runtime/missing.h"

namespace {

// Stands in for a missing criterion, so that any present smaller value compares as better.
constexpr double kLargest = std::numeric_limits<double>::max();

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// Tolerates a null pool and a pool without an empty function.
void resetPool(HostPool* pool) {
  if (pool != nullptr && pool->empty != nullptr) pool->empty(pool);
}

// c beats h by at least the relative improvement r: c < h and r < (h - c) / |h|.
bool improves(double c, double h, double r) {
  return present(c) && present(h) && c < h && r < (h - c) / std::fabs(h);
}

constexpr uint32_t kKeep = kOrderFitForecast | kOrderFitKeepModel;

// The search loop: outliers are searched on the latest fit and kept by the mode. On return the
// model has its g regressors and the kept outliers in use, the pool is empty, and *current is
// the fit of the last model kept (its fitted model no longer valid).
int32_t searchLoop(HostPool* scratch, const OrderFitSettings& s,
                   const OutlierDetectionSettings& settings, const double* trimmed, OrderModel* m,
                   DiagOutlierList* kept, OutlierDetectionResult* result, OrderFit* last) {
  const int32_t g = m->regressorsInUse;
  const int64_t n = m->data.length;
  OrderFit current = dgsOrderFit(scratch, s.criterionSwitch, kKeep, m);
  if (current.code != 0) return dgsArimaFailureCode(current.code, &m->final);
  // J and S are the values the next candidate has to beat. S stays missing when the forecast
  // failed, and since improves() refuses a missing value, mode 2 then keeps no outlier.
  double J = present(current.criterion) ? current.criterion : kLargest;
  double S =
      current.forecastCode == 0 ? dgsOrderStatisticOfFit(s, trimmed, n, current) : kRtMissing;
  result->baseCriterion = J;
  result->baseStatistic = S;
  int32_t k = 0;
  while (k < settings.maxOutliers) {
    DiagOutlierList found;
    const int32_t searched =
        dgsOutlierSearch(*current.fitted, m->data, m->span, scratch, settings.search, &found);
    // The search was the last reader of current.fitted, so the memory can go before the candidate
    // is fitted. From here until the candidate replaces it, current.fitted must not be used.
    resetPool(scratch);
    if (searched != 0 || found.count() == 0) {
      // A failed search ends the loop but not the call: its status is only reported, and the
      // outliers kept so far stand. When the search merely found nothing, the status stored is 0.
      result->searchStatus = searched;
      break;
    }
    // Slot g + k is the first one behind those in use. With g = 2 and k = 1 that is index 3,
    // reused when the vector already holds at least four regressors and added otherwise.
    OrderRegressor* slot = static_cast<int32_t>(m->regressors.size()) > g + k
                               ? m->regressors[static_cast<size_t>(g + k)].get()
                               : dgsOrderAddRegressor(m);
    if (slot == nullptr) return -991;
    // A slot left by an earlier regressor is cleared to a plain column.
    slot->differencing = m->differencing;
    slot->numerator = DiagFactorList{};
    slot->denominator = DiagFactorList{};
    slot->part.transform = {0, 0.0, 2};
    slot->part.scale = kRtMissing;
    // Just the first outlier found enters the model; the others are dropped and searched for again
    // on the next fit, which already accounts for this one.
    dgsOutlierColumn(found.kinds[0], found.positions[0], found.durations[0], n,
                     slot->column.data());
    if (dgsOrderUseRegressors(g + k + 1, m) != 0) return -991;
    OrderFit candidate = dgsOrderFit(scratch, s.criterionSwitch, kKeep, m);
    if (candidate.code != 0) {
      dgsOrderUseRegressors(g + k, m);
      return dgsArimaFailureCode(candidate.code, &m->final);
    }
    bool keep = false;
    // A candidate that is not clean leaves keep false, which ends the search in either mode.
    if (candidate.clean) {
      dgsCopyFailureFlags(candidate.flags, &m->final);
      const double K = present(candidate.criterion) ? candidate.criterion : kLargest;
      // Mode 1 moves J without comparing and leaves S at the base value; dgsDetectOutliers
      // replaces the statistic after its final fit.
      if (settings.mode == 1) {
        keep = true;
        J = K;
      } else if (settings.mode == 2 && improves(K, J, settings.improvement)) {
        // The forecast matters only here, where the statistic of fit is needed, so it is checked
        // after the cheaper criterion test has passed.
        if (candidate.forecastCode != 0) {
          resetPool(scratch);
          dgsOrderUseRegressors(g + k, m);
          return dgsArimaFailureCode(candidate.forecastCode, &m->final);
        }
        const double statistic = dgsOrderStatisticOfFit(s, trimmed, n, candidate);
        if (improves(statistic, S, settings.improvement)) {
          keep = true;
          J = K;
          S = statistic;
        }
      }
    }
    // The first rejected candidate ends the search. Its column stays allocated in its slot but
    // goes out of use, so the model again has g + k regressors.
    if (!keep) {
      resetPool(scratch);
      dgsOrderUseRegressors(g + k, m);
      break;
    }
    if (!kept->appendFrom(found, 0)) {
      resetPool(scratch);
      return -991;
    }
    ++k;
    // The pool is not emptied on this path, because the next search reads the fitted model of this
    // candidate.
    current = std::move(candidate);
  }
  resetPool(scratch);
  result->criterion = J;
  result->statistic = S;
  *last = std::move(current);
  return dgsOrderUseRegressors(g + k, m) != 0 ? -991 : 0;
}

// The dependent's differencing list set to `list` (and every regressor in use taking it when
// `regressors`).
void setDifferencing(const DiagLagList& list, bool regressors, OrderModel* m) {
  m->differencing = list;
  m->differencingView = m->differencing.view();
  m->dependent.differencing = m->differencing.lags.empty() ? nullptr : &m->differencingView;
  if (!regressors) return;
  for (int32_t i = 0; i < m->regressorsInUse; ++i) {
    const int32_t delay = m->regressors[static_cast<size_t>(i)]->differencing.delay;
    m->regressors[static_cast<size_t>(i)]->differencing = list;
    m->regressors[static_cast<size_t>(i)]->differencing.delay = delay;
  }
}

}  // namespace

int32_t dgsDetectOutliers(HostPool* scratch, const OrderFitSettings& s,
                          const OutlierDetectionSettings& settings, const double* trimmed,
                          OrderModel* m, DiagOutlierList* kept, OutlierDetectionResult* result) {
  kept->clear();
  *result = OutlierDetectionResult{};
  const int32_t g = m->regressorsInUse;
  const int64_t n = m->data.length;
  const OutlierDetectionSettings::Approximation& ap = settings.approximation;
  // Without a seasonal AR or MA factor there is nothing to drop, so the search runs on the model
  // itself.
  const bool approximate = ap.on && (ap.seasonalP >= 1 || ap.seasonalQ >= 1);
  std::vector<DiagLagList> saved;
  const DiagLagList dependentList = m->differencing;
  if (approximate) {
    // The seasonal ARMA factors are dropped; a model without seasonal differencing takes one.
    if (dgsOrderSetFactors(ap.p, 0, ap.q, 0, ap.season, m) != 0) return -991;
    if (ap.seasonalD == 0) {
      DiagLagList list;
      if (dgsDifferenceList(ap.d, 1, ap.season, &list) != 0) return -991;
      // Each regressor may have its own differencing, so the lists are saved one by one before the
      // common list overwrites them.
      for (int32_t i = 0; i < g; ++i)
        saved.push_back(m->regressors[static_cast<size_t>(i)]->differencing);
      setDifferencing(list, true, m);
    }
  }
  OrderFit current;
  int32_t status = searchLoop(scratch, s, settings, trimmed, m, kept, result, &current);
  const int32_t k = kept->count();
  // The restoration comes before the status test, so that a failed search also hands back the
  // model with its own factors and differencing.
  if (approximate) {
    // The model as it was, the kept outliers differenced like the dependent.
    if (dgsOrderSetFactors(ap.p, ap.seasonalP, ap.q, ap.seasonalQ, ap.season, m) != 0) return -991;
    if (ap.seasonalD == 0) {
      setDifferencing(dependentList, false, m);
      for (int32_t i = 0; i < g; ++i)
        m->regressors[static_cast<size_t>(i)]->differencing = saved[static_cast<size_t>(i)];
      for (int32_t i = g; i < g + k; ++i)
        m->regressors[static_cast<size_t>(i)]->differencing = m->differencing;
    }
    if (dgsOrderUseRegressors(g + k, m) != 0) return -991;
  }
  if (status != 0) return status;
  if (k == 0 && !approximate) {  // the model stands as it was
    // The loop has already written the criterion and statistic of this same fit; only the
    // estimates are still to be copied.
    result->estimates = current.estimates;
    return 0;
  }
  // After the approximation the model as given is fitted even without outliers, so that the
  // criterion and statistic reported are its own.
  OrderFit final = dgsOrderFit(scratch, s.criterionSwitch, kOrderFitForecast, m);
  if (final.code != 0) {
    kept->clear();
    dgsOrderUseRegressors(g, m);
    return dgsArimaFailureCode(final.code, &m->final);
  }
  dgsCopyFailureFlags(final.flags, &m->final);
  result->criterion = present(final.criterion) ? final.criterion : kLargest;
  result->estimates = final.estimates;
  // Unlike a failed fit, a failed forecast leaves the kept outliers, the criterion and the
  // estimates in place.
  if (final.forecastCode != 0) return dgsArimaFailureCode(final.forecastCode, &m->final);
  result->statistic = dgsOrderStatisticOfFit(s, trimmed, n, final);
  return 0;
}

int32_t dgsOrderOutlierStep(HostPool* scratch, const OrderFitSettings& s,
                            const OutlierDetectionSettings& settings, const double* trimmed,
                            OrderModel* m, OrderSelection* selection, OrderChoice* choice,
                            DiagOutlierList* kept) {
  kept->clear();
  // The final values start as copies of the chosen ones, so they hold good when no outlier is kept
  // or a later step returns early.
  selection->finalP = selection->p;
  selection->finalQ = selection->q;
  choice->finalCriterion = choice->criterion;
  choice->finalStatisticOfFit = choice->statisticOfFit;
  choice->finalEstimates = choice->estimates;
  const int32_t p = selection->p;
  const int32_t q = selection->q;
  const int32_t P = choice->seasonalP;
  const int32_t Q = choice->seasonalQ;
  if (dgsOrderSetSubsetFactors(p, P, q, Q, s.season, *choice, m) != 0) return -991;
  m->dependent.noIntercept = static_cast<uint8_t>(choice->noIntercept);
  OutlierDetectionResult result;
  const int32_t status = dgsDetectOutliers(scratch, s, settings, trimmed, m, kept, &result);
  if (status != 0) return status;
  if (kept->count() == 0) return 0;
  int32_t bestP = p;
  int32_t bestQ = q;
  if (s.pruningCode == 0) {
    const int32_t c = m->dependent.noIntercept != 0 ? 0 : 1;
    // The bar is the criterion of (p, q) with the outliers, so those orders stay when no pair is
    // strictly better, even if their own last lags are not significant. With p = 2 and q = 1 the
    // loops fit six pairs.
    double best = result.criterion;
    for (int32_t a = p; a >= 0; --a) {
      for (int32_t b = q; b >= 0; --b) {
        if (dgsOrderSetFactors(a, P, b, Q, s.season, m) != 0) return -991;
        const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
        if (fit.code != 0) {
          const int32_t mapped = dgsArimaFailureCode(fit.code, &m->choosing);
          // A code that maps to 0 only rules out this pair; any other ends the step.
          if (mapped != 0) return mapped;
          continue;
        }
        if (a == 0 && b == 0) continue;
        auto pAt = [&](int32_t i) {
          return i >= 0 && i < static_cast<int32_t>(fit.pValues.size()) ? fit.pValues[i]
                                                                        : kRtMissing;
        };
        // The p-values are read as constant, simple MA, seasonal MA, then simple AR. With c = 1, b
        // = 2, Q = 1 and a = 1 the last MA lag is at index 2 and the last AR lag at 4. An order of
        // 0 gets 0.0, which passes the significance test.
        const double maP = b > 0 ? pAt(c + b - 1) : 0.0;
        const double arP = a > 0 ? pAt(c + b + Q + a - 1) : 0.0;
        if (fit.clean && present(maP) && present(arP) && present(fit.criterion) &&
            fit.criterion < best && maP <= s.significance && arP <= s.significance) {
          best = fit.criterion;
          bestP = a;
          bestQ = b;
        }
      }
    }
    // The loops end with the factors of (0, 0) in the model, so the winning orders must be set
    // again before the last fit.
    if (dgsOrderSetFactors(bestP, P, bestQ, Q, s.season, m) != 0) return -991;
  } else if (dgsOrderSetSubsetFactors(p, P, q, Q, s.season, *choice, m) != 0) {
    return -991;
  }
  const OrderFit final = dgsOrderFit(scratch, s.criterionSwitch, kOrderFitForecast, m);
  if (final.code != 0) return dgsArimaFailureCode(final.code, &m->final);
  dgsCopyFailureFlags(final.flags, &m->final);
  selection->finalP = bestP;
  selection->finalQ = bestQ;
  choice->finalCriterion = present(final.criterion) ? final.criterion : kLargest;
  choice->finalEstimates = final.estimates;
  if (final.forecastCode != 0) return dgsArimaFailureCode(final.forecastCode, &m->final);
  choice->finalStatisticOfFit = dgsOrderStatisticOfFit(s, trimmed, m->data.length, final);
  // Newly chosen orders use every lag, so bestP = 2 gives the list 1, 2. With pruning the lag
  // lists stay as chosen.
  if (s.pruningCode == 0) {
    choice->arLags.resize(static_cast<size_t>(bestP));
    choice->maLags.resize(static_cast<size_t>(bestQ));
    for (int32_t i = 0; i < bestP; ++i) choice->arLags[static_cast<size_t>(i)] = i + 1;
    for (int32_t i = 0; i < bestQ; ++i) choice->maLags[static_cast<size_t>(i)] = i + 1;
  }
  return 0;
}
