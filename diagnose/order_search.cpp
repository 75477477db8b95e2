// The tentative-order search of ARIMA order selection (see order_search.h).
#include "diagnose/order_search.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "diagnose/order_passes.h"
#include "diagnose/series_routines.h"
#include "engines/arima/series_transform.h"
#include "runtime/missing.h"

namespace {

// The long autoregression whose residuals stand in for the innovations of the MA columns. A
// range of 0..0 asks for none, and order 0 would make the "residuals" the centred series
// itself: every MA column would repeat the AR column of the same lag, so cell (0, q) would
// equal cell (q, 0), every mixed cell would be missing (p above the long order), and the
// smallest cell would be a pure MA order whatever the series. On a series without a season
// (or on the residuals of a seasonal model) that default range therefore becomes the orders
// 1..K chosen by AIC, with K = max(pmax + qmax, season) so that the residuals carry the
// dependence the table's orders can describe, bounded for short series by 10 log10(L) and by a
// third of the working length L (each order must keep enough residuals).
//
// A seasonal working series keeps order 0: its cells hold no seasonal lag, and the seasonal
// dependence left in every cell's errors leans the comparison to AR orders. For the airline
// model (1 + 0.4B)(1 + 0.6B^12) the regression on y_{t-1} leaves the error variance
// (1 + theta^2)(1 - r1^2)(1 + Theta^2) = 1.390 and the one on the innovation u_{t-1} leaves
// 1 + Theta^2 (1 + theta^2) = 1.418, so the table would take an AR(1) for the MA(1); the orders
// are then settled with the seasonal part by the seasonal pass.
struct LongArRange {
  int32_t min;
  int32_t max;
};

bool asksForLongAr(const OrderSearchSettings& s) { return s.longArMin != 0 || s.longArMax != 0; }

LongArRange longArRange(const OrderSearchSettings& s, const OrderFitSettings& fit, int64_t length) {
  const int32_t season = std::max(fit.season, 1);
  if (asksForLongAr(s)) {
    // On seasonal-model residuals the long autoregression reaches at least one season back.
    return {s.longArMin, s.seasonalResidual == 1 ? std::max(s.longArMax, season) : s.longArMax};
  }
  if (season > 1 && s.seasonalResidual != 1) return {0, 0};
  int64_t top = std::max<int64_t>(s.pmax + s.qmax, season > 1 ? season : 0);
  if (length >= 0) {
    const int64_t byLog =
        length > 1 ? static_cast<int64_t>(10.0 * std::log10(static_cast<double>(length))) : 0;
    top = std::min({top, byLog, (length - 1) / 3});
  }
  if (top < 1) return {0, 0};
  return {1, static_cast<int32_t>(top)};
}

int32_t mapRangeStatus(int32_t status) {
  return status == -11 || status == -12 || status == -13 || status == -14 ? -992 : status;
}

// The residuals of the better of the seasonal AR and seasonal MA fits of the differenced
// model into *out: 0; -991 when the model cannot be set up; 1 after a failed fit (its library
// code in *code) or a missing criterion (code 0).
int32_t seasonalResiduals(HostPool* scratch, const OrderSearchSettings& s,
                          const OrderFitSettings& fitSettings, const double* series,
                          std::vector<double>* out, int32_t* code) {
  OrderFitSettings settings = fitSettings;
  settings.holdout = s.n - s.fitLength;
  OrderModel model;
  if (scratch == nullptr || dgsOrderModelSetup(s, settings, series, &model) != 0) return -991;
  OrderFit fits[2];
  for (int32_t k = 0; k < 2; ++k) {
    // k = 0: (1 - B^s) AR factor alone; k = 1: (1 - B^s) MA factor alone.
    if (dgsOrderSetFactors(0, k == 0 ? 1 : 0, 0, k == 1 ? 1 : 0, settings.season, &model) != 0) {
      return -991;
    }
    fits[k] = dgsOrderFit(scratch, settings.criterionSwitch, kOrderFitResiduals, &model);
    if (fits[k].code != 0) {
      *code = fits[k].code;
      return 1;
    }
  }
  *code = 0;
  if (rtIsMissing(fits[0].criterion) || rtIsMissing(fits[1].criterion)) return 1;
  *out = std::move(fits[1].criterion > fits[0].criterion ? fits[0].residuals : fits[1].residuals);
  return 0;
}

}  // namespace

int32_t dgsOrderSetup(const OrderSearchSettings& s, const OrderFitSettings& fit,
                      OrderTables* tables) {
  const int32_t arOrders = s.pmax - s.pmin + 1;
  const int32_t maOrders = s.qmax - s.qmin + 1;
  // The widest range the series' length allows; the search narrows it to the working length.
  const LongArRange longAr = longArRange(s, fit, -1);
  if (dgsInfoCriterionTableInit(s.n, longAr.min, longAr.max, s.pmin, s.pmax, s.qmin, s.qmax,
                                &tables->infoCriterion) != 0) {
    return -991;
  }
  int32_t failed = 0;
  if (s.method == 1) {
    failed = dgsScanRecordInit(s.pmin, s.pmax, s.qmin, s.qmax, s.significance,
                               std::min(arOrders, maOrders), &tables->scan);
  } else if (s.method == 2) {
    failed = dgsEsacfRecordInit(s.pmin, s.pmax, s.qmin, s.qmax, s.significance, arOrders,
                                &tables->esacf);
  }
  if (failed != 0) {
    *tables = OrderTables{};
    return -991;
  }
  return 0;
}

int32_t dgsOrderSearch(HostPool* scratch, const OrderSearchSettings& s,
                       const OrderFitSettings& fitSettings, const double* series,
                       OrderTables* tables, OrderSelection* selection) {
  selection->p = selection->q = 0;
  std::vector<double> work;
  try {
    work.resize(static_cast<size_t>(2 * std::max<int64_t>(s.n, 1)));
  } catch (const std::bad_alloc&) {
    return -991;
  }
  double* transformed = work.data();
  double* differenced = work.data() + s.n;
  double parameter = s.transform.parameter;
  if (s.transform.code == 3) armLogitScale(series, s.n, &parameter);
  int32_t transformResult = 0;
  if (s.n > 0) {
    transformResult = armTransformSeries(series, s.n, s.transform.code, parameter, transformed);
  }
  transformResult = std::max(transformResult, 0);
  int64_t length = s.fitLength;
  const double* working = transformed;
  DiagLagList differencing = s.differencing;
  const DifferenceList lags = differencing.view();
  if (lags.lagCount > 0) {
    dgsDifferenceSeries(transformed, s.fitLength, differenced, &length, lags);
    working = differenced + (s.fitLength - std::max<int64_t>(length, 0));
  }
  int32_t status = 1;
  auto fail = [&](int32_t code) {
    const int32_t fallback =
        static_cast<int32_t>(std::min<int64_t>(5, std::max<int64_t>(length, 0) / 2 - 1));
    selection->tentativeP = selection->tentativeQ = selection->p = selection->q = fallback;
    selection->status = mapRangeStatus(code);
    return transformResult;
  };
  std::vector<double> residuals;
  if (s.seasonalResidual == 1) {
    int32_t code = 0;
    const int32_t replaced = seasonalResiduals(scratch, s, fitSettings, series, &residuals, &code);
    if (replaced == -991) {
      fail(-991);
      return -991;
    }
    if (replaced != 0) {
      selection->status = -1;
      return code;
    }
    working = residuals.data();
    length = static_cast<int64_t>(residuals.size());
  }
  if (length <= 0) return fail(-99);
  InfoCriterionTable& table = tables->infoCriterion;
  if (!asksForLongAr(s)) {
    const LongArRange longAr = longArRange(s, fitSettings, length);
    table.longArMin = longAr.min;
    table.longArMax = std::min(table.longArMax, longAr.max);
    if (table.longArMax < table.longArMin) table.longArMin = table.longArMax = 0;
  }
  status = dgsInfoCriterionTable(working, length, nullptr, &table);
  if (status < 0) return fail(status == -1 ? -10 : status);
  const int32_t columns = s.qmax - s.qmin + 1;
  if (s.method == 1 || s.method == 2) {
    const int32_t rows = s.pmax - s.pmin + 1;
    const int32_t mean = s.centring == 0 ? 1 : 0;
    int32_t found = 0;
    std::vector<int32_t>* ar = nullptr;
    std::vector<int32_t>* ma = nullptr;
    if (s.method == 1) {
      ScanRecord& scan = tables->scan;
      status = dgsScanStatistics(working, length, nullptr, mean, &scan);
      if (status < 0) return fail(status == -11 ? -2 : status);
      dgsScanIndicators(scan.pValues.data(), rows, columns, s.significance, scan.indicators.data());
      found = dgsScanTentativeOrders(scan.indicators.data(), s.pmin, s.pmax, s.qmin, s.qmax,
                                     scan.capacity, scan.arOrders.data(), scan.maOrders.data());
      ar = &scan.arOrders;
      ma = &scan.maOrders;
    } else {
      EsacfRecord& esacf = tables->esacf;
      status = dgsEsacfStatistics(working, length, nullptr, mean, &esacf);
      if (status < 0) return fail(status == -11 ? -2 : status);
      dgsEsacfIndicators(esacf.pValues.data(), rows, columns, s.significance,
                         esacf.indicators.data());
      found = dgsEsacfTentativeOrders(esacf.indicators.data(), s.pmin, s.pmax, s.qmin, s.qmax,
                                      esacf.capacity, esacf.arOrders.data(), esacf.maOrders.data());
      ar = &esacf.arOrders;
      ma = &esacf.maOrders;
    }
    if (found < 1) return fail(-1);
    selection->candidateP.assign(ar->begin(), ar->begin() + found);
    selection->candidateQ.assign(ma->begin(), ma->begin() + found);
    selection->candidateCriteria.clear();
    for (int32_t k = 0; k < found; ++k) {
      selection->candidateCriteria.push_back(table.at((*ar)[k], (*ma)[k]));
    }
    selection->tentativeP = selection->candidateP[0];
    selection->tentativeQ = selection->candidateQ[0];
    selection->tentativeCriterion = selection->candidateCriteria[0];
  } else {
    int32_t best = -1;
    for (size_t i = 0; i < table.criteria.size(); ++i) {
      const double v = table.criteria[i];
      if (rtIsMissing(v)) continue;
      if (best < 0 || v < table.criteria[static_cast<size_t>(best)]) {
        best = static_cast<int32_t>(i);
      }
    }
    if (best < 0) return fail(-9);
    selection->tentativeP = s.pmin + best / columns;
    selection->tentativeQ = s.qmin + best % columns;
    selection->tentativeCriterion = table.criteria[static_cast<size_t>(best)];
  }
  selection->status = 1;
  selection->p = selection->tentativeP;
  selection->q = selection->tentativeQ;
  return 0;
}
