// UCM forecasts from a stored final state: the system rebuilt from the component description
// by the UCM engine, the state carried forward, against closed forms and an independent
// propagation in R.
#include "engines/ucm/state_forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ucm_model_fixture.h"

namespace {

class UcmStateForecastTest : public ucmtest::ModelTest {
 public:
  uv_ucm& described(const std::string& body) {
    description_ = describe(R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>");
    EXPECT_NE(description_, nullptr);
    return description_->ucm;
  }
  UcmDescription* description_ = nullptr;
};

// Local level with the Nile variances of R's StructTS(Nile, "level") (irregular 15099, level
// 1469.1). From the filtered state a with variance p at the last observation, the forecast at
// lead h is a with variance p + h * 1469.1 + 15099.
TEST_F(UcmStateForecastTest, LocalLevelMatchesTheClosedForm) {
  uv_ucm& u = described(R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>)");
  const double a = 798.4;
  const double p = 4032.5;
  const UcmStoredState stored{1, &a, 1, &p, 1, 1};
  std::vector<double> predicted(24), variance(24);
  ASSERT_EQ(ucmForecastFromState(pool_, u, stored, 24, nullptr, predicted.data(), variance.data()),
            0);
  for (int h = 1; h <= 24; ++h) {
    EXPECT_DOUBLE_EQ(predicted[h - 1], a) << h;
    EXPECT_NEAR(variance[h - 1], p + h * 1469.1 + 15099.0, 1e-9 * variance[h - 1]) << h;
  }
  // Without the move to the next period the first forecast is the stored state itself.
  const UcmStoredState current{1, &a, 1, &p, 1, 0};
  ASSERT_EQ(ucmForecastFromState(pool_, u, current, 2, nullptr, predicted.data(), variance.data()),
            0);
  EXPECT_NEAR(variance[0], p + 15099.0, 1e-9);
  EXPECT_NEAR(variance[1], p + 1469.1 + 15099.0, 1e-9);
}

// A random spline season of length 12 (degree 3, knots at positions 4 and 8) beside the
// irregular: its coefficients are the state and its pattern enters through the design rows.
// The forecast mean at lead k is the engine's own design row of model time L + k times the
// stored state (L the time of the first lead), so the pattern follows the season position of
// the origin: one period later, or one offset further on, it is moved by one lead.
TEST_F(UcmStateForecastTest, SplineSeasonFollowsTheSeasonPositionOfTheOrigin) {
  uv_ucm& u = described(R"(<Irregular initialVariance="4"/>)");
  UvSplineSeason& season = splineSeason(u);
  season.variance = 0.5;
  season.offset = 3;
  constexpr int32_t kLead = 20;
  const std::vector<int32_t> origins = {1, 100, 101};
  // The design rows over the whole span up to the last lead, from the engine's build.
  const UcmStateSpace* whole = buildForValues(description_, std::vector<double>(140, 1.0));
  ASSERT_NE(whole, nullptr);
  const WorkModel& model = whole->model;
  const int32_t m = model.stateDim;
  ASSERT_EQ(model.loadingVaries, 1);
  ASSERT_GE(model.loadingRows, 101 + kLead);
  std::vector<double> a(static_cast<size_t>(m));
  std::vector<double> P(static_cast<size_t>(m) * static_cast<size_t>(m + 1) / 2, 0.0);
  for (int32_t i = 0; i < m; ++i) {
    a[size_t(i)] = 1.0 + 2.5 * i - 0.3 * i * i;
    P[size_t(i) * size_t(i + 1) / 2 + size_t(i)] = 1.0;
  }
  for (const int32_t last : origins) {
    SCOPED_TRACE(last);
    const UcmStoredState stored{m, a.data(), m, P.data(), int64_t(P.size()), 1, last};
    std::vector<double> predicted(kLead), variance(kLead);
    ASSERT_EQ(
        ucmForecastFromState(pool_, u, stored, kLead, nullptr, predicted.data(), variance.data()),
        0);
    for (int32_t k = 0; k < kLead; ++k) {
      const double* z = model.obsLoading + int64_t{last + k} * m;
      double mean = 0.0;
      for (int32_t i = 0; i < m; ++i) mean += z[i] * a[size_t(i)];
      EXPECT_NEAR(predicted[size_t(k)], mean, 1e-9 * (1 + std::abs(mean))) << k;
    }
  }
  // The offset of the description is its own: the forecast leaves it as it was.
  EXPECT_EQ(season.offset, 3);
}

// Level, slope and a dummy season of length 4 (states: level, slope, season at t, t - 1, t - 2).
// Reference from R:
//   Tm <- matrix(0,5,5); Tm[1,1]<-1; Tm[1,2]<-1; Tm[2,2]<-1; Tm[3,3:5]<- -1; Tm[4,3]<-1; Tm[5,4]<-1
//   Q <- diag(c(2,0.1,3,0,0)); H <- 4; Z <- c(1,0,1,0,0); a <- c(100,1.5,-2,3,0.5)
//   L <- matrix(c(2,0,0,0,0, 0.3,0.5,0,0,0, 0.1,0.05,1.5,0,0, -0.2,0,0.4,1.2,0,
//                 0.1,0.02,-0.3,0.2,0.9),5,5,byrow=TRUE); P <- L %*% t(L)
//   for (h in 1:24) { a <- Tm %*% a; P <- Tm %*% P %*% t(Tm) + Q
//     cat(sprintf("{%.17g, %.17g},\n", sum(Z*a), drop(t(Z) %*% P %*% Z) + H)) }
TEST_F(UcmStateForecastTest, TrendAndSeasonMatchAnIndependentPropagation) {
  uv_ucm& u = described(R"(<Irregular initialVariance="4"/><Level initialVariance="2"/>
      <Slope initialVariance="0.1"/><Season length="4" initialVariance="3"/>)");
  const std::vector<double> a = {100, 1.5, -2, 3, 0.5};
  const std::vector<double> P = {4,    0.6,  0.34, 0.2,  0.055,  2.2625, -0.4,  -0.06,
                                 0.58, 1.64, 0.2,  0.04, -0.439, 0.1,    0.9504};
  const double expected[24][2] = {{100, 19.804899999999996},
                                  {103.5, 23.3704},
                                  {107.5, 27.640000000000001},
                                  {104, 36.7425},
                                  {106, 49.484899999999996},
                                  {109.5, 58.770399999999995},
                                  {113.5, 68.159999999999997},
                                  {110, 84.902499999999989},
                                  {112, 104.44489999999998},
                                  {115.5, 122.65039999999996},
                                  {119.5, 140.35999999999999},
                                  {116, 167.9425},
                                  {118, 197.48489999999995},
                                  {121.5, 227.81039999999996},
                                  {125.5, 257.03999999999996},
                                  {122, 298.66249999999997},
                                  {124, 341.40489999999994},
                                  {127.5, 387.05040000000002},
                                  {131.5, 431},
                                  {128, 489.86250000000001},
                                  {130, 549.00490000000002},
                                  {133.5, 613.17039999999997},
                                  {137.5, 675.03999999999996},
                                  {134, 754.34249999999997}};
  const UcmStoredState stored{5, a.data(), 5, P.data(), 15, 1};
  std::vector<double> predicted(24), variance(24);
  ASSERT_EQ(ucmForecastFromState(pool_, u, stored, 24, nullptr, predicted.data(), variance.data()),
            0);
  for (int h = 0; h < 24; ++h) {
    EXPECT_NEAR(predicted[h], expected[h][0], 1e-10 * expected[h][0]) << h + 1;
    EXPECT_NEAR(variance[h], expected[h][1], 1e-10 * expected[h][1]) << h + 1;
  }
}

// A stored state that does not fit the rebuilt model is refused before it is read: a short
// covariance triangle, a short state, or another state dimension.
TEST_F(UcmStateForecastTest, StoredStateOfTheWrongSizeIsRefused) {
  uv_ucm& u = described(R"(<Irregular initialVariance="4"/><Level initialVariance="2"/>
      <Slope initialVariance="0.1"/>)");
  const double a[2] = {1, 2};
  const double P[3] = {1, 0, 1};
  struct Case {
    UcmStoredState stored;
  } cases[] = {
      {{2, a, 2, P, 2, 1}},        // two of the three triangle values
      {{2, a, 1, P, 3, 1}},        // one of the two state values
      {{1, a, 1, P, 1, 1}},        // a dimension other than the model's
      {{0, a, 2, P, 3, 1}},        // no dimension at all
      {{2, nullptr, 2, P, 3, 1}},  // no state
  };
  double predicted[3], variance[3];
  for (const Case& c : cases)
    EXPECT_EQ(ucmForecastFromState(pool_, u, c.stored, 3, nullptr, predicted, variance),
              kUcmStoredStateMismatch);
  const UcmStoredState fits{2, a, 2, P, 3, 1};
  EXPECT_EQ(ucmForecastFromState(pool_, u, fits, 3, nullptr, predicted, variance), 0);
}

}  // namespace
