// Transfer-function inputs with a denominator: the item's columns for a denominator (closed
// forms of a step response and of a seasonal product), and UK driver deaths as a local level
// with the seat-belt law through x(t) = d x(t-1) + w law(t) against the dense diffuse
// likelihood of transfer_denominator_reference.py (numpy, scipy.signal.lfilter, scipy's
// Nelder-Mead):
//   start level 0: variances 6284.26933 35477.41711 delta -0.3335642983
//                  standard errors 4147.71603 7976.93948 0.434462805
//                  omega -513.4074097 se 212.2338227
//                  nll(delta 0.2) - nll(delta 0.6) at these variances: -1.319896517
//   diffuse start, at variances 6403.279007 35393.70153:
//                  nll(delta 0.2) - nll(delta 0.6): -1.032349452
#include "engines/ucm/transfer_denominator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/transfer_design.h"
#include "engines/ucm/ucm_status.h"
#include "statespace/filter_likelihood.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"
#include "ucm_model_fixture.h"

namespace {

UcmInputItem denominatorItem(int32_t p, int32_t P, int32_t s, double* coefficients) {
  UcmInputItem item{};
  item.inputCount = 1;
  item.arOrder = p;
  item.seasonalArOrder = P;
  item.seasonLength = s;
  item.denominator = coefficients;
  return item;
}

TEST(TransferDenominatorColumns, StepResponseAndStartValueFollowTheRecursion) {
  // A unit step through 1 / (1 - 0.6 B) from a zero start: z(t) = (1 - 0.6^t) / (1 - 0.6),
  // whose gain is 1 / (1 - 0.6) = 2.5; the start value's column is 0.6^t.
  double a = 0.6;
  const UcmInputItem item = denominatorItem(1, 0, 1, &a);
  const int32_t rows = 80;
  std::vector<double> step(rows, 1.0), out(2 * rows);
  double phi = 0.0;
  ucmTransferDenseDenominator(item, &a, &phi);
  EXPECT_EQ(phi, 0.6);
  ASSERT_EQ(ucmFillTransferItemColumns(item, &phi, step.data(), 1, rows, out.data(), 2), 0);
  for (int32_t t = 0; t < rows; ++t) {
    EXPECT_NEAR(out[2 * t], (1.0 - std::pow(0.6, t)) / 0.4, 1e-12) << t;
    EXPECT_NEAR(out[2 * t + 1], std::pow(0.6, t), 1e-15) << t;
  }
  EXPECT_NEAR(out[2 * (rows - 1)], 2.5, 1e-12);

  // An explosive denominator overflows instead of handing infinities to the filter.
  double explosive = 2.0;
  const UcmInputItem wild = denominatorItem(1, 0, 1, &explosive);
  std::vector<double> longStep(1200, 1.0), wide(2 * 1200);
  EXPECT_EQ(ucmFillTransferItemColumns(wild, &explosive, longStep.data(), 1, 1200, wide.data(), 2),
            kUcmLagFilterFailed);
}

TEST(TransferDenominatorColumns, SeasonalFactorMultipliesTheNonseasonalOne) {
  // (1 - 0.5 B)(1 - 0.3 B^4) = 1 - 0.5 B - 0.3 B^4 + 0.15 B^5.
  double coefficients[2] = {0.5, 0.3};
  const UcmInputItem item = denominatorItem(1, 1, 4, coefficients);
  ASSERT_EQ(ucmTransferDenominatorOrder(item), 5);
  EXPECT_EQ(ucmTransferItemColumns(item), 6);
  double phi[5];
  ucmTransferDenseDenominator(item, coefficients, phi);
  const double expected[5] = {0.5, 0.0, 0.0, 0.3, -0.15};
  for (int32_t k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(phi[k], expected[k]) << k;
  // The start-value columns: unit start values 0..4 lags back, then the recursion; an impulse
  // input at t = 1 gives the expansion's impulse response.
  const int32_t rows = 12;
  std::vector<double> impulse(rows, 0.0), out(6 * rows);
  impulse[1] = 1.0;
  ASSERT_EQ(ucmFillTransferItemColumns(item, phi, impulse.data(), 1, rows, out.data(), 6), 0);
  // psi: psi_0 = 1, psi_j = sum phi_k psi_(j-k).
  std::vector<double> psi(rows, 0.0);
  psi[0] = 1.0;
  for (int32_t j = 1; j < rows; ++j)
    for (int32_t k = 1; k <= 5 && k <= j; ++k) psi[j] += phi[k - 1] * psi[j - k];
  for (int32_t t = 1; t < rows; ++t) EXPECT_NEAR(out[6 * t], psi[t - 1], 1e-15) << t;
  // The first start value (x(0) = 1) also follows psi: x(t) = psi_t.
  for (int32_t t = 0; t < rows; ++t) EXPECT_NEAR(out[6 * t + 1], psi[t], 1e-15) << t;
  // The last one (x(-4) = 1) enters x(1) through lag 5 only: 0.15 B^5 ... -0.15.
  EXPECT_NEAR(out[6 * 1 + 5], -0.15, 1e-15);
}

class TransferDenominatorTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ucmtest::ModelTest::SetUp();
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && deaths_.size() < 192) {
      const size_t first = line.find(','), second = line.find(',', first + 1);
      deaths_.push_back(std::stod(line.substr(first + 1)));
      law_.push_back(std::stod(line.substr(second + 1)));
    }
  }

  // A local level with the law through one numerator and one denominator coefficient (with
  // `fixed` every parameter is held at its value).
  UcmDescription* model(const char* variances, double delta, bool startKnown, bool fixed) {
    UcmDescription* d =
        describe(std::string(R"(<UCMSpec version="1" name="m">)") + variances + "</UCMSpec>");
    if (d == nullptr) return nullptr;
    delta_ = delta;
    item_ = denominatorItem(1, 0, 1, &delta_);
    item_.denominatorGiven = 1;
    item_.denominatorFixed = fixed ? 1 : 0;
    item_.startLevelGiven = startKnown ? 1 : 0;
    d->ucm.transferInputCount = 1;
    d->ucm.transferInputs = &item_;
    d->ucm.Irregular.noest = d->ucm.Level.noest = fixed ? 1 : 0;
    return d;
  }

  // Minus the diffuse log likelihood without its constant of the model as given (the
  // diffuse phase included).
  double objective(UcmDescription* d) {
    UcmStateSpace* s = buildForValues(d, deaths_, law_);
    if (s == nullptr) return NAN;
    double value = 0.0;
    EXPECT_EQ(ucmLikelihood(s->model, &value), 0);
    int32_t code = 0;
    return 0.5 *
           ssnProfileLogLikelihood(&s->model.workspace->totals, kDevianceDiffuse, 0, 0, &code);
  }

  std::vector<double> deaths_, law_;
  double delta_ = 0.0;
  UcmInputItem item_{};
};

TEST_F(TransferDenominatorTest, LikelihoodAtGivenValuesAgreesWithTheDenseForm) {
  struct Case {
    const char* variances;
    bool startKnown;
    double difference;  // nll(delta 0.2) - nll(delta 0.6), reference script
  };
  const Case cases[] = {
      {R"(<Irregular initialVariance="6284.26933"/><Level initialVariance="35477.41711"/>)", true,
       -1.319896517},
      {R"(<Irregular initialVariance="6403.279007"/><Level initialVariance="35393.70153"/>)", false,
       -1.032349452},
  };
  for (const Case& c : cases) {
    const double low = objective(model(c.variances, 0.2, c.startKnown, true));
    const double high = objective(model(c.variances, 0.6, c.startKnown, true));
    EXPECT_NEAR(low - high, c.difference, 1e-6) << c.startKnown;
  }
}

TEST_F(TransferDenominatorTest, EstimatesAgreeWithTheDenseForm) {
  UcmDescription* d = model("<Irregular/><Level/>", 0.0, true, false);
  ASSERT_NE(d, nullptr);
  item_.denominatorGiven = 0;  // the search starts from its own value
  OptimizerService* service =
      hostLoadService<OptimizerService>(services_, kHostOptimizerService, nullptr);
  ASSERT_NE(service, nullptr);
  OptimizerObject* optimizer = service->createOptimizer(service, nullptr);
  UcmEstimates e{};
  const int32_t status = ucmEstimate(spanOf(deaths_, law_), *d, pool_, optimizer, nullptr, &e);
  service->destroyOptimizer(service, optimizer);
  service->release(service);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(e.paramCount, 3);
  for (int32_t i = 0; i < 3; ++i) {
    switch (e.info[i].kind) {
      case kParamIrregularVariance:
        EXPECT_NEAR(e.estimates[i], 6284.26933, 6284.26933 * 1e-3);
        EXPECT_NEAR(e.standardErrors[i], 4147.71603, 4147.71603 * 0.03);
        break;
      case kParamLevelVariance:
        EXPECT_NEAR(e.estimates[i], 35477.41711, 35477.41711 * 1e-3);
        EXPECT_NEAR(e.standardErrors[i], 7976.93948, 7976.93948 * 0.03);
        break;
      default:
        EXPECT_EQ(e.info[i].kind, kParamTransferDenominator);
        EXPECT_EQ(e.info[i].group, 0);
        EXPECT_NEAR(e.estimates[i], -0.3335642983, 1e-3);
        // Through the partial-autocorrelation Jacobian (one coefficient: the identity).
        EXPECT_NEAR(e.standardErrors[i], 0.434462805, 0.434462805 * 0.03);
    }
  }
  // The estimate reaches the item of the fitted description, and the numerator coefficient
  // is the first of the item's states.
  ASSERT_NE(e.fitted, nullptr);
  const auto* fittedItem = static_cast<const UcmInputItem*>(e.fitted->ucm.transferInputs);
  EXPECT_NEAR(fittedItem->denominator[0], -0.3335642983, 1e-3);
  EXPECT_EQ(delta_, 0.0);  // the caller's description is left alone
  const WorkModel& m = e.finalModel->model;
  UcmTransferCoefficient places[2];
  ASSERT_EQ(ucmTransferCoefficientStates(e.fitted->ucm, e.finalModel->design,
                                         m.firstInputState + m.stateInputCount, places),
            2);
  double estimate = 0.0, standardError = 0.0;
  ucmInputEstimate(e, {-1, places[0].state}, &estimate, &standardError);
  EXPECT_NEAR(estimate, -513.4074097, 0.5);
  EXPECT_NEAR(standardError, 212.2338227, 0.5);
}

TEST_F(TransferDenominatorTest, FixedDenominatorIsNotAParameter) {
  UcmDescription* d = model("<Irregular/><Level/>", 0.4, false, false);
  ASSERT_NE(d, nullptr);
  item_.denominatorFixed = 1;
  UcmStateSpace* s = buildForEstimation(d, deaths_, law_);
  ASSERT_NE(s, nullptr);
  const WorkModel& m = s->model;
  for (int32_t i = 0; i < m.paramCount; ++i)
    EXPECT_NE(m.paramInfo[i].kind, kParamTransferDenominator) << i;
  EXPECT_EQ(m.fixedParamCount, 1);
  // Both the numerator and the start value are diffuse: level, numerator, start.
  EXPECT_EQ(s->model.diffuseCount, 3);
  item_.startLevelGiven = 1;
  item_.startLevel = 0.0;
  s = buildForEstimation(d, deaths_, law_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->model.diffuseCount, 2);
}

}  // namespace
