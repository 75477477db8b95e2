// Sequential conditioning of the multivariate normal probability, one point of uniforms.
#include "interval/multivariate_normal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "interval/probability.h"

namespace {

// Rows 0 to j-1 hold 1 + 2 + ... + j elements, so row 3 starts at 6. The cast comes before the
// product, which would overflow 32 bits from j = 46341.
inline std::ptrdiff_t packedRow(int32_t j) { return static_cast<std::ptrdiff_t>(j) * (j + 1) / 2; }

}  // namespace

double ivlMvnConditionalProduct(const IvlMvnTerm& term, IvlMvnStart start, const double* uniforms,
                                double* productAfter) {
  const int32_t n = term.n;
  const double* limits = term.limits;
  double* work = term.work;
  double product = start.product;
  // Only limited components before the last advance this index, so a resumed pass needs a
  // start.uniform that matches its start.component.
  int32_t next = start.uniform;
  for (int32_t j = start.component; j < n; ++j) {
    const double* row = term.cholesky + packedRow(j);
    double m = 0;
    for (int32_t k = 0; k < j; ++k) m += row[k] * work[k];
    const double diagonal = row[j];
    const int32_t kind = term.kinds[j];
    auto standardised = [&](double limit) {
      return term.limitsPerDiagonal ? limit - m / diagonal : (limit - m) / diagonal;
    };
    const double a = standardised(limits[2 * j]);
    if (kind == kIvlMvnValue) {
      work[j] = a;
      // A value uses no uniform, and its a is kept in work to condition later components.
      product *= std::exp(-0.5 * a * a - kIvlLogSqrtTwoPi) / diagonal;
      if (productAfter != nullptr) productAfter[j] = product;
      continue;
    }
    // Nothing depends on the last component's draw, so its uniform is not read and, if limited,
    // its work entry stays unwritten.
    const bool last = j == n - 1;
    double p = 0;
    if (kind == kIvlMvnAbove) {
      // Phi^-1(Phi(a) + u p) = -Phi^-1((1 - u) p) with p = Phi(-a).
      p = ivlNormalCdf(-a);
      // With a = 0 and u = 0.5, p is 0.5 and the draw is -Phi^-1(0.25), about 0.674.
      if (!last) work[j] = -esmNormalQuantile(std::max(p * (1 - uniforms[next++]), 0.0));
    } else if (kind == kIvlMvnBelow) {
      p = ivlNormalCdf(a);
      if (!last) work[j] = esmNormalQuantile(std::min(p * uniforms[next++], 1.0));
    } else {
      const double b = standardised(limits[2 * j + 1]);
      // For a = 10, Phi(a) rounds to 1 and a difference would vanish, while Phi(-10) keeps its
      // digits.
      if (a > 0) {
        // Both limits in the upper tail: p = Phi(-a) - Phi(-b), and the draw reflected.
        const double above = ivlNormalCdf(-a);
        p = std::max(above - ivlNormalCdf(-b), 0.0);
        if (!last) work[j] = -esmNormalQuantile(std::max(above - uniforms[next++] * p, 0.0));
      } else {
        const double below = ivlNormalCdf(a);
        p = std::max(ivlNormalCdf(b) - below, 0.0);
        if (!last) work[j] = esmNormalQuantile(std::min(below + p * uniforms[next++], 1.0));
      }
    }
    product *= p;
    if (productAfter != nullptr) productAfter[j] = product;
    // The negated test also catches NaN, and the fill then overwrites the value just stored at j.
    if (!(product > 0)) {
      if (productAfter != nullptr) std::fill(productAfter + j, productAfter + n, 0.0);
      return 0;
    }
  }
  return product;
}
