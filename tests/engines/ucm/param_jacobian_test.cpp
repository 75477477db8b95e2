// Tests of the transform Jacobian J M J': the diagonal from the transform families' closed
// forms, and the blocks of coefficient groups carried as partial autocorrelations from the
// closed form of the inverse Durbin-Levinson recursion of order 2.
#include "engines/ucm/param_jacobian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "interval/packed_index.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The dense J M J' of the test's own loops, packed.
std::vector<double> sandwich(const std::vector<double>& J, const std::vector<double>& M,
                             int32_t n) {
  std::vector<double> out(n * (n + 1) / 2, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        for (int32_t l = 0; l < n; ++l) {
          sum += J[i * n + k] * M[ivlPackedIndex(std::max(k, l), std::min(k, l))] * J[j * n + l];
        }
      }
      out[ivlPackedIndex(i, j)] = sum;
    }
  }
  return out;
}

// A positive definite packed matrix with distinct entries.
std::vector<double> testMatrix(int32_t n) {
  std::vector<double> M(n * (n + 1) / 2);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) M[ivlPackedIndex(i, j)] = i == j ? 4.0 + i : 0.3 / (1 + i + j);
  }
  return M;
}

std::vector<double> run(const WorkModel& model, const std::vector<double>& theta,
                        const std::vector<double>& M, const std::vector<ParamTransform>& transforms,
                        int32_t* status) {
  const auto n = static_cast<int32_t>(theta.size());
  std::vector<double> work(ssnParamJacobianWorkDoubles(n));
  std::vector<double> out(M.size(), -1.0);
  *status = ssnParamJacobian(&model, n, theta.data(), M.data(), transforms.data(), work.data(),
                             out.data());
  return out;
}

TEST(ParamJacobian, DiagonalComesFromEachTransform) {
  // A variance as exp(2 theta), a cycle frequency 2 pi / (e^theta + 2), a coefficient without a
  // transform: d theta / d x = 0.5 / x, -pi / (x (pi - x)) and 1 at x = toModel(theta).
  std::vector<ParamTransform> transforms(3);
  ucmExponentialPrototype(transforms[0]);
  ucmFrequencyPrototype(transforms[1]);
  const std::vector<double> theta{0.2, 0.5, 0.7};
  const double variance = std::exp(0.4);
  const double frequency = 2 * kPi / (std::exp(0.5) + 2);
  const std::vector<double> J{
      0.5 / variance, 0, 0, 0, -kPi / (frequency * (kPi - frequency)), 0, 0, 0, 1};
  const std::vector<double> M = testMatrix(3);
  WorkModel model{};
  int32_t status = -2;
  const std::vector<double> out = run(model, theta, M, transforms, &status);
  ASSERT_EQ(status, 0);
  const std::vector<double> expected = sandwich(J, M, 3);
  for (size_t e = 0; e < out.size(); ++e) EXPECT_NEAR(out[e], expected[e], 1e-14) << e;
}

TEST(ParamJacobian, PartialAutocorrelationGroupsReplaceTheirBlocks) {
  // Parameters: 0 the irregular variance (exponential), 1-2 the irregular's AR(2) partial
  // autocorrelations, 3 its MA(1) one, 4 and 5 the AR and seasonal AR ones of an ARMA block,
  // 6 a level variance (exponential).
  std::vector<int32_t> arLags{1, 2};
  std::vector<double> arCoefficients{0.0, 0.0};
  std::vector<int32_t> maLags{1};
  std::vector<double> maCoefficients{0.0};
  WorkModel model{};
  UcmIrregular& irregular = model.irregular;
  irregular.present = 1;
  irregular.arFactorCount = 1;
  irregular.arFactors[0] = {2, arLags.data(), arCoefficients.data()};
  irregular.maFactorCount = 1;
  irregular.maFactors[0] = {1, maLags.data(), maCoefficients.data()};
  irregular.arFree = 1;
  irregular.arIndex = 1;
  irregular.maFree = 1;
  irregular.maIndex = 3;
  UcmArmaBlock block{};
  block.arOrder = 1;
  block.seasonalArOrder = 1;
  block.season = 12;
  block.free = 1;
  block.arIndex = 4;
  block.seasonalArIndex = 5;
  model.armaBlockCount = 1;
  model.armaBlocks = &block;

  // The MA parameter carries an exponential record on purpose: its group must replace it.
  std::vector<ParamTransform> transforms(7);
  ucmExponentialPrototype(transforms[0]);
  ucmExponentialPrototype(transforms[3]);
  ucmExponentialPrototype(transforms[6]);
  const std::vector<double> theta{0.1, 0.5, 0.2, 0.3, -0.4, 0.6, -0.3};

  // Partial autocorrelations (0.5, 0.2) give phi = (0.5 - 0.2 * 0.5, 0.2) = (0.4, 0.2); the
  // inverse recursion is r_1 = phi_1 / (1 - phi_2), r_2 = phi_2, so with J(u+i, u+j) =
  // d r_j / d phi_i: J(1,1) = 1 / 0.8, J(1,2) = 0, J(2,1) = 0.4 / 0.64, J(2,2) = 1. A single
  // coefficient is its own partial autocorrelation: 1.
  const int32_t n = 7;
  std::vector<double> J(n * n, 0.0);
  J[0 * n + 0] = 0.5 / std::exp(0.2);
  J[1 * n + 1] = 1.25;
  J[2 * n + 1] = 0.625;
  J[2 * n + 2] = 1.0;
  J[3 * n + 3] = 1.0;
  J[4 * n + 4] = 1.0;
  J[5 * n + 5] = 1.0;
  J[6 * n + 6] = 0.5 / std::exp(-0.6);
  const std::vector<double> M = testMatrix(n);
  int32_t status = -2;
  const std::vector<double> out = run(model, theta, M, transforms, &status);
  ASSERT_EQ(status, 0);
  const std::vector<double> expected = sandwich(J, M, n);
  for (size_t e = 0; e < out.size(); ++e) EXPECT_NEAR(out[e], expected[e], 1e-13) << e;

  // A fixed block keeps the plain diagonal: its two parameters carry zero records, so 1.
  block.free = 0;
  const std::vector<double> fixedOut = run(model, theta, M, transforms, &status);
  ASSERT_EQ(status, 0);
  for (size_t e = 0; e < out.size(); ++e) EXPECT_NEAR(fixedOut[e], expected[e], 1e-13) << e;
}

TEST(ParamJacobian, BadArgumentsGetAStatus) {
  std::vector<int32_t> lags{1, 2};
  std::vector<double> coefficients{0.0, 0.0};
  WorkModel model{};
  model.irregular.present = 1;
  model.irregular.arFactorCount = 1;
  model.irregular.arFactors[0] = {2, lags.data(), coefficients.data()};
  model.irregular.arFree = 1;
  model.irregular.arIndex = 1;
  const std::vector<ParamTransform> transforms(3);
  const std::vector<double> M = testMatrix(3);
  int32_t status = 0;

  // A partial autocorrelation of 1: the inverse recursion would divide by 1 - r^2 = 0.
  run(model, {0.0, 0.3, 1.0}, M, transforms, &status);
  EXPECT_EQ(status, kSsnArmaBadArguments);
  // The group reaches past the parameters.
  model.irregular.arIndex = 2;
  run(model, {0.0, 0.3, 0.2}, M, transforms, &status);
  EXPECT_EQ(status, kSsnArmaBadArguments);
  model.irregular.arIndex = 1;

  std::vector<double> work(ssnParamJacobianWorkDoubles(3));
  std::vector<double> inPlace = M;
  const double theta[3] = {0.0, 0.3, 0.2};
  EXPECT_EQ(ssnParamJacobian(&model, 3, theta, inPlace.data(), transforms.data(), work.data(),
                             inPlace.data()),
            kSsnArmaBadArguments);
  EXPECT_EQ(inPlace, M);
  EXPECT_EQ(
      ssnParamJacobian(nullptr, 3, theta, M.data(), transforms.data(), work.data(), inPlace.data()),
      kSsnArmaBadArguments);
  EXPECT_EQ(ssnParamJacobian(&model, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
