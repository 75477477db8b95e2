// Tests of the irregular's ARMA derivative store: its layout from the run's pool, and its fill
// from the work model. The reference is the map from the free vector to the part's moments,
// differenced centrally: partial autocorrelations through the Durbin-Levinson recursion into
// the factor coefficients, then ssnArmaAutocovariances (checked against closed forms in the
// state-space tests).
#include "engines/ucm/irregular_derivatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/host_fixture.h"
#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "statespace/arma_moments.h"
#include "support/owned_factor.h"

namespace {

using Factor = test_support::OwnedFactor;

// An irregular with only a seasonal AR factor (so an empty nonseasonal factor stands in front
// of it), a nonseasonal MA(2) and a seasonal MA(1) factor, season 4: p = 4, q = 6, r = 7,
// carried from state 2 of 9. Parameters: 0 the variance, 1 the seasonal AR partial
// autocorrelation, 2-3 the MA ones, 4 the seasonal MA one, 5 a parameter of another component.
struct IrregularModel {
  static constexpr int32_t kState = 2;
  static constexpr int32_t kStates = 9;
  static constexpr int32_t kOrder = 7;
  static constexpr double kSigma2 = 1.7;

  Factor none{};
  Factor seasonalAr{{4}, {0.0}};
  Factor ma{{1, 2}, {0.0, 0.0}};
  Factor seasonalMa{{4}, {0.0}};
  std::vector<double> parameters{0.3, 0.45, -0.5, 0.25, 0.35, 9.0};
  std::vector<double> Q = std::vector<double>(kStates * (kStates + 1) / 2, 0.0);
  WorkModel model{};

  IrregularModel() {
    model.paramCount = static_cast<int32_t>(parameters.size());
    model.freeParams = parameters.data();
    model.stateDim = kStates;
    model.disturbanceCov = Q.data();
    Q[ivlPackedIndex(kState, kState)] = kSigma2;
    UcmIrregular& irregular = model.irregular;
    irregular.present = 1;
    irregular.carried = 1;
    irregular.varianceFree = 1;
    irregular.stateIndex = kState;
    irregular.armaDimension = kOrder;
    irregular.arFactorCount = 2;
    irregular.maFactorCount = 2;
    irregular.seasonalArFree = 1;
    irregular.maFree = 1;
    irregular.seasonalMaFree = 1;
    irregular.seasonalArIndex = 1;
    irregular.maIndex = 2;
    irregular.seasonalMaIndex = 4;
    irregular.freeParameterCount = 5;
    setCoefficients(parameters);
  }

  // The factor coefficients for a free vector, as the system update writes them.
  void setCoefficients(const std::vector<double>& theta) {
    std::vector<double> work(4);
    ivlPacfToAr(&theta[1], 1, seasonalAr.coefficients.data(), work.data());
    ivlPacfToAr(&theta[2], 2, ma.coefficients.data(), work.data());
    ivlPacfToAr(&theta[4], 1, seasonalMa.coefficients.data(), work.data());
    UcmIrregular& irregular = model.irregular;
    irregular.arFactors[0] = none.view();
    irregular.arFactors[1] = seasonalAr.view();
    irregular.maFactors[0] = ma.view();
    irregular.maFactors[1] = seasonalMa.view();
  }

  struct Moments {
    std::vector<double> Q, P0, transition;
  };
  // The part's blocks at (0, 0) for a free vector and variance.
  Moments moments(const std::vector<double>& theta, double sigma2) {
    setCoefficients(theta);
    const ArmaWorkSize size = ssnArmaAutocovariancesWork(2, model.irregular.arFactors, 2,
                                                         model.irregular.maFactors, kOrder);
    std::vector<int32_t> ints(size.ints);
    std::vector<double> doubles(size.doubles);
    Moments m{std::vector<double>(kOrder * (kOrder + 1) / 2),
              std::vector<double>(kOrder * (kOrder + 1) / 2), std::vector<double>(kOrder)};
    EXPECT_EQ(ssnArmaAutocovariances(sigma2, model.irregular.arFactors, 2,
                                     model.irregular.maFactors, 2, kOrder, 0, m.Q.data(),
                                     m.P0.data(), m.transition.data(), ints.data(), doubles.data()),
              0);
    setCoefficients(parameters);
    return m;
  }
};

class IrregularDerivativesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "irregular-test");
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
};

// Sum over the part's coefficients j of coefDerivs[k][j] times entry (first + j) of a table:
// the derivative with respect to the part's k-th partial autocorrelation.
std::vector<double> chained(double** table, int32_t first, const double* coefDerivs, int32_t terms,
                            int32_t length) {
  std::vector<double> out(length, 0.0);
  for (int32_t j = 0; j < terms; ++j) {
    for (int32_t e = 0; e < length; ++e) out[e] += coefDerivs[j] * table[first + j][e];
  }
  return out;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t e = 0; e < actual.size(); ++e) {
    EXPECT_NEAR(actual[e], expected[e], tolerance) << what << " element " << e;
  }
}

TEST_F(IrregularDerivativesTest, StoreMatchesCentralDifferencesOfTheFreeVector) {
  IrregularModel m;
  ASSERT_EQ(ucmAllocArmaDerivativeStore(pool_, &m.model), 0);
  const ArmaDerivativeStore& store = m.model.irregular.derivatives;
  // Variance, seasonal AR (1), MA (2), seasonal MA (1).
  ASSERT_EQ(store.entryCount, 5);
  ASSERT_EQ(store.packedSize, 28);
  std::vector<double> work(store.workDoubles);
  ASSERT_EQ(ssnArmaBlockFromModel(&m.model, m.parameters.data(), work.data()), 0);

  const double h = 1e-6;
  const int32_t packed = store.packedSize;
  const auto plus = m.moments(m.parameters, IrregularModel::kSigma2 + h);
  const auto minus = m.moments(m.parameters, IrregularModel::kSigma2 - h);
  std::vector<double> dQ(packed), dP0(packed);
  for (int32_t e = 0; e < packed; ++e) {
    dQ[e] = (plus.Q[e] - minus.Q[e]) / (2 * h);
    dP0[e] = (plus.P0[e] - minus.P0[e]) / (2 * h);
  }
  expectNear({store.covDerivs[0], store.covDerivs[0] + packed}, dQ, 1e-8, "dQ/dsigma2");
  expectNear({store.initDerivs[0], store.initDerivs[0] + packed}, dP0, 1e-8, "dP0/dsigma2");

  // Each partial autocorrelation: parameter index, first output entry, the part's terms and
  // its coefficient-derivative table.
  struct Part {
    int32_t index;
    int32_t entry;
    int32_t terms;
    double** coefDerivs;
  };
  const Part parts[] = {{1, 1, 1, store.seasonalArCoefDerivs},
                        {2, 2, 2, store.maCoefDerivs},
                        {4, 4, 1, store.seasonalMaCoefDerivs}};
  for (const Part& part : parts) {
    for (int32_t k = 0; k < part.terms; ++k) {
      std::vector<double> up = m.parameters, down = m.parameters;
      up[part.index + k] += h;
      down[part.index + k] -= h;
      const auto a = m.moments(up, IrregularModel::kSigma2);
      const auto b = m.moments(down, IrregularModel::kSigma2);
      std::vector<double> numQ(packed), numP0(packed), numT(IrregularModel::kOrder);
      for (int32_t e = 0; e < packed; ++e) {
        numQ[e] = (a.Q[e] - b.Q[e]) / (2 * h);
        numP0[e] = (a.P0[e] - b.P0[e]) / (2 * h);
      }
      for (int32_t e = 0; e < IrregularModel::kOrder; ++e) {
        numT[e] = (a.transition[e] - b.transition[e]) / (2 * h);
      }
      const double* weights = part.coefDerivs[k];
      const std::string what = "parameter " + std::to_string(part.index + k);
      expectNear(chained(store.covDerivs, part.entry, weights, part.terms, packed), numQ, 1e-7,
                 (what + " dQ").c_str());
      expectNear(chained(store.initDerivs, part.entry, weights, part.terms, packed), numP0, 1e-6,
                 (what + " dP0").c_str());
      expectNear(
          chained(store.transitionDerivs, part.entry, weights, part.terms, IrregularModel::kOrder),
          numT, 1e-8, (what + " transition").c_str());
    }
  }
}

TEST_F(IrregularDerivativesTest, NothingToStoreWithoutFreeParametersOrArmaStates) {
  IrregularModel fixed;
  fixed.model.irregular.freeParameterCount = 0;
  EXPECT_EQ(ucmAllocArmaDerivativeStore(pool_, &fixed.model), 0);
  EXPECT_EQ(fixed.model.irregular.derivatives.covDerivs, nullptr);

  IrregularModel noise;
  noise.model.irregular.armaDimension = 0;
  EXPECT_EQ(ucmAllocArmaDerivativeStore(pool_, &noise.model), 0);
  EXPECT_EQ(noise.model.irregular.derivatives.covDerivs, nullptr);
}

TEST_F(IrregularDerivativesTest, BadModelsGetAStatus) {
  std::vector<double> work(4096);
  {
    IrregularModel m;  // no store allocated
    EXPECT_EQ(ssnArmaBlockFromModel(&m.model, m.parameters.data(), work.data()),
              kSsnArmaBadArguments);
  }
  {
    IrregularModel m;  // an order below q + 1
    m.model.irregular.armaDimension = 6;
    EXPECT_EQ(ucmAllocArmaDerivativeStore(pool_, &m.model), kSsnArmaBadArguments);
  }
  {
    IrregularModel m;  // the MA part reads past the parameter vector
    ASSERT_EQ(ucmAllocArmaDerivativeStore(pool_, &m.model), 0);
    m.model.irregular.maIndex = 5;
    EXPECT_EQ(ssnArmaBlockFromModel(&m.model, m.parameters.data(), work.data()),
              kSsnArmaBadArguments);
  }
  {
    IrregularModel m;  // the irregular's state outside the model
    ASSERT_EQ(ucmAllocArmaDerivativeStore(pool_, &m.model), 0);
    m.model.stateDim = 2;
    EXPECT_EQ(ssnArmaBlockFromModel(&m.model, m.parameters.data(), work.data()),
              kSsnArmaBadArguments);
  }
  IrregularModel m;
  EXPECT_EQ(ucmAllocArmaDerivativeStore(nullptr, &m.model), kSsnArmaBadArguments);
  EXPECT_EQ(ssnArmaBlockFromModel(nullptr, m.parameters.data(), work.data()), kSsnArmaBadArguments);
}

}  // namespace
