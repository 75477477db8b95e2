// Shared steps of the forward pass, the smoother and the gradient filter: the tolerances of a
// run, the checks of the three records against each other and the workspace, the default
// positioning of the observation and system pointers when the data give no callbacks, the
// products with an observation row, and the small array helpers of the three passes.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/numeric_limits.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

// Singularity tolerance of the diffuse factorization: t when t > 0, else about sqrt(2^-53).
constexpr double ssnSingularityTolerance(double t) { return t > 0 ? t : kRtSqrtHalfEpsilonRounded; }
// Variance below which a prediction error variance counts as zero: 1e-4 t, else 1e-12.
constexpr double ssnVarianceTolerance(double t) { return t > 0 ? 1e-4 * t : 1e-12; }
// The unit of the run's variances: its varianceUnit when positive, else 1.
inline double ssnVarianceUnit(const FilterRun* run) {
  return run != nullptr && run->varianceUnit > 0 ? run->varianceUnit : 1.0;
}

// The unit of the run's v^2 / F: its errorUnit when positive, else 1.
inline double ssnErrorUnit(const FilterRun* run) {
  return run != nullptr && run->errorUnit > 0 ? run->errorUnit : 1.0;
}

// p_t of the layout (0 outside the layout's n + h time points).
int32_t ssnSeriesCount(const FilterObsLayout* layout, int64_t time);
// The response values of the layout's first `times` time points: the sum of their p_t.
int64_t ssnValueCount(const FilterObsLayout* layout, int64_t times);

// 0 when the system, the data, the run and its workspace agree and hold what a pass needs;
// kSsnInconsistent otherwise (dimensions or diffuse counts that differ, a layout other than the
// workspace's, missing operations or data arrays, a gradient run without a model state, the
// lag-one option without a mode-3 workspace).
int32_t ssnCheckPassRecords(const FilterSystem* system, const FilterData* data,
                            const FilterRun* run);

// Observation pointers of the step record at the observation offset `offset` (observations
// before the time) and the time's first row: the default moves of the data.
void ssnPlaceObservations(const FilterSystem* system, const FilterData* data, int64_t offset,
                          FilterStepData* step);

// System step record at time `time` by the default moves of the data.
void ssnPlaceSystemStep(const FilterData* data, int32_t time, FilterSystemStep* step);

// Z_i v for the a = step->a state values v, through the observation fast path when there is
// one; a caller that knows a as a constant hands it in (its loop then unrolls). Inline: the
// gradient filter takes several a step for each parameter.
template <class Order>
[[gnu::always_inline]] inline double ssnObsRowDot(const FilterStepData* step, int32_t series,
                                                  const double* v, Order a) {
  if (const ObservationOps* fast = step->observationOps; fast != nullptr) {
    double out = 0.0;
    fast->prediction(fast, series, v, 1, &out);
    return out;
  }
  return a > 0 ? ssnVecDot(step->rows + int64_t{series} * a, v, a) : 0.0;
}
inline double ssnObsRowDot(const FilterStepData* step, int32_t series, const double* v) {
  return ssnObsRowDot(step, series, v, step->a);
}

// out (b values) = Z_i M for an a by b matrix M: through the observation fast path (column by
// column, with `column` as a values of scratch), the zero-skipping product for sparse rows, or
// the plain product.
void ssnObsRowTimesMatrix(const FilterStepData* step, int32_t series, const double* M, double* out,
                          double* column);

namespace ssn_detail {

// Runs `body` with the state order a: as a constant for the small orders of the common models
// (their loops then unroll into straight products and sums, the same ones in the same order),
// as a plain value otherwise.
template <class Body>
[[gnu::always_inline]] inline void withStateOrder(int32_t a, Body&& body) {
  switch (a) {
    case 1:
      return body(std::integral_constant<int32_t, 1>{});
    case 2:
      return body(std::integral_constant<int32_t, 2>{});
    case 3:
      return body(std::integral_constant<int32_t, 3>{});
    case 4:
      return body(std::integral_constant<int32_t, 4>{});
    case 5:
      return body(std::integral_constant<int32_t, 5>{});
    case 6:
      return body(std::integral_constant<int32_t, 6>{});
    case 7:
      return body(std::integral_constant<int32_t, 7>{});
    case 8:
      return body(std::integral_constant<int32_t, 8>{});
    case 11:
      return body(std::integral_constant<int32_t, 11>{});
    case 12:
      return body(std::integral_constant<int32_t, 12>{});
    case 13:
      return body(std::integral_constant<int32_t, 13>{});
    default:
      return body(a);
  }
}

// Whether element j's derivative filter runs.
inline bool elementIsActive(const FilterModelState* model, int32_t j) {
  return model->elementActive == nullptr || model->elementActive[j] == 1;
}

// accumulator[j] += value, where the model state keeps that accumulator (it may be null).
inline void addTo(double* accumulator, int32_t j, double value) {
  if (accumulator != nullptr) accumulator[j] += value;
}

inline void copyValues(double* to, const double* from, int64_t count) {
  if (count > 0 && to != from) std::memcpy(to, from, static_cast<size_t>(count) * sizeof(double));
}

inline void clearValues(double* to, int64_t count) {
  if (count > 0) std::memset(to, 0, static_cast<size_t>(count) * sizeof(double));
}

// M (rows by columns) += alpha u v', skipping the rows where alpha u_i is zero (the observation
// rows and gains of structural models are mostly zeros).
inline void addOuter(double* M, int32_t rows, int32_t columns, double alpha, const double* u,
                     const double* v) {
  for (int32_t i = 0; i < rows; ++i) {
    const double scale = alpha * u[i];
    if (scale == 0.0) continue;
    double* row = M + int64_t{i} * columns;
    for (int32_t j = 0; j < columns; ++j) row[j] += scale * v[j];
  }
}

// M = In + alpha u v': addOuter on a copy of In, without the copy (a row whose scale is zero
// is copied, the others take the same products and sums), M apart from In, u and v.
inline void addOuterFrom(double* __restrict M, const double* __restrict In, int32_t rows,
                         int32_t columns, double alpha, const double* __restrict u,
                         const double* __restrict v) {
  for (int32_t i = 0; i < rows; ++i) {
    const double scale = alpha * u[i];
    double* row = M + int64_t{i} * columns;
    const double* from = In + int64_t{i} * columns;
    if (scale == 0.0) {
      for (int32_t j = 0; j < columns; ++j) row[j] = from[j];
      continue;
    }
    for (int32_t j = 0; j < columns; ++j) row[j] = from[j] + scale * v[j];
  }
}

// One term alpha u v' of addOuters.
struct OuterTerm {
  double alpha;
  const double* u;
  const double* v;
};

// M += the three terms, as addOuter of each in turn (the rows where alpha u_i is zero skipped
// for that term), in one pass over M: each element takes the same products and sums in the
// same order, and a row whose three scales are not zero is read and written once. M apart
// from the vectors.
inline void addOuters(double* __restrict M, int32_t rows, int32_t columns,
                      const OuterTerm (&terms)[3]) {
  const double* __restrict v0 = terms[0].v;
  const double* __restrict v1 = terms[1].v;
  const double* __restrict v2 = terms[2].v;
  for (int32_t i = 0; i < rows; ++i) {
    const double s0 = terms[0].alpha * terms[0].u[i];
    const double s1 = terms[1].alpha * terms[1].u[i];
    const double s2 = terms[2].alpha * terms[2].u[i];
    double* __restrict row = M + int64_t{i} * columns;
    if (s0 != 0.0 && s1 != 0.0 && s2 != 0.0) {
      for (int32_t j = 0; j < columns; ++j)
        row[j] = ((row[j] + s0 * v0[j]) + s1 * v1[j]) + s2 * v2[j];
      continue;
    }
    if (s0 != 0.0)
      for (int32_t j = 0; j < columns; ++j) row[j] += s0 * v0[j];
    if (s1 != 0.0)
      for (int32_t j = 0; j < columns; ++j) row[j] += s1 * v1[j];
    if (s2 != 0.0)
      for (int32_t j = 0; j < columns; ++j) row[j] += s2 * v2[j];
  }
}

}  // namespace ssn_detail

// out (a values) = P z' for the packed a by a P and a row z of the step's shape, out apart from
// P and z: the zero-skipping product for sparse rows, with the state order as a constant, else
// the plain product. Inline: the passes form it at every step, for P and for each dP.
[[gnu::always_inline]] inline void ssnCovarianceTimesRow(const FilterStepData* step,
                                                         const double* P, const double* z,
                                                         double* out) {
  const int32_t a = step->a;
  if (a == 0) return;
  if (step->sparseRows)
    ssn_detail::withStateOrder(
        a, [&](auto order) { ssn_detail::symTimesSelectionRow(out, P, z, order); });
  else
    ssnSymTimesMatT(out, P, z, a, 1);
}
