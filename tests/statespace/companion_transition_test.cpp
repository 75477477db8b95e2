// Tests of the companion transition's products: each against the dense kernel over the dense T
// (ssnMatMul, ssnPackedSandwich), bit for bit, over orders 1 to 20, AR degrees 0 to m with
// zero coefficients inside the degree too, inputs with exact zeros and negative zeros, and one
// to three columns; and one small case by hand.
#include "statespace/companion_transition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "statespace/dense_algebra.h"

namespace {

std::vector<double> denseCompanion(const std::vector<double>& phi, int32_t m) {
  std::vector<double> T(static_cast<size_t>(m) * m, 0.0);
  for (int32_t l = 0; l < m; ++l) T[l] = phi[l];
  for (int32_t i = 1; i < m; ++i) T[static_cast<size_t>(i) * m + i - 1] = 1.0;
  return T;
}

std::vector<double> transposed(const std::vector<double>& T, int32_t m) {
  std::vector<double> Tt(T.size());
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < m; ++j)
      Tt[static_cast<size_t>(j) * m + i] = T[static_cast<size_t>(i) * m + j];
  return Tt;
}

// A value of either sign and a spread of magnitudes, an exact zero or a negative zero now and
// then.
double draw(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int kind = static_cast<int>(rng() % 10);
  if (kind == 0) return 0.0;
  if (kind == 1) return -0.0;
  return u(rng) * (kind == 2 ? 1e6 : 1.0);
}

void expectSameBits(const std::vector<double>& expected, const std::vector<double>& actual,
                    const char* what, int32_t m, int32_t p) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &expected[i], 8);
    std::memcpy(&b, &actual[i], 8);
    ASSERT_EQ(a, b) << what << " m=" << m << " p=" << p << " element " << i << ": " << expected[i]
                    << " vs " << actual[i];
  }
}

TEST(CompanionTransitionTest, ProductsAreTheDenseKernelsBitForBit) {
  std::mt19937_64 rng(20261231);
  for (int32_t m = 1; m <= 20; ++m) {
    for (int32_t p = 0; p <= m; ++p) {
      for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> phi(static_cast<size_t>(m), 0.0);
        for (int32_t l = 0; l < p; ++l) phi[l] = draw(rng);
        const SsnCompanion companion{phi.data(), m, p};
        const std::vector<double> T = denseCompanion(phi, m);
        const std::vector<double> Tt = transposed(T, m);
        const size_t packed = static_cast<size_t>(m) * (m + 1) / 2;
        std::vector<double> S(packed);
        for (double& v : S) v = draw(rng);
        std::vector<double> expected(packed, 7.0), actual(packed, -7.0);
        ssnPackedSandwich(expected.data(), T.data(), S.data(), T.data(), m, m);
        ssnCompanionSandwich(actual.data(), companion, S.data());
        expectSameBits(expected, actual, "T P T'", m, p);
        std::vector<double> work(static_cast<size_t>(m));
        ssnPackedSandwich(expected.data(), Tt.data(), S.data(), Tt.data(), m, m);
        ssnCompanionTransposedSandwich(actual.data(), companion, S.data(), work.data());
        expectSameBits(expected, actual, "T' N T", m, p);
        const int32_t k = 1 + trial;
        std::vector<double> X(static_cast<size_t>(m) * k);
        for (double& v : X) v = draw(rng);
        std::vector<double> denseOut(X.size(), 7.0), out(X.size(), -7.0);
        ssnMatMul(denseOut.data(), T.data(), X.data(), m, m, k);
        ssnCompanionTimes(out.data(), companion, X.data(), k);
        expectSameBits(denseOut, out, "T X", m, p);
        ssnMatMul(denseOut.data(), Tt.data(), X.data(), m, m, k);
        ssnCompanionTransposeTimes(out.data(), companion, X.data(), k);
        expectSameBits(denseOut, out, "T' X", m, p);
      }
    }
  }
}

TEST(CompanionTransitionTest, SmallCaseByHand) {
  // T = [[2, -1, 0.5], [1, 0, 0], [0, 1, 0]], P = [[4, 1, 0], [1, 3, 2], [0, 2, 5]], x = (1, -2,
  // 4); numpy: T @ P @ T.T = [[14.25, 7, 0], [7, 4, 1], [0, 1, 3]], T.T @ P @ T = [[23, -7, 4.5],
  // [-7, 9, -2], [4.5, -2, 1]], T @ x = (6, 1, -2), T.T @ x = (0, 3, 0.5).
  const std::vector<double> phi = {2.0, -1.0, 0.5};
  const std::vector<double> P = {4, 1, 3, 0, 2, 5};
  const SsnCompanion T{phi.data(), 3, 3};
  std::vector<double> out(6), work(3);
  ssnCompanionSandwich(out.data(), T, P.data());
  EXPECT_EQ(out, (std::vector<double>{14.25, 7, 4, 0, 1, 3}));
  ssnCompanionTransposedSandwich(out.data(), T, P.data(), work.data());
  EXPECT_EQ(out, (std::vector<double>{23, -7, 9, 4.5, -2, 1}));
  const std::vector<double> x = {1.0, -2.0, 4.0};
  std::vector<double> y(3);
  ssnCompanionTimes(y.data(), T, x.data(), 1);
  EXPECT_EQ(y, (std::vector<double>{6.0, 1.0, -2.0}));
  ssnCompanionTransposeTimes(y.data(), T, x.data(), 1);
  EXPECT_EQ(y, (std::vector<double>{0.0, 3.0, 0.5}));
}

}  // namespace
