// Inputs set on a candidate model: from a selection entry (subset lags, delay, differencing,
// transform) and from explicit orders; bad orders and short columns refused; and a fit of the
// model with an input set this way estimates the input's scale as least squares does.
#include "diagnose/candidate_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "host/platform/host_impl.h"
#include "runtime/missing.h"

namespace {

TEST(DiagnoseCandidateInputs, InputFromASelectionEntry) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6};
  OrderRegressor r;
  r.column.assign(6, 0.0);
  DiagRegressorEntry entry;
  entry.delay = 3;
  entry.numerator = 3;
  entry.numeratorLags = {1, 3};
  entry.denominator = 1;
  entry.denominatorLags = {1};
  dgsDifferenceList(1, 1, 12, &entry.differencing);
  entry.transform = {1, 0.0, 2};
  ASSERT_EQ(dgsSetInputTransfer(x.data(), 6, entry, &r), 0);
  EXPECT_EQ(r.column, x);
  EXPECT_EQ(r.differencing.lags, (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(r.differencing.delay, 3);
  ASSERT_EQ(r.numerator.count(), 1);
  EXPECT_EQ(r.numerator.lags[0], (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(r.denominator.count(), 1);
  EXPECT_EQ(r.denominator.lags[0], (std::vector<int32_t>{1}));
  EXPECT_EQ(r.part.transform.code, 1);
  EXPECT_TRUE(rtIsMissing(r.part.scale));
  EXPECT_TRUE(rtIsMissing(r.numerator.coefficients[0][1]));

  // No kept lag list means every lag of the order; a negative delay means none.
  entry.numeratorLags.clear();
  entry.delay = -1;
  ASSERT_EQ(dgsSetInputTransfer(x.data(), 6, entry, &r), 0);
  EXPECT_EQ(r.numerator.lags[0], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(r.differencing.delay, 0);
}

TEST(DiagnoseCandidateInputs, InputFromOrdersAndRefusals) {
  const std::vector<double> x = {1, 2, 3, 4};
  OrderRegressor r;
  r.column.assign(4, 0.0);
  // d = 2 with D = 1 differences twice simply (the seasonal difference is not applied).
  ASSERT_EQ(dgsSetInputTransferOrders(x.data(), 4, 2, 0, 1, 2, 1, 12, DiagTransform{}, &r), 0);
  EXPECT_EQ(r.differencing.lags, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(r.differencing.delay, 1);
  ASSERT_EQ(r.numerator.count(), 1);
  EXPECT_EQ(r.numerator.lags[0], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(r.denominator.count(), 0);
  EXPECT_EQ(r.part.transform.option, 2);

  EXPECT_EQ(dgsSetInputTransferOrders(x.data(), 4, -1, 0, 0, 0, 0, 1, DiagTransform{}, &r), -992);
  EXPECT_EQ(dgsSetInputTransferOrders(x.data(), 5, 0, 0, 0, 0, 0, 1, DiagTransform{}, &r), -992);
  EXPECT_EQ(dgsSetInputTransferOrders(nullptr, 4, 0, 0, 0, 0, 0, 1, DiagTransform{}, &r), -992);
  DiagRegressorEntry entry;
  entry.numerator = 1;
  entry.numeratorLags = {1, 2};  // more lags than the order
  EXPECT_EQ(dgsSetInputTransfer(x.data(), 4, entry, &r), -992);
}

TEST(DiagnoseCandidateInputs, FittedScaleOfADelayedInputIsTheLeastSquaresSlope) {
  // y_t = 3 + 2 x_{t-2} + e_t with white noise e and no ARMA part: the conditional least
  // squares fit of the model with the input at delay 2 is the regression of y_t on (1, x_{t-2})
  // over t = 2 .. n-1, whose slope is computed here in closed form.
  const int n = 120;
  std::mt19937 generator(19);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(n);
  std::vector<double> y(n);
  for (double& v : x) v = normal(generator);
  for (int t = 0; t < n; ++t)
    y[t] = 3.0 + (t >= 2 ? 2.0 * x[t - 2] : 0.0) + 0.3 * normal(generator);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const int rows = n - 2;
  for (int t = 2; t < n; ++t) {
    sx += x[t - 2];
    sy += y[t];
    sxx += x[t - 2] * x[t - 2];
    sxy += x[t - 2] * y[t];
  }
  const double slope = (sxy - sx * sy / rows) / (sxx - sx * sx / rows);

  OrderSearchSettings search;
  search.n = search.fitLength = n;
  OrderFitSettings fit;
  OrderModel model;
  ASSERT_EQ(dgsOrderModelSetup(search, fit, y.data(), &model), 0);
  OrderRegressor* r = dgsOrderAddRegressor(&model);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(dgsSetInputTransferOrders(x.data(), n, 0, 0, 2, 0, 0, 1, DiagTransform{}, r), 0);
  ASSERT_EQ(dgsOrderUseRegressors(1, &model), 0);
  HostPool* scratch = host::createPool("candidate inputs");
  const OrderFit f = dgsOrderFit(scratch, 0, 0, &model);
  scratch->release(scratch);
  ASSERT_EQ(f.code, 0);
  ASSERT_EQ(f.estimates.size(), 2u);  // constant, input scale
  EXPECT_NEAR(f.estimates[1], slope, 1e-4 * std::abs(slope));
}

}  // namespace
