// The MEDIAN and MEAN inverses of forecast series, their per-point entries for the integrated
// transforms, and the ARIMA engine's inverse of its forecasts, which takes the normal weight
// table from the engine's pool and clears values too large to be used downstream.
#include <cmath>
#include <cstdint>

#include "engines/arima/series_transform.h"
#include "engines/arima/transform_inverse_points.h"
#include "engines/arima/transform_points.h"
#include "runtime/missing.h"

namespace {

using PointInverse = int32_t (*)(int32_t code, double z, double sigma, double parameter, int32_t n,
                                 int32_t b, const double* table, double* value, double* error);

// Adapters such as this one give a closed-form inverse the PointInverse signature, so that
// inverseSeries can call every inverse through one pointer. The unnamed arguments (code, n, b and
// table) are ignored, which is why a null table does no harm here.
int32_t logMedian(int32_t, double z, double s, double c, int32_t, int32_t, const double*, double* v,
                  double* e) {
  return arm_transform::logMedianPoint(z, s, c, v, e);
}
int32_t logMean(int32_t, double z, double s, double c, int32_t, int32_t, const double*, double* v,
                double* e) {
  return arm_transform::logMeanPoint(z, s, c, v, e);
}
int32_t sqrtMedian(int32_t, double z, double s, double c, int32_t, int32_t, const double*,
                   double* v, double* e) {
  return arm_transform::sqrtMedianPoint(z, s, c, v, e);
}
int32_t sqrtMean(int32_t, double z, double s, double c, int32_t, int32_t, const double*, double* v,
                 double* e) {
  return arm_transform::sqrtMeanPoint(z, s, c, v, e);
}

// Runs one inverse over the series. Codes without a transform copy the forecasts and their
// errors (the identity maps both unchanged).
int32_t inverseSeries(const double* forecasts, const double* standardErrors, int64_t count,
                      int32_t code, double parameter, int32_t n, int32_t b, double* table,
                      double* values, double* valueErrors, bool median) {
  // An empty series is refused with -1, not treated as trivially done.
  if (count < 1 || forecasts == nullptr || standardErrors == nullptr || values == nullptr ||
      valueErrors == nullptr) {
    return -1;
  }
  // This branch comes before the parameter and table checks, so without a transform neither of
  // them matters.
  if (!arm_transform::isTransformCode(code)) {
    for (int64_t i = 0; i < count; ++i) {
      values[i] = forecasts[i];
      valueErrors[i] = standardErrors[i];
    }
    return 0;
  }
  // A missing parameter is let through and goes on to effectiveParameter; any other non-finite one
  // is refused before a value is written.
  if (!rtIsMissing(parameter) && !std::isfinite(parameter)) return -1;
  PointInverse point = nullptr;
  if (code == kArmTransformLog) {
    point = median ? logMedian : logMean;
  } else if (code == kArmTransformSqrt) {
    point = median ? sqrtMedian : sqrtMean;
  } else {
    if (table == nullptr || n < 1 || b < 1) return -1;
    // A missing first entry marks a table that is not filled yet. The weights are written into the
    // caller's array, so a second call with the same table finds them there.
    if (rtIsMissing(table[0])) armNormalWeights(n, b, table);
    point = median ? arm_transform::integratedMedianPoint : arm_transform::integratedMeanPoint;
  }
  const double effective = arm_transform::effectiveParameter(code, parameter);
  int32_t result = 0;
  for (int64_t i = 0; i < count; ++i) {
    // The point writes to locals and its inputs are passed by value, so values may be the
    // forecasts array itself and valueErrors the standardErrors array.
    double value = 0.0;
    double error = 0.0;
    const int32_t status =
        point(code, forecasts[i], standardErrors[i], effective, n, b, table, &value, &error);
    values[i] = value;
    valueErrors[i] = error;
    // A status of 1 is remembered but does not stop the loop: point statuses 0, 1, 0 give 1, with
    // all three points written.
    if (status == 1) result = 1;
  }
  return result;
}

// A per-point MEAN entry: refuses (-1, nothing written) without a filled table.
int32_t meanPoint(int32_t code, double forecast, double standardError, double parameter, int32_t n,
                  int32_t b, const double* table, double* value, double* valueError) {
  // The table is const here, so it cannot be filled on demand as inverseSeries does; the caller
  // must have filled it beforehand.
  if (table == nullptr || rtIsMissing(table[0]) || n < 1 || b < 1 || value == nullptr ||
      valueError == nullptr) {
    return -1;
  }
  if (!rtIsMissing(parameter) && !std::isfinite(parameter)) return -1;
  return arm_transform::integratedMeanPoint(code, forecast, standardError,
                                            arm_transform::effectiveParameter(code, parameter), n,
                                            b, table, value, valueError);
}

}  // namespace

// Gives -1 when the arguments are refused, 1 when at least one point reported 1, else 0. The table
// may be null for the log and square root codes and for codes without a transform; otherwise it is
// read and, if its first entry is missing, filled.
int32_t armInverseMedian(const double* forecasts, const double* standardErrors, int64_t count,
                         int32_t code, double parameter, int32_t n, int32_t b, double* table,
                         double* values, double* valueErrors) {
  return inverseSeries(forecasts, standardErrors, count, code, parameter, n, b, table, values,
                       valueErrors, true);
}

// Same contract and table handling as armInverseMedian; only the point function chosen differs.
int32_t armInverseMean(const double* forecasts, const double* standardErrors, int64_t count,
                       int32_t code, double parameter, int32_t n, int32_t b, double* table,
                       double* values, double* valueErrors) {
  return inverseSeries(forecasts, standardErrors, count, code, parameter, n, b, table, values,
                       valueErrors, false);
}

int32_t armMeanLogitPoint(double forecast, double standardError, double scale, int32_t n, int32_t b,
                          const double* table, double* value, double* valueError) {
  return meanPoint(kArmTransformLogit, forecast, standardError, scale, n, b, table, value,
                   valueError);
}

int32_t armMeanBoxCoxPoint(double forecast, double standardError, double lambda, int32_t n,
                           int32_t b, const double* table, double* value, double* valueError) {
  return meanPoint(kArmTransformBoxCox, forecast, standardError, lambda, n, b, table, value,
                   valueError);
}

int32_t armMeanShiftedBoxCoxPoint(double forecast, double standardError, double lambda, int32_t n,
                                  int32_t b, const double* table, double* value,
                                  double* valueError) {
  return meanPoint(kArmTransformShiftedBoxCox, forecast, standardError, lambda, n, b, table, value,
                   valueError);
}

int32_t armInverseForecasts(const double* forecasts, const double* standardErrors, int32_t count,
                            int32_t code, double parameter, int32_t option, HostPool* pool,
                            double* values, double* valueErrors) {
  // These codes never read the weights, so they get a one-element table, which keeps the
  // allocation size above zero. The others need n + 1 entries.
  const bool closedForm =
      code == kArmTransformNone || code == kArmTransformLog || code == kArmTransformSqrt;
  const int32_t n = closedForm ? 0 : kArmStandardWeightCount;
  const int32_t b = closedForm ? 0 : kArmStandardNodesPerSd;
  const int64_t tableSize = closedForm ? 1 : int64_t{n} + 1;
  if (pool == nullptr || pool->allocate == nullptr) return kArmStatusNoMemory;
  auto* table = static_cast<double*>(
      pool->allocate(pool, tableSize * static_cast<int64_t>(sizeof(double)), kPoolZeroFill));
  if (table == nullptr) return kArmStatusNoMemory;
  // The table is scratch of this call only: handed back to the pool on every way out.
  struct TableRelease {
    HostPool* pool;
    double* table;
    // Runs only for a table that was allocated, since the null check comes before the guard is
    // built. A pool without a free function simply keeps the block.
    ~TableRelease() {
      if (pool->free != nullptr) pool->free(pool, table);
    }
  } release{pool, table};

  // The weights must be filled here: the zero-filled table starts with 0, not the missing value,
  // so inverseSeries would take it as already filled and use zero weights.
  if (code != kArmTransformNone && n > 0 && b > 0 && armNormalWeights(n, b, table) < 0) {
    return kArmStatusTransformFailed;
  }
  // Any option other than kArmInverseMedian selects the mean.
  const int32_t result = option == kArmInverseMedian
                             ? armInverseMedian(forecasts, standardErrors, count, code, parameter,
                                                n, b, table, values, valueErrors)
                             : armInverseMean(forecasts, standardErrors, count, code, parameter, n,
                                              b, table, values, valueErrors);
  // Only negative results fail the call. A result of 1 goes on to the clearing loop below.
  if (result < 0) return kArmStatusTransformFailed;
  // The count is at least 1 here, because the inverse has already refused anything less. Dividing
  // by it keeps the sum of all values within the bound: with 4 forecasts, each may reach a quarter
  // of it.
  const double limit = kArmOverflowBound / count;
  for (int32_t i = 0; i < count; ++i) {
    // Written as a negated <= so that a NaN, which fails every comparison, is cleared too. Only
    // the value is tested; its error is cleared along with it, so the two go missing together.
    if (rtIsMissing(values[i]) || !(std::fabs(values[i]) <= limit)) {
      values[i] = kRtMissing;
      valueErrors[i] = kRtMissing;
    }
  }
  // Cleared points do not change the status, so callers have to look for missing values
  // themselves.
  return 0;
}
