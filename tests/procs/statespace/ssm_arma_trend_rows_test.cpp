// ARMA trend elements: state spans, differencing terms and estimated-coefficient counts; the
// element rows at assembly and at new parameter values.
//
// Reference values come from R 4.2 (stats::makeARIMA for the expanded AR polynomial, ARMAtoMA
// for the psi weights, and the stationary covariance of the companion form solved as
// vec(P) = (I - T kron T)^-1 vec(Q)):
//   akaike <- function(phi, r) { T <- matrix(0, r, r); if (r > 1) for (i in 1:(r-1)) T[i, i+1] <- 1
//     if (length(phi) > 0) for (k in seq_along(phi)) T[r, r + 1 - k] <- phi[k]; T }
//   case <- function(phi, theta, r, s2) { T <- akaike(phi, r)
//     psi <- c(1, ARMAtoMA(ar = phi, ma = theta, lag.max = r - 1)); Q <- s2 * outer(psi, psi)
//     P <- matrix(solve(diag(r * r) - kronecker(T, T), c(Q)), r, r); list(T, psi, P) }
//   makeARIMA(phi = 0.7, theta = -0.3, Delta = numeric(0))$T[, 1]; case(0.7, -0.3, 2, 2)
//   makeARIMA(phi = c(0.5, 0.3), theta = numeric(0), Delta = numeric(0))$T[, 1]
//   case(c(0.5, 0.3), numeric(0), 2, 1.5)
//   case(c(0.4, 0, 0, 0.6, -0.24), numeric(0), 5, 1)  # (1 - 0.4B)(1 - 0.6B^4) expanded
// R writes MA polynomials as 1 + theta B; the element's factors are 1 - c B, so theta = -c.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "runtime/missing.h"
#include "ssm_arma_trend_fixture.h"

namespace ssm_arma_test {
namespace {

using ssm::SspLagPolynomial;
using ssm::SspTrendArmaTerm;

TEST(SspArmaTrendSizes, SpansAndActiveTerms) {
  struct Case {
    Orders orders;
    int32_t span;
  };
  const Case cases[] = {
      {{.p = 1, .q = 1}, 2},
      {{.p = 2}, 2},
      {{}, 1},
      {{.p = 1, .sp = 1, .s = 12, .sd = 1}, 25},                 // 1 + 12 + 12
      {{.p = 1, .sp = 1, .s = 12, .sd = 1, .apart = true}, 25},  // 13 ARMA + 12 differencing
      {{.q = 1, .sq = 1, .s = 4}, 6},                            // 1 + 4 + 1
  };
  for (const Case& c : cases) {
    Element e(c.orders, {}, {}, {}, {}, true, 0);
    EXPECT_EQ(e.term.stateSpan, c.span) << c.orders.p << " " << c.orders.sd << " " << c.orders.apart;
  }
  // Only estimated orders count: p = 2 with given values contributes nothing.
  SspTrendArmaTerm term{};
  term.p = 2;
  term.q = 1;
  term.sq = 2;
  term.maEstimated = term.smaEstimated = 1;
  EXPECT_EQ(ssm::sspCountActiveTerms(term), 3);
  term.arEstimated = 1;
  EXPECT_EQ(ssm::sspCountActiveTerms(term), 5);
}

// The differencing recursions expanded by hand: (1 - B) = 1 - B; (1 - B)^2 = 1 - 2B + B^2;
// (1 - B^4) = 1 - B^4; (1 - B)(1 - B^12) = 1 - B - B^12 + B^13; the recursion's coefficients
// are the negated ones.
TEST(SspArmaTrendSizes, OrderTerms) {
  struct Case {
    int32_t d, D, s;
    std::vector<int32_t> lags;
    std::vector<double> coefficients;
  };
  const Case cases[] = {{1, 0, 1, {1}, {1.0}},
                        {2, 0, 1, {1, 2}, {2.0, -1.0}},
                        {0, 1, 4, {4}, {1.0}},
                        {1, 1, 12, {1, 12, 13}, {1.0, 1.0, -1.0}},
                        {0, 0, 12, {}, {}},
                        // (1 - B)(1 - B) with a season of 1: the two lag-1 terms merge.
                        {1, 1, 1, {1, 2}, {2.0, -1.0}},
                        {1, 1, 4, {1, 4, 5}, {1.0, 1.0, -1.0}},
                        // (1 - B)^2 (1 - B^2) = 1 - 2B + 0B^2 + 2B^3 - B^4: the lag whose
                        // coefficients cancel keeps its place.
                        {2, 1, 2, {1, 2, 3, 4}, {2.0, 0.0, -2.0, 1.0}}};
  for (const Case& c : cases) {
    std::vector<int32_t> lags(64);
    std::vector<double> coefficients(64);
    SspLagPolynomial record{0, lags.data(), coefficients.data()};
    ASSERT_EQ(ssm::sspOrderTerms(c.d, c.D, c.s, record), static_cast<int32_t>(c.lags.size()));
    EXPECT_EQ(record.lagCount, static_cast<int32_t>(c.lags.size()));
    for (size_t k = 0; k < c.lags.size(); ++k) {
      EXPECT_EQ(lags[k], c.lags[k]) << c.d << " " << c.D << " " << c.s;
      EXPECT_DOUBLE_EQ(coefficients[k], c.coefficients[k]) << c.d << " " << c.D << " " << c.s;
    }
  }
}

// The element at state 1 of a system of order 1 + span; state 0 must stay untouched.
struct Built {
  Dense T, Q, P0;
  int32_t written = 0;
  int32_t status = 0;
};

Built assemble(Element& e, double scale, int32_t stationary) {
  const int32_t n = 1 + e.term.stateSpan;
  Transition t(n, 4 * n);
  std::vector<double> Q = packedZeros(n), P0 = packedZeros(n);
  int32_t cursor = 0;
  Built b;
  b.written = ssm::sspArmaElementRows(1, stationary, scale, e.term, &t.rows, &cursor, Q.data(),
                                      P0.data(), &b.status);
  b.T = dense(t.rows);
  b.Q = dense(Q, n);
  b.P0 = dense(P0, n);
  return b;
}

Dense outer(const std::vector<double>& psi, double scale) {
  const size_t n = psi.size() + 1;
  Dense out(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < psi.size(); ++i)
    for (size_t j = 0; j < psi.size(); ++j) out[i + 1][j + 1] = scale * psi[i] * psi[j];
  return out;
}

// Lower triangle of the element block, column by column as R prints it.
Dense fromColumns(const std::vector<double>& lower, size_t r) {
  Dense out(r + 1, std::vector<double>(r + 1, 0.0));
  size_t k = 0;
  for (size_t j = 0; j < r; ++j)
    for (size_t i = j; i < r; ++i) out[i + 1][j + 1] = out[j + 1][i + 1] = lower[k++];
  return out;
}

// Both paths hand the layout the variance they hold, missing when a build is to supply it: the
// block is then laid out at scale 1, as it is for a value that is no variance.
TEST(SspArmaTrendRows, LayoutScaleIsTheVarianceOrOne) {
  const struct {
    double variance, scale;
  } cases[] = {{2.5, 2.5}, {kRtMissing, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0},
               {std::numeric_limits<double>::infinity(), 1.0}, {0.0, 1.0}, {-3.0, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(ssm::sspArmaTrendScale(c.variance), c.scale) << c.variance;
}

TEST(SspArmaTrendRows, StationaryElementsMatchTheReference) {
  struct Case {
    const char* name;
    Orders orders;
    std::vector<double> ar, sar, ma;
    double scale;
    std::vector<double> lastRow, psi, p0;
  };
  const Case cases[] = {
      {"ARMA(1,1)", {.p = 1, .q = 1}, {0.7}, {}, {0.3}, 2.0, {0.0, 0.7}, {1.0, 0.4},
       {2.6274509803921569, 1.2392156862745096, 0.62745098039215674}},
      {"AR(2)", {.p = 2}, {0.5, 0.3}, {}, {}, 1.5, {0.3, 0.5}, {1.0, 0.5},
       {3.365384615384615, 2.4038461538461537, 1.8653846153846152}},
      {"(1,0,0)(1,0,0)_4",
       {.p = 1, .sp = 1, .s = 4},
       {0.4},
       {0.6},
       {},
       1.0,
       {-0.24, 0.6, 0.0, 0.0, 0.4},
       {1.0, 0.4, 0.16, 0.064, 0.6256},
       {1.9181533110481759, 0.82819730101985556, 0.48361886190940478, 0.57429739851741801,
        1.1818435937911074, 0.91815331104817599, 0.42819730101985554, 0.32361886190940475,
        0.51029739851741795, 0.75815331104817596, 0.36419730101985553, 0.29801886190940474,
        0.732553311048176, 0.35395730101985551, 0.72845731104817601}},
  };
  for (const Case& c : cases) {
    Element e(c.orders, c.ar, c.sar, c.ma, {}, false, 1);
    const size_t r = c.psi.size();
    const Built b = assemble(e, c.scale, 1);
    ASSERT_EQ(b.status, 0) << c.name;
    EXPECT_EQ(b.written, static_cast<int32_t>(r)) << c.name;
    Dense T(r + 1, std::vector<double>(r + 1, 0.0));
    for (size_t i = 1; i < r; ++i) T[i][i + 1] = 1.0;
    for (size_t j = 0; j < r; ++j) T[r][j + 1] = c.lastRow[j];
    expectNear(b.T, T, 1e-15, c.name);
    expectNear(b.Q, outer(c.psi, c.scale), 1e-13, c.name);
    expectNear(b.P0, fromColumns(c.p0, r), 1e-12, c.name);
  }
}

// The autocovariances of the element's first state, gamma_k = (T^k P0)_(1,1), against R's
// ARMAacf scaled by gamma_0 = s2 * sum psi_j^2 (R 4.2):
//   acv <- function(phi, theta, s2, k) s2 * sum(c(1, ARMAtoMA(phi, theta, 5000))^2) *
//     ARMAacf(ar = phi, ma = theta, lag.max = k)
//   acv(c(0.5, -0.3), 0.4, 1.7, 4); acv(c(0.4, 0, 0, 0.6, -0.24), -0.3, 1, 6)
TEST(SspArmaTrendRows, StationaryCovarianceGivesTheAutocovariances) {
  struct Case {
    const char* name;
    Orders orders;
    std::vector<double> ar, sar, ma;
    double scale;
    std::vector<double> autocovariances;
  };
  const Case cases[] = {
      {"ARMA(2,1)", {.p = 2, .q = 1}, {0.5, -0.3}, {}, {-0.4}, 1.7,
       {3.21785714285714, 1.76071428571429, -0.0850000000000001, -0.570714285714286,
        -0.259857142857143}},
      {"(1,0,1)(1,0,0)_4", {.p = 1, .q = 1, .sp = 1, .s = 4}, {0.4}, {0.6}, {0.3}, 1.0,
       {1.5938687284306, 0.182203406224368, 0.106396149620069, 0.126345427673832,
        0.963130590634044, 0.112045785164895, 0.0649271863441509}},
  };
  for (const Case& c : cases) {
    Element e(c.orders, c.ar, c.sar, c.ma, {}, false, 1);
    const Built b = assemble(e, c.scale, 1);
    ASSERT_EQ(b.status, 0) << c.name;
    Dense power = b.P0;  // T^k P0
    for (size_t k = 0; k < c.autocovariances.size(); ++k) {
      EXPECT_NEAR(power[1][1], c.autocovariances[k], 1e-11) << c.name << " lag " << k;
      Dense next(power.size(), std::vector<double>(power.size(), 0.0));
      for (size_t i = 0; i < power.size(); ++i)
        for (size_t j = 0; j < power.size(); ++j)
          for (size_t l = 0; l < power.size(); ++l) next[i][j] += b.T[i][l] * power[l][j];
      power = next;
    }
  }
}


// ARIMA(0,1,1) with MA factor 1 - 0.6B and variance 3, in its two layouts.
// Differencing multiplied in: AR (1 - B), so T = [0 1; 0 1] and psi of (1 - 0.6B)/(1 - B) =
// (1, 0.4) (R: ARMAtoMA(ar = 1, ma = -0.6, lag.max = 1)); no stationary block.
// Differencing apart: u is MA(1) with psi (1, -0.6), so Q_u = 3 [1 -0.6; -0.6 0.36] and its
// stationary covariance [gamma_0, gamma_1; gamma_1, theta^2 s2] = 3 [1.36 -0.6; -0.6 0.36]; the
// level z_(t+1) = u_(t+1) + z_t takes row (0 1 1) over (u_1, u_2, z) with the disturbance of
// u_1: Q row (3, -1.8, 3). The MA part alone has no AR row.
TEST(SspArmaTrendRows, IntegratedMovingAverageInBothLayouts) {
  {
    Element e({.q = 1, .d = 1}, {}, {}, {0.6}, {}, false, 1);
    const Built b = assemble(e, 3.0, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.written, 2);
    expectNear(b.T, {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}}, 1e-15, "multiplied T");
    expectNear(b.Q, outer({1.0, 0.4}, 3.0), 1e-14, "multiplied Q");
    expectNear(b.P0, Dense(3, std::vector<double>(3, 0.0)), 0.0, "multiplied P0");
  }
  Element e({.q = 1, .d = 1, .apart = true}, {}, {}, {0.6}, {}, false, 1);
  const Built b = assemble(e, 3.0, 1);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(b.written, 3);
  expectNear(b.T, {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}}, 1e-15, "apart T");
  expectNear(b.Q, {{0, 0, 0, 0}, {0, 3, -1.8, 3}, {0, -1.8, 1.08, -1.8}, {0, 3, -1.8, 3}}, 1e-14,
             "apart Q");
  expectNear(b.P0, {{0, 0, 0, 0}, {0, 4.08, -1.8, 0}, {0, -1.8, 1.08, 0}, {0, 0, 0, 0}}, 1e-13,
             "apart P0");
}

// A nonstationary AR side cannot have a stationary block: status nonzero, nothing written.
TEST(SspArmaTrendRows, NonstationaryStartFails) {
  Element e({.p = 1}, {1.0}, {}, {}, {}, false, 1);
  const Built b = assemble(e, 1.0, 1);
  EXPECT_NE(b.status, 0);
  EXPECT_EQ(b.written, 0);
}

// New parameter values: the AR(2) element above from its partial autocorrelations
// (phi_2 = r_2, phi_1 = r_1 (1 - r_2), so r = (0.5 / 0.7, 0.3)), rewritten in the assembled
// transition and its transposed copy; and an AR(1) with its difference apart (one ARMA state),
// whose level row carries the coefficient too: T = [0.6 0; 0.6 1] over (u, z).
TEST(SspArmaTrendRows, BlockAtNewParameterValues) {
  {
    Element e({.p = 2}, {0.0, 0.0}, {}, {}, {}, true, 1);
    Transition t(3, 12);
    std::vector<double> Q = packedZeros(3), P0 = packedZeros(3);
    int32_t cursor = 0, status = 0;
    ssm::sspArmaElementRows(1, 1, 1.0, e.term, &t.rows, &cursor, Q.data(), P0.data(), &status);
    ASSERT_EQ(status, 0);
    t.transpose(cursor);
    const std::vector<double> pacf{0.5 / 0.7, 0.3};
    ASSERT_EQ(ssm::sspArmaBlockIndex(e.term, 1, &t.rows, t.transposed, Q.data(), P0.data(),
                                     pacf.data(), 1.5),
              0);
    const Dense T{{0, 0, 0}, {0, 0, 1}, {0, 0.3, 0.5}};
    expectNear(dense(t.rows), T, 1e-15, "T");
    expectNear(dense(*t.transposed), {{0, 0, 0}, {0, 0, 0.3}, {0, 1, 0.5}}, 1e-15, "T'");
    expectNear(dense(Q, 3), outer({1.0, 0.5}, 1.5), 1e-14, "Q");
    expectNear(dense(P0, 3),
               fromColumns({3.365384615384615, 2.4038461538461537, 1.8653846153846152}, 2),
               1e-12, "P0");
  }
  Element e({.p = 1, .d = 1, .apart = true}, {0.0}, {}, {}, {}, true, 0);
  Transition t(2, 8);
  std::vector<double> Q = packedZeros(2), P0 = packedZeros(2);
  int32_t cursor = 0, status = 0;
  ssm::sspArmaElementRows(0, 1, 1.0, e.term, &t.rows, &cursor, Q.data(), P0.data(), &status);
  ASSERT_EQ(status, 0);
  t.transpose(cursor);
  const double pacf = 0.6;
  ASSERT_EQ(ssm::sspArmaBlockIndex(e.term, 1, &t.rows, t.transposed, Q.data(), P0.data(), &pacf,
                                   2.0),
            0);
  expectNear(dense(t.rows), {{0.6, 0}, {0.6, 1}}, 1e-15, "T");
  expectNear(dense(*t.transposed), {{0.6, 0.6}, {0, 1}}, 1e-15, "T'");
  expectNear(dense(Q, 2), {{2, 2}, {2, 2}}, 1e-15, "Q");
  EXPECT_NEAR(P0[0], 2.0 / (1 - 0.36), 1e-13);
  // An element without work areas is refused.
  SspTrendArmaTerm bare{};
  EXPECT_EQ(ssm::sspArmaBlockIndex(bare, 1, &t.rows, nullptr, Q.data(), P0.data(), &pacf, 1.0), 1);
}

}  // namespace
}  // namespace ssm_arma_test
