// Moment start values of an ARIMA model: the series of the fit span are trimmed, masked and
// differenced, their sample moments give MU, the input scales, Yule-Walker AR coefficients
// (extended equations for mixed models) and MA coefficients by inverting an autoregression
// fitted to the AR-filtered autocovariances (the "inverted autoregression" start values).
#include "engines/arima/preliminary_estimates.h"

#include <algorithm>
#include <cstdlib>

#include "engines/arima/arima_status.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/sample_moments.h"
#include "engines/arima/stationarity.h"
#include "interval/ar_scaling.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "runtime/rounding_level.h"

namespace {

// Gives a model the values its fit starts from, writing them straight into the model.
// armPreliminaryEstimates is the entry: it sets the mean and input scales, puts a default into
// every coefficient still missing, shrinks the factors, and then calls armArmaStartValues. That
// routine replaces the AR and MA defaults by moment estimates where the lag pattern allows it and
// otherwise leaves them standing, so the defaults must come first. Both work on pool copies of the
// span made by prepareSpanSeries, so the caller's series stay as they are.
constexpr double kFixedStart = 0.1;  // start value of coefficients no moment method covers

// One series of the span after trimming and differencing. base and baseMask hold the whole
// span (n positions, time-aligned); the usable part is values[0..length), which starts at span
// position `first`.
struct SpanSeries {
  // After preparation values equals base + first and mask equals baseMask + first. The whole-span
  // arrays are kept because the cross-covariances need both series on the same time axis.
  double* base = nullptr;
  uint8_t* baseMask = nullptr;
  double* values = nullptr;
  uint8_t* mask = nullptr;
  int32_t first = 0;
  int32_t length = 0;
  // Set from the trimmed series before differencing. While it is false, the moment routines are
  // given no mask at all.
  bool missingInside = false;
};

// Copies n values into series->base, trims leading and trailing missing values (the first kept
// position is never trailing), marks the validity of what is left and differences it in place.
void prepareSpanSeries(const double* source, int32_t n, const DifferenceList* differencing,
                       SpanSeries* series) {
  std::copy(source, source + n, series->base);
  // Clearing the whole mask first keeps the trimmed ends at 0, since only positions first to last
  // are marked below.
  std::fill(series->baseMask, series->baseMask + n, uint8_t{0});
  int32_t first = 0;
  while (first < n && rtIsMissing(series->base[first])) ++first;
  series->missingInside = false;
  // A series with no value at all gets length 0 and pointers just past its arrays. Callers must
  // test the length before they read anything.
  if (first == n) {
    series->values = series->base + n;
    series->mask = series->baseMask + n;
    series->first = n;
    series->length = 0;
    return;
  }
  int32_t last = n - 1;
  while (last > first && rtIsMissing(series->base[last])) --last;
  // For the span (missing, 4, missing, 7, 9, missing) first is 1, last is 4, the length is 4, the
  // mask reads 1, 0, 1, 1 and missingInside becomes true.
  for (int32_t t = first; t <= last; ++t) {
    const bool valid = !rtIsMissing(series->base[t]);
    series->baseMask[t] = valid ? 1 : 0;
    if (!valid) series->missingInside = true;
  }
  series->values = series->base + first;
  series->mask = series->baseMask + first;
  series->length = last - first + 1;
  if (differencing != nullptr && differencing->lagCount > 0 && differencing->lags != nullptr) {
    armApplyDifferencing(&series->values, &series->length, differencing->lagCount,
                         differencing->lags, &series->mask);
  }
  // Differencing may move the start of the usable part, so first is taken again from the pointer.
  // If values has moved from base + 1 to base + 2, first becomes 2.
  series->first = static_cast<int32_t>(series->values - series->base);
}

bool allocateSpanSeries(HostPool* pool, int32_t n, SpanSeries* series) {
  series->base = rtPoolArray<double>(pool, n);
  series->baseMask = rtPoolArray<uint8_t>(pool, n);
  return series->base != nullptr && series->baseMask != nullptr;
}

// Reads only the last lag of each factor, so the lags must be in ascending order. Factors with
// lags {1, 2} and {12} give 12; an empty list gives 0.
int32_t largestLag(int32_t count, const LagFactor* factors) {
  int32_t largest = 0;
  for (int32_t f = 0; f < count && factors != nullptr; ++f) {
    const LagFactor& factor = factors[f];
    if (factor.termCount > 0 && factor.lags != nullptr) {
      largest = std::max(largest, factor.lags[factor.termCount - 1]);
    }
  }
  return largest;
}

void fillMissing(int32_t count, LagFactor* factors) {
  for (int32_t f = 0; f < count && factors != nullptr; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      if (rtIsMissing(factors[f].coefficients[j])) factors[f].coefficients[j] = kFixedStart;
    }
  }
}

// Changes the coefficients in place. The callers size work as twice the largest lag among the
// factors passed.
void shrinkFactors(int32_t count, LagFactor* factors, double* work) {
  for (int32_t f = 0; f < count && factors != nullptr; ++f) {
    if (factors[f].termCount > 0 && factors[f].lags != nullptr) {
      armShrinkToStationary(factors[f].lags, factors[f].coefficients, factors[f].termCount, work);
    }
  }
}

// How one AR or MA factor list fits the accepted shape: at most one nonseasonal factor with lags
// 1..n and at most one seasonal factor with lags s, 2s, ..., ns (s > 1).
struct ListShape {
  // The defaults describe an empty list: both orders 0 and period 1. The two pointers refer to the
  // model's own factors, so coefficients written through them land in the model.
  int32_t nonseasonalOrder = 0;
  int32_t seasonalOrder = 0;
  int32_t period = 1;
  LagFactor* nonseasonal = nullptr;
  LagFactor* seasonal = nullptr;
};

// Lags {1, 2} and {12, 24} give nonseasonal order 2, seasonal order 2 and period 12. Lags {1, 3}
// are refused because the second lag is not 2. An empty list is accepted, while false makes the
// caller leave the coefficients as they are.
bool classifyList(int32_t count, LagFactor* factors, ListShape* shape) {
  *shape = ListShape{};
  if (count <= 0) return true;
  if (count > 2 || factors == nullptr) return false;
  for (int32_t f = 0; f < count; ++f) {
    LagFactor& factor = factors[f];
    if (factor.termCount <= 0 || factor.lags == nullptr || factor.coefficients == nullptr) {
      return false;
    }
    // The step is 64 bits wide so that its multiples cannot overflow in the comparison below.
    const int64_t step = factor.lags[0];
    if (step < 1) return false;
    for (int32_t j = 0; j < factor.termCount; ++j) {
      if (factor.lags[j] != step * (j + 1)) return false;
    }
    if (step == 1) {
      if (shape->nonseasonal != nullptr) return false;
      shape->nonseasonal = &factor;
      shape->nonseasonalOrder = factor.termCount;
    } else {
      if (shape->seasonal != nullptr) return false;
      shape->seasonal = &factor;
      shape->seasonalOrder = factor.termCount;
      shape->period = static_cast<int32_t>(step);
    }
  }
  return true;
}

// Scratch of the AR and MA steps for orders up to K over autocovariances of up to G values.
struct StepScratch {
  // One set serves all four steps in turn, so nothing in it survives from one step to the next.
  // Results that are needed later go to arrays outside it.
  double* gammaCopy;
  double* packed;
  double* filtered;
  char* flags;
  int32_t* lags;
  double* work;
};

// Yule-Walker (extended by `offset`) of order p on g: a[0] = -1, a[1..p] the coefficients.
void autoregressionStep(double tolerance, int32_t p, int32_t offset, const double* g,
                        int32_t gCount, const StepScratch& s, double* a) {
  // The sweep works on a copy because the same autocovariances are read again by later steps.
  // gCount must not exceed the room in gammaCopy.
  std::copy(g, g + gCount, s.gammaCopy);
  armYuleWalkerSweep(tolerance, p, offset, s.packed, s.gammaCopy, s.flags, s.lags, s.work,
                     s.packed + static_cast<int64_t>(p) * (p + 1) / 2);
  // The solution lies right behind the packed triangle of p(p + 1) / 2 values. For p = 2 it starts
  // at position 3, so a[1] is packed[3] and a[2] is packed[4].
  const double* border = s.packed + static_cast<int64_t>(p) * (p + 1) / 2;
  a[0] = -1.0;
  for (int32_t i = 1; i <= p; ++i) a[i] = border[i - 1];
}

void movingAverageStep(double tolerance, int32_t m, int32_t q, const double* g, int32_t gCount,
                       const StepScratch& s, double* a, double* theta, double* variance) {
  // armMaFromAutocov writes the filtered autocovariances over its gamma argument, so it too gets a
  // copy.
  std::copy(g, g + gCount, s.gammaCopy);
  armMaFromAutocov(tolerance, m, q, s.packed, s.gammaCopy, s.filtered, s.flags, s.lags, s.work, a,
                   theta, variance);
}

void writeCoefficients(LagFactor* factor, const double* values) {
  // values[0] is the leading -1 and is skipped. The value at j + 1 fits the coefficient at j only
  // because classifyList has accepted consecutive multiples of the step.
  for (int32_t j = 0; j < factor->termCount; ++j) factor->coefficients[j] = values[j + 1];
}

}  // namespace

// Needs a[1..m] on entry and autocovariances up to lag m + q, the farthest the filter below
// reaches. The MA coefficients come back in theta[1..q].
void armMaFromAutocov(double tolerance, int32_t m, int32_t q, double* packed, double* gamma,
                      double* filtered, char* flags, int32_t* lags, double* work, double* a,
                      double* theta, double* variance) {
  a[0] = -1.0;
  theta[0] = -1.0;
  if (q <= 0) {
    *variance = gamma[0];
    return;
  }
  // Autocovariances of w_t = x_t - a_1 x_(t-1) - ... - a_m x_(t-m) (sign a_0 = -1 folded in).
  for (int32_t i = 0; i <= q; ++i) {
    if (m <= 0) {
      filtered[i] = gamma[i];
      continue;
    }
    // With m = 1, a_1 = 0.5 and gamma = 1, 0.5, 0.25, lag 0 gives 1 - 0.5 + 0.25 = 0.75 and lag 1
    // gives 0.5 - 0.5 - 0.125 + 0.125 = 0. A pure autoregression thus leaves white noise for the
    // MA part.
    double sum = 0.0;
    for (int32_t j = 0; j <= m; ++j) {
      for (int32_t k = 0; k <= m; ++k) sum += a[j] * a[k] * gamma[std::abs(i + j - k)];
    }
    filtered[i] = sum;
  }
  std::copy(filtered, filtered + q + 1, gamma);

  armYuleWalkerSweep(tolerance, q, 0, packed, filtered, flags, lags, work,
                     packed + static_cast<int64_t>(q) * (q + 1) / 2);
  const double* b = packed + static_cast<int64_t>(q) * (q + 1) / 2;  // b_1..b_q at b[0..q)
  // theta_i = -psi_i, the psi weights of 1 / (1 - b_1 B - ... - b_q B^q).
  for (int32_t i = 1; i <= q; ++i) {
    // For b_1 = 0.5 and b_2 = 0.2, theta_1 is -0.5 and theta_2 is -0.2 - 0.5 * 0.5 = -0.45. Each
    // value uses the earlier ones, so i must ascend.
    double value = -b[i - 1];
    for (int32_t j = 1; j < i; ++j) value += theta[j] * b[i - j - 1];
    theta[i] = value;
  }
  armShrinkToStationary(lags, theta + 1, q, work);
  double squares = 1.0;
  for (int32_t i = 1; i <= q; ++i) squares += theta[i] * theta[i];
  *variance = filtered[0] / squares;
}

// Returns kArmStatusOk without touching the model when the factors do not have the accepted shape,
// so success does not mean that moments were used. Coefficients flagged as given are not replaced
// by moment estimates.
int32_t armArmaStartValues(ArimaDependentPart* dependent, int32_t inputCount,
                           ArimaInputPart* inputs, const ArimaSeriesInput* series, FitSpan span,
                           double tolerance, HostPool* pool) {
  if (dependent == nullptr) return kArmStatusOk;
  ListShape ma;
  ListShape ar;
  if (!classifyList(dependent->maFactorCount, dependent->maFactors, &ma)) return kArmStatusOk;
  if (!classifyList(dependent->arFactorCount, dependent->arFactors, &ar)) return kArmStatusOk;
  // One set of seasonal autocovariances serves both lists, so periods such as 12 and 4 cannot be
  // handled together. A list without a seasonal factor has period 1 and conflicts with nothing.
  if (ma.period > 1 && ar.period > 1 && ma.period != ar.period) return kArmStatusOk;
  if (series == nullptr || series->dependent == nullptr) return kArmStatusTooFewObservations;

  const int32_t start = std::max(0, span.start);
  const int32_t end = std::min(span.end, series->length);
  const int32_t n = end - start;
  if (n <= 0) return kArmStatusTooFewObservations;

  const int32_t p = ar.nonseasonalOrder;
  const int32_t q = ma.nonseasonalOrder;
  const int32_t P = ar.seasonalOrder;
  const int32_t Q = ma.seasonalOrder;
  const int64_t s = std::max(ar.period, ma.period);
  // M is the highest lag the equations use. With q = 1, Q = 1, period 12 and no AR terms it is
  // max(1, 12) = 12, so maxLag is 13, seasonalCount is 2, and the differenced series needs at
  // least 14 values.
  const int64_t M = std::max<int64_t>(p + q, (P + Q) * s);

  SpanSeries y;
  if (!allocateSpanSeries(pool, n, &y)) return kArmStatusNoMemory;
  prepareSpanSeries(series->dependent + start, n, dependent->differencing, &y);
  // The lags must fit into the data that is left, not just into the span.
  if (M + 1 >= y.length) return kArmStatusTooFewObservations;
  const int32_t maxLag = static_cast<int32_t>(M + 1);
  // The lower bound of 1 keeps the scratch arrays from being empty when the model has no AR or MA
  // terms.
  const int32_t K = std::max({p, q, P, Q, 1});
  const int32_t seasonalCount = static_cast<int32_t>((M + 1) / s) + 1;

  double* gamma = rtPoolArray<double>(pool, maxLag + 1);
  int32_t* counts = rtPoolArray<int32_t>(pool, maxLag + 1);
  double* autocovWork = rtPoolArray<double>(pool, y.length);
  double* correlations = rtPoolArray<double>(pool, maxLag + 1);
  double* scaleWork = rtPoolArray<double>(pool, 3 * int64_t{maxLag});
  double* seasonal = rtPoolArray<double>(pool, seasonalCount);
  // gammaCopy is long enough for both uses: seasonalCount is at most M + 2, which is maxLag + 1.
  StepScratch scratch{rtPoolArray<double>(pool, maxLag + 1),
                      rtPoolArray<double>(pool, int64_t{K + 1} * (K + 2) / 2),
                      rtPoolArray<double>(pool, K + 1),
                      rtPoolArray<char>(pool, K + 1),
                      rtPoolArray<int32_t>(pool, K),
                      rtPoolArray<double>(pool, armMaFromAutocovWorkDoubles(K))};
  double* arNonseasonal = rtPoolArray<double>(pool, K + 1);
  double* arSeasonal = rtPoolArray<double>(pool, K + 1);
  double* theta = rtPoolArray<double>(pool, K + 1);
  if (gamma == nullptr || counts == nullptr || autocovWork == nullptr || correlations == nullptr ||
      scaleWork == nullptr || seasonal == nullptr || scratch.gammaCopy == nullptr ||
      scratch.packed == nullptr || scratch.filtered == nullptr || scratch.flags == nullptr ||
      scratch.lags == nullptr || scratch.work == nullptr || arNonseasonal == nullptr ||
      arSeasonal == nullptr || theta == nullptr) {
    return kArmStatusNoMemory;
  }

  armSampleAutocov(y.values, y.missingInside ? y.mask : nullptr, y.length, maxLag, autocovWork,
                   counts, gamma);
  // A series without a usable variance gives no moments to start from.
  if (rtIsMissing(gamma[0]) || !(gamma[0] > 0.0)) return kArmStatusTooFewObservations;

  const bool hasArma = p + q + P + Q > 0;
  if (hasArma && y.missingInside) {
    // Moments averaged over different pair sets need not form a positive definite sequence:
    // damp the autocorrelations geometrically until they do.
    correlations[0] = 1.0;
    for (int32_t k = 1; k <= maxLag; ++k) {
      // A lag without any usable pair counts as uncorrelated, so no missing value enters the
      // scaling.
      correlations[k] = rtIsMissing(gamma[k]) ? 0.0 : gamma[k] / gamma[0];
    }
    // The first pass damps if it has to, and the second only checks the result. With f = 0.9 the
    // correlations at lags 1, 2 and 3 are multiplied by 0.9, 0.81 and 0.729. If a factor below 1
    // is still asked for after that, the routine gives up.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const double f = ivlStationaryScale(correlations, maxLag, scaleWork);
      if (rtIsMissing(f) || !(f < 1.0)) break;
      if (attempt == 1) return kArmStatusNotPositiveDefinite;
      double power = 1.0;
      for (int32_t k = 1; k <= maxLag; ++k) {
        power *= f;
        correlations[k] *= power;
      }
    }
    // Written back even when nothing was damped, because this also turns missing autocovariances
    // into 0. gamma[0] keeps its value.
    for (int32_t k = 1; k <= maxLag; ++k) gamma[k] = correlations[k] * gamma[0];
  }

  bool nonseasonalArRan = false;
  bool maRan = false;
  double maVariance = 1.0;
  if (p > 0 && dependent->arGiven == 0) {
    // The offset q moves the equations to lags beyond the reach of the MA part; with q = 0 they
    // are the ordinary Yule-Walker equations.
    autoregressionStep(tolerance, p, q, gamma, maxLag + 1, scratch, arNonseasonal);
    writeCoefficients(ar.nonseasonal, arNonseasonal);
    nonseasonalArRan = true;
  }
  if (q > 0 && dependent->maGiven == 0) {
    // Has to come after the AR step, whose coefficients in arNonseasonal filter the
    // autocovariances.
    movingAverageStep(tolerance, p, q, gamma, maxLag + 1, scratch, arNonseasonal, theta,
                      &maVariance);
    writeCoefficients(ma.nonseasonal, theta);
    maRan = true;
  }
  if (P > 0 || Q > 0) {
    // Sampling every s-th lag lets the same steps treat seasonal lags as 1, 2 and so on. With s =
    // 12 the entries are gamma[0], gamma[12], gamma[24]. The last index is at most M + 1, the end
    // of gamma.
    for (int32_t k = 0; k < seasonalCount; ++k) seasonal[k] = gamma[k * s];
    if (P > 0 && dependent->arGiven == 0) {
      autoregressionStep(tolerance, P, Q, seasonal, seasonalCount, scratch, arSeasonal);
      writeCoefficients(ar.seasonal, arSeasonal);
    }
    if (Q > 0 && dependent->maGiven == 0) {
      // theta is reused here, which is possible because the nonseasonal MA coefficients are
      // already in the model.
      movingAverageStep(tolerance, P, Q, seasonal, seasonalCount, scratch, arSeasonal, theta,
                        &maVariance);
      writeCoefficients(ma.seasonal, theta);
      maRan = true;
    }
  }

  int32_t denominatorLag = 0;
  for (int32_t i = 0; i < inputCount && inputs != nullptr; ++i) {
    denominatorLag =
        std::max(denominatorLag, largestLag(inputs[i].denFactorCount, inputs[i].denFactors));
  }
  if (denominatorLag > 0) {
    double* shrinkWork = rtPoolArray<double>(pool, 2 * int64_t{denominatorLag});
    if (shrinkWork == nullptr) return kArmStatusNoMemory;
    // inputs needs no null test here: a positive denominatorLag can only come from a list that
    // exists. Numerator factors are not shrunk.
    for (int32_t i = 0; i < inputCount; ++i) {
      shrinkFactors(inputs[i].denFactorCount, inputs[i].denFactors, shrinkWork);
    }
  }

  // Turns the mean in constValue into the constant of the AR equation, so it must follow the AR
  // steps. A mean of 10 with factor sums 0.5 and 0.2 gives 10 * 0.5 * 0.8 = 4. The product is
  // applied on each call, so constValue has to hold the mean again before another one.
  if (dependent->noIntercept == 0 && !rtIsMissing(dependent->constValue)) {
    double product = 1.0;
    for (int32_t f = 0; f < dependent->arFactorCount; ++f) {
      double sum = 0.0;
      for (int32_t j = 0; j < dependent->arFactors[f].termCount; ++j) {
        const double c = dependent->arFactors[f].coefficients[j];
        if (!rtIsMissing(c)) sum += c;
      }
      product *= 1.0 - sum;
    }
    dependent->constValue *= product;
  }

  if (q >= 1) {
    dependent->errorVariance = maRan ? maVariance : 1.0;
  } else {
    double variance = gamma[0];
    // The innovation variance of the autoregression: with a_1 = 0.6 and gamma = 2, 1.2 it is 2 -
    // 0.6 * 1.2 = 1.28. When the AR coefficients were given, the step did not run and gamma[0]
    // stands.
    if (nonseasonalArRan) {
      for (int32_t k = 1; k <= p; ++k) variance -= arNonseasonal[k] * gamma[k];
    }
    dependent->errorVariance = variance;
  }
  return kArmStatusOk;
}

// Values go into the model as they are found, so after an error it may already hold a new mean or
// some scales. Nothing is rolled back here.
int32_t armPreliminaryEstimates(ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                                double tolerance, HostPool* pool) {
  if (model == nullptr || model->dependent == nullptr || series == nullptr ||
      series->dependent == nullptr) {
    return kArmStatusTooFewObservations;
  }
  ArimaDependentPart* dependent = model->dependent;
  const int32_t inputCount = model->inputs != nullptr ? std::max(0, model->inputCount) : 0;
  const int32_t start = std::max(0, span.start);
  const int32_t end = std::min(span.end, series->length);
  const int32_t n = end - start;
  if (n <= 0) return kArmStatusTooFewObservations;

  // Sizes the lag arrays for the longest input delay. D = 2 makes lagsNeeded 3, and cross then has
  // 7 places for lags -3 to 3.
  int32_t D = 0;
  for (int32_t i = 0; i < inputCount; ++i) {
    const DifferenceList* d = model->inputs[i].differencing;
    if (d != nullptr) D = std::max(D, d->delay);
  }
  const int32_t lagsNeeded = D + 1;

  int32_t* counts = rtPoolArray<int32_t>(pool, 2 * int64_t{D} + 3);
  double* cross = rtPoolArray<double>(pool, 2 * int64_t{D} + 3);
  double* gamma = rtPoolArray<double>(pool, int64_t{D} + 2);
  double* work = rtPoolArray<double>(pool, n);
  double* dependentCopy = rtPoolArray<double>(pool, n);
  SpanSeries y;
  SpanSeries x;
  if (counts == nullptr || cross == nullptr || gamma == nullptr || work == nullptr ||
      dependentCopy == nullptr || !allocateSpanSeries(pool, n, &y) ||
      (inputCount > 0 && !allocateSpanSeries(pool, n, &x))) {
    return kArmStatusNoMemory;
  }

  prepareSpanSeries(series->dependent + start, n, dependent->differencing, &y);
  if (lagsNeeded >= y.length) return kArmStatusTooFewObservations;

  armSampleAutocov(y.values, y.missingInside ? y.mask : nullptr, y.length, lagsNeeded, work, counts,
                   gamma);
  if (rtIsMissing(gamma[0])) return kArmStatusTooFewObservations;
  // Constant when the differenced series varies no more than the rounding of the span's values.
  if (rtVarianceIsRounding(gamma[0], rtLargestMagnitude(series->dependent + start, n)))
    return kArmStatusConstantSeries;
  double sum = 0.0;
  int32_t valid = 0;
  for (int32_t t = 0; t < y.length; ++t) {
    // The sum runs over the differenced series, so the mean is that of the differences when the
    // model has any.
    if (y.mask[t] == 1) {
      sum += y.values[t];
      ++valid;
    }
  }
  const double mean = sum / valid;  // valid > 0: gamma_0 exists
  // A mean that is already present is kept. constValue receives the plain mean here, and
  // armArmaStartValues later scales it by the AR factors.
  if (dependent->noIntercept == 0 && rtIsMissing(dependent->mu)) {
    dependent->mu = mean;
    dependent->constValue = mean;
  }

  for (int32_t i = 0; i < inputCount; ++i) {
    ArimaInputPart& input = model->inputs[i];
    // An input the caller did not supply, by count or by a null pointer, is reported as having no
    // overlap.
    const double* source =
        i < series->inputCount && series->inputs != nullptr ? series->inputs[i] : nullptr;
    if (source == nullptr) return kArmStatusInputNoOverlap;
    prepareSpanSeries(source + start, n, input.differencing, &x);
    if (x.length <= 0 || y.length <= 0) return kArmStatusInputNoOverlap;
    // Renewed for each input, so y.base stays as prepared whatever the call does with its array.
    std::copy(y.base, y.base + n, dependentCopy);
    // A gap in either series passes both masks, so that a pair counts only where both sides are
    // valid.
    const bool masked = y.missingInside || x.missingInside;
    double varY = 0.0;
    double varX = 0.0;
    int32_t noOverlap = 0;
    const int32_t L =
        armSampleCrossCov(lagsNeeded, dependentCopy, masked ? y.baseMask : nullptr, y.first,
                          y.first + y.length - 1, x.base, masked ? x.baseMask : nullptr, x.first,
                          x.first + x.length - 1, counts, cross, &varY, &varX, &noOverlap);
    if (noOverlap != 0 || rtIsMissing(varX)) return kArmStatusInputNoOverlap;
    // Checked even when the scale is already known, so a constant input fails the model in either
    // case. It also keeps the division below away from a vanishing variance.
    if (rtVarianceIsRounding(varX, rtLargestMagnitude(source + start, n)))
      return kArmStatusConstantSeries;
    if (rtIsMissing(input.scale)) {
      const int32_t delay = input.differencing != nullptr ? input.differencing->delay : 0;
      // The overlap must reach the delay and hold a pair there to say anything about the scale.
      if (std::abs(delay) > L || rtIsMissing(cross[L + delay])) {
        return kArmStatusTooFewObservations;
      }
      // The slope of a regression on the delayed input: a cross-covariance of 6 over an input
      // variance of 3 gives a scale of 2.
      input.scale = cross[L + delay] / varX;
    }
  }

  // Coefficients that no moment covers start at 0.1; a missing value never reaches the fit.
  fillMissing(dependent->maFactorCount, dependent->maFactors);
  fillMissing(dependent->arFactorCount, dependent->arFactors);
  for (int32_t i = 0; i < inputCount; ++i) {
    fillMissing(model->inputs[i].numFactorCount, model->inputs[i].numFactors);
    fillMissing(model->inputs[i].denFactorCount, model->inputs[i].denFactors);
  }
  // Parameter values that were fixed, marked by parmSet, must reach the fit unchanged, so their AR
  // and MA factors are not shrunk here.
  if (dependent->parmSet == 0) {
    const int32_t largest = std::max(largestLag(dependent->arFactorCount, dependent->arFactors),
                                     largestLag(dependent->maFactorCount, dependent->maFactors));
    if (largest > 0) {
      double* shrinkWork = rtPoolArray<double>(pool, 2 * int64_t{largest});
      if (shrinkWork == nullptr) return kArmStatusNoMemory;
      shrinkFactors(dependent->arFactorCount, dependent->arFactors, shrinkWork);
      shrinkFactors(dependent->maFactorCount, dependent->maFactors, shrinkWork);
    }
  }

  const int32_t status =
      armArmaStartValues(dependent, inputCount, model->inputs, series, span, tolerance, pool);
  if (status == kArmStatusOk) return kArmStatusOk;
  // Memory failure keeps its own code because armStatusToObject gives it a status of its own, -1.
  // Too few observations or a sequence that is not positive definite are both passed on as failed
  // start values.
  if (status == kArmStatusNoMemory) return kArmStatusNoMemory;
  return kArmStatusStartValuesFailed;
}
