// The transform test (see transform_test.h).
#include "diagnose/transform_test.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engines/arima/series_transform.h"
#include "engines/esm/log_test.h"
#include "engines/esm/seasonality_test.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kSeasonalityTolerance = kRtHalfEpsilonRounded;

// Tries the transform on a copy; false when a value lies outside its domain.
bool transformApplies(const double* series, int64_t n, int32_t code, double parameter,
                      double* scratch) {
  // Only the status matters; the transformed values left in scratch are not read. The buffer must
  // have room for n values.
  return armTransformSeries(series, n, code, parameter, scratch) == 0;
}

}  // namespace

int32_t dgsTransformTest(HostPool* work, const TransformTestSettings* settings,
                         const double* series, DiagTransform* choice) {
  *choice = DiagTransform{};
  // Returns before the settings are copied, so the choice keeps its default parameter and option.
  if (settings == nullptr || settings->code == 0) return 0;
  choice->parameter = settings->parameter;
  choice->option = settings->option;
  // An end before the start counts as an empty series: start 10 and end 4 give 0, not -6, which
  // would become a huge size in the resize below.
  const int64_t n = std::max<int64_t>(0, settings->end - settings->start);
  std::vector<double> scratch;
  try {
    scratch.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return kDgsTransformNoMemory;
  }
  const int32_t code = settings->code;
  if (code == 1 || code == 10) {
    EsmSeasonalityResult seasonality{};
    const int32_t seasonal =
        esmSeasonalityTest(work, series, static_cast<int32_t>(n), nullptr, 0, 1, settings->season,
                           kSeasonalityTolerance, settings->significance, &seasonality);
    // Only a verdict of 1 brings in the seasonal lag. Any other result, a failure of that test
    // included, gives lag 0 and the log test goes on.
    const int32_t lag = seasonal == 1 ? settings->season : 0;
    const int32_t result =
        rtLogTest(work, series, n, lag, 0.0, settings->logTestOrder, kRtMissing, scratch.data());
    // For a fixed log the test serves only to find values that are not positive; a verdict against
    // the log, or too few values, still gives code 1.
    if (code == 1) {
      if (result == kRtLogTestNotPositive) return kDgsTransformNotPositive;
      choice->code = 1;
      return 0;
    }
    switch (result) {
      case 1:
        choice->code = 1;
        return 0;
      // Both results leave the choice at no transform and count as success.
      case 0:
      case -1:
        return 0;
      case kRtLogTestNoMemory:
        return kDgsTransformNoMemory;
      case kRtLogTestTooFew:
        return kDgsTransformTooFew;
      case -13:
        return kDgsTransformInadmissible;
      case kRtLogTestNotPositive:
        return kDgsTransformNotPositive;
      default:
        return result;
    }
  }
  // A local copy, since armLogitScale receives its address: the trial uses what it leaves there,
  // while choice->parameter stays as configured.
  double parameter = settings->parameter;
  if (code == 3 && armLogitScale(series, n, &parameter) != 0) return kDgsTransformInadmissible;
  if (!transformApplies(series, n, code, parameter, scratch.data())) {
    return kDgsTransformInadmissible;
  }
  // Set only after the trial has succeeded, which keeps the choice at NONE on the failure paths
  // above.
  choice->code = code;
  return 0;
}
