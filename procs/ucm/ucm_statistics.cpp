// The cycle variance, with the binomial coefficients from their logarithms so that high orders
// do not overflow.
#include "procs/ucm/ucm_statistics.h"

#include <cmath>

#include "statespace/special_functions.h"

namespace ucm {

double ucpHarmonicSum(int32_t order, double rho, double variance) {
  const int32_t k = order - 1;
  const double r2 = rho * rho;
  double sum = 1.0;
  for (int32_t i = 1; i <= k; ++i) {
    double logBinomial = 0.0;
    ssnLogBinomial(k, i, &logBinomial);
    sum += std::pow(r2, i) * std::exp(2.0 * logBinomial);
  }
  return variance * sum / std::pow(1.0 - r2, 2 * k + 1);
}

}  // namespace ucm
