// Per-observation values of a polynomial effect: the variables (standardized when asked), then
// each higher degree as a variable times the terms of the degree below that it extends, in the
// order of the parent table. A missing factor makes the product missing.
#include "procs/limdep/design/polynomial_effect.h"

namespace limdep {

void effEvaluatePolynomial(PolynomialSpec& spec, std::span<const double> continuousValues,
                           double* basis) {
  const int32_t u = spec.variableCount;
  for (int32_t m = 0; m < u; ++m) {
    double value = continuousValues[spec.terms[m].front()];
    if (spec.standardization != 0) {
      if (!effIsMissingValue(value)) {
        if (spec.standardization == 1 || spec.standardization == 3) value -= spec.location[m];
        if (spec.standardization == 2 || spec.standardization == 3) value /= spec.scale[m];
      }
      spec.standardized[m] = value;
    }
    basis[m] = value;
  }
  int32_t next = u;
  for (int32_t j = 1; j < spec.degree; ++j) {
    const int32_t end = spec.firstTermOfDegree[j];
    for (int32_t m = 0; m < u; ++m) {
      const double factor = basis[m];
      for (int32_t t = spec.parent[static_cast<size_t>(j) * u + m]; t < end; ++t) {
        basis[next++] = effIsMissingValue(factor) || effIsMissingValue(basis[t])
                            ? kRtMissing
                            : factor * basis[t];
      }
    }
  }
}

}  // namespace limdep
