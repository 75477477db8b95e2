// Wald, likelihood-ratio and Lagrange-multiplier statistics of a TEST statement.
#include "procs/limdep/estimation/test_statistics.h"

#include <cmath>
#include <vector>

#include "interval/packed_index.h"
#include "interval/probability.h"
#include "procs/limdep/numeric/sweep.h"
#include "runtime/missing.h"

namespace limdep {

namespace {

// Computes up to three statistics, each guarded by its kind bit and its inputs, so one that cannot
// be computed stays missing without disturbing the others. The Wald and Lagrange branches share
// one path: sandwichRows projects an order-n packed matrix onto the q restrictions and
// quadraticForm reduces it to a number. Only the Wald branch inverts the projected matrix in
// between. Every result passes through withPValue, which turns unusable values into a missing
// pair.
constexpr double kHugeLikelihood = 1.3407807929942596e154;

// R S R' (packed q) for packed symmetric S of order n.
std::vector<double> sandwichRows(const TestStatisticInputs& in, const double* s) {
  const int32_t n = in.parameterCount, q = in.restrictionCount;
  std::vector<double> rs(size_t(q) * size_t(n), 0.0);
  for (int32_t a = 0; a < q; ++a)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = 0; k < n; ++k)
        rs[size_t(a) * n + j] += in.rows[size_t(a) * n + k] * s[ivlPackedIndex(k, j)];
  std::vector<double> out(size_t(q) * size_t(q + 1) / 2, 0.0);
  for (int32_t a = 0; a < q; ++a)
    for (int32_t b = 0; b <= a; ++b)
      for (int32_t j = 0; j < n; ++j)
        out[ivlPackedIndex(a, b)] += rs[size_t(a) * n + j] * in.rows[size_t(b) * n + j];
  return out;
}

// v' M v for packed symmetric M of order q.
double quadraticForm(const std::vector<double>& m, const std::vector<double>& v) {
  double sum = 0.0;
  for (size_t a = 0; a < v.size(); ++a)
    for (size_t b = 0; b < v.size(); ++b)
      sum += v[a] * m[ivlPackedIndex(int32_t(a), int32_t(b))] * v[b];
  return sum;
}

// The generalised inverse in place by the pivoted sweep; rows it cannot sweep become 0.
bool generalisedInverse(std::vector<double>& m, int32_t q) {
  // A flag still '0' after the sweep marks a row that was not swept, such as one from a redundant
  // restriction.
  std::vector<char> flags(size_t(q), '0');
  std::vector<double> work(3 * size_t(q), 0.0);
  SweepWorkspace ws{};
  ws.useDecomposition = 0;
  ws.capacity = q;
  ws.pivotFlags = flags.data();
  ws.tolerance = 1e-10;
  ws.work = work.data();
  if (zswpn(m.data(), q, q, &ws) != 0) return false;
  // Unswept rows and columns still hold leftovers of the elimination; unless cleared, they would
  // enter the quadratic form.
  for (int32_t i = 0; i < q; ++i)
    for (int32_t j = 0; j <= i; ++j)
      if (flags[size_t(i)] != '1' || flags[size_t(j)] != '1') m[ivlPackedIndex(i, j)] = 0.0;
  return true;
}

TestStatistic withPValue(double value, int32_t q) {
  if (rtIsMissing(value) || !std::isfinite(value) || value < 0) return {kRtMissing, kRtMissing};
  return {value, ivlChiSquareUpperTail(value, q)};
}

}  // namespace

TestStatistics ldvTestStatistics(const TestStatisticInputs& in) {
  TestStatistics out{{kRtMissing, kRtMissing}, {kRtMissing, kRtMissing}, {kRtMissing, kRtMissing}};
  const int32_t n = in.parameterCount, q = in.restrictionCount;
  if (n < 1 || q < 1) return out;
  if ((in.kindBits & kTestWald) != 0 && in.rows != nullptr && in.rhs != nullptr &&
      in.estimates != nullptr && in.covariance != nullptr) {
    std::vector<double> m = sandwichRows(in, in.covariance);
    std::vector<double> j(size_t(q), 0.0);
    // The distance of the estimates from the restrictions, R theta - r. With estimates 5 and 3, R
    // = [1 -1] and r = 0 it is 2, and a projected variance of 11 gives W = 4 / 11.
    for (int32_t a = 0; a < q; ++a) {
      for (int32_t k = 0; k < n; ++k) j[size_t(a)] += in.rows[size_t(a) * n + k] * in.estimates[k];
      j[size_t(a)] -= in.rhs[a];
    }
    if (generalisedInverse(m, q)) out.wald = withPValue(quadraticForm(m, j), q);
  }
  if ((in.kindBits & kTestLikelihoodRatio) != 0) {
    const double restricted = in.restrictedLogLikelihood;
    const bool usable = !rtIsMissing(restricted) && std::isfinite(restricted) &&
                        std::fabs(restricted) < kHugeLikelihood && !rtIsMissing(in.logLikelihood);
    // Log likelihoods of -100 and -103 give 6; a restricted value above the main one gives a
    // negative difference, which withPValue reports as missing.
    if (usable)
      out.likelihoodRatio =
          withPValue(2.0 * in.logLikelihood - 2.0 * in.restrictedLogLikelihood, q);
  }
  if ((in.kindBits & kTestLagrange) != 0 && in.rows != nullptr &&
      in.restrictedInverseHessian != nullptr && in.multipliers != nullptr) {
    // The projected matrix enters the form as it is, so no sweep can fail here.
    const std::vector<double> m = sandwichRows(in, in.restrictedInverseHessian);
    out.lagrange =
        withPValue(quadraticForm(m, std::vector<double>(in.multipliers, in.multipliers + q)), q);
  }
  return out;
}

}  // namespace limdep
