// The bounded step of the weight estimation. The direction is cut at the first bound it meets;
// a weight already on a bound that the direction pushes against again is held there, and the
// step falls back on the direction projected onto the weights that can still move (the pair,
// then the single weight). Candidates are snapped onto a bound they come within its gap of.
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/weight_bounds.h"
#include "engines/esm/weight_estimation.h"

namespace {

// A direction component points into the box from a bound by more than this.
constexpr double kInwardMargin = kEsmEps;

// Classification of the weights for the move D·d from P: side, stuck flag and the move that
// stops at a bound. Returns the number of weights not stuck.
int32_t classify(const EsmState* state, const EsmWeightModel& model, const EsmWeightIterate& p,
                 double fraction, const double* d, EsmWeightIterate* c, double* move) {
  int32_t free = 0;
  for (int32_t j = 0; j < model.weightCount; ++j) {
    const double* b = esmWeightBounds(state, model.kinds[j]);
    const bool fixed = esmWeightFixed(state, model.kinds[j]);
    const double v = p.weights[j] + fraction * d[j];
    if (v <= b[0]) {
      c->side[j] = -1;
      move[j] = b[0] - p.weights[j];
      c->stuck[j] = fixed || p.side[j] == -1 ? 1 : 0;
    } else if (v >= b[1]) {
      c->side[j] = 1;
      move[j] = b[1] - p.weights[j];
      c->stuck[j] = fixed || p.side[j] == 1 ? 1 : 0;
    } else {
      c->side[j] = 0;
      move[j] = fraction * d[j];
      c->stuck[j] = fixed ? 1 : 0;
    }
    if (c->stuck[j] == 0) ++free;
  }
  return free;
}

// Does the direction component d point back into the box from the bound the weight lies on?
bool pointsInward(int32_t side, double d, double margin) {
  return (side < 0 && d > margin) || (side > 0 && d < -margin);
}

// The candidate's offset in force after its evaluation. With two weights a point on bounds
// with no single direction pointing inward has converged at once; with one and three weights
// such a point is marked blocked and has converged when its predecessor was blocked too.
void setOffsetInForce(const EsmWeightModel& model, const EsmWeightIterate& p, EsmWeightIterate* c) {
  const int32_t k = model.weightCount;
  c->offsetInForce = c->relativeOffsets[c->freeCount];
  if (c->interiorCount > 0) return;
  if (k == 1) {
    const bool outward =
        c->stuck[0] != 0 || !pointsInward(c->side[0], c->fullDirection[0], kInwardMargin);
    if (!outward) return;
    c->blocked = 1;
    if (p.blocked != 0) c->offsetInForce = 0.0;
    return;
  }
  if (!model.cornerTwice) {
    if (!pointsInward(c->side[0], c->oneFreeDirections[0], 0.0) &&
        !pointsInward(c->side[1], c->oneFreeDirections[1], 0.0)) {
      c->offsetInForce = 0.0;
    }
    return;
  }
  for (int32_t j = 0; j < k; ++j) {
    if (c->stuck[j] == 0 && pointsInward(c->side[j], c->oneFreeDirections[j], kInwardMargin)) {
      return;
    }
  }
  c->blocked = 1;
  c->offsetInForce = p.blocked != 0 ? 0.0 : c->relativeOffsets[1];
}

// The unbounded step: the whole move D·d, no classification.
int32_t unboundedStep(EsmState* state, EsmFitWork* work, const EsmWeightIterate& p, double fraction,
                      EsmWeightIterate* c) {
  const EsmWeightModel& model = *work->model;
  const int32_t k = model.weightCount;
  double length = 0.0;
  for (int32_t j = 0; j < k; ++j) {
    const double move = fraction * p.fullDirection[j];
    c->weights[j] = p.weights[j] + move;
    length += move * move;
  }
  if (model.doubleWeightRule && std::fabs(c->weights[0]) < kEsmTiny) return kEsmDiverged;
  c->stepLength = std::sqrt(length);
  c->freeCount = static_cast<uint8_t>(k);
  c->interiorCount = static_cast<uint8_t>(k);
  const int32_t status = esmEvaluateWeights(state, work, c);
  if (status != kEsmOk) return status;
  c->offsetInForce = c->relativeOffsets[k];
  return kEsmOk;
}

// The common factor of the cut step: the anchor weight's ratio (the second weight's), replaced
// by another weight's when that is non-zero and smaller.
double commonFactor(int32_t k, const double* ratio) {
  if (k == 1) return ratio[0];
  double r = ratio[1];
  for (int32_t j = 0; j < k; ++j) {
    if (j != 1 && ratio[j] != 0.0 && ratio[j] < r) r = ratio[j];
  }
  return r;
}

}  // namespace

int32_t esmStepWeights(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                       double fraction, EsmWeightIterate* c) {
  const EsmWeightIterate& p = *current;
  const EsmWeightModel& model = *work->model;
  const int32_t k = model.weightCount;
  *c = EsmWeightIterate{};
  if (state->boundsGiven == 0) return unboundedStep(state, work, p, fraction, c);

  // DOUBLE never tries a weight of magnitude below TINY: such a move inside the bounds is
  // doubled instead.
  if (model.doubleWeightRule) {
    const double* b = esmWeightBounds(state, model.kinds[0]);
    const double v = p.weights[0] + fraction * p.fullDirection[0];
    if (std::fabs(v) < kEsmTiny && v > b[0] && v < b[1]) {
      const double move = 2.0 * fraction * p.fullDirection[0];
      c->weights[0] = p.weights[0] + move;
      c->stepLength = std::fabs(move);
      c->side[0] = 0;
      c->stuck[0] = esmWeightFixed(state, model.kinds[0]) ? 1 : 0;
      c->freeCount = static_cast<uint8_t>(1 - c->stuck[0]);
      c->interiorCount = 1;
      const int32_t status = esmEvaluateWeights(state, work, c);
      if (status != kEsmOk) return status;
      setOffsetInForce(model, p, c);
      return kEsmOk;
    }
  }

  double move[kEsmMaxWeights] = {};
  const double* direction = p.fullDirection;
  int32_t free = classify(state, model, p, fraction, direction, c, move);
  if (k == 3 && free < 3) {
    direction = p.twoFreeDirections;
    free = classify(state, model, p, fraction, direction, c, move);
  }
  if (k >= 2 && free < 2) {
    direction = p.oneFreeDirections;
    free = classify(state, model, p, fraction, direction, c, move);
  }
  c->freeCount = static_cast<uint8_t>(free);

  // Every weight held while the current point is already blocked: the search has converged on
  // the bounds.
  if (free == 0 && p.blocked != 0 && model.cornerTwice) {
    *c = p;
    c->offsetInForce = 0.0;
    return kEsmOk;
  }

  if (k >= 2) {
    double ratio[kEsmMaxWeights] = {kEsmHuge, kEsmHuge, kEsmHuge};
    for (int32_t j = 0; j < k; ++j) {
      if (c->stuck[j] != 0) {
        ratio[j] = kEsmHuge;
      } else if (c->side[j] == 0) {
        ratio[j] = 1.0;
      } else {
        ratio[j] = std::fabs(esmClampedQuotient(move[j], fraction * direction[j]));
      }
    }
    const double r = commonFactor(k, ratio);
    if (!(r < kEsmHuge)) {
      c->interiorCount = 0;
      for (int32_t j = 0; j < k; ++j) c->interiorCount += c->side[j] == 0 ? 1 : 0;
      return kEsmDiverged;
    }
    for (int32_t j = 0; j < k; ++j) move[j] = c->stuck[j] != 0 ? 0.0 : r * fraction * direction[j];
  } else if (c->stuck[0] != 0) {
    move[0] = 0.0;
  }

  double length = 0.0;
  int32_t interior = 0;
  for (int32_t j = 0; j < k; ++j) {
    const double* b = esmWeightBounds(state, model.kinds[j]);
    double w = p.weights[j] + move[j];
    if (w - b[0] < b[2]) w = b[0];
    if (b[1] - w < b[2]) w = b[1];
    c->weights[j] = w;
    const double taken = w - p.weights[j];
    length += taken * taken;
    if (k == 1) {
      interior += c->side[j] == 0 ? 1 : 0;
    } else if (w > b[0] && w < b[1]) {
      c->side[j] = 0;
      ++interior;
    }
  }
  c->stepLength = std::sqrt(length);
  c->interiorCount = static_cast<uint8_t>(interior);
  const int32_t status = esmEvaluateWeights(state, work, c);
  if (status != kEsmOk) return status;
  setOffsetInForce(model, p, c);
  return kEsmOk;
}
