// The evaluation of the weight estimation: the model's passes over the series feed a packed
// cross-product matrix of (dp/dw_1 .. dp/dw_k, e); sweeping its weight pivots gives the
// Gauss-Newton direction -(JᵀJ)⁻¹Jᵀe, the residual sum of squares that direction would leave
// (hence the relative offset) and the inverse whose diagonal feeds the standard errors.
// Projected problems over the weights that can still move give the directions the bounded step
// falls back on when some weights lie on their bounds.
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/weight_estimation.h"
#include "interval/packed_index.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"

namespace {

// Sweep tolerances: a pivot is refused when its current diagonal is not above
// (its unswept diagonal + kPivotFloor) × τ.
constexpr double kPivotFloor = 1.232595164407832e-32;
constexpr double kOneFreeTolerance = 1e-18;
constexpr double kTwoFreeTolerance = 1e-12;
// A pass may not meet more missing values than this.
constexpr double kMissingLimit = 2147483647.0;
constexpr int32_t kNotEvaluated = 2147483647;

constexpr int32_t kMaxPacked = kEsmMaxCrossOrder * (kEsmMaxCrossOrder + 1) / 2;

// Sweeps pivots `pivots[0..count)` of the packed matrix of order n in order; pivot p is refused
// when its current diagonal is not above (referenceDiagonal[p] + floor)·τ. flags[j] becomes '1'
// for each accepted pivot j. Returns the number accepted.
int32_t sweepPivots(double* a, int32_t n, const int32_t* pivots, int32_t count,
                    const double* referenceDiagonal, double tau, char* flags) {
  double work[kEsmMaxCrossOrder];
  int32_t accepted = 0;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t j = pivots[p];
    ssnPackedSweep(a, j, n, flags, work, (referenceDiagonal[p] + kPivotFloor) * tau);
    if (flags[j] == '1') ++accepted;
  }
  return accepted;
}

// The relative offset sqrt(1 - residual / sse): the share of the error sum of squares that the
// direction explains, 0 when the sum is not above the reference.
double relativeOffset(double residual, double sse, double referenceSse) {
  if (!(sse > 1e-12 * referenceSse) || !(sse > 0.0)) return 0.0;
  const double rest = 1.0 - esmClampedQuotient(residual, sse);
  if (rest > 1.0) return 1.0;
  if (rest > 0.0) return std::sqrt(rest);
  return 0.0;
}

// Scales the vector to length at most 1; returns min(length, 1).
double capLength(double* d, int32_t count) {
  double length = 0.0;
  for (int32_t j = 0; j < count; ++j) length += d[j] * d[j];
  length = std::sqrt(length);
  if (length > 1.0) {
    for (int32_t j = 0; j < count; ++j) d[j] /= length;
    return 1.0;
  }
  return length;
}

// The sub-problem of the weights `chosen[0..count)` and the error column: its own packed matrix
// of order count + 1 taken from the full unswept one.
void gatherSubproblem(const double* full, int32_t errorIndex, const int32_t* chosen, int32_t count,
                      double* sub) {
  for (int32_t r = 0; r <= count; ++r) {
    const int32_t fr = r < count ? chosen[r] : errorIndex;
    for (int32_t c = 0; c <= r; ++c) {
      const int32_t fc = c < count ? chosen[c] : errorIndex;
      sub[ivlPackedIndex(r, c)] = full[ivlPackedIndex(fr, fc)];
    }
  }
}

// Gauss-Newton direction of the weights `chosen` alone (one or two of them), its relative
// offset and its length; the other weights' entries of `direction` are 0. With two weights a
// refused pivot is retried on a copy whose diagonal is damped by the Marquardt multiplier.
double projectedDirection(const double* full, int32_t k, const int32_t* chosen, int32_t count,
                          double tau, double multiplier, double referenceSse, double* direction,
                          double* length) {
  double sub[kMaxPacked];
  gatherSubproblem(full, k, chosen, count, sub);
  const double sse = sub[ivlPackedIndex(count, count)];
  double diagonal[2];
  int32_t pivots[2];
  for (int32_t p = 0; p < count; ++p) {
    diagonal[p] = sub[ivlPackedIndex(p, p)];
    pivots[p] = p;
  }
  double swept[kMaxPacked];
  for (int32_t i = 0; i < kMaxPacked; ++i) swept[i] = sub[i];
  char flags[kEsmMaxCrossOrder] = {'0', '0', '0', '0'};
  const int32_t accepted = sweepPivots(swept, count + 1, pivots, count, diagonal, tau, flags);
  const double offset = relativeOffset(swept[ivlPackedIndex(count, count)], sse, referenceSse);
  const double* source = swept;
  char dampedFlags[kEsmMaxCrossOrder] = {'0', '0', '0', '0'};
  double damped[kMaxPacked];
  if (count == 2 && accepted < count && multiplier > 1.0) {
    for (int32_t i = 0; i < kMaxPacked; ++i) damped[i] = sub[i];
    for (int32_t p = 0; p < count; ++p) damped[ivlPackedIndex(p, p)] *= multiplier;
    sweepPivots(damped, count + 1, pivots, count, diagonal, tau, dampedFlags);
    source = damped;
  }
  const char* used = source == swept ? flags : dampedFlags;
  double d[2] = {0.0, 0.0};
  for (int32_t p = 0; p < count; ++p) {
    if (used[p] == '1') d[p] = -source[ivlPackedIndex(count, p)];
  }
  *length = capLength(d, count);
  for (int32_t j = 0; j < k; ++j) direction[j] = 0.0;
  for (int32_t p = 0; p < count; ++p) direction[chosen[p]] = d[p];
  return offset;
}

// The projected problems of a point that has weights on their bounds (bounded fits only).
void projectedProblems(const double* full, int32_t k, double multiplier, double referenceSse,
                       EsmWeightIterate* it) {
  if (k == 2 && it->interiorCount <= 1) {
    const int32_t chosen[1] = {it->side[0] != 0 ? 1 : 0};
    it->relativeOffsets[1] =
        projectedDirection(full, k, chosen, 1, kOneFreeTolerance, 1.0, referenceSse,
                           it->oneFreeDirections, &it->oneFreeLength);
    return;
  }
  if (k != 3) return;
  int32_t pair[2];
  int32_t found = 0;
  if (it->freeCount == 2) {
    for (int32_t j = 0; j < 3; ++j) {
      if (it->stuck[j] == 0 && found < 2) pair[found++] = j;
    }
  } else if (it->interiorCount == 2) {
    for (int32_t j = 0; j < 3; ++j) {
      if (it->side[j] == 0 && found < 2) pair[found++] = j;
    }
  }
  if (found == 2) {
    it->relativeOffsets[2] =
        projectedDirection(full, k, pair, 2, kTwoFreeTolerance, multiplier, referenceSse,
                           it->twoFreeDirections, &it->twoFreeLength);
  }
  if (it->interiorCount <= 1) {
    int32_t single = 2;  // the last weight when none lies inside
    for (int32_t j = 2; j >= 0; --j) {
      if (it->side[j] == 0) single = j;
    }
    const int32_t chosen[1] = {single};
    it->relativeOffsets[1] =
        projectedDirection(full, k, chosen, 1, kOneFreeTolerance, 1.0, referenceSse,
                           it->oneFreeDirections, &it->oneFreeLength);
  }
}

// From the accumulated cross products to the point's statistics and directions.
void finishEvaluation(const EsmState* state, const EsmFitWork* work, const double* cross,
                      EsmWeightIterate* it) {
  const EsmWeightModel& model = *work->model;
  const int32_t k = model.weightCount;
  const int32_t order = k + 1;
  const double sse = cross[ivlPackedIndex(k, k)];
  it->meanSquaredError = sse / it->usedCount;

  const double divisor = model.gradientByUsedCount ? it->usedCount : work->count;
  double diagonal[kEsmMaxWeights];
  double squares = 0.0;
  for (int32_t j = 0; j < k; ++j) {
    it->gradient[j] = 2.0 * cross[ivlPackedIndex(k, j)] / divisor;
    squares += it->gradient[j] * it->gradient[j];
    diagonal[j] = cross[ivlPackedIndex(j, j)];
  }
  it->gradientLength = std::sqrt(squares);
  const double lambda = model.useMarquardt ? work->marquardt : 0.0;
  const double multiplier = lambda > 0.0 ? 1.0 + lambda : 1.0;

  if (state->boundsGiven != 0 && it->interiorCount < k) {
    projectedProblems(cross, k, multiplier, work->referenceSse, it);
  }

  // The full problem: every weight pivot in order.
  double swept[kMaxPacked];
  const int32_t packed = order * (order + 1) / 2;
  for (int32_t i = 0; i < packed; ++i) swept[i] = cross[i];
  char flags[kEsmMaxCrossOrder] = {'0', '0', '0', '0'};
  const int32_t pivots[kEsmMaxWeights] = {0, 1, 2};
  it->rank = sweepPivots(swept, order, pivots, k, diagonal, model.fullTolerance, flags);
  it->relativeOffsets[0] = 0.0;
  it->relativeOffsets[k] = relativeOffset(swept[ivlPackedIndex(k, k)], sse, work->referenceSse);

  // With λ the direction comes from a copy whose diagonal is damped, swept on exactly the
  // pivots the undamped sweep accepted.
  const double* source = swept;
  char dampedFlags[kEsmMaxCrossOrder] = {'0', '0', '0', '0'};
  double damped[kMaxPacked];
  if (lambda > 0.0) {
    for (int32_t i = 0; i < packed; ++i) damped[i] = cross[i];
    for (int32_t j = 0; j < k; ++j) damped[ivlPackedIndex(j, j)] *= multiplier;
    int32_t acceptedPivots[kEsmMaxWeights];
    double acceptedDiagonal[kEsmMaxWeights];
    int32_t count = 0;
    for (int32_t j = 0; j < k; ++j) {
      if (flags[j] != '1') continue;
      acceptedPivots[count] = j;
      acceptedDiagonal[count++] = diagonal[j];
    }
    sweepPivots(damped, order, acceptedPivots, count, acceptedDiagonal, model.fullTolerance,
                dampedFlags);
    source = damped;
  }
  const char* sourceFlags = source == swept ? flags : dampedFlags;
  for (int32_t j = 0; j < k; ++j) {
    it->fullDirection[j] = sourceFlags[j] == '1' ? -source[ivlPackedIndex(k, j)] : 0.0;
  }
  it->directionLength = capLength(it->fullDirection, k);
  const double* inverse = it->rank == k ? swept : source;
  for (int32_t j = 0; j < k; ++j) {
    it->halfInverseDiagonal[j] = 0.5 * inverse[ivlPackedIndex(j, j)];
  }
}

}  // namespace

int32_t esmPackedScaledOuterRows(const double* v, int32_t n, double factor, double* packed) {
  if (factor == 0.0 || rtIsMissing(factor)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (rtIsMissing(v[i])) return 0;
  }
  // The rows' scaled additions take the checked kernel: a row that would overflow still traps
  // in the guarded one.
  for (int32_t i = 0; i < n; ++i) {
    if (v[i] == 0.0) continue;
    ssnAxpyContiguousChecked(packed + ivlPackedIndex(i, 0), v, i + 1, factor * v[i]);
  }
  return 1;
}

int32_t esmPackedScaledOuterUpdate(const double* v, int32_t n, double factor, double* packed) {
  // The caller's exception flags are kept once around the rows.
  const FpFlagScope flags;
  return esmPackedScaledOuterRows(v, n, factor, packed);
}

void esmInitFitWork(const EsmWeightModel* model, const EsmState* state, EsmFitWork* work) {
  const int32_t first = state->fitSpan.first;
  work->model = model;
  work->series = state->series + first;
  work->missing = state->missing != nullptr ? state->missing + first : nullptr;
  work->seasonIndex = state->seasonIndex != nullptr ? state->seasonIndex + first : nullptr;
  work->count = state->fitSpan.count;
  work->referenceSse = 0.0;
  work->evaluations = 0;
  work->stepFraction = 1.0;
  work->marquardt = 0.01;
  work->missingLimit = kMissingLimit;
  for (int32_t j = 0; j < kEsmMaxWeights; ++j) work->dLevel[j] = work->dTrend[j] = 0.0;
}

int32_t esmEvaluateWeights(EsmState* state, EsmFitWork* work, EsmWeightIterate* it) {
  const EsmWeightModel& model = *work->model;
  const int32_t k = model.weightCount;
  const int32_t n = work->count;
  it->meanSquaredError = kRtMissing;
  it->usedCount = 0;
  it->missingCount = kNotEvaluated;
  ++work->evaluations;
  for (int32_t j = 0; j < k; ++j) work->lastWeights[j] = it->weights[j];
  if (n < 1) return kEsmNoData;
  model.begin(state, work);

  double p = 0.0, e = 0.0;
  double dp[kEsmMaxWeights];
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t status =
        model.step(state, work, it->weights, i, esmIsFlagged(work->missing, i), &p, &e, dp);
    if (status != kEsmOk) return status;
  }
  const int32_t turned = model.turn(state, work, it->weights);
  if (turned != kEsmOk) return turned;

  double cross[kMaxPacked] = {};
  const int32_t order = k + 1;
  const int32_t packed = order * (order + 1) / 2;
  double row[kEsmMaxCrossOrder];
  int32_t missingCount = 0;
  // The caller's exception flags are kept once around the pass (not around each observation's
  // update): the same sums and the same traps.
  const FpFlagScope flags;
  for (int32_t i = 0; i < n; ++i) {
    const bool flagged = esmIsFlagged(work->missing, i);
    if (flagged && ++missingCount > work->missingLimit) return kEsmNoData;
    const int32_t status = model.step(state, work, it->weights, i, flagged, &p, &e, dp);
    if (status != kEsmOk) return status;
    for (int32_t j = 0; j < k; ++j) row[j] = dp[j];
    row[k] = flagged ? 0.0 : e;
    esmPackedScaledOuterRows(row, order, 1.0, cross);
    for (int32_t c = 0; c < packed; ++c) {
      if (!(std::fabs(cross[c]) <= kEsmHuge)) return kEsmDiverged;
    }
  }
  state->lastPrediction = p;
  const int32_t used = n - missingCount;
  if (used < 1) return kEsmNoData;
  it->usedCount = used;
  it->missingCount = missingCount;
  finishEvaluation(state, work, cross, it);
  return kEsmOk;
}
