// Difference quotients of an objective source against its analytic gradient.
#include "procs/statespace/optimization/gradient_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/missing.h"

namespace ssm {
namespace {

// Relative steps of the difference quotients: about the cube root and the square root of the
// double's precision, the steps that balance truncation against rounding.
constexpr double kCentralStep = 6.0554544523933395e-6;
constexpr double kForwardStep = 1.4901161193847656e-8;

}  // namespace

int32_t sspGradientCheck(const SspObjectiveSource& source, SspGradCheckKind kind,
                         const SspGradCheckSpace& space, SspGradCheckStore& store) {
  // Cleared first, so a failed gradient evaluation leaves an empty store rather than the results
  // of an earlier check.
  store.count = 0;
  const int32_t n = source.parmCount;
  double* x = source.parms;
  std::vector<double> gradient(static_cast<size_t>(n));
  double f0 = kRtMissing;
  if (const int32_t status = sspSourceGradient(source, &f0, gradient.data()); status != 0)
    return status;
  const double* units = space.units;
  const double* lower = space.lower;
  const double* upper = space.upper;
  // Null units mean a unit of 1. Given units must be nonzero, as x[i] is divided by them.
  const auto unit = [&](int32_t i) { return units != nullptr ? units[i] : 1.0; };
  // A null array or a missing entry means no bound on that side; a point exactly on a bound counts
  // as inside.
  const auto inside = [&](int32_t i, double u) {
    return (lower == nullptr || rtIsMissing(lower[i]) || u >= lower[i]) &&
           (upper == nullptr || rtIsMissing(upper[i]) || u <= upper[i]);
  };
  // Moves one parameter, evaluates, and restores the saved value even when the evaluation fails,
  // so later quotients start from the same point.
  const auto valueAt = [&](int32_t i, double u, double* f) {
    const double kept = x[i];
    x[i] = u * unit(i);
    const int32_t status = source.value(source.model, f);
    x[i] = kept;
    return status == 0;
  };
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = x[i] / unit(i);
    // The step grows with the coordinate but not below the base step: u = 0.01 gives scale 1, u =
    // 1000 gives scale 1000.
    const double scale = std::max(1.0, std::fabs(u));
    double difference = 0.0;
    if (kind == kSspCheckCentral) {
      const double h = kCentralStep * scale;
      double up = 0.0, down = 0.0;
      if (!inside(i, u + h) || !inside(i, u - h)) continue;
      if (!valueAt(i, u + h, &up) || !valueAt(i, u - h, &down)) continue;
      // A step h in u moves the parameter by h * unit(i), so this divisor gives the derivative by
      // the parameter itself, comparable with gradient[i].
      difference = (up - down) / (2.0 * h * unit(i));
    } else {
      double h = kForwardStep * scale;
      // At an upper bound the step turns backward. The negative h also enters the divisor, so the
      // quotient keeps its sign.
      if (!inside(i, u + h)) h = -h;
      double moved = 0.0;
      if (!inside(i, u + h) || !valueAt(i, u + h, &moved)) continue;
      difference = (moved - f0) / (h * unit(i));
    }
    // Skipped parameters leave no gap, but differences start at n, not at count. With n = 3 and
    // parameter 1 skipped, values 0 and 1 hold gradients, 3 and 4 differences, and indexes hold 0
    // and 2.
    store.values[count] = gradient[i];
    store.values[n + count] = difference;
    store.indexes[count] = i;
    ++count;
  }
  store.count = count;
  double last = kRtMissing;
  // Evaluates once more at the restored parameters, so the last evaluation the model sees is not
  // at a shifted point. Its status does not affect the result.
  source.value(source.model, &last);
  return 0;
}

void SspGradCheckSet::prepare(int32_t n) {
  parmCount_ = std::max(0, n);
  const size_t size = static_cast<size_t>(parmCount_);
  values_.assign(4 * 2 * size, 0.0);
  indexes_.assign(4 * size, 0);
  // The four stores point into the shared vectors, so another prepare invalidates pointers taken
  // earlier. With n = 3, store 2 starts at value 12 and index 6.
  for (size_t k = 0; k < 4; ++k) stores_[k] = {0, values_.data() + k * 2 * size,
                                               indexes_.data() + k * size};
}

SspGradCheckResult SspGradCheckSet::result(SspGradCheckSlot slot) const {
  const SspGradCheckStore& store = stores_[slot];
  return {store.count, store.values, store.indexes};
}

void sspGradientCheckPair(const SspObjectiveSource& source, const SspGradCheckSpace& space,
                          SspGradCheckSet& checks, bool atSolution) {
  const SspGradCheckSlot central = atSolution ? kSspCheckCentralFinal : kSspCheckCentralInit;
  const SspGradCheckSlot forward = atSolution ? kSspCheckForwardFinal : kSspCheckForwardInit;
  // The counts must agree because each store has room for exactly parmCount() parameters.
  if (source.parms == nullptr || checks.parmCount() <= 0 || checks.parmCount() != source.parmCount)
    return;
  sspGradientCheck(source, kSspCheckCentral, space, checks.stores()[central]);
  sspGradientCheck(source, kSspCheckForward, space, checks.stores()[forward]);
}

}  // namespace ssm
