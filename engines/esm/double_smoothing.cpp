// DOUBLE smoothing recursions. A missing observation is replaced by its own prediction, which
// reduces the step to S = S + T with T kept; the backcast ends with one such step and the
// sign change of the trend (the time direction reverses at the turn).
#include "engines/esm/double_smoothing.h"

#include <cmath>

#include "engines/esm/esm_state.h"
#include "engines/esm/recursion_guards.h"

namespace {

// The guards of a step and its prediction; on failure S becomes missing.
bool guardedPrediction(double scale, double w, double* smoothed, double trend, double* p) {
  // The trend comes by value, so a failure marks S alone and leaves the caller's T as it was.
  if (esmStateOutOfRange(*smoothed) || esmStateOutOfRange(trend)) {
    *smoothed = kRtMissing;
    return false;
  }
  *p = *smoothed + trend / w;
  if (esmPredictionDiverges(*p, scale)) {
    *smoothed = kRtMissing;
    return false;
  }
  return true;
}

// The missing-like step S = S + T, under the same guards; *p receives the prediction.
bool missingStep(double scale, double w, double* smoothed, double trend, double* p) {
  // The prediction must be formed before S moves. Putting y = S + T/w into the full step gives S'
  // = S + T and T' = T, which is why T needs no update.
  if (!guardedPrediction(scale, w, smoothed, trend, p)) return false;
  *smoothed += trend;
  return true;
}

}  // namespace

int32_t esmDoubleStep(double y, double scale, double w, double* smoothed, double* trend,
                      double* prediction, double* error) {
  const double s = *smoothed;
  if (esmStateOutOfRange(s) || esmStateOutOfRange(*trend)) {
    *smoothed = kRtMissing;
    return kEsmDiverged;
  }
  const double p = s + *trend / w;
  *prediction = p;
  if (esmPredictionDiverges(p, scale)) {
    *smoothed = kRtMissing;
    return kEsmDiverged;
  }
  *error = p - y;
  // With S = 10, T = 1, w = 0.5 and y = 14: p = 12, error -2, S' = 12 and T' = 0.5·1 + 0.5·2 =
  // 1.5.
  const double sNew = w * y + (1.0 - w) * s;
  *trend = (1.0 - w) * *trend + w * (sNew - s);
  *smoothed = sNew;
  return kEsmOk;
}

int32_t esmDoubleDerivStep(double y, double w, double smoothedBefore, double smoothedAfter,
                           double trendBefore, double* dSmoothed, double* dTrend,
                           double* dPrediction) {
  const double dS = *dSmoothed;
  const double dT = *dTrend;
  *dPrediction = dS + (dT - trendBefore / w) / w;
  // Uses dS from before the step, as does dTNew below; the outputs are stored only after both pass
  // the range test.
  const double dSNew = y - smoothedBefore + (1.0 - w) * dS;
  const double dTNew =
      w * (dSNew - dS) + (smoothedAfter - smoothedBefore) - trendBefore + (1.0 - w) * dT;
  if (esmDerivativeOutOfRange(dSNew) || esmDerivativeOutOfRange(dTNew)) {
    *dSmoothed = kRtMissing;
    *dTrend = kRtMissing;
    return kEsmDiverged;
  }
  *dSmoothed = dSNew;
  *dTrend = dTNew;
  return kEsmOk;
}

int32_t esmDoubleObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double w, double* smoothed, double* trend, double* mse,
                           double* predictions, double* records) {
  // The lower bound protects the division T/w, and the negated form also rejects a NaN weight.
  if (!(std::fabs(w) <= kEsmStateLimit) || !(std::fabs(w) >= kEsmTiny)) return kEsmDiverged;
  if (n < 1 || y == nullptr || smoothed == nullptr || trend == nullptr || mse == nullptr) {
    return kEsmNoData;
  }
  double p = 0.0, e = 0.0;
  // Starts from the caller's S and T, so both are inputs as well as outputs. The predictions and
  // errors of this pass are discarded; only the states carry over.
  for (int32_t i = n - 1; i >= 0; --i) {
    const bool ok = esmIsFlagged(missing, i)
                        ? missingStep(scale, w, smoothed, *trend, &p)
                        : esmDoubleStep(y[i], scale, w, smoothed, trend, &p, &e) == kEsmOk;
    if (!ok) return kEsmDiverged;
  }
  // Carries the state one step beyond observation 0, so that the forward pass can predict that
  // observation first.
  if (!missingStep(scale, w, smoothed, *trend, &p)) return kEsmDiverged;
  *trend = -*trend;

  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (esmIsFlagged(missing, i)) {
      if (!missingStep(scale, w, smoothed, *trend, &p)) return kEsmDiverged;
      // Keeps the previous observation's error out of this record.
      e = kRtMissing;
    } else {
      if (esmDoubleStep(y[i], scale, w, smoothed, trend, &p, &e) != kEsmOk) return kEsmDiverged;
      // Checked before squaring, so neither the square nor the running sum can overflow.
      if (esmErrorOverflows(e, sse)) return kEsmDiverged;
      sse += e * e;
      ++valid;
    }
    // p was formed before the observation was used, whereas the S and T recorded below are those
    // after the step.
    if (predictions != nullptr) predictions[i] = p;
    if (records != nullptr) {
      // Widened first because i times 5 can exceed 32 bits.
      double* r = records + static_cast<int64_t>(i) * kEsmDoubleRecordWidth;
      r[0] = y[i];
      r[1] = p;
      r[2] = e;
      r[3] = *smoothed;
      r[4] = *trend;
    }
  }
  // With every observation missing, *mse stays unwritten although S and T have already moved.
  if (valid < 1) return kEsmNoData;
  *mse = esmMeanSquare(sse, valid);
  return kEsmOk;
}

// T is only read here, despite the pointer.
int32_t esmDoubleMissingStep(double scale, double w, double* smoothed, double* trend,
                             double* prediction) {
  return missingStep(scale, w, smoothed, *trend, prediction) ? kEsmOk : kEsmDiverged;
}
