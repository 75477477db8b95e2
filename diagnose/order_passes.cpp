// The order passes and the final fit of ARIMA order selection (see order_passes.h).
#include "diagnose/order_passes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "diagnose/outlier_detection.h"
#include "diagnose/series_routines.h"
#include "engines/arima/arima_forecast.h"
#include "engines/arima/estimation_driver.h"
#include "engines/arima/iterative_fit.h"
#include "framework/fit_statistics.h"
#include "runtime/missing.h"

namespace {

// Start value of the best criterion in each pass, so that the first qualifying fit is accepted. A
// best still equal to it afterwards means that no fit qualified. It is also stored as the
// criterion of a fit that has none, which ranks such a choice behind one with a real value.
constexpr double kLargest = std::numeric_limits<double>::max();

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// The p-value at a position, missing when the fit has fewer parameters.
double pValueAt(const OrderFit& fit, int32_t position) {
  // Callers compute positions from the orders alone, so one past the end must give a missing
  // value, which qualifies() and significantLags() then reject.
  if (position < 0 || position >= static_cast<int32_t>(fit.pValues.size())) return kRtMissing;
  return fit.pValues[static_cast<size_t>(position)];
}

// A clean fit whose two tested p-values and criterion are present, the p-values at most the
// level and the criterion at most the best.
bool qualifies(const OrderFit& fit, double arP, double maP, double level, double best) {
  // A tie in the criterion is accepted, so the later fit wins. The passes run from high to low
  // orders, which gives a tie to the smaller order of the inner loop. An absent term is passed
  // with p-value 0.0, so that it does not block the fit.
  return fit.clean && present(arP) && present(maP) && present(fit.criterion) &&
         fit.criterion <= best && arP <= level && maP <= level;
}

// Points the model's AR and MA factor lists at the built factors. The library reads them through
// mutable pointers but does not write the model it is given.
void installFactors(OrderModel* m) {
  // These are plain pointers into m->ar and m->ma, so they have to be set again after either list
  // is rebuilt, before the next fit.
  m->dependent.arFactorCount = m->ar.count();
  m->dependent.arFactors = const_cast<LagFactor*>(m->ar.factors());
  m->dependent.maFactorCount = m->ma.count();
  m->dependent.maFactors = const_cast<LagFactor*>(m->ma.factors());
}

// Whatever was allocated from the pool is gone after this call, so results have to be copied out
// first.
void resetPool(HostPool* pool) {
  if (pool != nullptr && pool->empty != nullptr) pool->empty(pool);
}

// The constant, when fitted, takes position 0 of the parameters and shifts the rest by one. The
// passes here rely on the order constant, MA, seasonal MA, AR, seasonal AR.
int32_t constantCount(const OrderModel& model) { return model.dependent.noIntercept != 0 ? 0 : 1; }

}  // namespace

// With a holdout the statistic measures the predictions of the held-out positions, otherwise those
// of the fitted span. It is missing when the work array cannot be allocated or the predictions do
// not reach far enough. It needs a fit made with kOrderFitForecast, since otherwise there are no
// predictions.
double dgsOrderStatisticOfFit(const OrderFitSettings& s, const double* trimmed, int64_t n,
                              const OrderFit& fit) {
  const int64_t end = n - s.holdout;
  const int64_t available = static_cast<int64_t>(fit.predicted.size());
  double out = kRtMissing;
  std::vector<double> work;
  try {
    work.resize(static_cast<size_t>(2 * std::max<int64_t>(n, 1)));
  } catch (const std::bad_alloc&) {
    return kRtMissing;
  }
  if (s.holdout > 0) {
    // Both tests guard reads below: trimmed[end - 1] needs a value before the holdout, and the
    // predictions are read up to position n - 1. With n = 100 and a holdout of 10, end is 90, the
    // value before is at 89 and positions 90 to 99 are compared.
    if (end < 1 || available < n) return kRtMissing;
    moFitStatistic(trimmed[end - 1], trimmed + end, fit.predicted.data() + end,
                   static_cast<int32_t>(s.holdout), fit.parameterCount,
                   static_cast<FitStatisticCode>(s.statisticCode), work.data(), &out);
    return out;
  }
  if (available < end) return kRtMissing;
  // Counting starts at the first position the forecast reports, so earlier positions do not enter
  // the statistic.
  dgsSpanStatistic(fit.firstPosition, end, trimmed, fit.predicted.data(), fit.parameterCount,
                   s.statisticCode, work.data(), &out);
  return out;
}

// Prepares the model for the passes: series, transform, differencing, span and options, but no
// factors yet. The model keeps pointers to its own members (dependent part, differencing view,
// series), so an OrderModel must stay where it is after this call, and its series must not be
// resized.
int32_t dgsOrderModelSetup(const OrderSearchSettings& search, const OrderFitSettings& fit,
                           const double* filled, OrderModel* m) {
  try {
    m->series.resize(static_cast<size_t>(std::max<int64_t>(search.n, 0)));
    m->differencing = search.differencing;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  // The memo key holds the length of the series but not its values, so fits of an earlier series
  // have to go before a new one is written.
  m->memo.clear();
  dgsSetModelSeries(filled, search.n, 0, fit.holdout, m->series.data());
  m->dependent = ArimaDependentPart{};
  m->dependent.transform = {search.transform.code, search.transform.parameter,
                            search.transform.option};
  m->dependent.noIntercept = fit.noIntercept != 0 ? 1 : 0;
  m->dependent.mu = kRtMissing;
  m->dependent.errorVariance = kRtMissing;
  // The view is taken after the list has been copied into the model, so that it refers to the
  // model's own lags and not to those of the search settings.
  m->differencingView = m->differencing.view();
  m->dependent.differencing = m->differencing.lags.empty() ? nullptr : &m->differencingView;
  // The model starts without inputs; dgsOrderUseRegressors connects them later.
  m->model = ArimaModel{&m->dependent, 0, nullptr, nullptr};
  m->data = ArimaSeriesInput{};
  m->data.length = static_cast<int32_t>(search.n);
  m->data.dependent = m->series.data();
  m->options = ArimaxEstimation{};
  dgsInitEstimationOptions(&m->options, &m->span, 50, fit.estimationMethod, search.n, fit.holdout);
  return 0;
}

// Builds full factors: the order is passed as the number of lags and no lag list is given, while
// dgsOrderSetSubsetFactors names the lags. After -991 the model's factor pointers have not been
// renewed, so the passes return at once instead of fitting.
int32_t dgsOrderSetFactors(int32_t p, int32_t seasonalP, int32_t q, int32_t seasonalQ,
                           int32_t season, OrderModel* m) {
  if (dgsCreateFactorList(p, p, nullptr, seasonalP, seasonalP, nullptr, season, &m->ar) != 0 ||
      dgsCreateFactorList(q, q, nullptr, seasonalQ, seasonalQ, nullptr, season, &m->ma) != 0) {
    return -991;
  }
  installFactors(m);
  return 0;
}

OrderFit dgsOrderFit(HostPool* scratch, int32_t criterionSwitch, uint32_t keep, OrderModel* m) {
  OrderFit fit;
  fit.criterion = kRtMissing;
  ArimaEstimationRequest request;
  request.model = &m->model;
  request.series = &m->data;
  request.span = m->span;
  request.options = &m->options;
  // Results and work memory share one pool, so emptying it once at the end frees both, and nothing
  // in `outputs` may be used after that.
  request.resultPool = scratch;
  request.workPool = scratch;
  ArimaEstimationOutputs outputs;
  fit.code = armEstimateModel(request, &outputs);
  const ArimaFitResult* result = outputs.fitResult;
  if (fit.code == 0 && result != nullptr && result->estimates != nullptr &&
      result->summary != nullptr) {
    const ArimaEstimates& e = *result->estimates;
    const uint32_t warnings = e.warningFlags;
    // The three warnings that make a fit unclean also go to fixed places of the failure flags: 5
    // unstable, 11 not converged, 13 singular.
    fit.flags.flag[5] = (warnings & kArmFitUnstable) != 0 ? 1 : 0;
    fit.flags.flag[11] = (warnings & kArmFitNoConvergence) != 0 ? 1 : 0;
    fit.flags.flag[13] = (warnings & kArmFitSingular) != 0 ? 1 : 0;
    fit.clean = (warnings & (kArmFitUnstable | kArmFitNoConvergence | kArmFitSingular)) == 0;
    fit.parameterCount = e.parameterCount;
    try {
      fit.pValues.assign(e.pValues, e.pValues + e.parameterCount);
      fit.estimates.assign(e.estimates, e.estimates + e.parameterCount);
      fit.standardErrors.assign(e.standardErrors, e.standardErrors + e.parameterCount);
      // The covariance comes as one packed triangle with its diagonal: 4 parameters have 4 * 5 / 2
      // = 10 values. The product is formed in 64 bits so that it cannot overflow.
      const int64_t packed = static_cast<int64_t>(e.parameterCount) * (e.parameterCount + 1) / 2;
      if (e.covariance != nullptr) fit.covariance.assign(e.covariance, e.covariance + packed);
    } catch (const std::bad_alloc&) {
      fit.code = kArmStatusNoMemory;
      fit.clean = false;
    }
    const double value = criterionSwitch == 1 ? result->summary->aic : result->summary->sbc;
    // Infinite and missing criteria become one missing value, which qualifies() rejects.
    fit.criterion = present(value) ? value : kRtMissing;
    if ((keep & kOrderFitResiduals) != 0 && fit.code == 0) {
      const ArimaFitSummary& summary = *result->summary;
      try {
        fit.residuals.assign(summary.residuals, summary.residuals + summary.positions);
      } catch (const std::bad_alloc&) {
        fit.code = kArmStatusNoMemory;
      }
    }
    if ((keep & kOrderFitForecast) != 0 && fit.code == 0) {
      ArimaForecastResult* predicted = nullptr;
      FitSpan span = m->span;
      // The forecast reads the fitted model, which lies in the scratch pool, so it has to run
      // before the pool is emptied. Its failure leaves fit.code at 0, because the estimates are
      // still usable.
      fit.forecastCode = armForecastModel(outputs.fittedModel, &m->data, span, m->options.method,
                                          0.05, scratch, scratch, &predicted);
      if (fit.forecastCode == 0 && predicted != nullptr) {
        fit.firstPosition = predicted->firstPosition;
        // The predictions are copied from position 0 of the series, so they can be indexed like
        // the series itself: a data end of 90 and a lead of 10 give 100 values.
        const int32_t count = predicted->dataEnd + predicted->lead;
        try {
          fit.predicted.assign(predicted->predicted, predicted->predicted + count);
        } catch (const std::bad_alloc&) {
          fit.forecastCode = kArmStatusNoMemory;
        }
      }
    }
  } else if (fit.code == 0) {
    // Success without complete results is treated as a lack of memory, so that callers do not take
    // an empty fit for a good one and the memo does not keep it.
    fit.code = kArmStatusNoMemory;
  }
  // The fitted model lies in the scratch pool, so here the pool is left as it is. The caller must
  // finish with fit.fitted before the pool is emptied or used for another fit of this kind, and
  // has to empty it afterwards.
  if ((keep & kOrderFitKeepModel) != 0 && fit.code == 0) {
    fit.fitted = outputs.fittedModel;
    return fit;
  }
  resetPool(scratch);
  return fit;
}

namespace {

// The counts go in front of the terms so that different structures cannot give the same key. One
// factor with lags 1 and 2 starts 1, 2, 1, while two factors of one lag each start 2, 1, 1.
void appendFactors(int32_t count, const LagFactor* factors, std::vector<double>* key) {
  key->push_back(count);
  for (int32_t f = 0; f < count; ++f) {
    key->push_back(factors[f].termCount);
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      key->push_back(factors[f].lags[j]);
      // Start values enter by their bits, so that a missing one matches only itself.
      key->push_back(factors[f].coefficients[j]);
    }
  }
}

// Everything dgsOrderFit reads of the model besides the series, or an empty key when the model
// has regressors (their columns change between fits).
std::vector<double> memoKey(int32_t criterionSwitch, const OrderModel& m) {
  std::vector<double> key;
  // An empty key tells dgsOrderFitRemembered to fit without the memo.
  if (m.model.inputCount != 0 || m.regressorsInUse != 0) return key;
  const ArimaxEstimation& o = m.options;
  const ArimaDependentPart& d = m.dependent;
  // A setting that changes the result of a fit has to be part of this key; otherwise a fit made
  // under another value of it would be returned. The parts asked for by `keep` are not in the key,
  // as the memo entry records them separately.
  key = {static_cast<double>(criterionSwitch),
         static_cast<double>(o.method),
         static_cast<double>(o.noEst),
         static_cast<double>(o.maxIter),
         o.delta,
         static_cast<double>(o.noStable),
         o.converge,
         o.gridVal,
         o.singular,
         static_cast<double>(o.noLs),
         static_cast<double>(m.span.start),
         static_cast<double>(m.span.end),
         static_cast<double>(m.span.lead),
         static_cast<double>(d.noIntercept),
         static_cast<double>(d.parmSet),
         static_cast<double>(d.muGiven),
         static_cast<double>(d.arGiven),
         static_cast<double>(d.maGiven),
         d.mu,
         d.constValue,
         static_cast<double>(d.transform.code),
         d.transform.parameter,
         static_cast<double>(d.transform.option),
         static_cast<double>(m.data.length)};
  if (d.differencing != nullptr) {
    key.push_back(d.differencing->delay);
    key.push_back(d.differencing->lagCount);
    for (int32_t j = 0; j < d.differencing->lagCount; ++j) key.push_back(d.differencing->lags[j]);
  } else {
    key.push_back(-1.0);
  }
  appendFactors(d.arFactorCount, d.arFactors, &key);
  appendFactors(d.maFactorCount, d.maFactors, &key);
  return key;
}

bool sameKey(const std::vector<double>& a, const std::vector<double>& b) {
  // Comparing with == would fail for a NaN, which does not equal itself, so a key holding one
  // would never be found. Bits also tell 0.0 from -0.0, which costs at most one more fit.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
         });
}

}  // namespace

// The passes overlap heavily, and this lets them ask for the same orders again without a new
// estimation. Code that changes the values of m->series must clear m->memo, since the key does not
// see them.
OrderFit dgsOrderFitRemembered(HostPool* scratch, int32_t criterionSwitch, uint32_t keep,
                               OrderModel* m) {
  std::vector<double> key;
  // A kept model lies in the scratch pool, which a later fit empties, so such a fit must not be
  // remembered.
  if ((keep & kOrderFitKeepModel) == 0) {
    try {
      key = memoKey(criterionSwitch, *m);
    } catch (const std::bad_alloc&) {
      key.clear();
    }
  }
  if (key.empty()) return dgsOrderFit(scratch, criterionSwitch, keep, m);
  for (const OrderFitMemo& entry : m->memo) {
    // An entry serves a request when it holds at least the parts asked for: a fit with forecast
    // answers a request for the bare fit, but not the other way round. A fit that failed for a
    // reason other than memory is also answered from here, with its code.
    if ((entry.keep & keep) == keep && sameKey(entry.key, key)) return *entry.fit;
  }
  OrderFit fit = dgsOrderFit(scratch, criterionSwitch, keep, m);
  // A failed allocation says nothing of the model: the next request fits it again.
  if (fit.code == kArmStatusNoMemory || fit.forecastCode == kArmStatusNoMemory) return fit;
  try {
    auto kept = std::make_shared<const OrderFit>(fit);
    // The key may already be there from a fit that kept fewer parts. That entry is replaced, so
    // that the memo holds one entry per key; the new one records the parts of this request.
    auto same = std::find_if(m->memo.begin(), m->memo.end(),
                             [&](const OrderFitMemo& entry) { return sameKey(entry.key, key); });
    if (same != m->memo.end()) {
      *same = {std::move(key), keep, std::move(kept)};
    } else {
      m->memo.push_back({std::move(key), keep, std::move(kept)});
    }
  } catch (const std::bad_alloc&) {
    // Without room for the memo the next pass fits the model again.
  }
  return fit;
}

// Fits the whole grid from the orders in `selection` down to 0, 0 and puts the best qualifying
// pair in their place. The incoming orders are thus upper bounds: p = 2 and q = 1 mean 3 * 2 = 6
// fits. Without a qualifying fit the orders become 0, 0 and the criterion stays at kLargest.
int32_t dgsOrderBackwardPass(HostPool* scratch, const OrderFitSettings& s, OrderModel* m,
                             OrderSelection* selection, OrderChoice* choice) {
  m->options.method = s.estimationMethod;
  double best = kLargest;
  int32_t bestP = 0;
  int32_t bestQ = 0;
  int32_t lastCode = 0;
  for (int32_t n = selection->p; n >= 0; --n) {
    for (int32_t i = selection->q; i >= 0; --i) {
      if (dgsOrderSetFactors(n, 0, i, 0, s.season, m) != 0) return -991;
      const OrderFit fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, 0, m);
      lastCode = fit.code;
      if (fit.code == kArmStatusNoMemory) {
        m->choosing.flag[0] = 1;
        selection->p = selection->q = 0;
        return -991;
      }
      // Orders that cannot be estimated are skipped and the grid goes on; lack of memory alone
      // ends it above.
      if (fit.code != 0) continue;
      const int32_t c = constantCount(*m);
      // The highest lag of each part is tested, not the lags below it. With a constant, n = 2 and
      // i = 1, the MA term is at position 1 and the AR terms at 2 and 3, so arP is read at 1 + 1 +
      // 2 - 1 = 3.
      const double arP = n > 0 ? pValueAt(fit, c + i + n - 1) : 0.0;
      const double maP = i > 0 ? pValueAt(fit, c + i - 1) : 0.0;
      if (qualifies(fit, arP, maP, s.significance, best)) {
        best = fit.criterion;
        bestP = n;
        bestQ = i;
      }
    }
  }
  selection->p = bestP;
  selection->q = bestQ;
  choice->criterion = best;
  // The last fit of the grid is the one of orders 0, 0. Two of its codes are passed on as a
  // failure; other codes are dropped here, because a larger model may have been chosen.
  if (lastCode == 2101 || lastCode == 2102) return dgsArimaFailureCode(lastCode, &m->choosing);
  return 0;
}

// Works in two grids: first the seasonal orders with the simple orders fixed, then the simple
// orders again from their current values down to 0 with the chosen seasonal orders fixed. The
// second grid can lower p and q but not raise them.
int32_t dgsOrderSeasonalPass(HostPool* scratch, const OrderFitSettings& s, OrderModel* m,
                             OrderSelection* selection, OrderChoice* choice) {
  // An empty seasonal AR range switches off the whole seasonal part, whatever the MA range is.
  if (s.seasonalArMax < s.seasonalArMin) {
    choice->seasonalP = choice->seasonalQ = 0;
    return 0;
  }
  const int32_t p = selection->p;
  const int32_t q = selection->q;
  double best = kLargest;
  int32_t bestI = 0;
  int32_t bestJ = 0;
  int32_t lastCode = 0;
  for (int32_t I = s.seasonalArMax; I >= s.seasonalArMin; --I) {
    for (int32_t J = s.seasonalMaMax; J >= s.seasonalMaMin; --J) {
      if (dgsOrderSetFactors(p, I, q, J, s.season, m) != 0) return -991;
      const OrderFit fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, 0, m);
      lastCode = fit.code;
      if (fit.code == kArmStatusNoMemory) {
        m->choosing.flag[0] = 1;
        choice->seasonalP = choice->seasonalQ = 0;
        return -991;
      }
      if (fit.code != 0) continue;
      const int32_t c = constantCount(*m);
      // The seasonal AR terms come last. With a constant, q = 1, J = 1, p = 2 and I = 1, the
      // position is 1 + 1 + 1 + 2 + 1 - 1 = 5, and the seasonal MA term is at 1 + 1 + 1 - 1 = 2.
      const double arP = I > 0 ? pValueAt(fit, c + q + J + p + I - 1) : 0.0;
      const double maP = J > 0 ? pValueAt(fit, c + q + J - 1) : 0.0;
      if (qualifies(fit, arP, maP, s.significance, best)) {
        best = fit.criterion;
        bestI = I;
        bestJ = J;
      }
    }
  }
  choice->seasonalP = bestI;
  choice->seasonalQ = bestJ;
  // Without a qualifying fit the criterion of the backward pass is kept.
  if (best != kLargest) choice->criterion = best;
  // Without seasonal terms the second grid would repeat the backward pass, so p and q stay as they
  // are.
  if (bestI == 0 && bestJ == 0) return dgsArimaFailureCode(lastCode, &m->choosing);

  // The simple orders again, with the seasonal orders fixed.
  best = kLargest;
  // If no fit of the second grid qualifies, the incoming orders are kept; the backward pass falls
  // back to 0, 0 instead.
  int32_t bestA = p;
  int32_t bestB = q;
  for (int32_t a = p; a >= 0; --a) {
    for (int32_t b = q; b >= 0; --b) {
      if (dgsOrderSetFactors(a, bestI, b, bestJ, s.season, m) != 0) return -991;
      const OrderFit fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, 0, m);
      lastCode = fit.code;
      if (fit.code == kArmStatusNoMemory) {
        m->choosing.flag[0] = 1;
        return -991;
      }
      if (fit.code != 0) continue;
      const int32_t c = constantCount(*m);
      // The seasonal MA terms lie between the simple MA and the AR terms, so bestJ enters the AR
      // position but not the MA position below.
      const double arP = a > 0 ? pValueAt(fit, c + b + bestJ + a - 1) : 0.0;
      const double maP = b > 0 ? pValueAt(fit, c + b - 1) : 0.0;
      if (qualifies(fit, arP, maP, s.significance, best)) {
        best = fit.criterion;
        bestA = a;
        bestB = b;
      }
    }
  }
  selection->p = bestA;
  selection->q = bestB;
  if (best != kLargest) choice->criterion = best;
  return dgsArimaFailureCode(lastCode, &m->choosing);
}

// Fits the chosen orders once more with a forecast, on a series whose extreme values are replaced
// as the option asks, and drops an insignificant constant. With `keepSeries` the series is left as
// it stands. Unclean fits are not rejected here; their warnings go to m->final.
int32_t dgsOrderFinalFit(HostPool* scratch, const OrderFitSettings& s, const double* trimmed,
                         const int64_t* extremePositions, int64_t extremeCount, bool keepSeries,
                         OrderModel* m, OrderSelection* selection, OrderChoice* choice) {
  if (dgsOrderSetFactors(selection->p, choice->seasonalP, selection->q, choice->seasonalQ, s.season,
                         m) != 0) {
    return -991;
  }
  if (!keepSeries) {
    const std::vector<double> before = m->series;
    const int64_t n = m->data.length;
    const int64_t end = std::max<int64_t>(0, n - s.holdout);
    // Options 1 and 2 take all trimmed values before the holdout and leave the holdout part of the
    // model's series alone.
    if (s.extremeValueOption == 1 || s.extremeValueOption == 2) {
      std::copy(trimmed, trimmed + end, m->series.begin());
    } else if (s.extremeValueOption == 3 && extremePositions != nullptr) {
      // Option 3 takes the trimmed value at the extreme positions alone; positions outside the
      // series are ignored.
      for (int64_t k = 0; k < extremeCount; ++k) {
        const int64_t t = extremePositions[k];
        if (t >= 0 && t < n) m->series[static_cast<size_t>(t)] = trimmed[t];
      }
      // An extreme position may lie in the holdout, so the holdout is set to missing after the
      // copy and not before it.
      for (int64_t t = end; t < n; ++t) m->series[static_cast<size_t>(t)] = kRtMissing;
    }
    // Fits of the series before are no fits of a changed one (compared by bits: missing values
    // keep their codes).
    if (std::memcmp(before.data(), m->series.data(), sizeof(double) * before.size()) != 0) {
      m->memo.clear();
    }
  }
  m->dependent.noIntercept = s.noIntercept != 0 ? 1 : 0;
  OrderFit fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, kOrderFitForecast, m);
  if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m->final);
  if (m->dependent.noIntercept == 0) {
    const double constantP = pValueAt(fit, 0);
    // A constant with p-value 0.30 at level 0.05 is dropped and the model fitted again, without
    // comparing the criteria of the two fits. A missing p-value keeps the constant.
    if (present(constantP) && constantP > s.significance) {
      m->dependent.noIntercept = 1;
      fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, kOrderFitForecast, m);
      if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m->final);
    }
  }
  dgsCopyFailureFlags(fit.flags, &m->final);
  // The choice is filled before the forecast code is checked, so after a forecast failure the
  // criterion and estimates are there but the statistic of fit is not set.
  choice->noIntercept = m->dependent.noIntercept;
  choice->criterion = present(fit.criterion) ? fit.criterion : kLargest;
  choice->estimates = fit.estimates;
  if (fit.forecastCode != 0) return dgsArimaFailureCode(fit.forecastCode, &m->final);
  choice->statisticOfFit = dgsOrderStatisticOfFit(s, trimmed, m->data.length, fit);
  return 0;
}

namespace {

// An order of 3 gives 1, 2, 3; zero or a negative order gives an empty list.
std::vector<int32_t> allLags(int32_t order) {
  std::vector<int32_t> lags(static_cast<size_t>(std::max(order, 0)));
  for (int32_t i = 0; i < order; ++i) lags[static_cast<size_t>(i)] = i + 1;
  return lags;
}

void keepEveryLag(int32_t p, int32_t seasonalP, int32_t q, int32_t seasonalQ, OrderChoice* ch) {
  ch->arLags = allLags(p);
  ch->maLags = allLags(q);
  ch->seasonalArLags = allLags(seasonalP);
  ch->seasonalMaLags = allLags(seasonalQ);
}

// The lags 1..order whose p-value (at first + lag - 1) is present and at most the level.
std::vector<int32_t> significantLags(const OrderFit& fit, int32_t first, int32_t order,
                                     double level) {
  std::vector<int32_t> kept;
  for (int32_t i = 1; i <= order; ++i) {
    // A lag whose p-value is missing is dropped like an insignificant one.
    const double value = pValueAt(fit, first + i - 1);
    if (present(value) && value <= level) kept.push_back(i);
  }
  return kept;
}

// The order of a pruned seasonal part: 0 without lags, the full order when every lag stayed,
// else the last kept lag.
int32_t prunedSeasonalOrder(const std::vector<int32_t>& kept, int32_t order) {
  if (kept.empty()) return 0;
  // Lags 1 and 3 kept out of 3 give order 3; lag 1 alone gives order 1.
  return static_cast<int32_t>(kept.size()) == order ? order : kept.back();
}

}  // namespace

// An order and the number of its lags are passed separately, since a subset can have gaps: AR lags
// 1 and 3 mean p = 3 with a count of 2. The orders have to fit the lists in `ch`, as
// dgsOrderSubsetLags derives them.
int32_t dgsOrderSetSubsetFactors(int32_t p, int32_t seasonalP, int32_t q, int32_t seasonalQ,
                                 int32_t season, const OrderChoice& ch, OrderModel* m) {
  const auto count = [](const std::vector<int32_t>& lags) {
    return static_cast<int32_t>(lags.size());
  };
  if (dgsCreateFactorList(p, count(ch.arLags), ch.arLags.data(), seasonalP,
                          count(ch.seasonalArLags), ch.seasonalArLags.data(), season,
                          &m->ar) != 0 ||
      dgsCreateFactorList(q, count(ch.maLags), ch.maLags.data(), seasonalQ,
                          count(ch.seasonalMaLags), ch.seasonalMaLags.data(), season,
                          &m->ma) != 0) {
    return -991;
  }
  installFactors(m);
  return 0;
}

// Tests each term of the full model once against the pruning level, drops the insignificant ones
// together and fits the rest. The choice is replaced when that fit succeeds and is clean, whether
// or not the criterion improves; otherwise the orders and lags of the full model stay.
int32_t dgsOrderSubsetLags(HostPool* scratch, const OrderFitSettings& s, const double* trimmed,
                           OrderModel* m, OrderSelection* selection, OrderChoice* ch) {
  const int32_t p = selection->p;
  const int32_t q = selection->q;
  const int32_t P = ch->seasonalP;
  const int32_t Q = ch->seasonalQ;
  // Filled first, so that an early return below leaves lag lists that match the full orders.
  keepEveryLag(p, P, q, Q, ch);
  if (dgsOrderSetFactors(p, P, q, Q, s.season, m) != 0) return -991;
  m->dependent.noIntercept = static_cast<uint8_t>(ch->noIntercept != 0 ? 1 : 0);
  // Right after dgsOrderFinalFit with the same orders and constant, this can be answered from the
  // memo.
  const OrderFit full = dgsOrderFitRemembered(scratch, s.criterionSwitch, 0, m);
  if (full.code != 0) return dgsArimaFailureCode(full.code, &m->choosing);

  // The positions below belong to the full fit, so the constant is counted before its own removal
  // is applied to the model.
  const int32_t c = constantCount(*m);
  int32_t dropConstant = ch->noIntercept;
  if (c == 1) {
    const double constantP = pValueAt(full, 0);
    if (present(constantP) && constantP > s.pruningLevel) dropConstant = 1;
  }
  OrderChoice pruned;
  // Each part starts where the one before it ends. With c = 1, q = 2, Q = 1, p = 2 and P = 1, the
  // MA terms are at 1 and 2, seasonal MA at 3, AR at 4 and 5, seasonal AR at 6.
  pruned.maLags = significantLags(full, c, q, s.pruningLevel);
  pruned.seasonalMaLags = significantLags(full, c + q, Q, s.pruningLevel);
  pruned.arLags = significantLags(full, c + q + Q, p, s.pruningLevel);
  pruned.seasonalArLags = significantLags(full, c + q + Q + p, P, s.pruningLevel);
  // The order is the highest lag kept, not the number of lags: lags 1 and 3 give 3.
  const int32_t newP = pruned.arLags.empty() ? 0 : pruned.arLags.back();
  const int32_t newQ = pruned.maLags.empty() ? 0 : pruned.maLags.back();
  const int32_t newSeasonalP = prunedSeasonalOrder(pruned.seasonalArLags, P);
  const int32_t newSeasonalQ = prunedSeasonalOrder(pruned.seasonalMaLags, Q);

  if (dgsOrderSetSubsetFactors(newP, newSeasonalP, newQ, newSeasonalQ, s.season, pruned, m) != 0) {
    return -991;
  }
  m->dependent.noIntercept = static_cast<uint8_t>(dropConstant);
  const OrderFit fit = dgsOrderFitRemembered(scratch, s.criterionSwitch, kOrderFitForecast, m);
  if (fit.code != 0 || !fit.clean) {
    // `selection` and `ch` have not been touched yet, so restoring the constant's setting is
    // enough for them to go on describing the full model. An unclean pruned fit is no error and
    // returns 0.
    m->dependent.noIntercept = static_cast<uint8_t>(ch->noIntercept);
    return fit.code != 0 ? dgsArimaFailureCode(fit.code, &m->choosing) : 0;
  }
  ch->noIntercept = dropConstant;
  selection->p = newP;
  selection->q = newQ;
  ch->seasonalP = newSeasonalP;
  ch->seasonalQ = newSeasonalQ;
  ch->arLags = std::move(pruned.arLags);
  ch->maLags = std::move(pruned.maLags);
  ch->seasonalArLags = std::move(pruned.seasonalArLags);
  ch->seasonalMaLags = std::move(pruned.seasonalMaLags);
  ch->criterion = present(fit.criterion) ? fit.criterion : kLargest;
  ch->estimates = fit.estimates;
  if (fit.forecastCode != 0) return dgsArimaFailureCode(fit.forecastCode, &m->final);
  ch->statisticOfFit = dgsOrderStatisticOfFit(s, trimmed, m->data.length, fit);
  dgsCopyFailureFlags(fit.flags, &m->final);
  return 0;
}

// Runs the selection in a fixed order: table search, backward pass, seasonal pass, final fit,
// pruning, outlier step. Each step narrows the orders that the one before left in `selection` and
// `choice`. A status below -499 ends the run, while a milder one lets the next step go on with
// what was found.
int32_t dgsOrderSelect(HostPool* scratch, const OrderSelectRequest& request, OrderModel* model,
                       OrderSelection* selection, OrderChoice* choice, OrderTables* kept) {
  const OrderSearchSettings& search = *request.search;
  const OrderFitSettings& fit = *request.fit;
  const double* trimmed = request.trimmed;
  const int64_t extremeCount = request.extremeCount;
  const OutlierDetectionSettings* outliers = request.outliers;
  *choice = OrderChoice{};
  choice->statisticOfFit = kRtMissing;
  choice->noIntercept = fit.noIntercept;
  // Returns go through this, so that the scratch pool is left empty on failure as well as on
  // success.
  auto finish = [&](int32_t status) {
    resetPool(scratch);
    return status;
  };
  OrderTables local;
  OrderTables& tables = kept != nullptr ? *kept : local;
  if (dgsOrderSetup(search, fit, &tables) != 0) return finish(-991);
  // The orders found here are the upper bounds of the backward pass.
  int32_t status = dgsOrderSearch(scratch, search, fit, request.identification, &tables, selection);
  if (status < -499) return finish(status);
  status = dgsOrderModelSetup(search, fit, request.filled, model);
  if (status < -499) return finish(status);
  status = dgsOrderBackwardPass(scratch, fit, model, selection, choice);
  if (status < -499) return finish(status);
  if (fit.season > 1) {
    status = dgsOrderSeasonalPass(scratch, fit, model, selection, choice);
    if (status < -499) return finish(status);
  }
  status = dgsOrderFinalFit(scratch, fit, trimmed, request.extremePositions, extremeCount, false,
                            model, selection, choice);
  if (status < -499) return finish(status);
  const bool prunesArimaTerms =
      fit.pruningCode == 1 || fit.pruningCode == 2 || fit.pruningCode == 5 || fit.pruningCode == 6;
  if (fit.regressorCount == 0 && prunesArimaTerms) {
    status = dgsOrderSubsetLags(scratch, fit, trimmed, model, selection, choice);
    if (status < -499) return finish(status);
  } else {
    // Later steps and callers read the lag lists, so they are filled with all lags when nothing is
    // pruned.
    keepEveryLag(selection->p, choice->seasonalP, selection->q, choice->seasonalQ, choice);
  }
  // Until an outlier is kept, the model after the outlier step is the chosen model.
  selection->finalP = selection->p;
  selection->finalQ = selection->q;
  choice->finalCriterion = choice->criterion;
  choice->finalStatisticOfFit = choice->statisticOfFit;
  choice->finalEstimates = choice->estimates;
  if (outliers == nullptr || fit.regressorCount != 0) return finish(0);
  // A copy, because the limits, types and mode are adjusted below and the caller's settings must
  // stay as they are.
  OutlierDetectionSettings o = *outliers;
  // The limit is the larger of the configured one and the number of extreme values. With a limit
  // of 0 and 3 extreme values, m is 3, additive outliers and level shifts are searched, and a mode
  // of 0 becomes 2. With both at 0, a mode of 0 ends the selection here.
  const int64_t m = std::max<int64_t>(o.maxOutliers, std::max<int64_t>(extremeCount, 0));
  if (o.maxOutliers == 0 && extremeCount > 0) {
    o.search.additive = true;
    o.search.levelShift = true;
  }
  if (m > 0 && o.mode == 0) o.mode = 2;
  if (o.mode == 0) return finish(0);
  // Clamped before the cast, so that a huge count of extreme values cannot overflow 32 bits.
  o.maxOutliers = static_cast<int32_t>(std::min<int64_t>(m, std::numeric_limits<int32_t>::max()));
  OutlierDetectionSettings::Approximation& ap = o.approximation;
  ap.p = selection->p;
  ap.q = selection->q;
  ap.seasonalP = choice->seasonalP;
  ap.seasonalQ = choice->seasonalQ;
  ap.season = fit.season;
  // d and D as the differencing list holds them, so that an added seasonal difference keeps
  // the simple ones.
  ap.d = 0;
  ap.seasonalD = 0;
  for (int32_t lag : search.differencing.lags) {
    // Lag 1 is counted each time it occurs, while the seasonal lag sets a flag: lags 1, 1 and 12
    // with season 12 give d = 2 and D = 1. With season 1, lag 1 must not count as seasonal, hence
    // the test of the season.
    if (lag == 1) ++ap.d;
    if (fit.season > 1 && lag == fit.season) ap.seasonalD = 1;
  }
  status =
      dgsOrderOutlierStep(scratch, fit, o, trimmed, model, selection, choice, &choice->outliers);
  return finish(status < -499 ? status : 0);
}

// Connects the first `count` regressors to the model; 0 disconnects them all. The parts are copied
// into m->inputParts, so this has to be called again after a regressor's factors, differencing or
// part have changed.
int32_t dgsOrderUseRegressors(int32_t count, OrderModel* m) {
  count = std::clamp(count, 0, static_cast<int32_t>(m->regressors.size()));
  try {
    // Both arrays get their full size before the model is pointed at them, since a later resize
    // could move them.
    m->inputParts.resize(static_cast<size_t>(count));
    m->inputSeries.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return -991;
  }
  for (int32_t i = 0; i < count; ++i) {
    OrderRegressor& r = *m->regressors[static_cast<size_t>(i)];
    r.differencingView = r.differencing.view();
    // A delay without lags still needs the differencing record, so the pointer is null only when
    // both are absent.
    r.part.differencing =
        r.differencing.lags.empty() && r.differencing.delay == 0 ? nullptr : &r.differencingView;
    r.part.numFactorCount = r.numerator.count();
    r.part.numFactors = const_cast<LagFactor*>(r.numerator.factors());
    r.part.denFactorCount = r.denominator.count();
    r.part.denFactors = const_cast<LagFactor*>(r.denominator.factors());
    m->inputParts[static_cast<size_t>(i)] = r.part;
    m->inputSeries[static_cast<size_t>(i)] = r.column.data();
  }
  // A count above 0 also turns the memo off for this model, because memoKey then returns an empty
  // key.
  m->regressorsInUse = count;
  m->model.inputCount = count;
  m->model.inputs = count > 0 ? m->inputParts.data() : nullptr;
  m->data.inputCount = count;
  m->data.inputs = count > 0 ? m->inputSeries.data() : nullptr;
  return 0;
}

// Adds a regressor that the model owns; it enters the fits once dgsOrderUseRegressors counts it
// in. The column starts as zeros in the length of the series, so the model has to be set up first,
// and the differencing starts as a copy of the dependent's. The list holds pointers, so the
// returned address stays good when more are added. Null means that memory ran out.
OrderRegressor* dgsOrderAddRegressor(OrderModel* m) {
  try {
    auto r = std::make_unique<OrderRegressor>();
    r->column.assign(static_cast<size_t>(std::max(m->data.length, 0)), 0.0);
    r->differencing = m->differencing;
    r->part.transform = {0, 0.0, 2};
    r->part.scale = kRtMissing;
    m->regressors.push_back(std::move(r));
    return m->regressors.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
