// Derivatives with respect to STATE, IRREG and DEPLAG parameters: covariance factors against
// central differences of L L', the copies of a block along cycle and season states, and the
// cycle's damping, period and variance in discrete and continuous time against central
// differences of its forward entries at gaps 1 and 2.5.
#include <cmath>
#include <string>

#include "ssm_comp_deriv_fixture.h"

namespace {

using namespace ssm;
using ssm_comp_deriv_test::central;
using ssm_comp_deriv_test::expectDerivative;
using ssm_comp_deriv_test::Model;

// A 3 x 2 factor stored by rows of a lower trapezoid: l00 | l10 l11 | l20 l21.
constexpr int32_t kFactorRows[5] = {0, 1, 1, 2, 2};
constexpr int32_t kFactorColumns[5] = {0, 0, 1, 0, 1};

// (L L')(i, j) of that factor.
double factorProduct(const double* l, int i, int j) {
  const auto L = [&](int r, int q) -> double {
    if (q > r) return 0.0;
    const int start[3] = {0, 1, 3};
    return l[start[r] + q];
  };
  return L(i, 0) * L(j, 0) + L(i, 1) * L(j, 1);
}

TEST(SspCompDerivStateTest, FactorElementsOfGeneralWhiteNoiseAndRandomWalkItems) {
  const double L[5] = {1.2, -0.4, 0.9, 0.3, 0.7};
  const int32_t P = 1;
  for (int32_t kind : {kSspStateGeneral, kSspStateWhiteNoise, kSspStateRandomWalk}) {
    for (int32_t initial : {0, 1}) {
      for (int32_t e = 0; e < 5; ++e) {
        Model m(5);
        m.states.resize(1);
        SspStateDecl& d = m.states[0];
        d.kind = kind;
        d.width = 3;
        d.seriesCount = 3;
        d.firstStateIndex = P;
        d.cov = SspCovarianceSpec{};
        d.cov.form = kSspFormFull;
        d.cov.asFactor = 1;
        d.cov.rank = 2;
        d.cov.elementCount = d.cov.freeElements = 5;
        for (int32_t k = 0; k < 5; ++k)
          m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, P + kFactorRows[k],
                 P + kFactorColumns[k], L[k]);
        m.bind();
        ASSERT_EQ(sspComponentParmDerivative(m.c, e, initial, 1.0, 0), 0);
        // A general item's disturbance factor has no initial covariance, a random walk starts
        // diffuse, a white noise starts from its disturbance covariance.
        const bool writes = initial == 0 || kind == kSspStateWhiteNoise;
        for (int i = 0; i < 5; ++i)
          for (int j = 0; j <= i; ++j) {
            const bool inside = i >= P && j >= P && i < P + 3 && j < P + 3;
            const double numeric = writes && inside
                                       ? central(
                                             [&](double v) {
                                               double a[5] = {L[0], L[1], L[2], L[3], L[4]};
                                               a[e] = v;
                                               return factorProduct(a, i - P, j - P);
                                             },
                                             L[e])
                                       : 0.0;
            const std::string what = "kind " + std::to_string(kind) + " element " +
                                     std::to_string(e) + " initial " + std::to_string(initial);
            expectDerivative(initial != 0 ? m.p0(i, j) : m.q(i, j), numeric, what.c_str());
          }
      }
    }
  }
}

TEST(SspCompDerivStateTest, BlockCopiesAlongCycleSeasonAndSlopeStates) {
  // A season of length 12 with all six harmonics has 11 states, each with the variance; one of
  // length 11 with five harmonics has 10.
  for (const auto& [length, harmonics, states] : {std::tuple{12, 6, 11}, std::tuple{11, 5, 10}}) {
    Model m(states + 1);
    m.states.resize(1);
    SspStateDecl& d = m.states[0];
    d.kind = kSspStateSeason;
    d.seriesCount = 1;
    d.width = states;
    d.firstStateIndex = 1;
    d.seasonLength = length;
    d.harmonicCount = harmonics;
    std::vector<int32_t> list{1, 2, 3, 4, 5, 6};
    d.harmonics = list.data();
    d.cov.form = kSspFormDiagonal;
    d.cov.elementCount = d.cov.freeElements = 1;
    m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 1, 1, 0.5);
    m.bind();
    ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 0, 1.0, 0), 0);
    double sum = 0.0;
    for (double v : m.dQ) sum += v;
    EXPECT_EQ(sum, states);
    for (int32_t i = 1; i <= states; ++i) EXPECT_EQ(m.q(i, i), 1.0) << length << " " << i;
    // A season starts diffuse: no initial covariance.
    ASSERT_EQ(sspComponentParmDerivative(m.c, 0, 1, 1.0, 0), 0);
    for (double v : m.dP0) EXPECT_EQ(v, 0.0);
  }

  // A two-dimensional cycle with a full factor: d(L L') on the cosine half repeats on the sine
  // half, two states further.
  {
    Model m(5);
    m.states.resize(1);
    SspStateDecl& d = m.states[0];
    d.kind = kSspStateCycle;
    d.seriesCount = 2;
    d.width = 4;
    d.firstStateIndex = 1;
    d.rhoElementParameter = d.periodElementParameter = -1;
    d.cov.form = kSspFormFull;
    d.cov.asFactor = 1;
    d.cov.rank = 2;
    d.cov.elementCount = d.cov.freeElements = 3;
    m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 1, 1, 2.0);
    m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 2, 1, 3.0);  // L[1][0]
    m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 2, 2, 5.0);
    m.bind();
    ASSERT_EQ(sspComponentParmDerivative(m.c, 1, 0, 1.0, 0), 0);
    // d/dL10 of [[L00^2, L00 L10], [L00 L10, L10^2 + L11^2]] = [[0, L00], [L00, 2 L10]].
    for (int32_t o : {1, 3}) {
      EXPECT_EQ(m.q(o, o), 0.0);
      EXPECT_EQ(m.q(o + 1, o), 2.0);
      EXPECT_EQ(m.q(o + 1, o + 1), 6.0);
    }
    EXPECT_EQ(m.q(3, 1), 0.0);
    EXPECT_EQ(m.q(4, 2), 0.0);
  }

  // A local linear item of two series: the level's second variance at state 2, the slope's
  // first at state 3; a parameter past the slope's writes nothing.
  Model m(5);
  m.states.resize(1);
  SspStateDecl& d = m.states[0];
  d.kind = kSspStateLocalLinear;
  d.seriesCount = 2;
  d.width = 4;
  d.firstStateIndex = 1;
  d.cov.form = d.slopeCov.form = kSspFormDiagonal;
  d.cov.elementCount = d.cov.freeElements = 2;
  d.slopeCov.elementCount = d.slopeCov.freeElements = 1;
  d.slopeCov.firstElementParameter = 2;
  m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 1, 1, 1.0);
  m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 2, 2, 1.0);
  m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 3, 3, 1.0);
  m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 4, 4, 1.0);
  m.bind();
  for (int32_t k = 0; k < 4; ++k) {
    ASSERT_EQ(sspComponentParmDerivative(m.c, k, 0, 1.0, 0), 0);
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(m.q(i, i), k < 3 && i == k + 1 ? 1.0 : 0.0) << k << " " << i;
  }
}

// The cycle's forward entries, one series at states 0 and 1, lambda = 2 pi / p:
//  discrete:   T = rho [[cos, sin], [-sin, cos]] (lambda), Q = v I, P0 = v / (1 - rho^2) I
//  continuous: T = rho^x [[cos, sin], [-sin, cos]] (lambda x),
//              Q = v (rho^(2x) - 1) / (2 ln rho) I, P0 = -v / (2 ln rho) I
struct CycleForward {
  double T[2][2];
  double Q;
  double P0;
};

CycleForward cycleForward(bool continuous, double rho, double p, double v, double x) {
  const double lambda = 2 * M_PI / p;
  const double angle = continuous ? lambda * x : lambda;
  const double R = continuous ? std::pow(rho, x) : rho;
  CycleForward f{};
  f.T[0][0] = f.T[1][1] = R * std::cos(angle);
  f.T[0][1] = R * std::sin(angle);
  f.T[1][0] = -R * std::sin(angle);
  f.Q = continuous ? v * (std::pow(rho, 2 * x) - 1) / (2 * std::log(rho)) : v;
  f.P0 = continuous ? -v / (2 * std::log(rho)) : v / (1 - rho * rho);
  return f;
}

struct CycleModel {
  Model m{4};
  explicit CycleModel(int32_t continuous, double rho, double period, double v) {
    m.states.resize(1);
    SspStateDecl& d = m.states[0];
    d.kind = kSspStateCycle;
    d.seriesCount = 1;
    d.width = 2;
    d.firstStateIndex = 1;
    d.continuousTime = continuous;
    d.rhoElementParameter = 0;
    d.periodElementParameter = 1;
    d.cov.form = kSspFormDiagonal;
    d.cov.elementCount = d.cov.freeElements = 1;
    d.cov.firstElementParameter = 2;
    m.parm(kSspOwnerState, 0, kSspRoleTransition, 1, 0, rho, 2);
    m.parm(kSspOwnerState, 0, kSspRoleTransition, 1, 0, period, 1);
    m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 1, 1, v);
    m.bind();
    d.rhoValue = &m.values[0];
    d.periodValue = &m.values[1];
    d.cov.values = &m.values[2];
    // The current disturbance covariance of a discrete cycle is v on both states.
    m.Q[2] = m.Q[5] = v;
  }
};

TEST(SspCompDerivStateTest, CycleDampingPeriodAndVarianceInBothTimes) {
  const double base[3] = {0.85, 9.0, 0.6};
  for (int32_t continuous : {0, 1}) {
    for (double x : {1.0, 2.5}) {
      for (int32_t parm = 0; parm < 3; ++parm) {
        for (int32_t initial : {0, 1}) {
          CycleModel cycle(continuous, base[0], base[1], base[2]);
          Model& m = cycle.m;
          ASSERT_EQ(sspComponentParmDerivative(m.c, parm, initial, x, 0), 0);
          const auto at = [&](double value) {
            double a[3] = {base[0], base[1], base[2]};
            a[parm] = value;
            return cycleForward(continuous != 0, a[0], a[1], a[2], x);
          };
          const std::string what = "continuous " + std::to_string(continuous) + " parm " +
                                   std::to_string(parm) + " initial " + std::to_string(initial) +
                                   " gap " + std::to_string(x);
          const double dQ = central([&](double v) { return at(v).Q; }, base[parm]);
          const double dP0 = central([&](double v) { return at(v).P0; }, base[parm]);
          for (int32_t i : {1, 2}) {
            expectDerivative(initial != 0 ? m.p0(i, i) : m.q(i, i), initial != 0 ? dP0 : dQ,
                             what.c_str());
          }
          EXPECT_EQ(initial != 0 ? m.p0(2, 1) : m.q(2, 1), 0.0) << what;
          for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
              const double numeric =
                  initial == 0 && parm < 2
                      ? central([&](double v) { return at(v).T[i][j]; }, base[parm])
                      : 0.0;
              expectDerivative(m.t(1 + i, 1 + j), numeric, what.c_str());
            }
        }
      }
    }
  }
}

// A continuous-time cycle of two series (states 1, 2 the first halves, 3, 4 the second halves)
// with a diagonal covariance of variances v1, v2: the builder writes each series' variance
// v_i (rho^(2x) - 1) / (2 ln rho) (initially -v_i / (2 ln rho)) on both of its states, so the
// damping moves all four diagonal entries, each by its own series' variance, and v2 only the
// second series' two states. Checked against central differences of those formulas. (The
// STATE statement takes one series for a continuous-time cycle; the shared builder and the
// derivative routine both write any number, and must agree when they do.)
TEST(SspCompDerivStateTest, ContinuousCycleOfTwoSeriesDifferentiatesEverySeries) {
  const double base[4] = {0.85, 9.0, 0.6, 1.7};  // rho, period, v1, v2
  const double x = 2.5;
  for (int32_t parm : {0, 2, 3}) {
    for (int32_t initial : {0, 1}) {
      Model m(6);
      m.states.resize(1);
      SspStateDecl& d = m.states[0];
      d.kind = kSspStateCycle;
      d.seriesCount = 2;
      d.width = 4;
      d.firstStateIndex = 1;
      d.continuousTime = 1;
      d.rhoElementParameter = 0;
      d.periodElementParameter = 1;
      d.cov.form = kSspFormDiagonal;
      d.cov.elementCount = d.cov.freeElements = 2;
      d.cov.firstElementParameter = 2;
      m.parm(kSspOwnerState, 0, kSspRoleTransition, 1, 0, base[0], 2);
      m.parm(kSspOwnerState, 0, kSspRoleTransition, 1, 0, base[1], 1);
      m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 1, 1, base[2]);
      m.parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 2, 2, base[3]);
      m.bind();
      d.rhoValue = &m.values[0];
      d.periodValue = &m.values[1];
      d.cov.values = &m.values[2];
      ASSERT_EQ(sspComponentParmDerivative(m.c, parm, initial, x, 0), 0);
      const std::string what = "parm " + std::to_string(parm) + " initial " +
                               std::to_string(initial);
      for (int32_t series = 0; series < 2; ++series) {
        const auto at = [&](double value) {
          double a[4] = {base[0], base[1], base[2], base[3]};
          a[parm] = value;
          const CycleForward f = cycleForward(true, a[0], a[1], a[2 + series], x);
          return initial != 0 ? f.P0 : f.Q;
        };
        const double numeric = central(at, base[parm]);
        for (int32_t state : {1 + series, 3 + series})
          expectDerivative(initial != 0 ? m.p0(state, state) : m.q(state, state), numeric,
                           what.c_str());
      }
    }
  }
}

TEST(SspCompDerivStateTest, CycleAtUnitDampingAndSingleStateParameters) {
  // Discrete, damping 1: the builder writes no stationary variance (that of an undamped rotation
  // is not finite), so its derivative is zero (it used a damping of 0.9999 before).
  {
    CycleModel cycle(0, 1.0, 9.0, 0.6);
    ASSERT_EQ(sspComponentParmDerivative(cycle.m.c, 0, 1, 1.0, 0), 0);
    EXPECT_EQ(cycle.m.p0(1, 1), 0.0);
    EXPECT_EQ(cycle.m.p0(2, 2), 0.0);
  }
  // Continuous, damping 1: the cycle is a random walk over the gap, Q = v x, no P0.
  {
    CycleModel cycle(1, 1.0, 9.0, 0.6);
    ASSERT_EQ(sspComponentParmDerivative(cycle.m.c, 2, 0, 2.5, 0), 0);
    EXPECT_EQ(cycle.m.q(1, 1), 2.5);
    EXPECT_EQ(cycle.m.q(2, 2), 2.5);
    ASSERT_EQ(sspComponentParmDerivative(cycle.m.c, 2, 1, 2.5, 0), 0);
    EXPECT_EQ(cycle.m.p0(1, 1), 0.0);
  }
  // A pool too small for the cycle's four transition entries is refused, not overrun.
  {
    CycleModel cycle(0, 0.85, 9.0, 0.6);
    cycle.m.c.model.transNonzeroCount = 3;
    EXPECT_EQ(sspComponentParmDerivative(cycle.m.c, 0, 0, 1.0, 0), kSspCompDerivNoRoom);
    EXPECT_EQ(cycle.m.pool[3].column, -1);
  }

  // The variance of an IRREG held in state 2 (none without a state), and a DEPLAG coefficient
  // as a free transition entry.
  Model m(4);
  m.parm(kSspOwnerIrreg, 0, 0, 2, 0, 0.5);
  m.parm(kSspOwnerIrreg, 1, 0, -1, 0, 0.5);
  m.parm(kSspOwnerDeplag, 0, 0, 3, 1, 0.2, 1);
  m.bind();
  for (int32_t initial : {0, 1}) {
    ASSERT_EQ(sspComponentParmDerivative(m.c, 0, initial, 1.0, 0), 0);
    EXPECT_EQ(initial != 0 ? m.p0(2, 2) : m.q(2, 2), 1.0);
    ASSERT_EQ(sspComponentParmDerivative(m.c, 1, initial, 1.0, 0), 0);
    for (double v : initial != 0 ? m.dP0 : m.dQ) EXPECT_EQ(v, 0.0);
    ASSERT_EQ(sspComponentParmDerivative(m.c, 2, initial, 1.0, 0), 0);
    EXPECT_EQ(m.t(3, 1), initial != 0 ? 0.0 : 1.0);
    EXPECT_EQ(m.dT.entryCount, initial != 0 ? 0 : 1);
  }

  // A general item's transition coefficient: a multiple of the identity on all three states,
  // or one entry.
  for (int32_t form : {kSspFormIdentity, kSspFormFull}) {
    Model g(4);
    g.states.resize(1);
    g.states[0].kind = kSspStateGeneral;
    g.states[0].width = 3;
    g.states[0].firstStateIndex = 1;
    g.states[0].tForm = form;
    g.parm(kSspOwnerState, 0, kSspRoleTransition, 3, 2, 0.4, 1);
    g.bind();
    ASSERT_EQ(sspComponentParmDerivative(g.c, 0, 0, 1.0, 0), 0);
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j) {
        const bool one = form == kSspFormIdentity ? i == j && i >= 1 : i == 3 && j == 2;
        EXPECT_EQ(g.t(i, j), one ? 1.0 : 0.0) << form << " " << i << " " << j;
      }
  }
}

}  // namespace
