// The fit driver of the weight estimation: the state is checked, the 20 grid points are scored
// with the model's objective, the best one is evaluated and refined by bounded
// Levenberg-Marquardt iterations (λ from 0.01, down by 10 after a full accepted step, up by 10
// after a cut or refused one, at most 1000), and the results are stored. A last evaluation at
// the accepted weights leaves the states that the forecasts start from those of the estimates,
// not those of a refused trial point.
#include <cfloat>
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/pool_doubles.h"
#include "engines/esm/season_support.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/weight_bounds.h"
#include "engines/esm/weight_estimation.h"

namespace {

constexpr int32_t kGridPoints = 20;
constexpr int32_t kMaxIterations = 99;
constexpr double kConverged = 1e-4;  // relative offset, and the smallest step fraction
constexpr double kLambdaStart = 0.01;
constexpr double kLambdaFloor = 1e-4;  // below this λ becomes 0
constexpr double kLambdaCap = 1000.0;
// MSE / scale² of an exact fit: (64 ε)², root mean square errors up to 64 ε times the largest
// value, a margin over what the recursions' rounding leaves of an exact fit (a line of 60 values
// fitted exactly by LINEAR leaves up to about (1.5 ε)²).
constexpr double kExactFitRatio = 64.0 * 64.0 * DBL_EPSILON * DBL_EPSILON;
constexpr double kGridClamp = 100.0;  // bounds beyond ±100 do not stretch the grid

// Reference boxes in which the listed grid values are used as they stand.
constexpr double kReferenceLower = 0.001;
constexpr double kReferenceUpper = 0.999;
constexpr double kDampingReferenceLower = 0.9;

bool usable(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// -999 for a state the model cannot be fitted on, -2 for too few valid values in the fit span,
// -7 for a multiplicative Winters series with a value below TINY; else 0.
int32_t checkState(const EsmWeightModel& model, const EsmState& state) {
  const int32_t k = model.weightCount;
  if (state.series == nullptr || state.estimates == nullptr || state.stdErrors == nullptr ||
      state.tValues == nullptr || state.weightCount < k) {
    return kEsmInvalidArgument;
  }
  const EsmSpan& span = state.fitSpan;
  if (span.first < 0 || span.count < 0 ||
      static_cast<int64_t>(span.first) + span.count > state.count) {
    return kEsmInvalidArgument;
  }
  if (model.seasonal) {
    if (state.seasonLength < 2 || state.seasons == nullptr || state.startSeasons == nullptr ||
        state.initSeasons == nullptr || state.seasonIndex == nullptr || state.pool == nullptr ||
        state.pool->allocate == nullptr ||
        !esmSeasonIndexesValid(state.seasonIndex + span.first, span.count, state.seasonLength)) {
      return kEsmInvalidArgument;
    }
  }
  int32_t fixedCount = 0;
  for (int32_t j = 0; j < k; ++j) {
    const double* b = esmWeightBounds(&state, model.kinds[j]);
    if (!usable(b[0]) || !usable(b[1]) || !usable(b[2]) || b[0] > b[1]) return kEsmInvalidArgument;
    const double start = state.weights != nullptr ? state.weights[j] : kRtMissing;
    if (!rtIsMissing(start) && !(start >= b[0] && start <= b[1])) return kEsmInvalidArgument;
    if (esmWeightFixed(&state, model.kinds[j])) ++fixedCount;
  }
  int32_t valid = 0;
  bool positive = true;
  for (int32_t i = span.first; i < span.first + span.count; ++i) {
    if (esmIsFlagged(state.missing, i)) continue;
    ++valid;
    if (!(state.series[i] >= kEsmTiny)) positive = false;
  }
  const int32_t free = k - fixedCount;
  if (valid < 1 || valid < free) return kEsmNoData;
  if (model.positiveSeries && state.additive == 0 && !positive) return kEsmNotPositive;
  return kEsmOk;
}

// The grid is stretched over the bounds when any weight's box (clamped to ±100) differs from
// its reference box.
bool gridIsRescaled(const EsmWeightModel& model, const EsmState& state) {
  if (state.boundsGiven == 0) return false;
  for (int32_t j = 0; j < model.weightCount; ++j) {
    const double* b = esmWeightBounds(&state, model.kinds[j]);
    const double lower = std::fmax(b[0], -kGridClamp);
    const double width = std::fmin(b[1], kGridClamp) - lower;
    const double refLower =
        model.kinds[j] == kEsmKindDamping ? kDampingReferenceLower : kReferenceLower;
    if (lower != refLower || width != kReferenceUpper - refLower) return true;
  }
  return false;
}

void gridPoint(const EsmWeightModel& model, const EsmState& state, int32_t g, bool rescale,
               double* weights) {
  for (int32_t j = 0; j < model.weightCount; ++j) {
    const double* b = esmWeightBounds(&state, model.kinds[j]);
    double w = model.grid[g][j];
    if (rescale) {
      const double lower = std::fmax(b[0], -kGridClamp);
      w = lower + w * (std::fmin(b[1], kGridClamp) - lower);
    }
    weights[j] = esmWeightFixed(&state, model.kinds[j]) ? b[0] : w;
  }
}

bool admissible(const EsmWeightModel& model, const EsmState& state, const double* weights) {
  return state.checkAdmissible == 0 || model.admissible == nullptr ||
         model.admissible(&state, weights);
}

double raisedLambda(double lambda) {
  return lambda == 0.0 ? kLambdaStart : std::fmin(lambda * 10.0, kLambdaCap);
}

// The candidate replaces the best point: fewer missing values, or as many with a mean squared
// error not larger.
bool better(const EsmWeightIterate& candidate, const EsmWeightIterate& best) {
  return candidate.missingCount < best.missingCount ||
         (candidate.missingCount == best.missingCount &&
          candidate.meanSquaredError <= best.meanSquaredError);
}

// An exact fit: a mean squared error that vanishes, or that is rounding relative to the
// scale. The test must be relative: a series that fits exactly leaves errors of a few units in
// the last place of its values, so an absolute threshold takes the same fit as exact in one
// unit of measurement and as a fit to be refined in another, whose weights and t values then
// come from rounding.
bool exactFit(const EsmState& state, double meanSquaredError) {
  if (meanSquaredError < kEsmTiny) return true;
  const double scaleSquared = state.scale >= kEsmHuge ? DBL_MAX : state.scale * state.scale;
  return meanSquaredError / scaleSquared <= kExactFitRatio;
}

// An exact fit has stopped moving: a vanishing error relative to the scale, no weight change
// and no gradient.
bool exactFitStalled(const EsmState& state, const EsmWeightIterate& best, const double* before,
                     int32_t k) {
  if (!exactFit(state, best.meanSquaredError)) return false;
  for (int32_t j = 0; j < k; ++j) {
    if (std::fabs(best.weights[j] - before[j]) > kEsmEps) return false;
  }
  return best.gradientLength <= kEsmEps;
}

void storeResults(const EsmWeightModel& model, EsmState* state, const EsmWeightIterate& best) {
  const int32_t k = model.weightCount;
  for (int32_t j = 0; j < k; ++j) {
    state->estimates[j] = best.weights[j];
    if (state->weights != nullptr) state->weights[j] = best.weights[j];
  }
  const int32_t used = best.usedCount;
  const double mse = best.meanSquaredError;
  state->errorVariance = used > k ? mse * used / (used - k) : mse;
  const int32_t needed = model.minUsedForTests + (model.seasonal ? state->seasonLength : 0);
  if (used >= needed) {
    esmWeightTestsN(k, best.halfInverseDiagonal, state->errorVariance, used, best.weights,
                    state->stdErrors, state->tValues);
  } else {
    for (int32_t j = 0; j < k; ++j) state->stdErrors[j] = state->tValues[j] = kRtMissing;
  }
}

}  // namespace

int32_t esmFitWeights(const EsmWeightModel* model, EsmState* state) {
  if (model == nullptr || state == nullptr) return kEsmInvalidArgument;
  const int32_t checked = checkState(*model, *state);
  if (checked != kEsmOk) return checked;
  const int32_t k = model->weightCount;

  // One array of season derivatives per weight for the seasonal models.
  const int32_t seasons = model->seasonal ? state->seasonLength : 0;
  EsmPoolDoubles derivatives(state->pool, static_cast<int64_t>(seasons) * k);
  if (!derivatives.ok()) return kEsmNoMemory;
  EsmFitWork work{};
  esmInitFitWork(model, state, &work);
  for (int32_t j = 0; j < k && seasons > 0; ++j)
    work.dSeasons[j] = derivatives.data() + j * seasons;

  // Grid: the admissible point with the smallest objective (the earlier one on ties).
  const bool rescale = gridIsRescaled(*model, *state);
  double bestGrid[kEsmMaxWeights] = {};
  double bestGridMse = DBL_MAX;
  for (int32_t g = 0; g < kGridPoints; ++g) {
    double w[kEsmMaxWeights];
    gridPoint(*model, *state, g, rescale, w);
    if (!admissible(*model, *state, w)) continue;
    double mse = kRtMissing;
    const int32_t status = model->gridObjective(state, &work, w, &mse);
    ++work.evaluations;
    if (status >= 0 && !rtIsMissing(mse) && mse < bestGridMse) {
      bestGridMse = mse;
      for (int32_t j = 0; j < k; ++j) bestGrid[j] = w[j];
    }
  }

  EsmWeightIterate best{};
  int32_t fixedCount = 0;
  for (int32_t j = 0; j < k; ++j) {
    best.weights[j] = bestGrid[j];
    const bool fixed = esmWeightFixed(state, model->kinds[j]);
    best.side[j] = fixed ? -1 : 0;
    best.stuck[j] = fixed ? 1 : 0;
    fixedCount += fixed ? 1 : 0;
  }
  best.freeCount = best.interiorCount = static_cast<uint8_t>(k - fixedCount);
  const int32_t first = esmEvaluateWeights(state, &work, &best);
  if (exactFit(*state, bestGridMse)) {
    // An exact fit: taken as it stands, whatever its evaluation gave; its error variance is 0,
    // not the rounding of the evaluation.
    if (first != kEsmOk || exactFit(*state, best.meanSquaredError)) best.meanSquaredError = 0.0;
  } else if (first != kEsmOk || !(bestGridMse < kEsmHuge)) {
    return kEsmNoStart;
  } else {
    best.offsetInForce = best.relativeOffsets[best.freeCount];
  }

  bool stop = false;
  for (int32_t iteration = 1; iteration <= kMaxIterations && !stop; ++iteration) {
    if (!(best.offsetInForce > kConverged)) break;
    double fraction = work.stepFraction;
    EsmWeightIterate candidate{};
    for (;;) {
      const int32_t status = esmStepWeights(state, &work, &best, fraction, &candidate);
      if (status == kEsmOk && admissible(*model, *state, candidate.weights)) break;
      if (fraction <= kConverged) {
        stop = true;
        break;
      }
      fraction /= 2.0;
      ++work.evaluations;
    }
    if (stop) break;

    double before[kEsmMaxWeights];
    for (int32_t j = 0; j < k; ++j) before[j] = best.weights[j];
    if (better(candidate, best)) {
      best = candidate;
      work.stepFraction = 1.0;
      if (fraction == 1.0) {
        work.marquardt /= 10.0;
        if (work.marquardt < kLambdaFloor) work.marquardt = 0.0;
      } else {
        work.marquardt = raisedLambda(work.marquardt);
      }
    } else {
      work.stepFraction = fraction / 2.0;
      if (work.stepFraction <= kConverged) break;
      work.marquardt = raisedLambda(work.marquardt);
    }
    if (exactFitStalled(*state, best, before, k)) break;
  }

  // A search that ends on an exact fit reached from an inexact grid point (an exact sinusoid by
  // SEASONAL: its backcast leaves a transient at every grid point) has refined its weights on
  // rounding, which gave them t values of 37 and 2228 in one unit, 43 and 2056 in another. Such a
  // fit is taken as an exact fit at the grid is: an error variance of 0, so no standard error but
  // 0, and no search left to converge.
  if (exactFit(*state, best.meanSquaredError)) {
    best.meanSquaredError = 0.0;
    best.offsetInForce = 0.0;
  }

  // The states in the model state must be those of the accepted weights.
  bool statesCurrent = true;
  for (int32_t j = 0; j < k; ++j)
    statesCurrent = statesCurrent && work.lastWeights[j] == best.weights[j];
  if (!statesCurrent) {
    EsmWeightIterate again = best;
    esmEvaluateWeights(state, &work, &again);
  }
  storeResults(*model, state, best);
  return best.offsetInForce > kConverged ? kEsmFitWarning : kEsmOk;
}
