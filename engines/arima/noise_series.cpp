// The noise series of a transfer-function model: every input is filtered through its
// numerator factors (backwards, in place) and its denominator factors (forwards, as a
// recursion), with the input taken to have stood at its first value before the span; then the
// dependent, less its mean and the inputs' effects, gives the noise at each position.
#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "engines/arima/arma_kernels.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

bool isValid(const uint8_t* mask, int64_t position) {
  return mask == nullptr || mask[position] == 1;
}

// Applies the numerator factors of the input to x (n values) into y, backwards so that later
// factors filter y in place; `level` is the pre-sample value and comes back as the level of the
// output before the span (times each factor's gain).
void applyNumerator(const ArimaInputPart& input, const double* x, double* y, int32_t n,
                    double& level) {
  for (int32_t i = 0; i < input.numFactorCount; ++i) {
    const LagFactor& f = input.numFactors[i];
    const double lead = i == 0 ? input.scale : 1.0;
    const double* source = i == 0 ? x : y;
    for (int32_t k = n - 1; k >= 0; --k) {
      double value = lead * source[k];
      for (int32_t l = 0; l < f.termCount; ++l) {
        const int32_t lag = f.lags[l];
        if (k >= lag) {
          value -= f.coefficients[l] * source[k - lag];
        } else if (level != 0.0) {
          value -= f.coefficients[l] * level;
        }
      }
      y[k] = value;
    }
    double gain = lead;
    for (int32_t l = 0; l < f.termCount; ++l) gain -= f.coefficients[l];
    level *= gain;
  }
}

// Applies the denominator factors to y in place (x is the source of the first factor). False
// for a zero gain with a non-zero level or a value beyond the overflow guard.
bool applyDenominator(const ArimaInputPart& input, const double* x, double* y, int32_t n,
                      double level) {
  const double limit = kRtSqrtLargestRounded / n;
  for (int32_t i = 0; i < input.denFactorCount; ++i) {
    const LagFactor& f = input.denFactors[i];
    double gain = 1.0;
    for (int32_t l = 0; l < f.termCount; ++l) gain -= f.coefficients[l];
    if (gain != 0.0) {
      level /= gain;
    } else if (level != 0.0) {
      return false;
    }
    const double* source = i == 0 ? x : y;
    for (int32_t k = 0; k < n; ++k) {
      double value = source[k];
      for (int32_t l = 0; l < f.termCount; ++l) {
        const int32_t lag = f.lags[l];
        value += f.coefficients[l] * (k >= lag ? y[k - lag] : level);
      }
      y[k] = value;
      if (!(std::fabs(value) <= limit)) return false;
    }
  }
  return true;
}

}  // namespace

void armNoiseSeries(const ArimaDependentPart* dependent, const ArimaSeriesSet* set,
                    int32_t inputCount, const ArimaInputPart* inputs, UsableSpan span,
                    double* filtered, double* noise, int32_t length, int32_t offset,
                    int32_t subtractMean, int32_t* status) {
  const int64_t N = set->length;
  for (int32_t j = 0; j < inputCount; ++j) {
    const ArimaInputPart& input = inputs[j];
    const int32_t start = set->inputStarts[j];
    // Rows hold N positions: a span whose lead would reach past them is cut at N, so one
    // input's row never runs into the next one's (or past the last).
    const int32_t n =
        static_cast<int32_t>(std::min<int64_t>(int64_t{span.end} + span.leadAvailable, N) - start);
    const double* x = set->inputs[j] + start;
    double* y = filtered + j * N + start;
    const uint8_t* mask = set->inputMasks != nullptr ? set->inputMasks[j] : nullptr;
    if (n > 0) {
      if (mask != nullptr) {
        for (int32_t k = 0; k < n; ++k) y[k] = mask[start + k] == 1 ? x[k] : kRtMissing;
      } else if (input.numFactorCount == 0 && input.denFactorCount == 0) {
        std::copy(x, x + n, y);
      } else {
        double level = x[0];
        const double* source = x;
        if (input.numFactorCount > 0) {
          applyNumerator(input, x, y, n, level);
          source = y;
        }
        if (!applyDenominator(input, source, y, n, level)) {
          *status = kArmStatusFilterFailed;
          return;
        }
      }
    }
    *status = kArmStatusOk;
  }

  const double mean = subtractMean != 0 && !rtIsMissing(dependent->mu) ? dependent->mu : 0.0;
  for (int32_t t = 0; t < length; ++t) {
    const int64_t position = int64_t{span.first} + offset + t;
    if (!isValid(set->combinedMask, position)) {
      noise[t] = kRtMissing;
      continue;
    }
    const double observed = set->dependent[position];
    if (rtIsMissing(observed)) {
      noise[t] = kRtMissing;
      continue;
    }
    double value = observed - mean;
    for (int32_t j = 0; j < inputCount; ++j) {
      const double effect = filtered[j * N + position];
      if (rtIsMissing(effect)) {
        value = kRtMissing;
        break;
      }
      value -= inputs[j].numFactorCount > 0 ? effect : effect * inputs[j].scale;
    }
    noise[t] = value;
  }
}
