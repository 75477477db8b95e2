// The pass structure shared by the LINEAR and DAMPTREND objectives: backcast with missing-like
// steps, the turn, and the forward pass that sums squared errors and writes the optional
// predictions and records. The model supplies its step and its guarded missing-like step.
// Header-only, library-internal.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/linear_smoothing.h"
#include "engines/esm/recursion_guards.h"

// step(y, L*, T*, p*, e*) -> status; missingStep(L*, T*, p*) -> bool (false: diverged, with
// the states marked). The turn is one missing-like step followed by T = -T.
template <typename Step, typename MissingStep>
int32_t esmTrendObjectivePass(const double* y, const uint8_t* missing, int32_t n, double* level,
                              double* trend, double* mse, double* predictions, double* records,
                              Step step, MissingStep missingStep) {
  double p = 0.0, e = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const bool ok = esmIsFlagged(missing, i) ? missingStep(level, trend, &p)
                                             : step(y[i], level, trend, &p, &e) == kEsmOk;
    if (!ok) return kEsmDiverged;
  }
  if (!missingStep(level, trend, &p)) return kEsmDiverged;
  *trend = -*trend;

  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (esmIsFlagged(missing, i)) {
      if (!missingStep(level, trend, &p)) return kEsmDiverged;
      e = kRtMissing;
    } else {
      if (step(y[i], level, trend, &p, &e) != kEsmOk) return kEsmDiverged;
      if (esmErrorOverflows(e, sse)) return kEsmDiverged;
      sse += e * e;
      ++valid;
    }
    if (predictions != nullptr) predictions[i] = p;
    if (records != nullptr) {
      double* r = records + static_cast<int64_t>(i) * kEsmTrendRecordWidth;
      r[0] = y[i];
      r[1] = p;
      r[2] = e;
      r[3] = *level;
      r[4] = *trend;
    }
  }
  if (valid < 1) return kEsmNoData;
  *mse = esmMeanSquare(sse, valid);
  return kEsmOk;
}
