// The carried rows of the component-parameter derivatives against central differences of the
// carried rows' forward entries, at gaps 1 and 2.5, and the choice of the carried rows with
// DEPLAG statements.
#include <cmath>
#include <string>

#include "ssm_comp_deriv_fixture.h"

namespace {

using namespace ssm;
using ssm_comp_deriv_test::central;
using ssm_comp_deriv_test::expectDerivative;
using ssm_comp_deriv_test::Model;

// Two base states (a decay trend: level, rate) and two responses carried in states 2 and 3
// with the loading rows z1 and z2 of time point 1 (time point 0 holds other rows).
struct CarryModel {
  Model m{4};
  std::vector<int32_t> takesPart{1, 0}, firstLagState{2, -1};
  SspDeplagIndex deplag{};

  CarryModel(double rate, double variance, bool withDeplag) {
    m.trends.resize(1);
    SspTrendDecl& t = m.trends[0];
    t.kind = kSspTrendDecay;
    t.seriesCount = 1;
    t.width = 2;
    SspElementParm& c = m.parm(kSspOwnerTrend, 0, kSspRoleTrendDamping, 0, 0, rate, 2);
    c.affectsTransition = c.affectsDisturbanceCov = 1;
    m.parm(kSspOwnerTrend, 0, kSspRoleTrendVariance, 0, 0, variance).affectsDisturbanceCov = 1;
    m.parm(kSspOwnerDeplag, 0, 0, 2, 0, 0.3, 1).affectsTransition = 1;
    m.models.resize(2);
    m.models[0].distribute = withDeplag ? 0 : 1;
    m.models[0].responseStateIndex = 2;
    m.models[1].distribute = 1;
    m.models[1].responseStateIndex = 3;
    m.loading = {9, 9, 9, 9, 0.7, 1.3, -0.5, 2.0, 9, 9, 9, 9};
    m.c.model.baseStateDim = 2;
    m.c.data.nObs = 3;
    if (withDeplag) {
      deplag.n = 2;
      deplag.takesPart = takesPart.data();
      deplag.firstLagState = firstLagState.data();
      m.c.decls.deplagIndex = &deplag;
      m.c.decls.deplagIndexedCount = 1;
    }
    m.bind();
    t.dampingValue = &m.values[0];
    t.varianceValue = &m.values[1];
  }
};

// The forward rows: base T = [[1, 0], [0, e^(c x)]] and the decay trend's Q (l = e^(c x)):
// Q00 = V x / c^2, Q10 = V (1 - l) / c^3, Q11 = V (l^2 - 1) / (2 c^3). A carried state d with
// loading z has the transition row z' T and the covariances z' Q with the base states and
// z' Q y with another carried state of loading y.
struct Carried {
  double T[4][2] = {};
  double Q[4][4] = {};
};

Carried carriedForward(double c, double V, double x) {
  const double l = std::exp(c * x);
  const double Tb[2][2] = {{1, 0}, {0, l}};
  const double q10 = V * (1 - l) / (c * c * c);
  const double Qb[2][2] = {{V * x / (c * c), q10}, {q10, V * (l * l - 1) / (2 * c * c * c)}};
  const double z[2][2] = {{0.7, 1.3}, {-0.5, 2.0}};
  Carried f;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      f.T[i][j] = Tb[i][j];
      f.Q[i][j] = Qb[i][j];
    }
  for (int r = 0; r < 2; ++r) {
    for (int j = 0; j < 2; ++j) {
      f.T[2 + r][j] = z[r][0] * Tb[0][j] + z[r][1] * Tb[1][j];
      f.Q[2 + r][j] = f.Q[j][2 + r] = z[r][0] * Qb[0][j] + z[r][1] * Qb[1][j];
    }
    for (int s = 0; s < 2; ++s)
      f.Q[2 + r][2 + s] = f.Q[2 + r][0] * z[s][0] + f.Q[2 + r][1] * z[s][1];
  }
  return f;
}

TEST(SspCompDerivCarryTest, CarriedRowsAgainstCentralDifferencesAtTwoGaps) {
  const double base[2] = {-0.6, 0.8};
  for (double x : {1.0, 2.5}) {
    for (int32_t parm : {0, 1}) {
      CarryModel carry(base[0], base[1], false);
      Model& m = carry.m;
      ASSERT_EQ(sspComponentParmDerivative(m.c, parm, 0, x, 0), 0);
      const auto at = [&](double v) {
        double a[2] = {base[0], base[1]};
        a[parm] = v;
        return carriedForward(a[0], a[1], x);
      };
      const std::string what = "parm " + std::to_string(parm) + " gap " + std::to_string(x);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j <= i; ++j)
          expectDerivative(m.q(i, j), central([&](double v) { return at(v).Q[i][j]; }, base[parm]),
                           what.c_str());
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
          expectDerivative(m.t(i, j), central([&](double v) { return at(v).T[i][j]; }, base[parm]),
                           what.c_str());
      // The variance does not enter the transition: its carried transition rows stay empty.
      EXPECT_EQ(m.rowLength(2), parm == 0 ? 2 : 0) << what;
    }
  }
  // Past the last time point's loading rows nothing is carried.
  CarryModel carry(base[0], base[1], false);
  ASSERT_EQ(sspComponentParmDerivative(carry.m.c, 0, 0, 1.0, 2), 0);
  EXPECT_EQ(carry.m.rowLength(2), 0);
  EXPECT_EQ(carry.m.q(2, 0), 0.0);
}

TEST(SspCompDerivCarryTest, DeplagRowsCarryUnlessTheParameterIsAFreeTransitionEntry) {
  CarryModel carry(-0.6, 0.8, true);
  Model& m = carry.m;
  // The rate: the DEPLAG response's row 2 is carried, the DISTRIBUTE row 3 is not.
  ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 0, 1.0, 0), 0);
  EXPECT_EQ(m.rowLength(2), 2);
  EXPECT_NEAR(m.t(2, 1), 1.3 * std::exp(-0.6), 1e-15);
  EXPECT_EQ(m.rowLength(3), 0);
  // The DEPLAG coefficient: its own entry in row 2 stays; the rows of the responses that carry
  // their signal (row 3) are carried instead.
  ASSERT_EQ(sspComponentParmDerivative(m.c, 2, 0, 1.0, 0), 0);
  EXPECT_EQ(m.rowLength(2), 1);
  EXPECT_EQ(m.t(2, 0), 1.0);
  EXPECT_EQ(m.rowLength(3), 2);
  EXPECT_EQ(m.t(3, 0), 0.0);
  EXPECT_EQ(m.t(3, 1), 0.0);
}

}  // namespace
