// Test problems of the optimizer server's tests: the Rosenbrock function and the negative log
// likelihood of a small probit model with its closed-form gradient (reference fit in
// qorcedar_probit_reference.R).
#pragma once

#include <cmath>
#include <cstdint>

namespace qorcedar_test {

// Rosenbrock: 100 (y - x²)² + (1 - x)², minimum 0 at (1, 1).
inline double rosenbrock(const double* p, double* g) {
  const double x = p[0], y = p[1];
  if (g != nullptr) {
    g[0] = -400.0 * x * (y - x * x) - 2.0 * (1.0 - x);
    g[1] = 200.0 * (y - x * x);
  }
  return 100.0 * (y - x * x) * (y - x * x) + (1.0 - x) * (1.0 - x);
}

inline constexpr int kProbitRows = 30;
inline constexpr int kProbitY[kProbitRows] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1,
                                              1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
inline double probitX(int i) { return -1.5 + 0.1 * i; }

// −Σ log Φ(±(a + b x)) and its gradient in (a, b).
inline double probitNegLogLik(const double* p, double* g) {
  double f = 0.0;
  if (g != nullptr) g[0] = g[1] = 0.0;
  for (int i = 0; i < kProbitRows; ++i) {
    const double x = probitX(i);
    const double s = kProbitY[i] == 1 ? 1.0 : -1.0;
    const double z = s * (p[0] + p[1] * x);
    const double cdf = 0.5 * std::erfc(-z / std::sqrt(2.0));
    const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
    f -= std::log(cdf);
    if (g != nullptr) {
      const double d = -s * pdf / cdf;
      g[0] += d;
      g[1] += d * x;
    }
  }
  return f;
}

// R glm, binomial(link = "probit"), epsilon 1e-15 (qorcedar_probit_reference.R).
inline constexpr double kProbitIntercept = 0.13712962405944154;
inline constexpr double kProbitSlope = 0.72769402348871481;
inline constexpr double kProbitLogLik = -17.504531227873105;
inline constexpr double kProbitStdErr[2] = {0.24694161373933135, 0.30135691842385887};
// The same with the slope held at 0.5.
inline constexpr double kProbitBoundIntercept = 0.11829692343842783;
inline constexpr double kProbitBoundLogLik = -17.798796563069374;

}  // namespace qorcedar_test
