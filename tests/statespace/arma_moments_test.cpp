// Tests of the ARMA moments of state blocks. Independent references: autocovariances as long
// truncated sums of psi products (psi from the power-series division, computed here), the
// stationary covariance of the state as the fixed point of P = T P T' + g g' (iterated here),
// the closed forms of AR(1) and MA(1), and central differences for every derivative. Factors
// are written 1 - theta B: an MA factor with coefficient 0.4 is x_t = e_t - 0.4 e_(t-1), the
// opposite sign of R's arima and statsmodels.
#include "statespace/arma_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "statespace/dense_algebra.h"
#include "support/owned_factor.h"

namespace {

using Factor = test_support::OwnedFactor;
using test_support::views;

struct Moments {
  int32_t status;
  std::vector<double> Q, P0, transition;
};

// Runs ssnArmaAutocovariances on a packed matrix of order s + r + 1 with the block at s.
Moments moments(std::vector<Factor> ar, std::vector<Factor> ma, int32_t r, int32_t s = 0,
                double sigma2 = 1.0, bool wantP0 = true) {
  std::vector<FactorPolynomial> arViews = views(ar);
  std::vector<FactorPolynomial> maViews = views(ma);
  const ArmaWorkSize size =
      ssnArmaAutocovariancesWork(static_cast<int32_t>(arViews.size()), arViews.data(),
                                 static_cast<int32_t>(maViews.size()), maViews.data(), r);
  std::vector<double> doubles(size.doubles, -1.0);
  std::vector<int32_t> ints(size.ints + 1, -1);
  const int32_t order = s + r + 1;
  Moments result{0, std::vector<double>(order * (order + 1) / 2, -5.0),
                 std::vector<double>(order * (order + 1) / 2, -5.0), std::vector<double>(r, -5.0)};
  result.status = ssnArmaAutocovariances(
      sigma2, arViews.data(), static_cast<int32_t>(arViews.size()), maViews.data(),
      static_cast<int32_t>(maViews.size()), r, s, result.Q.data(),
      wantP0 ? result.P0.data() : nullptr, result.transition.data(), ints.data(), doubles.data());
  return result;
}

double at(const std::vector<double>& packed, int32_t i, int32_t j) {
  return packed[ivlPackedIndex(i, j)];
}

// psi weights of the dense additive polynomials by power-series division, and the
// autocovariances as truncated sums gamma_k = sum_i psi_i psi_(i+k).
std::vector<double> referencePsi(const std::vector<double>& a, const std::vector<double>& m,
                                 int32_t count) {
  std::vector<double> psi(count, 0.0);
  for (int32_t i = 0; i < count; ++i) {
    double value = i < static_cast<int32_t>(m.size()) ? m[i] : 0.0;
    for (int32_t j = 1; j < static_cast<int32_t>(a.size()) && j <= i; ++j) {
      value -= a[j] * psi[i - j];
    }
    psi[i] = value;
  }
  return psi;
}

// Additive coefficients 1 + sum a_k B^k of the product of factors (direct polynomial products).
std::vector<double> additive(const std::vector<Factor>& factors) {
  std::vector<double> poly = {1.0};
  for (const Factor& f : factors) {
    int32_t degree = 0;
    for (const int32_t lag : f.lags) degree = std::max(degree, lag);
    std::vector<double> term(degree + 1, 0.0);
    term[0] = 1.0;
    for (size_t t = 0; t < f.lags.size(); ++t) term[f.lags[t]] -= f.coefficients[t];
    std::vector<double> product(poly.size() + degree, 0.0);
    for (size_t i = 0; i < poly.size(); ++i) {
      for (size_t j = 0; j < term.size(); ++j) product[i + j] += poly[i] * term[j];
    }
    poly = product;
  }
  return poly;
}

TEST(PacfToAr, DurbinLevinsonAndItsDerivative) {
  const double pacf[] = {0.5, 0.2};
  double phi[2];
  double work[2];
  ivlPacfToAr(pacf, 2, phi, work);
  EXPECT_DOUBLE_EQ(phi[0], 0.4);
  EXPECT_DOUBLE_EQ(phi[1], 0.2);

  // Derivatives against central differences, for a longer set.
  const std::vector<double> r = {0.6, -0.3, 0.45, 0.1, -0.7};
  const int32_t n = static_cast<int32_t>(r.size());
  for (int32_t k = 0; k < n; ++k) {
    std::vector<double> deriv(n, 99.0);
    std::vector<double> coefficients(3 * n);
    ssnPacfToArDeriv(r.data(), n, k, deriv.data(), coefficients.data());
    std::vector<double> plain(n);
    std::vector<double> scratch(n);
    ivlPacfToAr(r.data(), n, plain.data(), scratch.data());
    const double h = 1e-6;
    std::vector<double> up = r;
    std::vector<double> down = r;
    up[k] += h;
    down[k] -= h;
    std::vector<double> phiUp(n);
    std::vector<double> phiDown(n);
    ivlPacfToAr(up.data(), n, phiUp.data(), scratch.data());
    ivlPacfToAr(down.data(), n, phiDown.data(), scratch.data());
    for (int32_t j = 0; j < n; ++j) {
      EXPECT_DOUBLE_EQ(coefficients[j], plain[j]);
      EXPECT_NEAR(deriv[j], (phiUp[j] - phiDown[j]) / (2 * h), 1e-9) << k << " " << j;
    }
  }
}

// The inverse recursion gives the partial autocorrelations back, and its Jacobian is the
// inverse of the forward one (checked as a product with central differences of the forward map).
TEST(PacfToAr, InverseRecursionAndJacobian) {
  const std::vector<double> r = {0.6, -0.3, 0.45, 0.1, -0.7};
  const int32_t n = static_cast<int32_t>(r.size());
  std::vector<double> phi(n);
  std::vector<double> scratch(n);
  ivlPacfToAr(r.data(), n, phi.data(), scratch.data());
  std::vector<double> back(n);
  std::vector<double> jacobian(n * n);
  std::vector<double> work(4 * n);
  ASSERT_EQ(ssnArToPacfJacobian(phi.data(), n, back.data(), jacobian.data(), work.data()), 0);
  for (int32_t k = 0; k < n; ++k) EXPECT_NEAR(back[k], r[k], 1e-14);

  // forward[k][i] = d phi_i / d r_k by central differences; sum_i forward[k][i] J[i][j] = delta.
  const double h = 1e-6;
  for (int32_t k = 0; k < n; ++k) {
    std::vector<double> up = r;
    std::vector<double> down = r;
    up[k] += h;
    down[k] -= h;
    std::vector<double> phiUp(n);
    std::vector<double> phiDown(n);
    ivlPacfToAr(up.data(), n, phiUp.data(), scratch.data());
    ivlPacfToAr(down.data(), n, phiDown.data(), scratch.data());
    for (int32_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int32_t i = 0; i < n; ++i)
        sum += (phiUp[i] - phiDown[i]) / (2 * h) * jacobian[i * n + j];
      EXPECT_NEAR(sum, k == j ? 1.0 : 0.0, 1e-8) << k << " " << j;
    }
  }

  // A nonstationary polynomial (phi = 1.2) has |r_1| >= 1: a status, not a division by zero.
  const double explosive[] = {1.2};
  double pacf[1];
  double j1[1];
  double w1[4];
  EXPECT_EQ(ssnArToPacfJacobian(explosive, 1, pacf, j1, w1), kSsnArmaBadArguments);
}

TEST(FactorExpansion, ProductsMergesAndDegree) {
  // (1 - 0.5B)(1 - 0.3B^4) = 1 - 0.5B - 0.3B^4 + 0.15B^5: lags 1, 4, 5 with 0.5, 0.3, -0.15.
  std::vector<Factor> factors = {{{1}, {0.5}}, {{4}, {0.3}}};
  std::vector<FactorPolynomial> v = views(factors);
  std::vector<int32_t> lags(8);
  std::vector<double> coefficients(8);
  FactorPolynomial out{0, lags.data(), coefficients.data()};
  ASSERT_EQ(ssnExpandedTermBound(2, v.data()), 3);
  ASSERT_EQ(ssnExpandSparseFactors(2, v.data(), &out), 3);
  EXPECT_EQ(std::vector<int32_t>(lags.begin(), lags.begin() + 3), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_DOUBLE_EQ(coefficients[0], 0.5);
  EXPECT_DOUBLE_EQ(coefficients[1], 0.3);
  EXPECT_DOUBLE_EQ(coefficients[2], -0.15);

  std::vector<double> dense(5, 9.0);
  int32_t degree = -1;
  std::vector<double> coefficientWork(8);
  std::vector<int32_t> lagWork(8);
  EXPECT_EQ(ssnExpandLagPolynomial(2, v.data(), dense.data(), &degree, coefficientWork.data(),
                                   lagWork.data()),
            3);
  EXPECT_EQ(degree, 5);
  EXPECT_EQ(dense, (std::vector<double>{0.5, 0.0, 0.0, 0.3, -0.15}));

  // (1 - 0.5B)(1 + 0.5B) = 1 - 0.25B^2: lag 1 merges to zero and is kept.
  std::vector<Factor> cancel = {{{1}, {0.5}}, {{1}, {-0.5}}};
  v = views(cancel);
  EXPECT_EQ(ssnExpandLagPolynomial(2, v.data(), dense.data(), &degree, coefficientWork.data(),
                                   lagWork.data()),
            2);
  EXPECT_EQ(degree, 2);
  EXPECT_EQ(dense[0], 0.0);
  EXPECT_DOUBLE_EQ(dense[1], 0.25);

  // No factors: degree 0, no terms; three factors against direct polynomial products.
  EXPECT_EQ(ssnExpandLagPolynomial(0, nullptr, dense.data(), &degree, coefficientWork.data(),
                                   lagWork.data()),
            0);
  EXPECT_EQ(degree, 0);
  std::vector<Factor> three = {{{1, 2}, {0.3, -0.2}}, {{3}, {0.6}}, {{1, 12}, {-0.1, 0.4}}};
  v = views(three);
  const int64_t bound = ssnExpandedTermBound(3, v.data());
  std::vector<double> denseThree(2 + 3 + 12, 0.0);  // the degree: the sum of the largest lags
  coefficientWork.assign(bound, 0.0);
  lagWork.assign(bound, 0);
  ssnExpandLagPolynomial(3, v.data(), denseThree.data(), &degree, coefficientWork.data(),
                         lagWork.data());
  const std::vector<double> expected = additive(three);
  ASSERT_EQ(degree, static_cast<int32_t>(expected.size()) - 1);
  for (int32_t k = 1; k <= degree; ++k) EXPECT_NEAR(-denseThree[k - 1], expected[k], 1e-15) << k;
}

TEST(ArmaAutocovariances, ClosedFormsOfArOneAndMaOne) {
  // AR(1), phi = 0.5, r = 1: transition 0.5, Q = 1, gamma_0 = P0 = 4/3.
  Moments ar1 = moments({{{1}, {0.5}}}, {}, 1);
  ASSERT_EQ(ar1.status, 0);
  EXPECT_DOUBLE_EQ(ar1.transition[0], 0.5);
  EXPECT_DOUBLE_EQ(at(ar1.Q, 0, 0), 1.0);
  EXPECT_NEAR(at(ar1.P0, 0, 0), 4.0 / 3.0, 1e-15);

  // MA(1), factor 1 - 0.4B (m_1 = -0.4), r = 2: psi = (1, -0.4), Q = (1, -0.4, 0.16),
  // gamma = (1.16, -0.4), P0 = (1.16, -0.4, 0.16), transition zero.
  Moments ma1 = moments({}, {{{1}, {0.4}}}, 2);
  ASSERT_EQ(ma1.status, 0);
  EXPECT_EQ(ma1.transition, (std::vector<double>{0.0, 0.0}));
  EXPECT_DOUBLE_EQ(at(ma1.Q, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(at(ma1.Q, 1, 0), -0.4);
  EXPECT_DOUBLE_EQ(at(ma1.Q, 1, 1), 0.16);
  EXPECT_NEAR(at(ma1.P0, 0, 0), 1.16, 1e-15);
  EXPECT_NEAR(at(ma1.P0, 1, 0), -0.4, 1e-15);
  EXPECT_NEAR(at(ma1.P0, 1, 1), 0.16, 1e-15);

  // sigma2 scales Q and P0; the block sits at (s, s) and nothing else is written.
  Moments placed = moments({{{1}, {0.5}}}, {}, 1, 2, 3.0);
  ASSERT_EQ(placed.status, 0);
  EXPECT_DOUBLE_EQ(at(placed.Q, 2, 2), 3.0);
  EXPECT_NEAR(at(placed.P0, 2, 2), 4.0, 1e-15);
  EXPECT_EQ(at(placed.Q, 1, 1), -5.0);
  EXPECT_EQ(at(placed.Q, 3, 2), -5.0);
}

// Multiplicative seasonal ARMA against the independent references: gamma_k from 3000 psi
// weights, and P0 as the fixed point of P = T P T' + g g' for the block's companion transition
// T (ones above the diagonal, last row phi_r .. phi_1) and loading g = psi_0..psi_(r-1).
TEST(ArmaAutocovariances, SeasonalModelAgainstTruncatedSumsAndLyapunovIteration) {
  const std::vector<Factor> ar = {{{1, 2}, {0.5, -0.3}}, {{4}, {0.4}}};
  const std::vector<Factor> ma = {{{1}, {-0.35}}, {{4}, {0.5}}};
  const std::vector<double> a = additive(ar);
  const std::vector<double> m = additive(ma);
  const int32_t p = static_cast<int32_t>(a.size()) - 1;
  const int32_t q = static_cast<int32_t>(m.size()) - 1;
  const int32_t r = std::max(p, q + 1) + 2;
  const Moments got = moments(ar, ma, r, 1, 2.0);
  ASSERT_EQ(got.status, 0);

  const std::vector<double> psi = referencePsi(a, m, 3000);
  for (int32_t i = 0; i < r; ++i) {
    EXPECT_NEAR(got.transition[r - 1 - i], i < p ? -a[i + 1] : 0.0, 1e-15);
    for (int32_t j = 0; j <= i; ++j) {
      EXPECT_NEAR(at(got.Q, 1 + i, 1 + j), 2.0 * psi[i] * psi[j], 1e-14);
    }
    long double gamma = 0.0L;
    for (int32_t t = 0; t + i < 3000; ++t) gamma += static_cast<long double>(psi[t]) * psi[t + i];
    EXPECT_NEAR(at(got.P0, 1 + i, 1), 2.0 * static_cast<double>(gamma), 1e-12) << i;
  }

  // Lyapunov fixed point by iteration.
  std::vector<double> P(r * r, 0.0);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<double> TP(r * r, 0.0);
    std::vector<double> next(r * r, 0.0);
    auto T = [&](int32_t i, int32_t k) {
      if (i < r - 1) return k == i + 1 ? 1.0 : 0.0;
      return r - k <= p ? -a[r - k] : 0.0;  // last row: phi_r .. phi_1
    };
    for (int32_t i = 0; i < r; ++i) {
      for (int32_t j = 0; j < r; ++j) {
        for (int32_t k = 0; k < r; ++k) TP[i * r + j] += T(i, k) * P[k * r + j];
      }
    }
    for (int32_t i = 0; i < r; ++i) {
      for (int32_t j = 0; j < r; ++j) {
        double sum = psi[i] * psi[j];
        for (int32_t k = 0; k < r; ++k) sum += TP[i * r + k] * T(j, k);
        next[i * r + j] = sum;
      }
    }
    P = next;
  }
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      EXPECT_NEAR(at(got.P0, 1 + i, 1 + j), 2.0 * P[i * r + j], 1e-11) << i << " " << j;
    }
  }
}

TEST(ArmaAutocovariances, SingularSystemAndBadArguments) {
  // A unit root (1 - B) makes the autocovariance system singular: the solver's status comes
  // back, while Q and the transition are still produced.
  Moments walk = moments({{{1}, {1.0}}}, {}, 2);
  EXPECT_TRUE(walk.status == kSolveSingularPivot || walk.status == kSolveSingularLast)
      << walk.status;
  EXPECT_DOUBLE_EQ(walk.transition[1], 1.0);
  EXPECT_DOUBLE_EQ(at(walk.Q, 1, 0), 1.0);

  // Without P0 the solve is skipped and the status is 0.
  EXPECT_EQ(moments({{{1}, {1.0}}}, {}, 2, 0, 1.0, false).status, 0);

  // r below max(p, q + 1), and a lag below 1.
  EXPECT_EQ(moments({{{3}, {0.5}}}, {}, 2).status, kSsnArmaBadArguments);
  EXPECT_EQ(moments({}, {{{2}, {0.5}}}, 2).status, kSsnArmaBadArguments);
  EXPECT_EQ(moments({{{0}, {0.5}}}, {}, 2).status, kSsnArmaBadArguments);

  // A block whose packed positions would pass the 32-bit index (s + r above 46341: the index
  // of (46341, 46341) needs 46341 * 46342 > 2^31) is refused before anything is written.
  std::vector<double> q(1, -5.0), transition(2, -5.0), doubles(64, 0.0);
  std::vector<int32_t> ints(4, 0);
  EXPECT_EQ(ssnArmaAutocovariances(1.0, nullptr, 0, nullptr, 0, 2, 46340, q.data(), nullptr,
                                   transition.data(), ints.data(), doubles.data()),
            kSsnArmaBadArguments);
  EXPECT_EQ(q[0], -5.0);
}

// Derivatives with respect to the additive coefficients a_l and m_l through the step routines,
// against central differences of the whole computation.
TEST(ArmaDerivatives, AgreeWithCentralDifferences) {
  const std::vector<double> phi = {0.5, -0.3, 0.0, 0.4, -0.2};  // dense AR, 1 - sum phi_k B^k
  const std::vector<double> theta = {-0.35, 0.2};               // dense MA, 1 - sum theta_k B^k
  const int32_t p = static_cast<int32_t>(phi.size());
  const int32_t q = static_cast<int32_t>(theta.size());
  const int32_t r = std::max(p, q + 1) + 1;
  const int32_t order = r;
  const int32_t packedSize = order * (order + 1) / 2;

  auto denseFactor = [](const std::vector<double>& c) {
    Factor f;
    for (size_t k = 0; k < c.size(); ++k) {
      f.lags.push_back(static_cast<int32_t>(k + 1));
      f.coefficients.push_back(c[k]);
    }
    return f;
  };
  auto evaluate = [&](const std::vector<double>& ph, const std::vector<double>& th) {
    return moments({denseFactor(ph)}, {denseFactor(th)}, r);
  };

  std::vector<double> a(p + 1, 1.0);
  std::vector<double> m(q + 1, 1.0);
  for (int32_t k = 1; k <= p; ++k) a[k] = -phi[k - 1];
  for (int32_t k = 1; k <= q; ++k) m[k] = -theta[k - 1];
  const int32_t count = std::max(p + 1, r);
  std::vector<double> psi(count + q + 1);
  ssnPolyRatioSeries(p, q, count + q, a.data(), m.data(), psi.data());
  std::vector<double> A((p + 1) * (p + 1));
  ssnAutocovSystem(p, a.data(), A.data());
  std::vector<double> c(count);
  ssnCrossCovariances(q, count, m.data(), psi.data(), c.data());
  std::vector<double> gamma(count);
  std::vector<double> work(ssnArmaSolveWorkDoubles(p));
  ASSERT_EQ(
      ssnSolveAutocovariances(p, q, r, a.data(), A.data(), c.data(), gamma.data(), work.data()), 0);

  const double h = 1e-6;
  for (int32_t side = 0; side < 2; ++side) {  // 0: AR lags, 1: MA lags
    const int32_t lags = side == 0 ? p : q;
    for (int32_t l = 1; l <= lags; ++l) {
      std::vector<double> da(p + 1, 0.0);
      std::vector<double> dm(q + 1, 0.0);
      (side == 0 ? da : dm)[l] = 1.0;
      std::vector<double> dA((p + 1) * (p + 1), 0.0);
      if (side == 0) ssnAutocovSystemDeriv(p, l, dA.data());
      std::vector<double> dpsi(count + q + 1);
      ssnPsiWeightsDeriv(p, q, count + q, a.data(), da.data(), dm.data(), psi.data(), dpsi.data());
      std::vector<double> dc(count);
      ssnCrossCovariancesDeriv(q, count, m.data(), psi.data(), dm.data(), dpsi.data(), dc.data());
      std::vector<double> dgamma(count);
      ASSERT_EQ(ssnSolveAutocovariancesDeriv(p, r, a.data(), da.data(), A.data(), dA.data(),
                                             gamma.data(), dc.data(), dgamma.data(), work.data()),
                0);
      std::vector<double> dQ(packedSize);
      std::vector<double> dP0(packedSize);
      ssnPackedOuterBlockDeriv(dQ.data(), 0, r, psi.data(), dpsi.data(), 1.0);
      ssnStationaryCovBlockDeriv(dP0.data(), 0, r, dgamma.data(), psi.data(), dpsi.data(), 1.0);

      // a_l = -phi_l and m_l = -theta_l: move the factor coefficient by -h and +h.
      std::vector<double> phUp = phi;
      std::vector<double> phDown = phi;
      std::vector<double> thUp = theta;
      std::vector<double> thDown = theta;
      (side == 0 ? phUp : thUp)[l - 1] -= h;
      (side == 0 ? phDown : thDown)[l - 1] += h;
      const Moments up = evaluate(phUp, thUp);
      const Moments down = evaluate(phDown, thDown);
      ASSERT_EQ(up.status, 0);
      ASSERT_EQ(down.status, 0);
      for (int32_t i = 0; i < packedSize; ++i) {
        EXPECT_NEAR(dQ[i], (up.Q[i] - down.Q[i]) / (2 * h), 2e-8) << side << " " << l << " " << i;
        EXPECT_NEAR(dP0[i], (up.P0[i] - down.P0[i]) / (2 * h), 2e-7)
            << side << " " << l << " " << i;
      }
    }
  }

  // The variance derivative of P0 is P0 at sigma2 = 1.
  std::vector<double> P0(packedSize);
  ssnStationaryCovBlock(P0.data(), 0, r, gamma.data(), psi.data(), 1.0);
  const Moments unit = evaluate(phi, theta);
  for (int32_t i = 0; i < packedSize; ++i) EXPECT_NEAR(P0[i], unit.P0[i], 1e-14);
}

TEST(PlacePackedBlock, CopiesAndClears) {
  std::vector<double> destination(15, 7.0);      // order 5
  const std::vector<double> source = {1, 2, 3};  // order 2
  ucmPlacePackedBlock(destination.data(), source.data(), 2, 2);
  EXPECT_EQ(destination[ivlPackedIndex(2, 2)], 1.0);
  EXPECT_EQ(destination[ivlPackedIndex(3, 2)], 2.0);
  EXPECT_EQ(destination[ivlPackedIndex(3, 3)], 3.0);
  EXPECT_EQ(destination[ivlPackedIndex(4, 2)], 7.0);
  EXPECT_EQ(destination[ivlPackedIndex(1, 1)], 7.0);
  ucmPlacePackedBlock(destination.data(), nullptr, 2, 2);
  EXPECT_EQ(destination[ivlPackedIndex(3, 2)], 0.0);
  EXPECT_EQ(destination[ivlPackedIndex(4, 4)], 7.0);
}

}  // namespace
