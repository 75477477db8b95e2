// Axis tick selection: a frame of multiples of the decade (or its half, quarter or fifth) that
// the data fill well, then the coarsest round step within the frame with few enough ticks.
#include "runtime/axis_ticks.h"

#include <algorithm>
#include <cmath>

namespace {

bool notFinite(double x) { return !std::isfinite(x); }

}  // namespace

int32_t rtAxisTicks(double lo, double hi, int32_t maxTicks, int32_t includeZero,
                    double dataCoverage, double frameCoverage, double* first, double* step,
                    int32_t* count) {
  *count = 0;
  if (dataCoverage < 0.25 || dataCoverage > 0.8) dataCoverage = 0.6;
  if (frameCoverage < 0.5 || frameCoverage > 0.9) frameCoverage = 0.8;
  // Both early returns leave *first and *step unwritten; only *count is set, to 0.
  if (maxTicks < 3) return 1;
  if (notFinite(lo) || notFinite(hi) || !(lo < hi)) return 2;
  if (includeZero) {
    if (lo > 0)
      lo = 0;
    else
      hi = std::max(0.0, hi);
  }
  const double t = hi - lo;
  // The decade of the larger magnitude: for 12 to 87 it is 10, and the frame 10 to 90 fits at
  // once, 75 / 80 = 0.94.
  double h = std::pow(10.0, std::floor(std::log10(std::max(std::fabs(lo), std::fabs(hi)))));
  double o = lo, r = hi;
  for (int guard = 0; guard < 64; ++guard, h /= 10) {
    bool found = false;
    for (double divisor : {1.0, 2.0, 4.0, 5.0}) {
      const double m = h / divisor;
      // The 1e-9 keeps a bound that is already a multiple from being pushed one step outward by
      // rounding.
      const double oo = std::floor(lo / m + 1e-9) * m;
      const double rr = std::ceil(hi / m - 1e-9) * m;
      if (t / (rr - oo) >= frameCoverage) {
        o = oo;
        r = rr;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  double firstOut = lo, stepOut = 0, span = t;
  int32_t result = -1;
  // Steps are tried from the smallest up and the first that passes is kept. For 12 to 87 with 6
  // ticks and coverage 0.6, step 10 needs 9 ticks, then step 20 spans 0 to 100 with 6 ticks and 75
  // / 100 passes.
  for (double l = h / 10; l <= t && result != 0; l *= 10) {
    for (double factor : {1.0, 2.0, 2.5, 5.0}) {
      const double c = l * factor;
      double w = std::floor(o / c + 1e-9) * c;
      double v = std::ceil(r / c - 1e-9) * c;
      // An end tick is dropped when the next one still lies outside the data; with includeZero,
      // only if 0 stays inside the span.
      if (lo > w + c && (!includeZero || w + c <= 1e-9 * c)) w += c;
      if (v - c > hi && (!includeZero || v - c >= -1e-9 * c)) v -= c;
      const double g = std::floor((v - w) / c + 1e-9) + 1;
      if (g > maxTicks) continue;
      if (!includeZero) {
        if (t / (v - w) < dataCoverage) continue;
        if (g < 3) break;
      } else {
        if (g < 3) break;
        const double q = w / c + 1e-9;
        if (q - std::floor(q) > 1e-6) continue;
      }
      firstOut = w;
      stepOut = c;
      span = v - w;
      result = 0;
      break;
    }
  }
  if (result != 0) {
    firstOut = lo;
    // maxTicks is at least 3 here, so the divisor is 2 to 5: a limit of 10 gives six ticks over
    // five steps.
    stepOut = t / (std::min(6, maxTicks) - 1);
    span = t;
    result = -1;
  }
  *first = firstOut;
  *step = stepOut;
  *count = static_cast<int32_t>(std::floor(span / stepOut + 1e-9)) + 1;
  if (*count <= 2) result = 3;
  return result;
}
