// Starting values and default bounds of a stored-model run.
#include "procs/statespace/stored/run_initial_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/estimation/parameter_start_values.h"
#include "ssm_arma_trend_fixture.h"
#include "ssm_run_fixture.h"
#include "ssm_run_layout_fixture.h"

namespace {

using namespace ssm;
using run_layout_test::kBig;
using run_layout_test::RunCase;

TEST(SsmRunInitialValuesTest, NamedStartsFromBounds) {
  struct Case {
    double lower, upper, start;
  };
  const std::vector<Case> cases = {
      {0, 10, 5},      {0, 5000, 500},  {2, kBig, 5},  {-2000, kBig, -1000},
      {-kBig, 4, -1},  {-kBig, -3, -7}, {-kBig, kBig, 0},
  };
  for (const Case& x : cases)
    EXPECT_EQ(sspParmStartFromBounds(x.lower, x.upper), x.start) << x.lower << " " << x.upper;
}

TEST(SsmRunInitialValuesTest, NamedParametersFromTheirProgramVariables) {
  ssm_run_test::LoadedProgram program("parms a b; y = a + b;");
  RunCase c;
  c.run.program = program.program();
  ASSERT_EQ(c.layOut(0, 0, 0, 0, 2), 0);
  c.run.model.namedParmSymbols = program.list({"a", "b"});
  program.value("a") = 42.0;  // kept, whatever its bounds
  program.value("b") = kRtMissing;
  c.lower = {0, 0};
  c.upper = {10, 10};
  sspInitialValues(c.run, c.inputs);
  EXPECT_EQ(c.values[0], 42.0);
  EXPECT_EQ(c.values[1], 5.0);
  EXPECT_EQ(program.value("b"), 5.0);
  EXPECT_EQ(c.start[1], 5.0);  // the saved copy
}

TEST(SsmRunInitialValuesTest, BuiltinDefaultsByOwner) {
  RunCase c;
  SspElement& cycle = c.element(kSspStateCycle, 2, 0);
  cycle.continuousTime = 1;
  cycle.cov.form = kSspFormIdentity;
  cycle.cov.freeElements = 1;
  SspTrend& trend = c.trend(kSspTrendDampedLocalLinear, 2);
  (void)trend;
  c.irregular(0);
  // Cycle: damping, period, variance; trend: level and slope variances, damping; irregular.
  ASSERT_EQ(c.layOut(4, 2, 7, 7), 0);
  c.values.assign(7, -5.0);
  std::vector<uint8_t> units(7, 9);  // 9: not set here
  c.run.model.parmUnits = units.data();
  sspInitialValues(c.run, c.inputs);
  // The variances carry the square of the data's unit (the estimation scales them with it); the
  // dampings and the period none.
  EXPECT_EQ(units, (std::vector<uint8_t>{9, 9, 2, 2, 2, 9, 2}));
  const SspElement& el = c.run.model.stateRecords[0];
  ASSERT_EQ(el.rhoParm, 0);
  ASSERT_EQ(el.periodParm, 1);
  EXPECT_EQ(c.values[0], 0.9);
  EXPECT_EQ(c.upper[0], 0.9999);
  EXPECT_EQ(c.values[1], 10.0);
  EXPECT_EQ(c.lower[1], 0.0001);  // a continuous-time cycle's period may go below two
  EXPECT_EQ(c.values[2], 1.0);
  EXPECT_EQ(c.lower[2], 1.053671212772351e-08);
  EXPECT_EQ(c.values[3], 1.0);
  EXPECT_EQ(c.values[4], 1.0);
  EXPECT_EQ(c.values[5], 0.5);
  EXPECT_EQ(c.lower[5], 1e-05);
  EXPECT_EQ(c.upper[5], 0.9999);
  EXPECT_EQ(c.values[6], 1.0);
  EXPECT_EQ(c.lower[6], 1.053671212772351e-08);
  EXPECT_EQ(c.start, c.values);
}

TEST(SsmRunInitialValuesTest, FullCovarianceDiagonalOnly) {
  RunCase c;
  SspElement& el = c.element(kSspStateGeneral, 3, 0);
  el.cov.form = kSspFormFull;
  el.cov.rank = 2;
  el.cov.freeElements = 5;  // rows of 1, 2, 2 entries
  ASSERT_EQ(c.layOut(3, 0, 0, 5), 0);
  c.values.assign(5, -5.0);
  std::vector<uint8_t> units(5, 9);
  c.run.model.parmUnits = units.data();
  sspInitialValues(c.run, c.inputs);
  EXPECT_EQ(c.values, (std::vector<double>{1.0, -5.0, 1.0, -5.0, -5.0}));
  EXPECT_EQ(units, std::vector<uint8_t>(5, 1));  // every entry of a factor: the data's unit
  EXPECT_EQ(c.lower[0], 2e-6);
  EXPECT_EQ(c.lower[2], 2e-6);
  EXPECT_EQ(c.lower[1], -kBig);
}

struct ArmaCase : RunCase {
  SspArmaSpec spec{};
  int32_t layOutArma(int32_t type, int32_t n, int32_t q, int32_t maDiagonal) {
    spec.spec.subKind = type;
    spec.spec.q = q;
    spec.spec.maDiagonal = maDiagonal;
    SspElement& el = element(kSspStateVarma, type >= 3 ? 2 * n : n, 0);
    el.seriesCount = n;
    el.arma = &spec;
    const bool fullAr = type == 1 || type == 5 || type == 7;
    const int32_t ar = type == 3 || type == 4 ? 0 : (fullAr ? n * n : n);
    const int32_t ma = type >= 3 ? (maDiagonal != 0 || type == 4 ? n : n * n) : 0;
    return layOut(el.width, 0, 4 * n * n + 2 * n, ar + ma);
  }
};

TEST(SsmRunInitialValuesTest, FullArOfThreeSeries) {
  ArmaCase c;
  ASSERT_EQ(c.layOutArma(1, 3, 0, 0), 0);
  sspInitialValues(c.run, c.inputs);
  const double lastAngle = 3.455751918948773, innerAngle = 1.7278759594743864;
  // Moduli, then two sets of angles: row 1 one angle, row 2 two.
  const std::vector<double> expected = {0.5, 0.9, 0.7, lastAngle, innerAngle, lastAngle,
                                        lastAngle, innerAngle, lastAngle};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(c.values[i], expected[i], 1e-15) << i;
  // Every factor within (-1, 1), as on the main path: with a lower bound of 0 a search that
  // shrinks the matrix on its way to the opposite sign stops at the zero matrix.
  EXPECT_EQ(c.lower[0], -0.9999);
  EXPECT_EQ(c.lower[1], -0.9999);
  EXPECT_EQ(c.lower[2], -0.9999);
  // The angles' intervals [0, 2 pi] (the last of a reflection) and [0, pi], widened by their
  // length on either side: the coefficients are periodic in the angles.
  EXPECT_EQ(c.lower[3], -6.283185307179586);
  EXPECT_EQ(c.upper[3], 2 * 6.283185307179586);
  EXPECT_EQ(c.lower[4], -3.141592653589793);
  EXPECT_EQ(c.upper[4], 2 * 3.141592653589793);
}

TEST(SsmRunInitialValuesTest, ArmaStartsAreMovedOffTheMovingAverageStarts) {
  ArmaCase c;  // type 5: full AR and full moving-average parts of two series
  ASSERT_EQ(c.layOutArma(5, 2, 1, 0), 0);
  sspInitialValues(c.run, c.inputs);
  // AR moduli 0.5, 0.1 equal the moving-average ones: the first halved, the last set to 0.
  EXPECT_EQ(c.values[0], 0.25);
  EXPECT_EQ(c.values[1], 0.0);
  EXPECT_NEAR(c.values[2], 1.7278759594743864 * 2, 1e-15);  // 1.1 pi
  EXPECT_EQ(c.values[4], 0.5);
  EXPECT_EQ(c.values[5], 0.1);
  EXPECT_NEAR(c.values[6], 2.827433388230814, 1e-15);
  // Type 8: diagonal AR and moving-average parts (the statement's sub-kind of a diagonal
  // moving-average side with a diagonal AR one; 6 has a full moving-average side).
  ArmaCase d;
  ASSERT_EQ(d.layOutArma(8, 2, 1, 1), 0);
  sspInitialValues(d.run, d.inputs);
  EXPECT_EQ(d.values, (std::vector<double>{0.8, 0.8, 0.15, 0.15}));
  EXPECT_EQ(d.lower[0], -0.9999);
}

// An ARIMA-type trend after one named parameter: its variance (parameter 1) starts at 1 with the
// variance floor, its two AR partial autocorrelations (parameters 2 and 3) keep their values
// within (-0.999, 0.999), and the irregular's variance follows.
TEST(SsmRunInitialValuesTest, ArimaTrendVarianceAndCoefficients) {
  ssm_arma_test::Orders orders;
  orders.p = 2;
  ssm_arma_test::Element element(orders, {0.0, 0.0}, {}, {}, {}, true, 0);
  SspArimaSeries series{element.term};
  RunCase c;
  SspTrend& trend = c.trend(kSspTrendArma, element.term.stateSpan);
  trend.diffuseCount = 0;
  trend.series = &series;
  element.term.varianceDependsOnParameters = 1;
  c.irregular(0);
  ASSERT_EQ(c.layOut(2, 0, 6, 4, 1), 0);
  c.values = {0.0, -5.0, 0.25, -0.5, -5.0};
  sspInitialValues(c.run, c.inputs);
  const SspTrend& laid = c.run.model.trendRecords[0];
  ASSERT_EQ(laid.variance.firstParm, 1);
  EXPECT_EQ(c.values[1], 1.0);
  EXPECT_EQ(c.lower[1], 1.053671212772351e-08);
  EXPECT_EQ(series.term.firstParm[0], 2);
  EXPECT_EQ(c.values[2], 0.25);
  EXPECT_EQ(c.values[3], -0.5);
  for (int32_t j : {2, 3}) {
    EXPECT_EQ(c.lower[j], -0.999) << j;
    EXPECT_EQ(c.upper[j], 0.999) << j;
  }
  EXPECT_EQ(c.values[4], 1.0);  // the irregular
}

}  // namespace
