// Derivatives with respect to TREND parameters against central differences of the trend
// blocks' forward entries, written out below in closed form at gaps 1 and 2.5.
#include <cmath>
#include <string>

#include "ssm_comp_deriv_fixture.h"

namespace {

using namespace ssm;
using ssm_comp_deriv_test::central;
using ssm_comp_deriv_test::expectDerivative;
using ssm_comp_deriv_test::Model;

// The forward entries of one trend element (w states) over a gap x, from the trend's model:
//  random walk:        Q = V
//  local linear:       Q = diag(V, W)
//  damped local linear: T[1,1] = c, Q = diag(V, W), P0[1,1] = W / (1 - c^2)
//  spline of order k:  Q(i, j) = V x^(2k-1-i-j) / ((k-1-i)! (k-1-j)! (2k-1-i-j))
//  decay, growth:      l = e^(c x), T[1,1] = l, Q[0,0] = V x / c^2, Q[1,0] = V (1 - l) / c^3,
//                      Q[1,1] = V (l^2 - 1) / (2 c^3), P0[1,1] = -V / (2 c^3)
//  their OU forms:     T[1,1] = e^(c x), Q[1,1] = V (e^(2cx) - 1) / (2c), P0[1,1] = -V / (2c)
struct Forward {
  double Q[3][3] = {};
  double P0[3][3] = {};
  double T11 = 0.0;
};

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

Forward forward(int32_t kind, double V, double W, double c, double x, int32_t w) {
  Forward f;
  switch (kind) {
    case kSspTrendRandomWalk:
      f.Q[0][0] = V;
      break;
    case kSspTrendLocalLinear:
      f.Q[0][0] = V;
      f.Q[1][1] = W;
      break;
    case kSspTrendDampedLocalLinear:
      f.T11 = c;
      f.Q[0][0] = V;
      f.Q[1][1] = W;
      f.P0[1][1] = W / (1 - c * c);
      break;
    case kSspTrendPolySpline:
      for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j)
          f.Q[i][j] = V * std::pow(x, 2 * w - 1 - i - j) /
                      (factorial(w - 1 - i) * factorial(w - 1 - j) * (2 * w - 1 - i - j));
      break;
    case kSspTrendDecay:
    case kSspTrendGrowth: {
      const double l = std::exp(c * x);
      f.T11 = l;
      f.Q[0][0] = V * x / (c * c);
      f.Q[1][0] = f.Q[0][1] = V * (1 - l) / (c * c * c);
      f.Q[1][1] = V * (l * l - 1) / (2 * c * c * c);
      f.P0[1][1] = -V / (2 * c * c * c);
      break;
    }
    case kSspTrendDecayOu:
    case kSspTrendGrowthOu:
      f.T11 = std::exp(c * x);
      f.Q[1][1] = V * (std::exp(2 * c * x) - 1) / (2 * c);
      f.P0[1][1] = -V / (2 * c);
      break;
  }
  return f;
}

struct TrendCase {
  int32_t kind;
  int32_t width;
  double rate;
};

TEST(SspCompDerivTrendTest, EveryLetterAgainstCentralDifferencesAtTwoGaps) {
  const TrendCase cases[] = {
      {kSspTrendRandomWalk, 1, 0.0},
      {kSspTrendLocalLinear, 2, 0.0},
      {kSspTrendDampedLocalLinear, 2, 0.5},
      {kSspTrendPolySpline, 3, 0.0},
      {kSspTrendDecay, 2, -0.4},
      {kSspTrendGrowth, 2, -0.7},
      {kSspTrendDecayOu, 2, -0.4},
      {kSspTrendGrowthOu, 2, -1.3},
  };
  const int32_t s = 1, n = 5;
  for (const TrendCase& k : cases) {
    for (double x : {1.0, 2.5}) {
      for (int32_t role :
           {kSspRoleTrendVariance, kSspRoleTrendSlopeVariance, kSspRoleTrendDamping}) {
        for (int32_t initial : {0, 1}) {
          Model m(n);
          m.trends.resize(1);
          SspTrendDecl& t = m.trends[0];
          t.kind = k.kind;
          t.seriesCount = 1;
          t.width = k.width;
          t.firstStateIndex = s;
          m.parm(kSspOwnerTrend, 0, kSspRoleTrendVariance, 0, 0, 0.8);
          m.parm(kSspOwnerTrend, 0, kSspRoleTrendSlopeVariance, 0, 0, 0.3);
          m.parm(kSspOwnerTrend, 0, kSspRoleTrendDamping, 0, 0, k.rate, 2);
          m.bind();
          t.varianceValue = &m.values[0];
          t.slopeVarianceValue = &m.values[1];
          t.dampingValue = &m.values[2];
          ASSERT_EQ(sspComponentParmDerivative(m.c, role, initial, x, 0), 0);
          const std::string what = "kind " + std::to_string(k.kind) + " role " +
                                   std::to_string(role) + " initial " + std::to_string(initial) +
                                   " gap " + std::to_string(x);
          const double base[3] = {0.8, 0.3, k.rate};
          const auto entry = [&](double value, int i, int j, int which) {
            double a[3] = {base[0], base[1], base[2]};
            a[role] = value;
            const Forward f = forward(k.kind, a[0], a[1], a[2], x, k.width);
            if (which == 2) return f.T11;
            return which == 1 ? f.P0[i][j] : f.Q[i][j];
          };
          for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
              const bool inside = i >= s && j >= s && i < s + k.width && j < s + k.width;
              const double numeric =
                  inside ? central([&](double v) { return entry(v, i - s, j - s, initial); },
                                   base[role])
                         : 0.0;
              expectDerivative(initial != 0 ? m.p0(i, j) : m.q(i, j), numeric, what.c_str());
            }
          if (initial == 0 && k.width >= 2)
            expectDerivative(m.t(s + 1, s + 1),
                             central([&](double v) { return entry(v, 0, 0, 2); }, base[role]),
                             what.c_str());
        }
      }
    }
  }
}

TEST(SspCompDerivTrendTest, SharedAndOwnElementsDiffuseItemsAndInitialVariances) {
  // Three random-walk elements at 2, 3 and 4: a shared variance writes all three diagonals,
  // the variance of element 1 only its own.
  for (int32_t match : {1, 0}) {
    Model m(6);
    m.trends.resize(1);
    SspTrendDecl& t = m.trends[0];
    t.kind = kSspTrendRandomWalk;
    t.seriesCount = 3;
    t.width = 3;
    t.match = match;
    t.firstStateIndex = 2;
    if (match != 0) {
      m.parm(kSspOwnerTrend, 0, kSspRoleTrendVariance, 0, 0, 1.0);
    } else {
      for (int32_t e = 0; e < 3; ++e) m.parm(kSspOwnerTrend, 0, kSspRoleTrendVariance, e, 0, 1.0);
    }
    m.bind();
    t.varianceValue = m.values.data();
    ASSERT_EQ(sspComponentParmDerivative(m.c, match != 0 ? 0 : 1, 0, 1.0, 0), 0);
    for (int32_t e = 0; e < 3; ++e)
      EXPECT_EQ(m.q(2 + e, 2 + e), match != 0 || e == 1 ? 1.0 : 0.0) << match << " " << e;
  }

  // The damped trend with c = 0.5: the slope variance's initial derivative is 1 / (1 - 0.25);
  // the same item flagged diffuse has no stationary initial covariance to differentiate.
  for (int32_t diffuse : {0, 1}) {
    Model m(2);
    m.trends.resize(1);
    SspTrendDecl& t = m.trends[0];
    t.kind = kSspTrendDampedLocalLinear;
    t.seriesCount = 1;
    t.width = 2;
    t.diffuse = diffuse;
    m.parm(kSspOwnerTrend, 0, kSspRoleTrendSlopeVariance, 0, 0, 0.3);
    m.parm(kSspOwnerTrend, 0, kSspRoleTrendDamping, 0, 0, 0.5, 2);
    m.bind();
    t.slopeVarianceValue = &m.values[0];
    t.dampingValue = &m.values[1];
    ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 1, 0.0, 0), 0);
    EXPECT_NEAR(m.p0(1, 1), diffuse != 0 ? 0.0 : 1.0 / 0.75, 1e-15);
  }

  // Initial-variance parameters: the first on the level, the second on the slope of a local
  // linear trend; neither enters dQ.
  Model m(2);
  m.trends.resize(1);
  SspTrendDecl& t = m.trends[0];
  t.kind = kSspTrendLocalLinear;
  t.seriesCount = 1;
  t.width = 2;
  m.parm(kSspOwnerTrend, 0, kSspRoleTrendFourth, 0, 0, 2.0);
  m.parm(kSspOwnerTrend, 0, kSspRoleTrendFifth, 0, 0, 3.0);
  m.bind();
  ASSERT_EQ(sspComponentParmDerivative(m.c, 1, 1, 0.0, 0), 0);
  EXPECT_EQ(m.p0(1, 1), 1.0);
  EXPECT_EQ(m.p0(0, 0), 0.0);
  ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 1, 0.0, 0), 0);
  EXPECT_EQ(m.p0(0, 0), 1.0);
  EXPECT_EQ(m.p0(1, 1), 0.0);
  ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 0, 1.0, 0), 0);
  for (double v : m.dQ) EXPECT_EQ(v, 0.0);
}

TEST(SspCompDerivTrendTest, ContinuousTrendCovarianceRateDerivative) {
  // sspContTrendCovariance with the derivative flag against central differences of its own
  // plain form scaled by b (the plain form is checked above against the closed form).
  const double a = -0.6, b = 1.7;
  for (double x : {1.0, 2.5}) {
    for (int32_t initial : {0, 1}) {
      std::vector<double> d(6, 0.0);
      sspContTrendCovariance({a, b, initial, x, 1, 1, 1.0}, d.data());
      for (int64_t k = 0; k < 6; ++k) {
        const double numeric = central(
            [&](double r) {
              std::vector<double> plain(6, 0.0);
              sspContTrendCovariance({r, 1.0, initial, x, 0, 1, 1.0}, plain.data());
              return b * plain[k];
            },
            a);
        expectDerivative(d[k], numeric, "packed entry");
      }
    }
  }
}

}  // namespace
