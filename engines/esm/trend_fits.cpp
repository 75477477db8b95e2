// The trend models' parts in the weight estimation: per model the one-step update with its
// derivative step (a missing observation replaced by its own prediction, so that its error is 0
// while its derivative row still counts), the turn from the backward to the forward pass, the
// grid of starting weights, the grid objective and the admissibility test.
#include "engines/esm/trend_fits.h"

#include <cmath>

#include "engines/esm/damp_trend_smoothing.h"
#include "engines/esm/double_smoothing.h"
#include "engines/esm/esm_conventions.h"
#include "engines/esm/linear_smoothing.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/simple_smoothing.h"
#include "engines/esm/weight_estimation.h"

namespace {

// Supplies the weight estimation with what differs between the four trend models: each is a table
// of constants and function pointers, and the fit, evaluate and step entry points at the end pass
// that table on. The begin, step and turn functions share the level and trend in EsmState and
// their derivatives in EsmFitWork. Begin sets the start values, steps update them, and turn
// reverses direction and keeps the result as the initial states. The grid objectives reset the
// states themselves and do not touch derivatives. In this grid a row gives only the first weight,
// and the rest are zero.
constexpr double kOneWeightGrid[20][kEsmMaxWeights] = {
    {0.01}, {0.1},   {0.15}, {0.175}, {0.2}, {0.225}, {0.25}, {0.275}, {0.3}, {0.325},
    {0.35}, {0.375}, {0.4},  {0.45},  {0.5}, {0.6},   {0.7},  {0.8},   {0.9}, {0.99}};

// Each row is a level weight and a trend weight. The damped grid below repeats these pairs row by
// row, so a change here needs the same change there.
constexpr double kLinearGrid[20][kEsmMaxWeights] = {
    {0.1, 0.01}, {0.1, 0.05}, {0.2, 0.01}, {0.1, 0.1},  {0.2, 0.05}, {0.3, 0.01}, {0.1, 0.15},
    {0.2, 0.1},  {0.3, 0.05}, {0.4, 0.01}, {0.1, 0.25}, {0.2, 0.15}, {0.3, 0.1},  {0.4, 0.05},
    {0.5, 0.01}, {0.1, 0.9},  {0.4, 0.6},  {0.6, 0.4},  {0.9, 0.1},  {0.9, 0.9}};

// The LINEAR pairs with the damping 0.99 (3 points), 0.98 (7), 0.97 (5), 0.9 (4) and 0.8 (1).
constexpr double kDampTrendGrid[20][kEsmMaxWeights] = {
    {0.1, 0.01, 0.99}, {0.1, 0.05, 0.99}, {0.2, 0.01, 0.99}, {0.1, 0.1, 0.98},  {0.2, 0.05, 0.98},
    {0.3, 0.01, 0.98}, {0.1, 0.15, 0.98}, {0.2, 0.1, 0.98},  {0.3, 0.05, 0.98}, {0.4, 0.01, 0.98},
    {0.1, 0.25, 0.97}, {0.2, 0.15, 0.97}, {0.3, 0.1, 0.97},  {0.4, 0.05, 0.97}, {0.5, 0.01, 0.97},
    {0.1, 0.9, 0.9},   {0.4, 0.6, 0.9},   {0.6, 0.4, 0.9},   {0.9, 0.1, 0.9},   {0.9, 0.9, 0.8}};

// The observation of step i, or the prediction that stands in for a missing one.
double observed(const EsmFitWork* work, int32_t i, bool flagged, double prediction) {
  // The caller has to compute the prediction from the states before the step, by the same formula
  // the step uses, or the error of a missing observation would not come out as 0.
  return flagged ? prediction : work->series[i];
}

// Shared by DOUBLE, LINEAR and DAMPTREND. The derivatives start at 0 because the start values do
// not depend on the weights, and clearing all kEsmMaxWeights entries lets one function serve
// models with one, two or three weights.
void beginLevelTrend(EsmState* state, EsmFitWork* work) {
  state->level = state->startLevel;
  state->trend = state->startTrend;
  for (int32_t j = 0; j < kEsmMaxWeights; ++j) work->dLevel[j] = work->dTrend[j] = 0.0;
}

// The turn of DOUBLE and LINEAR: L = L + T, T = -T, their derivatives alike.
int32_t turnLevelTrend(EsmState* state, EsmFitWork* work, int32_t weights) {
  // Tested before the states are combined, so a level or trend out of range becomes missing and is
  // not carried into the forward pass.
  if (esmStateOutOfRange(state->level) || esmStateOutOfRange(state->trend)) {
    state->level = state->trend = kRtMissing;
    return kEsmDiverged;
  }
  // For LINEAR, a level of 10 and a backward trend of 2 become 12 and -2, so the first forward
  // prediction is 12 - 2 = 10, the level reached at the first observation.
  state->level += state->trend;
  state->trend = -state->trend;
  for (int32_t j = 0; j < weights; ++j) {
    // The level's derivative needs the trend's derivative with its old sign, so it is updated
    // before the sign changes.
    work->dLevel[j] += work->dTrend[j];
    work->dTrend[j] = -work->dTrend[j];
  }
  // Stored after the turn, these are the states just before the first observation, from which a
  // forecast of the same span starts.
  state->initLevel = state->level;
  state->initTrend = state->trend;
  return kEsmOk;
}

// SIMPLE
void beginSimple(EsmState* state, EsmFitWork* work) {
  state->level = state->startLevel;
  work->dLevel[0] = 0.0;
}

// Runs the update and then its derivative. For a missing observation the level stays put, but the
// derivative still shrinks by 1 - w: with w = 0.2 a derivative of 5 becomes 4.
int32_t stepSimple(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                   double* p, double* e, double* dp) {
  const double y = observed(work, i, flagged, state->level);
  // esmSimpleStep overwrites the level, while the derivative needs the one that produced the
  // prediction.
  const double before = state->level;
  const int32_t status = esmSimpleStep(y, state->scale, w[0], &state->level, p, e);
  if (status != kEsmOk) return status;
  return esmSimpleDerivStep(y, w[0], before, &work->dLevel[0], dp);
}

// Nothing is reversed, since a level has no direction; the backcast level is only recorded as the
// initial one.
int32_t turnSimple(EsmState* state, EsmFitWork* /*work*/, const double* /*w*/) {
  state->initLevel = state->level;
  return kEsmOk;
}

int32_t gridSimple(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  // The objective leaves the last level of its forward pass in the state, so each grid point has
  // to begin again from the start value, or it would depend on the point tried before.
  state->level = state->startLevel;
  return esmSimpleObjective(work->series, work->missing, state->scale, work->count, w[0],
                            &state->level, mse, nullptr, nullptr);
}

// DOUBLE: S in the level, T in the trend.
int32_t stepDouble(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                   double* p, double* e, double* dp) {
  // The weight divides the trend in the prediction below, so one that is too small is refused
  // before that line. The negated comparisons also catch NaN.
  if (!(std::fabs(w[0]) >= kEsmTiny) || !(std::fabs(w[0]) <= kEsmStateLimit)) {
    return kEsmDiverged;
  }
  // With S = 10, T = 1 and w = 0.5 the prediction is 10 + 1 / 0.5 = 12.
  const double y = observed(work, i, flagged, state->level + state->trend / w[0]);
  // The derivative step takes S from both before and after the update but T only from before, so
  // both old values are saved here.
  const double smoothed = state->level, trend = state->trend;
  const int32_t status = esmDoubleStep(y, state->scale, w[0], &state->level, &state->trend, p, e);
  if (status != kEsmOk) return status;
  return esmDoubleDerivStep(y, w[0], smoothed, state->level, trend, &work->dLevel[0],
                            &work->dTrend[0], dp);
}

// One weight, so only the first derivative pair is turned.
int32_t turnDouble(EsmState* state, EsmFitWork* work, const double* /*w*/) {
  return turnLevelTrend(state, work, 1);
}

// Level and trend are both reset, because the objective smooths them in place through the pointers
// it is given.
int32_t gridDouble(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  state->level = state->startLevel;
  state->trend = state->startTrend;
  return esmDoubleObjective(work->series, work->missing, state->scale, work->count, w[0],
                            &state->level, &state->trend, mse, nullptr, nullptr);
}

// LINEAR
int32_t stepLinear(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                   double* p, double* e, double* dp) {
  const double y = observed(work, i, flagged, state->level + state->trend);
  // Saved before esmLinearStep replaces them; the derivative step needs the old level and trend as
  // well as the new level.
  const double level = state->level, trend = state->trend;
  const int32_t status =
      esmLinearStep(y, state->scale, w[0], w[1], &state->level, &state->trend, p, e);
  if (status != kEsmOk) return status;
  return esmLinearDerivStep(y, w[0], w[1], level, state->level, trend, work->dLevel, work->dTrend,
                            dp);
}

// Both the level weight and the trend weight have derivatives to turn.
int32_t turnLinear(EsmState* state, EsmFitWork* work, const double* /*w*/) {
  return turnLevelTrend(state, work, 2);
}

int32_t gridLinear(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  state->level = state->startLevel;
  state->trend = state->startTrend;
  return esmLinearObjective(work->series, work->missing, state->scale, work->count, w[0], w[1],
                            &state->level, &state->trend, mse, nullptr, nullptr);
}

// Turns the integer answer of the test into the bool the model table expects. It judges the
// weights alone, so the state is not looked at.
bool admissibleLinear(const EsmState* /*state*/, const double* w) {
  return esmLinearAdmissible(w[0], w[1]) != 0;
}

// DAMPTREND
int32_t stepDampTrend(EsmState* state, EsmFitWork* work, const double* w, int32_t i, bool flagged,
                      double* p, double* e, double* dp) {
  // The prediction damps the trend: level 10, trend 2 and damping 0.9 give 11.8.
  const double y = observed(work, i, flagged, state->level + w[2] * state->trend);
  const double level = state->level, trend = state->trend;
  const int32_t status =
      esmDampTrendStep(y, state->scale, w[0], w[1], w[2], &state->level, &state->trend, p, e);
  if (status != kEsmOk) return status;
  return esmDampTrendDerivStep(y, w[0], w[1], w[2], level, state->level, trend, work->dLevel,
                               work->dTrend, dp);
}

// The damped turn L = L + φT, T = -φT; the damping's own derivatives pick up T.
int32_t turnDampTrend(EsmState* state, EsmFitWork* work, const double* w) {
  const double phi = w[2];
  // The old trend is kept in a local because state->trend is overwritten before the damping's
  // derivatives use it.
  const double trend = state->trend;
  // The test is on the damped trend, the amount that is actually added to the level.
  if (esmStateOutOfRange(state->level) || esmStateOutOfRange(phi * trend)) {
    state->level = state->trend = kRtMissing;
    return kEsmDiverged;
  }
  // With φ = 0.9, a level of 10 and a trend of 2 become 11.8 and -1.8.
  state->level += phi * trend;
  state->trend = -phi * trend;
  // φ is a constant to the level and trend weights, so their derivatives follow the same turn as
  // the states.
  for (int32_t j = 0; j < 2; ++j) {
    work->dLevel[j] += phi * work->dTrend[j];
    work->dTrend[j] = -phi * work->dTrend[j];
  }
  // The product rule on φT adds T itself. With φ = 0.9, T = 2, dLevel[2] = 1 and dTrend[2] = 0.5,
  // the level's derivative becomes 1 + 0.45 + 2 = 3.45 and the trend's -(2 + 0.45) = -2.45. The
  // level's line must come first, since the next one replaces dTrend[2].
  work->dLevel[2] += phi * work->dTrend[2] + trend;
  work->dTrend[2] = -(trend + phi * work->dTrend[2]);
  state->initLevel = state->level;
  state->initTrend = state->trend;
  return kEsmOk;
}

// Passes null for predictions and records, since a grid point is judged by its mean squared error
// alone.
int32_t gridDampTrend(EsmState* state, const EsmFitWork* work, const double* w, double* mse) {
  state->level = state->startLevel;
  state->trend = state->startTrend;
  return esmDampTrendObjective(work->series, work->missing, state->scale, work->count, w[0], w[1],
                               w[2], &state->level, &state->trend, mse, nullptr, nullptr);
}

bool admissibleDampTrend(const EsmState* /*state*/, const double* w) {
  return esmDampTrendAdmissible(w[0], w[1], w[2]) != 0;
}

}  // namespace

// Members not named here take their defaults; no admissibility test is set for this model.
const EsmWeightModel kEsmSimpleWeights = {.weightCount = 1,
                                          .kinds = {kEsmKindLevel},
                                          .grid = kOneWeightGrid,
                                          .fullTolerance = 1e-18,
                                          .cornerTwice = true,
                                          .minUsedForTests = 2,
                                          .begin = beginSimple,
                                          .step = stepSimple,
                                          .turn = turnSimple,
                                          .gridObjective = gridSimple};

// Uses the one-weight grid of SIMPLE but begins with a trend as well, because its single weight
// smooths both S and T.
const EsmWeightModel kEsmDoubleWeights = {.weightCount = 1,
                                          .kinds = {kEsmKindLevel},
                                          .grid = kOneWeightGrid,
                                          .fullTolerance = 1e-18,
                                          .cornerTwice = true,
                                          .doubleWeightRule = true,
                                          .minUsedForTests = 3,
                                          .begin = beginLevelTrend,
                                          .step = stepDouble,
                                          .turn = turnDouble,
                                          .gridObjective = gridDouble};

// The order of kinds fixes the meaning of w[0] and w[1] in stepLinear and in the columns of the
// grid, so the three must change together.
const EsmWeightModel kEsmLinearWeights = {.weightCount = 2,
                                          .kinds = {kEsmKindLevel, kEsmKindTrend},
                                          .grid = kLinearGrid,
                                          .fullTolerance = 1e-12,
                                          .useMarquardt = true,
                                          .gradientByUsedCount = true,
                                          .minUsedForTests = 3,
                                          .begin = beginLevelTrend,
                                          .step = stepLinear,
                                          .turn = turnLinear,
                                          .gridObjective = gridLinear,
                                          .admissible = admissibleLinear};

// The damping is the third weight throughout: w[2] in the step, turn and test, the third grid
// column, and the derivative entry that turnDampTrend treats apart.
const EsmWeightModel kEsmDampTrendWeights = {
    .weightCount = 3,
    .kinds = {kEsmKindLevel, kEsmKindTrend, kEsmKindDamping},
    .grid = kDampTrendGrid,
    .fullTolerance = 1e-6,
    .useMarquardt = true,
    .cornerTwice = true,
    .minUsedForTests = 4,
    .begin = beginLevelTrend,
    .step = stepDampTrend,
    .turn = turnDampTrend,
    .gridObjective = gridDampTrend,
    .admissible = admissibleDampTrend};

// Fit, evaluate and step for a model must all use the same table, or the weights would be read
// with another model's count and order.
int32_t esmFitSimple(EsmState* state) { return esmFitWeights(&kEsmSimpleWeights, state); }
int32_t esmFitDouble(EsmState* state) { return esmFitWeights(&kEsmDoubleWeights, state); }
int32_t esmFitLinear(EsmState* state) { return esmFitWeights(&kEsmLinearWeights, state); }
int32_t esmFitDampTrend(EsmState* state) { return esmFitWeights(&kEsmDampTrendWeights, state); }

int32_t esmEvaluateSimple(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmSimpleWeights, state, work, iterate);
}
int32_t esmEvaluateDouble(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmDoubleWeights, state, work, iterate);
}
int32_t esmEvaluateLinear(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmLinearWeights, state, work, iterate);
}
int32_t esmEvaluateDampTrend(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate) {
  return esmEvaluateAs(kEsmDampTrendWeights, state, work, iterate);
}

int32_t esmStepSimple(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate) {
  return esmStepAs(kEsmSimpleWeights, state, work, current, fraction, candidate);
}
int32_t esmStepDouble(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate) {
  return esmStepAs(kEsmDoubleWeights, state, work, current, fraction, candidate);
}
int32_t esmStepLinear(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate) {
  return esmStepAs(kEsmLinearWeights, state, work, current, fraction, candidate);
}
// Bound to the DAMPTREND table, the only one here with three weights.
int32_t esmStepThreeWeights(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                            double fraction, EsmWeightIterate* candidate) {
  return esmStepAs(kEsmDampTrendWeights, state, work, current, fraction, candidate);
}
