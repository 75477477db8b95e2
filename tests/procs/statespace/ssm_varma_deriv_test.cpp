// VARMA derivatives against central differences of the forward routines (coefficients,
// transition, disturbance and stationary covariance rebuilt at p +- h), and the closed form
// dP0/dphi = 2 phi S / (1 - phi^2)^2 of a one-series AR block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/derivatives/varma_coef_deriv.h"
#include "procs/statespace/model/varma_covariance.h"
#include "ssm_varma_fixture.h"

namespace ssm_varma_test {
namespace {

using namespace ssm;

constexpr double kStep = 1e-6;

// The unit vector derivative against central differences, every angle of m = 1 .. 4.
TEST(SspVarmaDeriv, UnitVectorDerivative) {
  const double angles[] = {0.7, -1.1, 2.3, 0.45};
  for (int32_t m = 1; m <= 4; ++m)
    for (int32_t a = 0; a < m; ++a) {
      std::vector<double> plus(angles, angles + m), minus = plus, up(m + 1), down(m + 1),
                                                    derivative(m + 1);
      plus[a] += kStep;
      minus[a] -= kStep;
      sspVarmaUnitVector(plus.data(), m, up.data());
      sspVarmaUnitVector(minus.data(), m, down.data());
      sspUnitVectorDerivative(a, angles, m, derivative.data());
      for (int32_t j = 0; j <= m; ++j)
        EXPECT_NEAR(derivative[j], (up[j] - down[j]) / (2 * kStep), 1e-9)
            << "m " << m << " a " << a << " j " << j;
    }
}

// The first reflection of a 4 x 4 factor acts on the last two coordinates only: its
// derivative is 0 outside its 2 x 2 block, and the reflections after it multiply from the left,
// so the first angle leaves the first two columns of dU zero. The last reflection acts on all
// four coordinates, and its angles reach every column.
TEST(SspVarmaDeriv, ReflectionReach) {
  const double angles[] = {0.3, -0.8, 1.2, 0.5, -0.4, 0.9};
  SspLowerPattern record{};
  record.order = 4;
  double du[16], work[4], dv[4];
  sspUnitVectorDerivative(0, angles, 1, dv);
  sspVarmaOrthogonal(record, angles, du, 0, dv, work);
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(du[r * 4], 0.0);
    EXPECT_EQ(du[r * 4 + 1], 0.0);
  }
  sspUnitVectorDerivative(1, angles + 3, 3, dv);
  sspVarmaOrthogonal(record, angles, du, 2, dv, work);
  for (int32_t c = 0; c < 4; ++c) {
    double columnNorm = 0.0;
    for (int32_t r = 0; r < 4; ++r) columnNorm += std::fabs(du[r * 4 + c]);
    EXPECT_GT(columnNorm, 1e-3) << c;
  }
}

// The coefficient derivative of every parameter of full and diagonal sides (k = 1, 2, 3),
// against central differences of the rebuilt matrix; a parameter outside the side, a given or
// an identity side write nothing.
TEST(SspVarmaDeriv, CoefficientDerivative) {
  struct Case {
    VarmaOptions options;
    std::vector<double> values;
  };
  const Case cases[] = {
      {options(3), {0.6, -0.7, 0.8, 0.3, 1.1, -0.4, 0.9, -0.5, 0.7}},
      {options(3), {-0.9, 0.5, 0.95, -2.0, 0.2, 1.4, 0.0, 3.0, -0.6}},
      {options(2, 0, 1), {-0.5, 0.5, 0.8, 0.2}},
      {options(2, 1, 0, 1), {0.5, -0.3}},
      {options(1, 1, 1), {0.4, -0.6}},
  };
  for (const Case& c : cases) {
    VarmaBlock b(c.options, c.values);
    const int32_t k = b.k();
    for (int32_t side = 0; side <= 1; ++side) {
      const int32_t count = sspVarmaSideParmCount(b.spec, side);
      const int32_t first = side == 1 ? b.spec.arFirstParm : b.spec.maFirstParm;
      const double* matrix = side == 1 ? b.spec.arValues : b.spec.maValues;
      for (int32_t j = 0; j < count; ++j) {
        const int32_t parm = first + j;
        std::vector<double> up, down, derivative(static_cast<size_t>(k) * k);
        for (double sign : {1.0, -1.0}) {
          std::vector<double> moved = c.values;
          moved[parm] += sign * kStep;
          ASSERT_EQ(sspArmaTransitionPart(b.spec, moved.data(), b.work.data()), 0);
          (sign > 0 ? up : down).assign(matrix, matrix + (count == k ? k : k * k));
        }
        ASSERT_EQ(sspVarmaCoefDerivative(b.spec, parm, side, c.values.data(), derivative.data(),
                                         b.work.data()),
                  0);
        for (size_t i = 0; i < up.size(); ++i)
          EXPECT_NEAR(derivative[i], (up[i] - down[i]) / (2 * kStep), 1e-8)
              << "k " << k << " side " << side << " parameter " << j << " [" << i << "]";
      }
      double untouched = 42.0;
      EXPECT_EQ(sspVarmaCoefDerivative(b.spec, first + count, side, c.values.data(), &untouched,
                                       b.work.data()),
                1);
      EXPECT_EQ(untouched, 42.0);
    }
  }
  VarmaBlock given(options(2, 1, 0, 0, 0, 0, 0, {0.5, 0.1, 0.2, 0.3}), {0.1, 0.1, 0.1, 0.1});
  VarmaBlock identity(options(2, 1, 1, 0, 0, 1), {0.1, 0.1, 0.1, 0.1});
  double untouched = 42.0;
  EXPECT_EQ(
      sspVarmaCoefDerivative(given.spec, 0, 1, given.values.data(), &untouched, given.work.data()),
      1);
  EXPECT_EQ(sspVarmaCoefDerivative(identity.spec, 0, 1, identity.values.data(), &untouched,
                                   identity.work.data()),
            1);
  EXPECT_EQ(untouched, 42.0);
}

// The block's T, Q and P0 at the given values: Q from the covariance routine with an MA part,
// else the innovation covariance itself.
struct System {
  std::vector<double> t, q, p0;
};

System forward(VarmaBlock& b, const std::vector<double>& values, const std::vector<double>& sigma) {
  const int32_t e = b.e();
  const size_t packed = static_cast<size_t>(e) * (e + 1) / 2;
  System s{{}, std::vector<double>(packed, 0.0), std::vector<double>(packed, 0.0)};
  if (b.spec.q != 1) s.q = sigma;
  EXPECT_EQ(sspArmaTransitionPart(b.spec, values.data(), b.work.data()), 0);
  EXPECT_EQ(sspArmaCovariancePart(b.spec, sigma.data(), s.q.data(), 1, s.p0.data(), b.work.data()),
            0);
  // A diagonal AR-only block keeps its transition as the k diagonal values.
  s.t.assign(b.spec.transition,
             b.spec.transition + (b.spec.pureDiagonalAr != 0 ? e : static_cast<size_t>(e) * e));
  return s;
}

void expectDifference(const std::vector<double>& derivative, const std::vector<double>& up,
                      const std::vector<double>& down, const char* what, int32_t shape,
                      int32_t parm) {
  for (size_t i = 0; i < up.size(); ++i) {
    const double difference = (up[i] - down[i]) / (2 * kStep);
    EXPECT_NEAR(derivative[i], difference, 2e-7 * (1.0 + std::fabs(difference)))
        << what << " shape " << shape << " parameter " << parm << " [" << i << "]";
  }
}

// dT, dQ and dP0 of every AR and MA parameter of blocks of every shape (k = 1, 2, 3) against
// central differences of the forward routines, at two parameter points for the full VARMA(1,1).
TEST(SspVarmaDeriv, BlockDerivatives) {
  struct Case {
    VarmaOptions options;
    std::vector<double> values, sigma;
  };
  const std::vector<double> sigma2 = {1.0, 0.3, 2.0};
  const std::vector<double> sigma3 = {1.0, 0.3, 2.0, -0.2, 0.4, 1.5};
  const Case cases[] = {
      {options(1), {0.6}, {1.3}},
      {options(2), {0.7, -0.6, 0.4, -1.2}, sigma2},
      {options(3, 1, 0, 1), {0.5, -0.7, 0.9}, sigma3},
      {options(3), {0.6, -0.7, 0.8, 0.3, 1.1, -0.4, 0.9, -0.5, 0.7}, sigma3},
      {options(2, 1, 1), {0.7, -0.6, 0.4, -1.2, -0.5, 0.5, 0.8, 0.2}, sigma2},
      {options(2, 1, 1), {-0.3, 0.9, 2.0, 0.6, 0.4, -0.8, -1.5, 0.1}, sigma2},
      {options(2, 1, 1, 1), {0.6, -0.4, -0.5, 0.5, 0.8, 0.2}, sigma2},
      {options(2, 1, 1, 0, 1), {0.7, -0.6, 0.4, -1.2, 0.3, -0.6}, sigma2},
      {options(2, 0, 1), {-0.5, 0.5, 0.8, 0.2}, sigma2},
      {options(1, 1, 1), {0.4, -0.6}, {0.8}},
  };
  for (const Case& c : cases) {
    VarmaBlock b(c.options, c.values);
    for (int32_t side = 0; side <= 1; ++side) {
      const int32_t count = sspVarmaSideParmCount(b.spec, side);
      const int32_t first = side == 1 ? b.spec.arFirstParm : b.spec.maFirstParm;
      for (int32_t parm = first; parm < first + count; ++parm) {
        std::vector<double> moved = c.values;
        moved[parm] += kStep;
        const System up = forward(b, moved, c.sigma);
        moved[parm] -= 2 * kStep;
        const System down = forward(b, moved, c.sigma);
        const System at = forward(b, c.values, c.sigma);
        std::vector<double> dT(at.t.size()), dQ(at.q.size()), dP0(at.p0.size());
        const auto derivative = side == 1 ? sspVarmaArDerivative : sspVarmaMaDerivative;
        ASSERT_EQ(derivative(b.spec, parm, c.values.data(), 1, at.q.data(), dT.data(), dQ.data(),
                             dP0.data(), b.work.data()),
                  0);
        expectDifference(dT, up.t, down.t, "dT", b.spec.subKind, parm);
        if (b.spec.q == 1)
          expectDifference(dQ, up.q, down.q, "dQ", b.spec.subKind, parm);
        else
          expectDifference(dQ, std::vector<double>(dQ.size()), std::vector<double>(dQ.size()), "dQ",
                           b.spec.subKind, parm);
        expectDifference(dP0, up.p0, down.p0, "dP0", b.spec.subKind, parm);
      }
    }
  }
}

// One series, AR only: dP0 = 2 phi S / (1 - phi^2)^2 (phi 0.6, S 1.3: 1.5234375); a diffuse
// block keeps dP0 = 0; |phi| >= 1 fails with 1.
TEST(SspVarmaDeriv, OneSeriesAutoregression) {
  VarmaBlock b(options(1), {0.6});
  const std::vector<double> sigma = {1.3};
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  double dT = 0, dQ = 0, dP0 = 0;
  ASSERT_EQ(sspVarmaArDerivative(b.spec, 0, b.values.data(), 1, sigma.data(), &dT, &dQ, &dP0,
                                 b.work.data()),
            0);
  EXPECT_NEAR(dP0, 2 * 0.6 * 1.3 / (0.64 * 0.64), 1e-14);
  EXPECT_EQ(dT, 1.0);
  EXPECT_EQ(dQ, 0.0);

  b.values = {1.0};
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  EXPECT_EQ(sspVarmaArDerivative(b.spec, 0, b.values.data(), 1, sigma.data(), &dT, &dQ, &dP0,
                                 b.work.data()),
            1);

  VarmaBlock diffuse(options(2, 1, 1, 0, 0, 0, 1), {0.7, -0.6, 0.4, -1.2, -0.5, 0.5, 0.8, 0.2});
  std::vector<double> q(10, 0.5), dTs(16), dQs(10), dP0s(10, 7.0);
  ASSERT_EQ(sspArmaTransitionPart(diffuse.spec, diffuse.values.data(), diffuse.work.data()), 0);
  for (int32_t parm = 0; parm < 8; ++parm) {
    const auto derivative = parm < 4 ? sspVarmaArDerivative : sspVarmaMaDerivative;
    ASSERT_EQ(derivative(diffuse.spec, parm, diffuse.values.data(), 1, q.data(), dTs.data(),
                         dQs.data(), dP0s.data(), diffuse.work.data()),
              0);
    for (double x : dP0s) EXPECT_EQ(x, 0.0);
  }
}

// A programmed innovation variance of a one-series AR(1) block at state 1 of three states
// (phi 0.6): dQ is the innovation's derivative D = 0.5 at (1, 1) and dP0 = D / (1 - phi^2) =
// 0.78125, the other entries of the state-order targets untouched; the innovation side needs no
// current Q, while an AR coefficient without it is refused with nothing written.
TEST(SspVarmaDeriv, InnovationSideInStateOrderTargets) {
  VarmaBlock b(options(1), {0.6});
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  const double innovation = 0.5;
  std::vector<double> dQ(6, 7.0), dP0(6, 7.0);
  SspDerivRowWriter noTransition(nullptr, 0);
  const auto call = [&](SspVarmaParmSide side) {
    return sspVarmaParmBlockDerivative({b.spec, side, 0, b.values.data(), &innovation, 1, 1, 1, 1,
                                        nullptr, 1, dQ.data(), dP0.data(), b.work.data(),
                                        noTransition});
  };
  ASSERT_EQ(call(SspVarmaParmSide::kInnovation), 0);
  // Packed lower triangle of order 3: (1, 1) is entry 2.
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dQ[i], i == 2 ? 0.5 : 7.0) << i;
    EXPECT_NEAR(dP0[i], i == 2 ? 0.78125 : 7.0, 1e-15) << i;
  }
  std::fill(dQ.begin(), dQ.end(), 7.0);
  std::fill(dP0.begin(), dP0.end(), 7.0);
  EXPECT_EQ(call(SspVarmaParmSide::kAr), 1);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dQ[i], 7.0) << i;
    EXPECT_EQ(dP0[i], 7.0) << i;
  }
}

}  // namespace
}  // namespace ssm_varma_test
