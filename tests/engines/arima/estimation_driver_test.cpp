// The ARIMA estimation driver: the count of usable observations against the parameter count,
// inputs missing at a position, estimation without estimating (noest), the LOGIT scale kept in
// the given model only, the caller's options left alone, and a failing allocation at every step.
#include "engines/arima/estimation_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arima_test_models.h"
#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "series_input.h"
#include "support/tracking_pool.h"

namespace {

using arima_test::Model;

ArimaxEstimation clsOptions(bool noEst) {
  ArimaxEstimation o{};
  o.method = kArimaxMethodCls;
  o.noEst = noEst ? 1 : 0;
  o.maxIter = 50;
  o.delta = 0.001;
  o.converge = 0.001;
  o.singular = 1e-7;
  return o;
}

// A model with a mean of 1, one AR factor of the given lags (coefficients `ar`) and inputs with
// a scale only.
void build(arima_test::Model& m, const std::vector<int32_t>& arLags, int32_t inputs,
           double ar = 0.1) {
  if (!arLags.empty()) m.addAr(arLags, std::vector<double>(arLags.size(), ar));
  for (int32_t i = 0; i < inputs; ++i) m.addInput(arima_test::InputSpec{0.5});
}

std::vector<double> wiggle(int32_t n, double phase) {
  std::vector<double> values;
  for (int32_t t = 0; t < n; ++t) values.push_back(std::sin(1.7 * t + phase) + 0.1 * t);
  return values;
}

int32_t estimate(ArimaModel& model, const ArimaSeriesInput& series, const ArimaxEstimation& options,
                 test_support::TrackingPool& pool, ArimaEstimationOutputs* outputs) {
  ArimaEstimationRequest request;
  request.model = &model;
  request.series = &series;
  request.span = FitSpan{0, series.length, 0, {0, 0}};
  request.options = &options;
  request.resultPool = pool.pool();
  request.workPool = pool.pool();
  return armEstimateModel(request, outputs);
}

TEST(EstimationDriver, UsableObservationsAgainstTheParameterCount) {
  // U usable positions; k = 1 (the mean) + the AR terms. Seven positions are the least, and
  // k + 1 must stay below U. Given values (noest) keep the start values out of the way.
  struct Case {
    int32_t length;
    std::vector<int32_t> arLags;
    bool refused;
  };
  const std::vector<Case> cases = {
      {7, {1, 2, 3, 4}, false},     // U = 7, k = 5
      {7, {1, 2, 3, 4, 5}, true},   // U = 7, k = 6
      {6, {1}, true},               // U = 6 whatever k
      {8, {1, 2, 3, 4, 5}, false},  // U = 8, k = 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length * 100 + static_cast<int32_t>(c.arLags.size()));
    Model m(1.0, kRtMissing);
    build(m, c.arLags, 0);
    arima_test::Series series(wiggle(c.length, 0.0));
    test_support::TrackingPool pool;
    ArimaEstimationOutputs outputs;
    const int32_t status = estimate(*m.view(), series.record, clsOptions(true), pool, &outputs);
    if (c.refused) {
      EXPECT_EQ(status, kArmStatusTooFewObservations);
      EXPECT_EQ(outputs.fitResult, nullptr);
    } else {
      EXPECT_NE(status, kArmStatusTooFewObservations);
      EXPECT_NE(outputs.fitResult, nullptr);
    }
    EXPECT_NE(outputs.fittedModel, nullptr);  // the copy comes first
  }
}

TEST(EstimationDriver, AnInputMissingAtAPositionCountsAgainstTheUsableObservations) {
  // Eight positions and k = 6 (mean, four AR terms, one input scale): fine while the input is
  // complete, refused once the input is missing at one position where the dependent is not.
  for (const bool gap : {false, true}) {
    Model m(1.0, kRtMissing);
    build(m, {1, 2, 3, 4}, 1);
    std::vector<double> x = wiggle(8, 0.5);
    if (gap) x[4] = kRtMissing;
    arima_test::Series series(wiggle(8, 0.0), {x});
    test_support::TrackingPool pool;
    ArimaEstimationOutputs outputs;
    const int32_t status = estimate(*m.view(), series.record, clsOptions(true), pool, &outputs);
    EXPECT_EQ(status == kArmStatusTooFewObservations, gap) << status;
  }
}

TEST(EstimationDriver, NoEstimationStartsFromTheGivenValuesAndLeavesTheOptionsAlone) {
  Model m(1.0, kRtMissing);
  build(m, {1}, 0, 0.3);
  ArimaModel& model = *m.view();
  arima_test::Series series(wiggle(40, 0.0));
  test_support::TrackingPool pool;
  ArimaxEstimation options = clsOptions(true);
  options.delta = 0.0;  // the fit moves by 0.001 instead; the caller's record keeps 0
  ArimaEstimationOutputs outputs;
  ASSERT_EQ(estimate(model, series.record, options, pool, &outputs), kArmStatusOk);
  EXPECT_EQ(options.delta, 0.0);
  ASSERT_NE(outputs.startModel, nullptr);
  EXPECT_EQ(outputs.startModel->dependent->arFactors[0].coefficients[0], 0.3);
  EXPECT_EQ(outputs.startModel->dependent->mu, 1.0);
  EXPECT_EQ(outputs.fittedModel->dependent->arFactors[0].coefficients[0], 0.3);
  // The model handed in is not the one estimated.
  EXPECT_NE(outputs.fittedModel->dependent, model.dependent);
  EXPECT_EQ(outputs.fitResult->estimates->parameterCount, 2);
  EXPECT_EQ(outputs.fitResult->estimates->dependent.muIndex, 0);
  EXPECT_EQ(outputs.fitResult->estimates->dependent.arFactors[0].parameterIndexes[0], 1);
}

TEST(EstimationDriver, TheLogitScaleGoesToTheGivenModelOnly) {
  // Values in (0, 1.5]: the scale is 0.999999 / 10 (the least power of ten above 1.5 is 10).
  Model m(1.0, kRtMissing);
  build(m, {1}, 0);
  m.dependent.transform = {kArmTransformLogit, kRtMissing, kArmInverseMean};
  std::vector<double> y;
  for (int32_t t = 0; t < 40; ++t) y.push_back(0.75 + 0.7 * std::sin(1.3 * t));
  arima_test::Series series(y);
  test_support::TrackingPool pool;
  ArimaEstimationOutputs outputs;
  ASSERT_EQ(estimate(*m.view(), series.record, clsOptions(false), pool, &outputs), kArmStatusOk);
  EXPECT_NEAR(m.dependent.transform.parameter, 0.0999999, 1e-15);
  EXPECT_TRUE(rtIsMissing(outputs.startModel->dependent->transform.parameter));
  EXPECT_TRUE(rtIsMissing(outputs.fittedModel->dependent->transform.parameter));
}

TEST(EstimationDriver, AFailedAllocationAtAnyStepIsOutOfMemory) {
  for (int64_t allowed = 0; allowed < 200; ++allowed) {
    Model m(1.0, kRtMissing);
    build(m, {1}, 1);
    arima_test::Series series(wiggle(40, 0.0), {wiggle(40, 0.5)});
    test_support::TrackingPool pool(nullptr, allowed);
    ArimaEstimationOutputs outputs;
    const int32_t status = estimate(*m.view(), series.record, clsOptions(false), pool, &outputs);
    ASSERT_TRUE(status == kArmStatusNoMemory || status == kArmStatusOk) << allowed << " " << status;
    if (status == kArmStatusOk) break;
  }
}

}  // namespace
