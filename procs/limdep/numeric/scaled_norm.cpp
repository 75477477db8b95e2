// The Euclidean norm of a strided vector scaled by its largest magnitude (so that squares
// neither overflow nor underflow), and that largest magnitude, for the design matrices.
#include <cmath>

#include "procs/limdep/numeric/extended_special_functions.h"
#include "statespace/vector_kernels.h"

double ldvMaxAbsStrided(const double* v, int32_t stride, int32_t n) {
  if (n <= 0) return 0;
  double m = std::fabs(v[0]);
  for (int32_t i = 1; i < n; ++i) m = std::fmax(m, std::fabs(v[static_cast<int64_t>(i) * stride]));
  return m;
}

double ldvScaledNorm2(int32_t n, int32_t stride, const double* v) {
  if (n <= 0) return 0;
  const double m = stride == 1 ? ssnVecMaxAbs(v, n) : ldvMaxAbsStrided(v, stride, n);
  if (m == 0) return 0;
  const double g = m > 1 ? std::sqrt(m) : m;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = v[static_cast<int64_t>(i) * stride];
    // Elements below the rounding of the largest one add nothing to the norm.
    if (std::fabs(x) + g == g) continue;
    const double ratio = x / m;
    if (1 + ratio == 1) continue;
    sum += ratio * ratio;
  }
  return m * std::sqrt(sum);
}
