// A damped slope's stationary start q2 / (1 - phi^2) and its derivatives by the slope variance
// and the damping: central differences of the value the builders write, below a unit damping and
// beyond it (where the start is formed with 0.9999 and does not move with phi); and the
// derivatives of given initial variances against differences of the P0 the builder writes; and
// a continuous-time trend's covariances by one parameter that reaches both its variance and its
// rate, against differences of the Q and P0 the builder writes.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/trend_series_system.h"
#include "procs/statespace/model/trend_values.h"
#include "procs/statespace/statements/component_records.h"
#include "statespace/sparse_rows.h"

namespace {

// The derivative of the slope's P0 (state 1 of a two-state element) by `value`.
double slopeStartDerivative(int32_t value, double q2, double phi) {
  std::vector<double> target(3, 0.0);
  ssm::SspTrendValueDeriv args{
      ssm::kSspTrendDampedLocalLinear, 0, nullptr, 0, value, 1.0, 3.0, q2, phi, 1.0, 1, 0};
  ssm::sspTrendValueDerivative(args, target.data());
  return target[2];
}

TEST(SspTrendValueDerivTest, TheDampedSlopesStartAndItsDerivatives) {
  const double q2 = 0.7;
  const auto start = [&](double v, double phi) {
    return ssm::sspTrendStationaryVariance(ssm::kSspTrendDampedLocalLinear, v, phi);
  };
  EXPECT_NEAR(start(q2, 0.5), q2 / 0.75, 1e-15);
  EXPECT_NEAR(start(q2, 1.0), q2 / (1 - 0.9999 * 0.9999), 1e-9);
  EXPECT_EQ(start(q2, 1.5), start(q2, 1.0));
  EXPECT_EQ(start(q2, -2.0), start(q2, 1.0));
  for (const double phi : {0.5, -0.8, 0.99995, 1.5, -1.2}) {
    SCOPED_TRACE(phi);
    const double h = 1e-4 * std::fmin(1.0, std::fabs(1.0 - std::fabs(phi)));
    const double byPhi = (start(q2, phi + h) - start(q2, phi - h)) / (2 * h);
    const double byQ2 = (start(q2 + 1e-6, phi) - start(q2 - 1e-6, phi)) / 2e-6;
    EXPECT_NEAR(slopeStartDerivative(ssm::kSspTrendValueRate, q2, phi), byPhi,
                1e-6 * std::fabs(byPhi) + 1e-9);
    EXPECT_NEAR(slopeStartDerivative(ssm::kSspTrendValueSecond, q2, phi), byQ2,
                1e-6 * std::fabs(byQ2));
  }
}

// The P0 diagonal the builder writes for one series (states from 1 of a 5-state system) with
// given initial variances v1 and v2, a slope variance 0.7, and a damping or rate of -0.5.
std::vector<double> builtStartDiagonal(int32_t kind, int32_t per, double v1, double v2) {
  std::vector<double> P0(15, 0.0);
  const ssm::SspTrendSeriesAt s{kind,  1,     per,   per,   2.0,   0.7,  -0.5, 1.0, 0, 0,
                                false, false, false, false, false, true, true, v1,  v2};
  ssm::sspTrendSeriesInitial(s, {nullptr, nullptr, nullptr, P0.data()});
  std::vector<double> diagonal(5);
  for (int32_t i = 0; i < 5; ++i) diagonal[i] = P0[i * (i + 1) / 2 + i];
  return diagonal;
}

TEST(SspTrendValueDerivTest, GivenInitialVariancesMoveTheStatesTheBuilderGivesThem) {
  // The second given variance reaches only the second state of LL and PS(k >= 2); the second
  // state of DLL, DECAY and GROWTH keeps its stationary start.
  const struct {
    int32_t kind, per;
  } cases[] = {{ssm::kSspTrendRandomWalk, 1},        {ssm::kSspTrendLocalLinear, 2},
               {ssm::kSspTrendDampedLocalLinear, 2}, {ssm::kSspTrendPolySpline, 1},
               {ssm::kSspTrendPolySpline, 3},        {ssm::kSspTrendDecay, 2},
               {ssm::kSspTrendGrowthOu, 2}};
  const double v1 = 40.0, v2 = 9.0, dv = 0.25, h = 1e-3;
  for (const auto& c : cases) {
    for (const bool second : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.kind << " per " << c.per << " second " << second);
      const auto up =
          builtStartDiagonal(c.kind, c.per, v1 + (second ? 0 : h), v2 + (second ? h : 0));
      const auto down =
          builtStartDiagonal(c.kind, c.per, v1 - (second ? 0 : h), v2 - (second ? h : 0));
      std::vector<double> target(15, 0.0);
      ssm::sspTrendGivenInitialDerivative(c.kind, c.per, second, dv, 1, target.data());
      for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(target[i * (i + 1) / 2 + i], dv * (up[i] - down[i]) / (2 * h), 1e-12) << i;
      for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < i; ++j) EXPECT_EQ(target[i * (i + 1) / 2 + j], 0.0);
    }
  }
}

// q = e^t and c = -0.5 e^t: the derivative by t is the sum of the terms by q (dq = q) and by c
// (dc = c), each added into the one target.
TEST(SspTrendValueDerivTest, AParameterInTheVarianceAndTheRateGetsBothTerms) {
  for (const int32_t kind : {ssm::kSspTrendDecay, ssm::kSspTrendGrowth, ssm::kSspTrendDecayOu}) {
    for (const int32_t initial : {0, 1}) {
      SCOPED_TRACE(testing::Message() << kind << " initial " << initial);
      const double t = 0.3, gap = 0.7, h = 1e-5;
      const auto built = [&](double at) {
        std::vector<double> Q(3, 0.0), P0(3, 0.0);
        const ssm::SspTrendSeriesAt s{
            kind,  0,     2,     2,     std::exp(at), 0.0,   -0.5 * std::exp(at),
            gap,   0,     0,     false, false,        false, false,
            false, false, false, 0.0,   0.0};
        ssm::sspTrendSeriesCovariance(s, {nullptr, nullptr, Q.data(), nullptr});
        ssm::sspTrendSeriesInitial(s, {nullptr, nullptr, nullptr, P0.data()});
        return initial != 0 ? P0 : Q;
      };
      const double q = std::exp(t), c = -0.5 * std::exp(t);
      std::vector<double> target(3, 0.0);
      for (const auto& [value, dv] :
           {std::pair{ssm::kSspTrendValueFirst, q}, std::pair{ssm::kSspTrendValueRate, c}})
        ssm::sspTrendValueDerivative({kind, 0, nullptr, 0, value, dv, q, 0.0, c, gap, initial, 0},
                                     target.data());
      const std::vector<double> up = built(t + h), down = built(t - h);
      for (int32_t k = 0; k < 3; ++k) {
        const double numeric = (up[k] - down[k]) / (2 * h);
        EXPECT_NEAR(target[k], numeric, 1e-7 * (1.0 + std::fabs(numeric))) << k;
      }
    }
  }
}

}  // namespace

namespace {

// The series rules both paths call for a TREND of three series (two states each from state 1 of
// a 7-state system, dampings 0.5, 0.8 and -0.3, the second series without an initial term): a
// value's derivative and a parameter of the item land on the series it reaches (every series,
// or one), at that series' own values; the initial slope term of a damped trend by its slope
// variance is 1 / (1 - phi^2) at the series' damping phi, and its damping's transition entry
// is 1 on the slope row of each series it reaches.
struct ThreeSeries {
  double phi[3] = {0.5, 0.8, -0.3};
  bool defined[3] = {true, false, true};
};

ssm::SspTrendSeriesValues seriesAt(const void* source, int32_t j) {
  const auto& s = *static_cast<const ThreeSeries*>(source);
  return {2.0, 0.7, s.phi[j], nullptr, s.defined[j]};
}

double packedAt(const std::vector<double>& p, int32_t i, int32_t j) {
  return i >= j ? p[i * (i + 1) / 2 + j] : p[j * (j + 1) / 2 + i];
}

TEST(SspTrendValueDerivTest, TheSeriesRulesActOnTheSeriesTheParameterReaches) {
  const ThreeSeries source;
  const ssm::SspTrendSeriesView trend{
      ssm::kSspTrendDampedLocalLinear, 0, 3, 2, 1, 0, seriesAt, &source};
  struct Case {
    int32_t series;
    std::vector<int32_t> reached;  // the series whose level gets dv in step mode
  };
  for (const Case& c : {Case{-1, {0, 2}}, Case{2, {2}}, Case{1, {}}, Case{3, {}}}) {
    SCOPED_TRACE(c.series);
    std::vector<double> Q(28, 0.0);
    ssm::sspTrendValueOnSeries(trend, c.series, ssm::kSspTrendValueFirst, 0.5, 0, 1.0, Q.data());
    std::vector<double> expected(28, 0.0);
    for (int32_t j : c.reached) expected[(1 + 2 * j) * (2 + 2 * j) / 2 + 1 + 2 * j] = 0.5;
    EXPECT_EQ(Q, expected);
  }

  std::vector<double> P0(28, 0.0);
  SparseRowSlot table[7] = {};
  SparseEntry entries[7] = {};
  SparseRows dT{7, 7, 0, table, entries};
  ssm::SspDerivRowWriter rows(&dT, 7);
  rows.clear();
  ssm::sspTrendOwnParmOnSeries(trend, -1, ssm::kSspRoleTrendSlopeVariance, 1, 1.0, P0.data(), rows);
  for (int32_t j = 0; j < 3; ++j) {
    const int32_t slope = 2 + 2 * j;
    const double term = source.defined[j] ? 1.0 / (1.0 - source.phi[j] * source.phi[j]) : 0.0;
    EXPECT_DOUBLE_EQ(packedAt(P0, slope, slope), term) << j;
    EXPECT_EQ(packedAt(P0, slope - 1, slope - 1), 0.0) << j;
  }
  EXPECT_EQ(dT.entryCount, 0);

  ssm::sspTrendOwnParmOnSeries(trend, 1, ssm::kSspRoleTrendDamping, 0, 1.0, P0.data(), rows);
  ASSERT_EQ(dT.entryCount, 1);
  EXPECT_EQ(table[4].count, 1);
  EXPECT_EQ(table[4].first[0].column, 4);
  EXPECT_EQ(table[4].first[0].value, 1.0);
  EXPECT_FALSE(rows.refused());
}

}  // namespace
