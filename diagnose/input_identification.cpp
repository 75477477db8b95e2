#include "diagnose/input_identification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "diagnose/series_routines.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/series_transform.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/arma_moments.h"
#include "statespace/dense_algebra.h"

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmall = kRtSqrtHalfEpsilonRounded;

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

void resetPool(HostPool* pool) {
  if (pool != nullptr && pool->empty != nullptr) pool->empty(pool);
}

int32_t lagSum(const DiagLagList& list) {
  int32_t sum = 0;
  for (int32_t lag : list.lags) sum += std::max(lag, 0);
  return sum;
}

// The series transformed (LOGIT with the scale of the series itself) and differenced: values by
// position, missing before the differencing has data. False when the transform fails.
bool transformAndDifference(const double* source, int64_t n, const DiagTransform& transform,
                            DiagLagList differencing, std::vector<double>* out) {
  std::vector<double> transformed(static_cast<size_t>(n));
  double parameter = transform.parameter;
  if (transform.code == kArmTransformLogit && armLogitScale(source, n, &parameter) != 0)
    return false;
  if (armTransformSeries(source, n, transform.code, parameter, transformed.data()) < 0)
    return false;
  out->assign(static_cast<size_t>(n), kRtMissing);
  int64_t length = n;
  std::vector<double> differenced(static_cast<size_t>(n));
  DifferenceList view = differencing.view();
  dgsDifferenceSeries(transformed.data(), n, differenced.data(), &length, view);
  const int64_t shift = n - length;
  for (int64_t t = shift; t < n && length > 0; ++t) (*out)[t] = differenced[t];
  return true;
}

// Mean-centres the present values; false when there are none or they do not vary.
bool centre(std::vector<double>* x) {
  double sum = 0.0;
  int64_t count = 0;
  for (double v : *x)
    if (present(v)) {
      sum += v;
      ++count;
    }
  if (count == 0) return false;
  const double mean = sum / static_cast<double>(count);
  double spread = 0.0;
  for (double& v : *x)
    if (present(v)) {
      v -= mean;
      spread = std::max(spread, std::fabs(v));
    }
  return spread > 0.0;
}

// Runs the fitted ARMA filter of the model over the centred series (no estimation): the
// conditional residuals by position of the series, missing where there are none.
int32_t prewhiten(HostPool* scratch, const std::vector<double>& series, OrderModel* m,
                  std::vector<double>* residuals) {
  const int64_t n = static_cast<int64_t>(series.size());
  int64_t end = n;
  while (end > 0 && !present(series[static_cast<size_t>(end - 1)])) --end;
  std::copy(series.begin(), series.end(), m->series.begin());
  const ArimaxEstimation saved = m->options;
  const FitSpan savedSpan = m->span;
  DifferenceList* savedDifferencing = m->dependent.differencing;
  const SeriesTransform savedTransform = m->dependent.transform;
  const uint8_t savedIntercept = m->dependent.noIntercept;
  m->options.noEst = 1;
  m->options.maxIter = 0;
  m->span = FitSpan{0, static_cast<int32_t>(end), 0, {0, 0}};
  m->dependent.differencing = nullptr;
  m->dependent.transform = {0, 0.0, 2};
  m->dependent.noIntercept = 1;
  const OrderFit fit = dgsOrderFit(scratch, 0, kOrderFitResiduals, m);
  m->options = saved;
  m->span = savedSpan;
  m->dependent.differencing = savedDifferencing;
  m->dependent.transform = savedTransform;
  m->dependent.noIntercept = savedIntercept;
  if (fit.code != 0) return fit.code;
  residuals->assign(static_cast<size_t>(n), kRtMissing);
  const int64_t count = static_cast<int64_t>(fit.residuals.size());
  for (int64_t i = 0; i < count; ++i) {
    const int64_t t = end - count + i;
    if (t >= 0) (*residuals)[static_cast<size_t>(t)] = fit.residuals[static_cast<size_t>(i)];
  }
  return 0;
}

// Copies the fitted coefficients of a factor list into the model's own list (same lags).
void copyCoefficients(int32_t count, const LagFactor* fitted, DiagFactorList* list) {
  for (int32_t f = 0; f < count && f < list->count(); ++f)
    for (int32_t k = 0;
         k < fitted[f].termCount && k < static_cast<int32_t>(list->coefficients[f].size()); ++k)
      list->coefficients[f][static_cast<size_t>(k)] = fitted[f].coefficients[k];
}

// The dependent model with input 0 = x at the entry's delay, transform and differencing.
int32_t transferModel(const InputIdentificationSettings& s, const double* y, const double* x,
                      const InputEntry& entry, OrderModel* m, OrderRegressor** input) {
  OrderSearchSettings search;
  search.n = search.fitLength = s.n;
  search.transform = s.transform;
  search.differencing = s.differencing;
  OrderFitSettings fit;
  if (dgsOrderModelSetup(search, fit, y, m) != 0) return -991;
  OrderRegressor* r = dgsOrderAddRegressor(m);
  if (r == nullptr) return -991;
  std::copy(x, x + s.n, r->column.begin());
  r->differencing = entry.differencing;
  r->differencing.delay = entry.delay;
  r->part.transform = {entry.transform.code, entry.transform.parameter, entry.transform.option};
  *input = r;
  return dgsOrderUseRegressors(1, m);
}

int32_t setTransfer(int32_t denominator, int32_t numerator, int32_t season, OrderModel* m,
                    OrderRegressor* r) {
  if (dgsCreateFactorList(denominator, denominator, nullptr, 0, 0, nullptr, season,
                          &r->denominator) != 0 ||
      dgsCreateFactorList(numerator, numerator, nullptr, 0, 0, nullptr, season, &r->numerator) != 0)
    return -991;
  return dgsOrderUseRegressors(1, m);
}

// Impulse weights of the fitted input 0 as (mu, v_0, .., v_{B-1}).
bool rationalWeights(const ArimaModel& fitted, int32_t denominator, int32_t B,
                     std::vector<double>* r) {
  const ArimaInputPart& input = fitted.inputs[0];
  const double mu = fitted.dependent->noIntercept != 0 || !present(fitted.dependent->mu)
                        ? 0.0
                        : fitted.dependent->mu;
  const double omega0 = input.scale;
  if (!present(omega0)) return false;
  std::vector<double> num(1, 1.0);
  if (input.numFactorCount > 0) {
    const LagFactor& f = input.numFactors[0];
    num.assign(static_cast<size_t>(f.termCount) + 1, 0.0);
    num[0] = 1.0;
    for (int32_t k = 0; k < f.termCount; ++k) num[f.lags[k]] = -f.coefficients[k] / omega0;
  }
  r->assign(static_cast<size_t>(B) + 1, 0.0);
  (*r)[0] = mu;
  if (denominator == 0) {
    for (size_t k = 0; k < num.size() && k < static_cast<size_t>(B); ++k)
      (*r)[k + 1] = omega0 * num[k];
    return true;
  }
  if (std::fabs(omega0) <= kSmall) return false;
  const LagFactor& d = input.denFactors[0];
  std::vector<double> den(static_cast<size_t>(denominator) + 1, 0.0);
  den[0] = 1.0;
  for (int32_t k = 0; k < d.termCount; ++k) den[d.lags[k]] = -d.coefficients[k];
  std::vector<double> psi(static_cast<size_t>(B));
  // ssnPolyRatioSeries reads the denominator as 1 + sum a_j B^j and the numerator as
  // 1 + sum m_i B^i.
  ssnPolyRatioSeries(denominator, static_cast<int32_t>(num.size()) - 1, B - 1, den.data(),
                     num.data(), psi.data());
  for (int32_t k = 0; k < B; ++k) (*r)[k + 1] = omega0 * psi[k];
  return true;
}

// The covariance of the last B estimates of the fit (the input's scale and numerator terms),
// dense B x B; false when it is not there.
bool weightCovariance(const OrderFit& fit, int32_t B, std::vector<double>* out) {
  const int32_t k = fit.parameterCount;
  if (k < B || static_cast<int64_t>(fit.covariance.size()) < static_cast<int64_t>(k) * (k + 1) / 2)
    return false;
  out->assign(static_cast<size_t>(B) * B, 0.0);
  const int32_t first = k - B;
  for (int32_t i = 0; i < B; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const int64_t row = first + i;
      const double c = fit.covariance[static_cast<size_t>(row * (row + 1) / 2 + first + j)];
      if (!present(c)) return false;
      (*out)[static_cast<size_t>(i) * B + j] = (*out)[static_cast<size_t>(j) * B + i] = c;
    }
  return true;
}

// d' C^-1 d for d = w - r over the impulse weights 1..B; the largest double when C is singular.
double weightDistance(const std::vector<double>& w, const std::vector<double>& r,
                      const std::vector<double>& covariance, int32_t B) {
  std::vector<double> A = covariance;
  std::vector<double> d(static_cast<size_t>(B));
  for (int32_t k = 0; k < B; ++k)
    d[k] = w[static_cast<size_t>(k) + 1] - r[static_cast<size_t>(k) + 1];
  std::vector<double> solution = d;
  std::vector<double> work(static_cast<size_t>(ssnSolveLinearWorkDoubles(B)));
  if (ssnSolveLinear(A.data(), solution.data(), B, 1, work.data(), 0) != kSolveOk) return kLargest;
  double D = 0.0;
  for (int32_t k = 0; k < B; ++k) D += d[k] * solution[k];
  return D;
}

}  // namespace

int32_t dgsIdentifyInputDelay(HostPool* scratch, const InputIdentificationSettings& s,
                              const double* y, const double* x, InputEntry* entry,
                              CrossCorrelationWorkspace* workspace, Prewhitened* prewhitened) {
  if (s.presetDelay >= 0) {
    entry->delay = s.presetDelay;
    return 0;
  }
  if (y == nullptr || x == nullptr || s.n < 1 || s.delayMaxLag < 0) return kDgsInputBadArguments;
  entry->delay = -1;
  int64_t overlap = 0;
  for (int64_t t = 0; t < s.n; ++t) overlap += present(y[t]) && present(x[t]) ? 1 : 0;
  if (overlap == 0) return kDgsInputNoOverlap;
  try {
    std::vector<double> input;
    std::vector<double> dependent;
    if (!transformAndDifference(x, s.n, entry->transform, entry->differencing, &input) ||
        !transformAndDifference(y, s.n, s.transform, s.differencing, &dependent))
      return kArmStatusTransformFailed;
    if (!centre(&input)) return kDgsInputConstant;
    if (!centre(&dependent)) return kDgsInputConstant;
    // The input's own ARIMA model, chosen by the order selection on the input.
    OrderSearchSettings search = s.inputSearch;
    search.n = search.fitLength = s.n;
    search.differencing = entry->differencing;
    search.transform = entry->transform;
    OrderFitSettings fit = s.inputFit;
    fit.holdout = 0;
    std::vector<double> filled(x, x + s.n);
    if (dgsHasMissing(x, s.n) != 0) dgsFillMissing(x, s.n, 0.9, filled.data());
    OrderModel model;
    OrderSelection selection;
    OrderChoice choice;
    const OrderSelectRequest request{.search = &search,
                                     .fit = &fit,
                                     .trimmed = x,
                                     .identification = filled.data(),
                                     .filled = filled.data()};
    int32_t status = dgsOrderSelect(scratch, request, &model, &selection, &choice);
    if (status != 0) return status;
    if (dgsOrderSetFactors(selection.p, choice.seasonalP, selection.q, choice.seasonalQ, fit.season,
                           &model) != 0)
      return -991;
    model.dependent.noIntercept = static_cast<uint8_t>(choice.noIntercept);
    const OrderFit fitted = dgsOrderFit(scratch, 0, kOrderFitKeepModel, &model);
    if (fitted.code != 0) return dgsArimaFailureCode(fitted.code, &model.final);
    if (!fitted.clean) {
      resetPool(scratch);
      return kDgsInputModelRejected;
    }
    copyCoefficients(fitted.fitted->dependent->arFactorCount, fitted.fitted->dependent->arFactors,
                     &model.ar);
    copyCoefficients(fitted.fitted->dependent->maFactorCount, fitted.fitted->dependent->maFactors,
                     &model.ma);
    resetPool(scratch);
    // Both series through the input's filter.
    Prewhitened local;
    Prewhitened& out = prewhitened != nullptr ? *prewhitened : local;
    status = prewhiten(scratch, input, &model, &out.input);
    if (status == 0) status = prewhiten(scratch, dependent, &model, &out.dependent);
    if (status != 0) return dgsArimaFailureCode(status, &model.final);
    int32_t pairs = 0;
    for (int64_t t = 0; t < s.n; ++t)
      pairs += present(out.input[t]) && present(out.dependent[t]) ? 1 : 0;
    if (pairs == 0) return kDgsInputNoOverlap;
    if (dgsCcfCompute(workspace, out.dependent.data(), out.input.data(), s.n, s.delayMaxLag) < 0)
      return kDgsInputCcfFailed;
    const double alpha = std::clamp(s.delaySignificance, 1e-6, 0.999999);
    const double z = esmNormalQuantile(1.0 - alpha / 2.0);
    const int32_t m = workspace->positive.pairCounts[0];
    for (int32_t k = 0; k < s.delayMaxLag && k <= workspace->lagsComputed && m - k > 0; ++k) {
      const double r = workspace->positive.correlations[static_cast<size_t>(k)];
      if (present(r) && std::fabs(r) > z / std::sqrt(static_cast<double>(m - k))) {
        entry->delay = k;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    resetPool(scratch);
    return -991;
  }
  return 0;
}

int32_t dgsIdentifyTransferOrders(HostPool* scratch, const InputIdentificationSettings& s,
                                  const double* y, const double* x, InputEntry* entry) {
  if (y == nullptr || x == nullptr || entry->delay < 0 || s.numeratorMin < 0 ||
      s.denominatorMin < 0 || s.numeratorMax < s.numeratorMin ||
      s.denominatorMax < s.denominatorMin)
    return kDgsInputBadArguments;
  // Orders the series cannot carry are refused: the largest grid model and the free-form lag
  // must leave at least two observations per parameter.
  const int64_t usable =
      s.n - std::max(lagSum(s.differencing), lagSum(entry->differencing)) - entry->delay;
  const int64_t largestGrid = static_cast<int64_t>(s.numeratorMax) + s.denominatorMax + 2;
  if (usable < 2 * (largestGrid + 1)) return kDgsInputBadArguments;
  const int32_t longest =
      static_cast<int32_t>(std::min<int64_t>(s.freeFormLags, std::max<int64_t>(usable / 3 - 1, 1)));
  try {
    OrderModel m;
    OrderRegressor* input = nullptr;
    if (transferModel(s, y, x, *entry, &m, &input) != 0) return -991;
    m.dependent.noIntercept = 0;
    // Every fit carries the family's noise model, so that the weights and their standard errors
    // are not distorted by autocorrelated noise.
    if (dgsOrderSetFactors(s.p, s.seasonalP, s.q, s.seasonalQ, s.season, &m) != 0) return -991;
    // Free-form weights: the longest distributed lag that fits cleanly.
    int32_t h = longest;
    std::vector<double> w;
    std::vector<double> covariance;
    for (; h >= 0; --h) {
      if (setTransfer(0, h, s.season, &m, input) != 0) return -991;
      const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, kOrderFitKeepModel, &m);
      if (fit.code == kArmStatusNoMemory) return dgsArimaFailureCode(fit.code, &m.choosing);
      if (fit.code != 0) continue;
      if (!fit.clean) {
        resetPool(scratch);
        continue;
      }
      if (h > 0 && rationalWeights(*fit.fitted, 0, h + 1, &w) &&
          weightCovariance(fit, h + 1, &covariance)) {
      } else {
        w.clear();
      }
      resetPool(scratch);
      break;
    }
    if (h <= 0 || w.empty()) return kDgsInputNoFreeForm;
    // Each rational fit's impulse weights against the free-form ones, in the metric of the
    // free-form estimates' covariance C: D = d' C^-1 d, d = w - r over the B weights (the
    // intercepts are left out: they absorb the input's mean times a gain that differs between
    // the fits). The first pair of the grid (smaller denominator, then smaller numerator) whose
    // D is not significant at 5% against chi-square with B - (i + j + 1) degrees of freedom is
    // chosen; when none is, the pair with the smallest D. Scoring a pair by its squared summed
    // difference over the spread of the differences (S1^2 / V) would not measure the mismatch:
    // d = (c, -c, 0, ..) scores 0 for any c, and on simulated series that rule finds the
    // generating orders in 10 of 40, this one in 38 (tests/diagnose/
    // transfer_order_distance_study.py).
    const int32_t B = h + 1;
    double best = kLargest;
    int32_t bestI = 0;
    int32_t bestJ = 0;
    bool accepted = false;
    std::vector<double> r;
    for (int32_t i = s.denominatorMin; i <= s.denominatorMax && !accepted; ++i) {
      for (int32_t j = s.numeratorMin; j <= s.numeratorMax && !accepted; ++j) {
        if (setTransfer(i, j, s.season, &m, input) != 0) return -991;
        const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, kOrderFitKeepModel, &m);
        if (fit.code == kArmStatusNoMemory) return dgsArimaFailureCode(fit.code, &m.choosing);
        if (fit.code != 0) continue;
        const bool usableFit = fit.clean && rationalWeights(*fit.fitted, i, B, &r);
        resetPool(scratch);
        if (!usableFit) continue;
        const double D = weightDistance(w, r, covariance, B);
        const int32_t degrees = B - (i + j + 1);
        if (degrees > 0 && present(D)) {
          const double p = armChiSquareProb(D, degrees);
          if (present(p) && p >= 0.05) accepted = true;
        }
        if (accepted || D < best) {
          best = D;
          bestI = i;
          bestJ = j;
        }
      }
    }
    entry->denominator = bestI;
    entry->numerator = bestJ;
    // Final fit with the family's noise model.
    m.dependent.noIntercept = static_cast<uint8_t>(s.noIntercept);
    if (dgsOrderSetFactors(s.p, s.seasonalP, s.q, s.seasonalQ, s.season, &m) != 0 ||
        setTransfer(entry->denominator, entry->numerator, s.season, &m, input) != 0)
      return -991;
    const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, &m);
    if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m.final);
    if (!fit.clean) return kDgsInputFinalRejected;
    entry->criterion = present(fit.criterion) ? fit.criterion : kLargest;
  } catch (const std::bad_alloc&) {
    resetPool(scratch);
    return -991;
  }
  return 0;
}
