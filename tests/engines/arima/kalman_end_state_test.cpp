// The Kalman end state of a noise series with gaps: ARMA(1,1), MA(2) and AR(2) filters against
// exact Gaussian conditioning (kalman_end_state_reference.py), the frozen steady covariance of
// a pure AR filter in closed form, white noise, and the failure statuses.
#include "engines/arima/kalman_end_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;

// The noise series of kalman_end_state_reference.py.
const std::vector<double> kNoise = {0.8, -0.3, 1.1, 0.4, -0.9, 0.2, 1.5, -0.6, 0.1, 0.7, -1.2, 0.5};

std::vector<double> withGaps(std::vector<int> gaps) {
  std::vector<double> w = kNoise;
  for (int g : gaps) w[g] = M;
  return w;
}

struct EndState {
  std::vector<double> state, covariance;
  uint8_t steady = 7;  // a value the routine never writes
  int32_t status = -1;
};

EndState run(const std::vector<double>& w, std::vector<double> ar, std::vector<double> ma,
             test_support::TrackingPool& pool) {
  const int32_t p = static_cast<int32_t>(ar.size()) - 1;
  const int32_t q = static_cast<int32_t>(ma.size()) - 1;
  const int32_t r = std::max(p, q + 1);
  EndState out;
  out.state.assign(r, -99.0);
  out.covariance.assign(r * (r + 1) / 2, -99.0);
  out.status =
      armKalmanEndState(w.data(), static_cast<int32_t>(w.size()), ar.data(), p, ma.data(), q,
                        out.state.data(), out.covariance.data(), pool.pool(), &out.steady);
  return out;
}

TEST(KalmanEndState, MatchesExactConditioningOnGappySeries) {
  struct Case {
    std::string name;
    std::vector<double> w, ar, ma, state, covariance;
  };
  // kalman_end_state_reference.py; the filters never reach the steady ratio 1.00001 here.
  const std::vector<Case> cases = {
      {"arma11_gap",
       withGaps({4}),
       {1, -0.5},
       {1, -0.9},
       {0.5, -0.19907394078634417},
       {0.0, 0.0, 0.023329073438834156}},
      {"arma11_last_missing",
       withGaps({11}),
       {1, -0.5},
       {1, -0.9},
       {-0.063039866669574106, -0.031519933334787053},
       {1.0104403476071171, -0.39477982619644148, 0.16261008690177929}},
      {"ma2_gaps",
       withGaps({3, 8}),
       {1},
       {1, -1.0, 0.6},
       {0.5, 0.030890606951489862, -0.35513716343396756},
       {0.0, 0.0, 0.088114833233145548, 0.0, -0.024559812011584615, 0.0092745381019295775}},
      {"ar2_gap_before_last",
       withGaps({10}),
       {1, -0.5, -0.3},
       {1},
       {0.5, 0.376},
       {0.0, 0.0, 0.072}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TrackingPool pool;
    const EndState got = run(c.w, c.ar, c.ma, pool);
    ASSERT_EQ(kArmStatusOk, got.status);
    EXPECT_EQ(0, got.steady);
    ASSERT_EQ(c.state.size(), got.state.size());
    for (size_t k = 0; k < c.state.size(); ++k) EXPECT_NEAR(c.state[k], got.state[k], 1e-12) << k;
    for (size_t k = 0; k < c.covariance.size(); ++k) {
      EXPECT_NEAR(c.covariance[k], got.covariance[k], 1e-12) << k;
    }
  }
}

TEST(KalmanEndState, PureArFreezesAtItsSteadyPredictedCovariance) {
  // AR(2), phi = (0.5, 0.3), complete: after two values the prediction variance ratio is 1 and
  // the covariance freezes at Cov(x_t | past) = psi psi', psi = (1, phi_1); the state is
  // (w_11, 0.5 w_11 + 0.3 w_10) exactly.
  test_support::TrackingPool pool;
  const EndState got = run(kNoise, {1, -0.5, -0.3}, {1}, pool);
  ASSERT_EQ(kArmStatusOk, got.status);
  EXPECT_EQ(1, got.steady);
  EXPECT_NEAR(0.5, got.state[0], 1e-14);
  EXPECT_NEAR(0.5 * 0.5 + 0.3 * -1.2, got.state[1], 1e-14);
  const std::vector<double> frozen = {1.0, 0.5, 0.25};
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(frozen[k], got.covariance[k], 1e-12) << k;
}

TEST(KalmanEndState, WhiteNoiseAndFailures) {
  test_support::TrackingPool pool;
  // Nothing carries over: state (0), covariance (1), the steady byte untouched.
  const EndState white = run(withGaps({2}), {1}, {1}, pool);
  EXPECT_EQ(kArmStatusOk, white.status);
  EXPECT_EQ(0.0, white.state[0]);
  EXPECT_EQ(1.0, white.covariance[0]);
  EXPECT_EQ(7, white.steady);
  // An explosive AR(1) coefficient 1.2 has no positive stationary variance.
  EXPECT_EQ(kArmStatusFilterFailed, run(kNoise, {1, -1.2}, {1}, pool).status);
  // Work the pool refuses.
  test_support::TrackingPool empty(nullptr, 0);
  EXPECT_EQ(kArmStatusNoMemory, run(kNoise, {1, -0.5}, {1}, empty).status);
  // A negative length or a missing array is refused.
  double state[2], covariance[3];
  uint8_t steady = 0;
  const double ar[] = {1, -0.5};
  EXPECT_EQ(kArmStatusTooFewObservations, armKalmanEndState(kNoise.data(), -1, ar, 1, ar, 0, state,
                                                            covariance, pool.pool(), &steady));
  EXPECT_EQ(kArmStatusTooFewObservations,
            armKalmanEndState(nullptr, 4, ar, 1, ar, 0, state, covariance, pool.pool(), &steady));
}

}  // namespace
