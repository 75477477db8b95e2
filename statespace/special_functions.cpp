// The incomplete gamma function (the interval library's), log binomial coefficients through log
// beta, and de Boor's recursion for the nonzero B-spline basis functions.
#include "statespace/special_functions.h"

#include <cmath>
#include <cstdint>

#include "interval/probability.h"

int32_t ssnIncompleteGamma(double x, double a, double* lower, double* upper, double* density) {
  return ivlIncompleteGamma(x, a, lower, upper, density) == kIvlGammaOk ? kSsnGammaOk
                                                                        : kSsnGammaFailed;
}

int32_t ssnLogBinomial(int32_t n, int32_t k, double* out) {
  if (n < 0 || k < 0 || k > n) return 1;
  if (k > n / 2) k = n - k;
  // C(n, k) = 1 / (k B(k, n - k + 1)).
  *out = (n > 1 && k != 0) ? -(std::log(static_cast<double>(k)) + ivlLogBeta(k, n - k + 1.0)) : 0.0;
  return 0;
}

int32_t ssnBsplineBasis(double x, int32_t k, int32_t knotCount, int32_t* interval,
                        const double* knots, double* values, double* right, double* left) {
  const int32_t last = knotCount - (k > 1 ? k : 1);  // largest interval index searched
  if (k < 0 || interval == nullptr || knots == nullptr || values == nullptr || last < k ||
      (k > 0 && (right == nullptr || left == nullptr)) || std::isnan(x)) {
    return kSsnBsplineBadArguments;
  }
  // Knot search from the caller's index: forward while x >= t[i], and back while x < t[i-1]
  // (the caller's index may be ahead of x when points do not come in increasing order).
  int32_t i = *interval < k ? k : (*interval > last ? last : *interval);
  while (i < last && x >= knots[i]) ++i;
  while (i > k && i >= 1 && x < knots[i - 1]) --i;

  int32_t status = kSsnBsplineInside;
  double point = x;
  if (x > knots[i]) {
    status = kSsnBsplineRightOfRange;
    point = knots[i];
  } else if (k > 0 && x < knots[k - 1]) {
    status = kSsnBsplineLeftOfRange;
    point = knots[k - 1];
  }
  // An empty interval (repeated knots at an end of the range) has no polynomial piece: move to
  // the nearest nonempty one holding the point, whose end value is then the basis there.
  if (i >= 1) {
    while (i < last && knots[i - 1] == knots[i] && point >= knots[i]) ++i;
    while (i > k && i >= 1 && knots[i - 1] == knots[i]) --i;
  }
  *interval = i;

  // de Boor's triangular recursion for the nonzero B-splines at the point.
  values[0] = 1.0;
  for (int32_t j = 0; j < k; ++j) {
    right[j] = knots[i + j] - point;
    left[j] = point - knots[i - 1 - j];
    double saved = 0.0;
    for (int32_t r = 0; r <= j; ++r) {
      const double denominator = right[r] + left[j - r];
      const double term = denominator == 0.0 ? 0.0 : values[r] / denominator;
      values[r] = saved + right[r] * term;
      saved = left[j - r] * term;
    }
    values[j + 1] = saved;
  }
  return status;
}
