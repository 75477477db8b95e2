// SIMPLE smoothing recursions: step, derivative step and objective. A missing observation is
// replaced by its own prediction, so it leaves the level unchanged, and the backcast needs no
// turn step because a level has no direction.
#include "engines/esm/simple_smoothing.h"

#include <cmath>

#include "engines/esm/esm_state.h"
#include "engines/esm/recursion_guards.h"

// Smooths a single level over a series: the objective runs the one-step update backwards from the
// caller's level, then forwards from the level this leaves, and sums squared errors in the second
// pass only. The level lives behind one pointer through both passes. The derivative step is
// separate and must be given the level from before the update, because esmSimpleStep overwrites
// it.
int32_t esmSimpleStep(double y, double scale, double w, double* level, double* prediction,
                      double* error) {
  const double p = *level;
  if (esmStateOutOfRange(p)) {
    *level = kRtMissing;
    return kEsmDiverged;
  }
  *prediction = p;
  if (esmPredictionDiverges(p, scale)) {
    *level = kRtMissing;
    return kEsmDiverged;
  }
  *error = p - y;
  *level = w * y + (1.0 - w) * p;
  return kEsmOk;
}

int32_t esmSimpleDerivStep(double y, double w, double levelBefore, double* dLevel,
                           double* dPrediction) {
  *dPrediction = *dLevel;
  // With y = 12, levelBefore = 10, w = 0.2 and *dLevel = 5 this gives 2 + 0.8 · 5 = 6.
  const double d = y - levelBefore + (1.0 - w) * *dLevel;
  if (esmDerivativeOutOfRange(d)) {
    *dLevel = kRtMissing;
    return kEsmDiverged;
  }
  *dLevel = d;
  return kEsmOk;
}

int32_t esmSimpleObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double w, double* level, double* mse, double* predictions,
                           double* records) {
  // The negated comparison also refuses a NaN weight, for which <= is false.
  if (!(std::fabs(w) <= kEsmStateLimit)) return kEsmDiverged;
  if (n < 1 || y == nullptr || level == nullptr || mse == nullptr) return kEsmNoData;
  double p = 0.0, e = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (esmIsFlagged(missing, i)) continue;
    if (esmSimpleStep(y[i], scale, w, level, &p, &e) != kEsmOk) return kEsmDiverged;
  }
  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool isMissing = esmIsFlagged(missing, i);
    if (isMissing) {
      // esmSimpleStep is not called for a missing observation, so its range test on the level is
      // repeated here.
      if (esmStateOutOfRange(*level)) {
        *level = kRtMissing;
        return kEsmDiverged;
      }
      p = *level;
      e = kRtMissing;
    } else {
      if (esmSimpleStep(y[i], scale, w, level, &p, &e) != kEsmOk) return kEsmDiverged;
      if (esmErrorOverflows(e, sse)) return kEsmDiverged;
      sse += e * e;
      ++valid;
    }
    if (predictions != nullptr) predictions[i] = p;
    if (records != nullptr) {
      double* r = records + static_cast<int64_t>(i) * kEsmSimpleRecordWidth;
      r[0] = y[i];
      r[1] = p;
      r[2] = e;
      r[3] = *level;
    }
  }
  if (valid < 1) return kEsmNoData;
  *mse = esmMeanSquare(sse, valid);
  return kEsmOk;
}
