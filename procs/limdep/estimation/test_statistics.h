// The Wald, likelihood-ratio and Lagrange-multiplier statistics of one TEST statement from the
// results of the main fit and of its restricted fit, with chi-square p-values.
#pragma once

#include <cstdint>

namespace limdep {

inline constexpr uint8_t kTestWald = 0x80;
inline constexpr uint8_t kTestLikelihoodRatio = 0x40;
inline constexpr uint8_t kTestLagrange = 0x20;

struct TestStatisticInputs {
  uint8_t kindBits = 0;                // kTestWald, kTestLikelihoodRatio, kTestLagrange
  int32_t parameterCount = 0;          // n
  int32_t restrictionCount = 0;        // q
  const double* rows = nullptr;        // R: q rows of n (restriction reads R theta = r)
  const double* rhs = nullptr;         // r: q
  const double* estimates = nullptr;   // theta of the main fit
  const double* covariance = nullptr;  // packed n: covariance of the main fit (Wald)
  const double* restrictedInverseHessian = nullptr;  // packed n: at the restricted fit (LM)
  const double* multipliers = nullptr;               // q: the test's multipliers (LM)
  double logLikelihood = 0;                          // of the main fit (LR)
  double restrictedLogLikelihood = 0;  // of the restricted fit (LR); missing when not had
};

// A statistic and its p-value; both missing when not asked, not computable, or negative.
struct TestStatistic {
  double value;
  double pValue;
};
struct TestStatistics {
  TestStatistic wald, likelihoodRatio, lagrange;
};

// W = (R theta - r)' (R V R')^- (R theta - r); LR = 2 (logL - restricted logL);
// LM = lambda' (R H^-1 R') lambda; each with q degrees of freedom. The generalised inverse is the
// pivoted sweep's, with rows it cannot sweep left out.
TestStatistics ldvTestStatistics(const TestStatisticInputs& in);

}  // namespace limdep
