// Inputs as the model sees them, and their coefficients' estimates from the final state.
#include "engines/ucm/input_series.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/series_transform.h"
#include "engines/ucm/ucm_object.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"

int32_t ucmModelInput(const SpecTransform* transform, const UcmXDif* dif, double* x, int64_t n) {
  // The transform overwrites x and runs first, so the differences are taken of transformed values;
  // a failing transform returns before any differencing or delay.
  if (transform != nullptr && transform->code != 0 &&
      armTransformSeries(x, n, transform->code, transform->parameter, x) != 0)
    return kUcmCodeTransformFailed;
  if (dif == nullptr) return 0;
  // A null lag list skips the differencing only; the delay below still applies.
  for (int32_t k = 0; k < dif->ndif && dif->difList != nullptr; ++k) {
    const int64_t lag = dif->difList[k];
    // Running backwards keeps x[t - lag] at its value from before this lag until it is read. Lag 1
    // turns 1, 4, 9 into missing, 3, 5, and a second lag 1 leaves missing, missing, 2.
    for (int64_t t = n - 1; t >= 0; --t) {
      const bool both = t >= lag && !rtIsMissing(x[t]) && !rtIsMissing(x[t - lag]);
      x[t] = both ? x[t] - x[t - lag] : kRtMissing;
    }
  }
  // A negative delay counts as 0. The shift also runs backwards, so each source is read before it
  // is overwritten: delay 2 turns 3, 5, 7, 8 into missing, missing, 3, 5.
  const int64_t delay = std::max(dif->delay, 0);
  for (int64_t t = n - 1; t >= 0; --t) x[t] = t >= delay ? x[t - delay] : kRtMissing;
  return 0;
}

int32_t ucmInputCoefficients(const UcmEstimates& e, UcmInputCoefficient* out) {
  if (e.finalModel == nullptr) return 0;
  const UcmRegressionDesign& d = e.finalModel->design;
  const WorkModel& m = e.finalModel->model;
  int32_t count = 0;
  // Fixed inputs are listed first although their states come after the random ones: with
  // firstInputState 4 and stateInputCount 2, random coefficients sit at 4 and 5 and fixed ones
  // from 6.
  for (int32_t k = 0; k < d.fixedInputCount; ++k) {
    if (out != nullptr)
      out[count] = {d.fixedInputIndex[k], m.firstInputState + m.stateInputCount + k};
    ++count;
  }
  for (int32_t k = 0; k < d.randomInputCount; ++k) {
    if (out != nullptr) out[count] = {d.randomInputIndex[k], m.firstInputState + k};
    ++count;
  }
  return count;
}

void ucmStateEstimate(const UcmEstimates& e, int32_t state, double* estimate, double* variance) {
  const UcmFinalStateTests& f = e.componentTests;
  bool known = f.state != nullptr && f.packed != nullptr && state >= 0 && state < f.stateDim;
  if (known && e.finalModel != nullptr) {
    const WorkModel& m = e.finalModel->model;
    // The design is asked by position counted from the first fixed coefficient, so the argument is
    // negative for earlier states.
    known =
        !ucmInputUnidentified(e.finalModel->design, state - m.firstInputState - m.stateInputCount);
  }
  *estimate = known ? f.state[state] : kRtMissing;
  *variance = known ? f.packed[ivlPackedIndex(state, state)] : kRtMissing;
}

void ucmInputEstimate(const UcmEstimates& e, const UcmInputCoefficient& c, double* estimate,
                      double* standardError) {
  double variance = kRtMissing;
  ucmStateEstimate(e, c.state, estimate, &variance);
  // A zero variance makes the standard error missing while the estimate stays as read.
  const bool positive = !rtIsMissing(variance) && variance > 0.0;
  *standardError = positive ? std::sqrt(variance) : kRtMissing;
}

int32_t ucmFixedCoefficients(const UcmEstimates& e, UcmFixedCoefficient* out) {
  if (e.finalModel == nullptr) return 0;
  const UcmRegressionDesign& d = e.finalModel->design;
  const WorkModel& m = e.finalModel->model;
  // The fixed design's states begin with the plain inputs, then the spline regressors' columns.
  int32_t state = m.firstInputState + m.stateInputCount;
  int32_t count = 0;
  // The state advances with every entry, counted or written, so the order of the add calls must
  // match the state layout.
  auto add = [&](int32_t input, int32_t term) {
    if (out != nullptr) out[count] = {input, term, state};
    ++count;
    ++state;
  };
  for (int32_t k = 0; k < d.fixedInputCount; ++k) add(d.fixedInputIndex[k], 0);
  for (int32_t k = 0; k < d.splineInputCount; ++k)
    for (int32_t term = 0; term < d.splineInputColumns[k] - 1; ++term)
      add(d.splineInputIndex[k], term);
  return count;
}
