// The ESACF table of ARMA(1,1) series against its large-sample pattern and against
// esacf_reference.py, which computes the table by the iterated regressions of Tsay and Tiao
// themselves (not by their recursion) on the same series: the cells, the triangle with its vertex
// at (1, 1), and the first tentative order. The series come from a portable generator
// (splitmix64 uniforms, Box-Muller normals) that the script repeats bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "diagnose/esacf.h"
#include "runtime/missing.h"

namespace {

// y_t = phi y_{t-1} + e_t + theta e_{t-1} after a burn-in of 200 values.
std::vector<double> arma11(uint64_t seed, int64_t n, double phi, double theta) {
  uint64_t state = seed;
  auto uniform = [&state]() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  };
  const int64_t burn = 200;
  std::vector<double> y;
  y.reserve(static_cast<size_t>(n));
  double previous = 0.0;
  double shock = 0.0;
  for (int64_t t = 0; t < n + burn; ++t) {
    const double u1 = uniform();
    const double u2 = uniform();
    const double e = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    previous = phi * previous + e + theta * shock;
    shock = e;
    if (t >= burn) y.push_back(previous);
  }
  return y;
}

// The 4 x 4 table (AR and MA orders 0..3) at the level 0.05 with its tentative orders.
EsacfRecord esacfOf(const std::vector<double>& y) {
  EsacfRecord r;
  EXPECT_EQ(dgsEsacfRecordInit(0, 3, 0, 3, 0.05, 4, &r), 0);
  EXPECT_EQ(dgsEsacfStatistics(y.data(), static_cast<int64_t>(y.size()), nullptr, 1, &r), 0);
  dgsEsacfIndicators(r.pValues.data(), 4, 4, 0.05, r.indicators.data());
  r.count = dgsEsacfTentativeOrders(r.indicators.data(), 0, 3, 0, 3, 4, r.arOrders.data(),
                                    r.maOrders.data());
  return r;
}

double cell(const EsacfRecord& r, int m, int j) { return r.values[static_cast<size_t>(m * 4 + j)]; }

// Theory (Tsay and Tiao 1984) for y_t = 0.7 y_{t-1} + e_t + 0.5 e_{t-1}: row 0 is the
// autocorrelation function rho_k = (1 + phi theta)(phi + theta) / (1 + 2 phi theta + theta^2)
// phi^(k-1); cell (1, 0) filters with a consistent AR(1) estimate and leaves the MA(1) part,
// whose lag-1 autocorrelation is theta / (1 + theta^2) = 0.4; the cells (m, j) with m >= 1 and
// j >= m vanish; the cells (m, 0) do not (about 0.4, the iterated regressions give 0.3985 and
// 0.3945 for m = 2, 3 below). Pairing the lag-(j+1) autocorrelation with the j-th iterate
// instead puts the least-squares residuals in column 0: 0.29, 0.06 and 0.014 for m = 1, 2, 3.
// A vanishing cell has a standard error of about 1/sqrt(n) = 0.0022, and the error of the
// iterated estimates widens it (the iterated regressions give up to 0.0122 in these seeds).
TEST(DiagnoseEsacfLargeSample, CellsFollowTheTheoreticalTriangle) {
  const double phi = 0.7;
  const double theta = 0.5;
  const double rho1 = (1 + phi * theta) * (phi + theta) / (1 + 2 * phi * theta + theta * theta);
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    const EsacfRecord r = esacfOf(arma11(seed, 200000, phi, theta));
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(cell(r, 0, j), rho1 * std::pow(phi, j), 0.02) << j;
    EXPECT_NEAR(cell(r, 1, 0), theta / (1 + theta * theta), 0.01);
    for (int m = 2; m < 4; ++m) EXPECT_GT(cell(r, m, 0), 0.3) << m;
    for (int m = 1; m < 4; ++m) {
      for (int j = m; j < 4; ++j) EXPECT_NEAR(cell(r, m, j), 0.0, 0.02) << m << " " << j;
    }
  }
}

// The cells of seed 1 against the iterated regressions (esacf_reference.py): the recursion
// reproduces them up to terms of order 1/n. Cells (2, 1), (3, 1) and (3, 2) are not identified
// (the iterate's AR polynomial has a free common factor) but are still the same estimates.
TEST(DiagnoseEsacfLargeSample, CellsAgreeWithTheIteratedRegressions) {
  const EsacfRecord r = esacfOf(arma11(1, 200000, 0.7, 0.5));
  const double reference[4][4] = {
      {0.829813, 0.579213, 0.403884, 0.281977},
      {0.400903, 0.001785, -0.001528, -0.002974},
      {0.398548, 0.142520, -0.001561, -0.003024},
      {0.394543, -0.241825, 0.292222, 0.000661},
  };
  for (int m = 0; m < 4; ++m) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(cell(r, m, j), reference[m][j], 2e-4) << m << " " << j;
  }
}

// Identification is a statistical decision: over twenty series of 500 values of
// y_t = 0.9 y_{t-1} + e_t + 0.4 e_{t-1} the iterated regressions put the first tentative order
// at (1, 1) in 16, at (2, 2) in 3 and at (3, 3) in 1 (esacf_reference.py); with the iterate one
// lower it is (2, 0) in all twenty.
TEST(DiagnoseEsacfLargeSample, FirstTentativeOrderOfShortSeries) {
  int32_t atOneOne = 0;
  int32_t atTwoZero = 0;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const EsacfRecord r = esacfOf(arma11(seed, 500, 0.9, 0.4));
    if (r.count < 1) continue;
    atOneOne += r.arOrders[0] == 1 && r.maOrders[0] == 1 ? 1 : 0;
    atTwoZero += r.arOrders[0] == 2 && r.maOrders[0] == 0 ? 1 : 0;
  }
  EXPECT_GE(atOneOne, 14);
  EXPECT_EQ(atTwoZero, 0);
}

}  // namespace
