// The forecasting core: the noise series (prepared series minus mean and input contributions)
// runs through the conditional (CLS) or exact (ULS, ML) ARMA recursion; the psi weights of the
// integrated model carry the variances through the differencing, and the differencing is
// integrated back so that the predictions and forecasts are those of the undifferenced series.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/forecast_leads.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/noise_recursion.h"
#include "engines/arima/psi_weights.h"
#include "runtime/missing.h"

namespace {

bool present(double v) { return !rtIsMissing(v); }

// a + b + c, missing when any of them is.
double sumOrMissing(double a, double b, double c) {
  return present(a) && present(b) && present(c) ? a + b + c : kRtMissing;
}

bool hasDifferencing(const DifferenceList* list) {
  if (list == nullptr || list->lags == nullptr) return false;
  for (int32_t k = 0; k < list->lagCount; ++k) {
    if (list->lags[k] >= 1) return true;
  }
  return false;
}

// Length of the run of missing y values that ends at position `last` (stops before 0).
int32_t missingRun(const double* y, int32_t last) {
  int32_t k = 0;
  while (last - k >= 0 && rtIsMissing(y[last - k])) ++k;
  return k;
}

// One past the last present y from t on, below the span end (t when there is none).
int32_t lastPresentEnd(const double* y, int32_t spanEnd, int32_t t) {
  for (int32_t i = spanEnd - 1; i >= t; --i) {
    if (present(y[i])) return i + 1;
  }
  return t;
}

// Variances through the differencing: psi weights of the integrated model (in the noise array)
// for the positions that follow a run of missing values and, with `leads`, for the leads.
void integrateVariances(const ArimaForecastArrays& a, const ArimaForecastPolynomials& poly,
                        const DifferenceList& differencing, const double* y, int32_t spanEnd,
                        const uint8_t* mask, int32_t f, int32_t count, int32_t lead, bool leads) {
  const int32_t t = f + count;
  if (mask == nullptr && !leads) return;
  const int32_t N = mask != nullptr ? count + lead : lead;
  double* psi = a.noise;
  armPsiWeights(poly.ma, poly.ar, psi, N);
  armIntegratePsiWeights(differencing.lags, differencing.lagCount, psi, N);
  if (mask == nullptr) {
    for (int32_t j = 1; j < lead; ++j) a.V[t + j] = a.V[t + j - 1] + psi[j] * psi[j];
    return;
  }
  const int32_t tLast = lastPresentEnd(y, spanEnd, t);
  for (int32_t i = f + 1; i <= (leads ? tLast : std::min(tLast, t - 1)); ++i) {
    if (present(y[i - 1]) || rtIsMissing(a.V[i])) continue;
    const int32_t k = std::min({missingRun(y, i - 1), i - 1, N - 1});
    for (int32_t j = 1; j <= k; ++j) a.V[i] += psi[j] * psi[j];
  }
  if (!leads) return;
  for (int32_t i = tLast + 1; i < t + lead; ++i) {
    a.V[i] = present(a.V[i - 1]) ? a.V[i - 1] + psi[i - tLast] * psi[i - tLast] : kRtMissing;
  }
}

// W_i += sum c_k v_k over the expanded differencing terms, v_k = y_(i - l_k) when `usable`
// says so and W_(i - l_k) otherwise; a value that is missing either way makes W_i missing.
template <typename Usable>
void addDifferencingTerms(const LagFactor& poly, const double* y, double* W, int32_t i,
                          Usable usable) {
  if (rtIsMissing(W[i])) return;
  double sum = W[i];
  for (int32_t k = 0; k < poly.termCount; ++k) {
    const int32_t source = i - poly.lags[k];
    double v = kRtMissing;
    if (source >= 0) v = usable(source) && present(y[source]) ? y[source] : W[source];
    if (rtIsMissing(v)) {
      W[i] = kRtMissing;
      return;
    }
    sum += poly.coefficients[k] * v;
  }
  W[i] = sum;
}

}  // namespace

void armForecastCore(const ArimaDependentPart& dependent, const double* y, int32_t spanEnd,
                     const double* z, int32_t f, int32_t count, int32_t lead,
                     const ArimaForecastArrays& arrays, ArimaForecastPolynomials& polynomials,
                     uint8_t* mask, int32_t method) {
  if (count <= 0 || f < 0) return;
  lead = std::max(lead, 0);
  const ArimaForecastArrays& a = arrays;
  const int32_t t = f + count;
  const int32_t end = t + lead;
  const double c = armNoiseMean(dependent);

  // 1-3. The noise series, the AR and MA products and the recursion of the method over the fit
  // positions, keeping where it ends. A failed recursion leaves nothing to forecast from.
  std::vector<double> endState, endCovariance;
  ArimaNoiseEnd noiseEnd;
  {
    int32_t p = 0, q = 0, terms = 0;
    armFactorDegree(dependent.arFactors != nullptr ? dependent.arFactorCount : 0,
                    dependent.arFactors, &p, &terms);
    armFactorDegree(dependent.maFactors != nullptr ? dependent.maFactorCount : 0,
                    dependent.maFactors, &q, &terms);
    const int64_t r = std::max(p, q + 1);
    endState.resize(static_cast<size_t>(r));
    endCovariance.resize(static_cast<size_t>(r * (r + 1) / 2));
    noiseEnd.state = endState.data();
    noiseEnd.covariance = endCovariance.data();
  }
  if (armNoiseRecursion(dependent, z, {f, t, 0}, a, polynomials, mask, method, &noiseEnd) !=
      ArmaRecursionStatus::kOk) {
    std::fill(a.P + t, a.P + end, kRtMissing);
    std::fill(a.V + t, a.V + end, kRtMissing);
    return;
  }
  const ArimaLeadOrigin origin{&dependent, &a, &polynomials, mask, &noiseEnd, method, f, t};
  ArimaStoredModel state = armLeadState(origin, lead);

  // The leads come from the stored-state forecast, integrated there over the last values of
  // the data. Where the data still hold values past the usable end (a differenced value lost
  // to a gap one season earlier), the leads that follow them are integrated here over those
  // values, from the forecast's predictions of the differenced series.
  const bool differenced = hasDifferencing(dependent.differencing);
  const bool integrateHere = differenced && mask != nullptr &&
                             (lastPresentEnd(y, spanEnd, t) > t || rtIsMissing(y[t - 1]));
  if (integrateHere) armForecastLeads(state, origin, nullptr, lead);

  // 4. Variances through the differencing.
  if (differenced) {
    integrateVariances(a, polynomials, *dependent.differencing, y, spanEnd, mask, f, count, lead,
                       integrateHere);
  }

  // 5. Mean and inputs back into the predictions of missing values.
  if (mask != nullptr) {
    for (int32_t i = f; i < t; ++i) {
      if (rtIsMissing(z[i])) {
        a.P[i] = sumOrMissing(c, a.P[i], a.X[i]);
      } else if (rtIsMissing(a.X[i])) {
        a.P[i] = kRtMissing;
      }
    }
  }

  if (!differenced) {
    // 6. Without differencing the residuals become predictions of y.
    for (int32_t i = f; i < t; ++i) {
      if (present(z[i]) && present(y[i]) && present(a.P[i])) a.P[i] = y[i] - a.P[i];
    }
    armForecastLeads(state, origin, nullptr, lead);
  } else {
    // 7. Integration: y_i = z_i + sum c_k y_(i - l_k), with predictions where y is not usable.
    const DifferenceList& list = *dependent.differencing;
    LagFactor& poly = polynomials.differencing;
    armExpandDifferencing(list.lags, list.lagCount, &poly);
    double* W = a.W;
    const int32_t integrated = integrateHere ? end : t;
    std::fill(W, W + f, kRtMissing);
    std::copy(a.P + f, a.P + integrated, W + f);
    for (int32_t i = f; i < t; ++i) {
      const bool residual = mask == nullptr ? present(W[i]) : mask[i] == 1 && present(W[i]);
      if (residual) W[i] = z[i] - W[i];
    }
    for (int32_t i = f; i < t; ++i) {
      addDifferencingTerms(poly, y, W, i, [](int32_t) { return true; });
    }
    for (int32_t i = t; i < integrated; ++i) {
      addDifferencingTerms(poly, y, W, i, [spanEnd](int32_t s) { return s < spanEnd; });
    }
    std::copy(W + f, W + integrated, a.P + f);
    if (!integrateHere) {
      // The last values the forecast integrates over: y where present, else its prediction.
      int32_t lagCount = 0;
      const int32_t D = armDifferencingOrder(dependent.differencing, &lagCount);
      std::vector<double> last(static_cast<size_t>(D), kRtMissing);
      for (int32_t k = 0; k < D; ++k) {
        const int32_t s = t - D + k;
        if (s >= 0) last[size_t(k)] = present(y[s]) ? y[s] : W[s];
      }
      armForecastLeads(state, origin, last.data(), lead);
    }
  }

  // 8. Variance ratios times the error variance.
  const double sigma2 = dependent.errorVariance;
  for (int32_t i = f; i < end; ++i) {
    a.V[i] = present(a.V[i]) && present(sigma2) ? sigma2 * a.V[i] : kRtMissing;
  }
}
