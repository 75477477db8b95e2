// Basis values of one spline variable at one observation: the nonzero B-splines by de Boor's
// recursion (statespace kernel), truncated power functions with repeated knots lowering the
// power, and the natural cubic spline basis (cubic pieces made linear beyond the last knots).
#include <algorithm>

#include "procs/limdep/design/spline_effect.h"
#include "runtime/trap_math.h"
#include "statespace/special_functions.h"

namespace limdep {
namespace {

double power(double base, int32_t exponent) {
  int32_t status = 0;
  return rtPowInt(base, static_cast<double>(exponent), &status);
}

// Exponent of knot j: the degree for a new value, one less for each repetition (never below 0).
int32_t knotExponent(std::span<const double> knots, size_t j, int32_t degree) {
  int32_t exponent = degree;
  for (size_t i = j; i > 0 && knots[i - 1] == knots[j]; --i) --exponent;
  return std::max(exponent, 0);
}

double truncatedPower(double x, std::span<const double> knots, size_t j, int32_t degree) {
  return x > knots[j] ? power(x - knots[j], knotExponent(knots, j, degree)) : 0.0;
}

}  // namespace

void effSplineBlock(SplineSpec& spec, std::span<const double> knots, double x, double* block) {
  if (effIsMissingValue(x)) return;
  const int32_t d = spec.degree;
  if (spec.basis == 1) {
    int32_t span = d;
    const int32_t status =
        ssnBsplineBasis(x, d, static_cast<int32_t>(knots.size()), &span, knots.data(),
                        spec.work.data(), spec.scratch.data(), spec.scratch.data() + d);
    if (status == kSsnBsplineBadArguments) return;
    for (int32_t i = 0; i <= d; ++i) block[span - d + i] = spec.work[static_cast<size_t>(i)];
    return;
  }
  int32_t column = 0;
  if (spec.polynomialPart == 2) block[column++] = 1.0;
  if (!spec.natural) {
    if (spec.polynomialPart >= 1) {
      for (int32_t p = 1; p <= d; ++p) block[column++] = power(x, p);
    }
    for (size_t j = 0; j < knots.size(); ++j) block[column++] = truncatedPower(x, knots, j, d);
    return;
  }
  if (spec.polynomialPart >= 1) block[column++] = x;
  const size_t K = knots.size();
  if (K <= 2) return;
  const double last = knots[K - 1];
  const double previous = knots[K - 2];
  const double cubeLast = truncatedPower(x, knots, K - 1, 3);
  const double tail = (truncatedPower(x, knots, K - 2, 3) - cubeLast) / (last - previous);
  for (size_t j = 0; j + 2 < K; ++j) {
    block[column++] = (truncatedPower(x, knots, j, 3) - cubeLast) / (last - knots[j]) - tail;
  }
}

}  // namespace limdep
