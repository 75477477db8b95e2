// Derivatives of the system matrices by PARMS parameters, over the host compiler: the program
// computes the matrix entries from the parameters; dT, dQ and dP0 must equal central differences
// (h = 1e-5) of the entries' closed forms, written out in each test from the value formulas of
// the system at a time point. Entries that do not depend on a parameter come out zero.
#include <cmath>
#include <utility>

#include "procs/statespace/statements/declaration_records.h"
#include "ssm_parm_deriv_fixture.h"

namespace {

using namespace ssm;
using parm_deriv_test::centralDifference;
using parm_deriv_test::Dense;
using parm_deriv_test::expectNear;
using parm_deriv_test::ParmModel;

constexpr double kTwoPi = 6.283185307179586;

// Writes the symmetric 2 x 2 block [[a, b], [b, c]] at state o of a dense matrix.
void put2(Dense& m, int32_t o, double a, double b, double c) {
  m[o][o] = a;
  m[o + 1][o] = m[o][o + 1] = b;
  m[o + 1][o + 1] = c;
}

// Two general items. g (states 0, 1): T = [[tanh t, 0.4], [0.2, tanh^2 t]]; Q = L L' with the
// factor L = [[e^t, 0], [t e, e^e]] (t = theta, e = eta), so Q = [[e^2t, t e e^t],
// [t e e^t, t^2 e^2 + e^2e]]; P0 = diag(e^2t, 0.5). h (states 2, 3): Q given in full by the
// grid [[e^t, sin t], [sin t, 1]] (the entry above the diagonal is not read). Q[1][1] depends
// on both parameters; the third parameter reaches nothing.
TEST(SsmParmDeriv, GeneralItemsFactorAndFullCovariances) {
  ParmModel m(
      "parms theta eta unused; phi = tanh(theta); psi = 0.4; r2 = 0.2; phi2 = phi*phi;"
      "l11 = exp(theta); l12 = 0; l21 = theta*eta; l22 = exp(eta); q = exp(2*theta); r = 0.5;"
      "a = exp(theta); b = sin(theta); cc = 1; g = 0; h = 0; c_g = 0; c_h = 0; y = 0;");
  SspStateDecl& g = m.state("g", 2, kSspStateGeneral);
  g.tForm = kSspFormFull;
  g.tSymbols = m.list({"phi", "psi", "r2", "phi2"});
  g.tElementCount = 4;
  g.cov = ParmModel::cov(kSspFormFull, m.list({"l11", "l12", "l21", "l22"}));
  g.cov.asFactor = 1;
  g.cov.rank = 2;
  g.cov1 = ParmModel::cov(kSspFormDiagonal, m.list({"q", "r"}));
  SspStateDecl& h = m.state("h", 2, kSspStateGeneral);
  h.tForm = kSspFormIdentity;
  h.tSymbols = m.list({"psi"});
  h.tElementCount = 1;
  h.cov = ParmModel::cov(kSspFormFull, m.list({"a", "b", "b", "cc"}));
  const std::vector<double> at = {0.3, -0.6, 2.0};
  m.build({"theta", "eta", "unused"}, at);
  ASSERT_EQ(m.context.model.stateDim, 4);
  ASSERT_EQ(m.states[0].firstStateIndex, 0);
  ASSERT_EQ(m.states[1].firstStateIndex, 2);

  auto T = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[0][0] = std::tanh(v[0]);
    out[0][1] = 0.4;
    out[1][0] = 0.2;
    out[1][1] = std::tanh(v[0]) * std::tanh(v[0]);
    out[2][2] = out[3][3] = 0.4;
    return out;
  };
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double l11 = std::exp(v[0]), l21 = v[0] * v[1], l22 = std::exp(v[1]);
    put2(out, 0, l11 * l11, l21 * l11, l21 * l21 + l22 * l22);
    put2(out, 2, std::exp(v[0]), std::sin(v[0]), 1.0);
    return out;
  };
  auto P0 = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[0][0] = std::exp(2 * v[0]);
    out[1][1] = 0.5;
    return out;
  };
  for (size_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(m.parmNames[p]);
    expectNear(m.derive(static_cast<int32_t>(p), at, 0, 1.0), centralDifference(Q, at, p));
    expectNear(m.dT(static_cast<int32_t>(p)), centralDifference(T, at, p));
    expectNear(m.derive(static_cast<int32_t>(p), at, 1, 0.0), centralDifference(P0, at, p));
  }
  // The parameter that reaches nothing has no transition entries.
  EXPECT_EQ(m.context.model.parmBlocks[2].transMatrix, nullptr);
}

// Two cycles whose damping rho = 1/(1 + e^-t) and period p = 10 + t^2 depend on the parameter,
// with variance v = e^t; lambda = 2 pi / p. The discrete one (states 0, 1): rows
// [rho cos lambda, rho sin lambda], [-rho sin lambda, rho cos lambda]; Q = v on both states;
// P0 = v / (1 - rho^2). The continuous-time one (states 2, 3) over the gap x: rows with
// rho^x and lambda x; Q = v (rho^2x - 1) / (2 ln rho); P0 = -v / (2 ln rho). A discrete cycle
// of two series (states 4..7, halves 4-5 and 6-7) with the diagonal variances (v, 1): its
// P0 = diag(v, 1, v, 1) / (1 - rho^2) moves with rho in the entry whose variance is fixed too.
TEST(SsmParmDeriv, DiscreteAndContinuousCycles) {
  ParmModel m(
      "parms theta; rho = 1/(1+exp(-theta)); per = 10 + theta*theta; v = exp(theta);"
      "one = 1; dc = 0; ct = 0; d2 = 0; c_dc = 0; c_ct = 0; c_d2 = 0; y = 0;");
  const std::pair<const char*, int32_t> cycles[] = {{"dc", 1}, {"ct", 1}, {"d2", 2}};
  for (const auto& [name, series] : cycles) {
    SspStateDecl& c = m.state(name, series, kSspStateCycle);
    c.rhoSymbol = m.sym("rho");
    c.periodSymbol = m.sym("per");
    c.cov = ParmModel::cov(kSspFormIdentity, m.list({"v"}));
  }
  m.states[1].continuousTime = 1;
  m.states[2].cov = ParmModel::cov(kSspFormDiagonal, m.list({"v", "one"}));
  const std::vector<double> at = {0.7};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.stateDim, 8);
  ASSERT_EQ(m.states[2].firstStateIndex, 4);
  ASSERT_EQ(m.context.model.parmBlocks[0].cycleCount, 3);
  const double x = 2.0;

  auto rhoOf = [](double t) { return 1.0 / (1.0 + std::exp(-t)); };
  auto T = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double rho = rhoOf(v[0]), lambda = kTwoPi / (10 + v[0] * v[0]);
    const double R[2] = {rho, std::pow(rho, x)}, angle[2] = {lambda, lambda * x};
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t o = 2 * k;
      out[o][o] = out[o + 1][o + 1] = R[k] * std::cos(angle[k]);
      out[o][o + 1] = R[k] * std::sin(angle[k]);
      out[o + 1][o] = -R[k] * std::sin(angle[k]);
    }
    for (int32_t i = 0; i < 2; ++i) {  // the two-series cycle: series i in states 4 + i, 6 + i
      out[4 + i][4 + i] = out[6 + i][6 + i] = rho * std::cos(lambda);
      out[4 + i][6 + i] = rho * std::sin(lambda);
      out[6 + i][4 + i] = -rho * std::sin(lambda);
    }
    return out;
  };
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double rho = rhoOf(v[0]), var = std::exp(v[0]);
    out[0][0] = out[1][1] = out[4][4] = out[6][6] = var;
    out[5][5] = out[7][7] = 1.0;
    out[2][2] = out[3][3] = var * (std::pow(rho, 2 * x) - 1) / (2 * std::log(rho));
    return out;
  };
  auto P0 = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double rho = rhoOf(v[0]), var = std::exp(v[0]);
    out[0][0] = out[1][1] = out[4][4] = out[6][6] = var / (1 - rho * rho);
    out[5][5] = out[7][7] = 1.0 / (1 - rho * rho);
    out[2][2] = out[3][3] = -var / (2 * std::log(rho));
    return out;
  };
  expectNear(m.derive(0, at, 0, x), centralDifference(Q, at, 0));
  expectNear(m.dT(0), centralDifference(T, at, 0));
  // The discrete stationary derivative reads the current disturbance block of the system.
  auto diagonal = [&](int32_t i) -> double& { return m.Q[static_cast<size_t>(i * (i + 3) / 2)]; };
  diagonal(0) = diagonal(1) = diagonal(4) = diagonal(6) = std::exp(at[0]);
  diagonal(5) = diagonal(7) = 1.0;
  expectNear(m.derive(0, at, 1, 0.0), centralDifference(P0, at, 0));
}

// A continuous-time cycle whose damping is fixed at 1 (period 12) and whose variance v = e^t
// depends on the parameter: over the gap x its disturbance variance is v x on both states and
// it has no stationary initial covariance, so dP0 stays zero.
TEST(SsmParmDeriv, ContinuousCycleWithUnitDamping) {
  ParmModel m("parms theta; v = exp(theta); cy = 0; c_cy = 0; y = 0;");
  SspStateDecl& c = m.state("cy", 1, kSspStateCycle);
  c.continuousTime = 1;
  c.rhoValue = m.number(1.0);
  c.periodValue = m.number(12.0);
  c.cov = ParmModel::cov(kSspFormIdentity, m.list({"v"}));
  const std::vector<double> at = {0.25};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.stateDim, 2);
  const double x = 3.0;
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[0][0] = out[1][1] = std::exp(v[0]) * x;
    return out;
  };
  expectNear(m.derive(0, at, 0, x), centralDifference(Q, at, 0));
  expectNear(m.derive(0, at, 1, 0.0), m.zeros());
}

// Discrete cycles' stationary derivatives, those of what the builder writes. c1 (states 0, 1):
// damping rho = 1 + t with the fixed variance 2: at t = 0 exactly 1, where the builder writes
// no stationary covariance; at t = -5e-5 (rho = 0.99995, above the 0.9999 that the rule used to
// cap it at) P0 = 2 / (1 - rho^2), dP0 = 2 rho 2 / (1 - rho^2)^2. c2 (states 2, 3): fixed damping
// 0.8 and variance e^t: P0 = e^t / (1 - 0.64) on both states.
TEST(SsmParmDeriv, DiscreteCycleDampingNearAndAtOneAndFixedDamping) {
  ParmModel m(
      "parms theta; rho = 1 + theta; v1 = 2; v2 = exp(theta); c1 = 0; c2 = 0;"
      "c_c1 = 0; c_c2 = 0; y = 0;");
  SspStateDecl& c1 = m.state("c1", 1, kSspStateCycle);
  c1.rhoSymbol = m.sym("rho");
  c1.periodValue = m.number(12.0);
  c1.cov = ParmModel::cov(kSspFormIdentity, m.list({"v1"}));
  SspStateDecl& c2 = m.state("c2", 1, kSspStateCycle);
  c2.rhoValue = m.number(0.8);
  c2.periodValue = m.number(12.0);
  c2.cov = ParmModel::cov(kSspFormIdentity, m.list({"v2"}));
  const std::vector<double> at = {0.0};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.stateDim, 4);
  m.Q[0] = m.Q[2] = 2.0;  // the disturbance block of c1 as the system holds it
  const Dense dP0 = m.derive(0, at, 1, 0.0);
  // At damping 1 the builder writes no stationary covariance for c1: nothing moves (a capped
  // damping of 0.9999 gave 2 (0.9999) 2 / (1 - 0.9999^2)^2 before).
  EXPECT_EQ(dP0[0][0], 0.0);
  EXPECT_EQ(dP0[1][1], 0.0);
  EXPECT_EQ(dP0[1][0], 0.0);
  EXPECT_NEAR(dP0[2][2], 1.0 / 0.36, 1e-12);
  EXPECT_NEAR(dP0[3][3], 1.0 / 0.36, 1e-12);
  const std::vector<double> below = {-5e-5};
  const Dense near = m.derive(0, below, 1, 0.0);
  const double rho = 0.99995, g = 1 - rho * rho;
  EXPECT_NEAR(near[0][0] / (2 * rho * 2.0 / (g * g)), 1.0, 1e-9);
  EXPECT_NEAR(near[1][1] / (2 * rho * 2.0 / (g * g)), 1.0, 1e-9);
}

// TREND items. Damped local linear 'g' (states 0, 1) with q1 = e^2t, q2 = e^t, c = tanh t:
// T[1][1] = c, Q = diag(q1, q2), P0[1][1] = q2 / (1 - c^2) (both q2 and c move it). Decay with
// mean reversion 'j' (states 2, 3) with rate r = -e^t and q1: T[3][3] = e^(r x),
// Q[3][3] = q1 (e^(2 r x) - 1) / (2 r), P0[3][3] = -q1 / (2 r). Order-2 spline 'h'
// (states 4, 5): Q = q1 [[x^3/3, x^2/2], [x^2/2, x]]; it starts diffuse. A local linear 'f'
// over two cross elements (states 6, 7 and 8, 9) shares its values: Q = diag(q1, q2, q1, q2).
TEST(SsmParmDeriv, TrendItems) {
  ParmModel m(
      "parms theta; c = tanh(theta); q1 = exp(2*theta); q2 = exp(theta); r = -exp(theta);"
      "x1 = 1; x2 = 2; dl = 0; ou = 0; sp = 0; lx = 0; y = 0;");
  SspTrendDecl& dl = m.trend("dl", kSspTrendDampedLocalLinear);
  dl.varianceSymbol = m.sym("q1");
  dl.slopeVarianceSymbol = m.sym("q2");
  dl.dampingSymbol = m.sym("c");
  SspTrendDecl& ou = m.trend("ou", kSspTrendDecayOu);
  ou.varianceSymbol = m.sym("q1");
  ou.dampingSymbol = m.sym("r");
  SspTrendDecl& sp = m.trend("sp", kSspTrendPolySpline);
  sp.varianceSymbol = m.sym("q1");
  sp.order = 2;
  sp.diffuse = 1;
  SspTrendDecl& lx = m.trend("lx", kSspTrendLocalLinear);
  lx.varianceSymbol = m.sym("q1");
  lx.slopeVarianceSymbol = m.sym("q2");
  lx.crossSymbols = m.list({"x1", "x2"});
  lx.diffuse = 1;
  const std::vector<double> at = {0.4};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.stateDim, 10);
  ASSERT_EQ(m.trends[3].firstStateIndex, 6);
  ASSERT_EQ(m.trends[1].firstStateIndex, 2);
  const double x = 1.5;

  auto T = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[1][1] = std::tanh(v[0]);
    out[3][3] = std::exp(-std::exp(v[0]) * x);
    return out;
  };
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double q1 = std::exp(2 * v[0]), r = -std::exp(v[0]);
    out[0][0] = q1;
    out[1][1] = std::exp(v[0]);
    out[3][3] = q1 * (std::exp(2 * r * x) - 1) / (2 * r);
    put2(out, 4, q1 * x * x * x / 3, q1 * x * x / 2, q1 * x);
    out[6][6] = out[8][8] = q1;
    out[7][7] = out[9][9] = std::exp(v[0]);
    return out;
  };
  auto P0 = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    const double c = std::tanh(v[0]);
    out[1][1] = std::exp(v[0]) / (1 - c * c);
    out[3][3] = -std::exp(2 * v[0]) / (2 * -std::exp(v[0]));
    return out;
  };
  expectNear(m.derive(0, at, 0, x), centralDifference(Q, at, 0), 1e-6);
  expectNear(m.dT(0), centralDifference(T, at, 0));
  expectNear(m.derive(0, at, 1, 0.0), centralDifference(P0, at, 0), 1e-6);
}

// Predefined items with q = e^2t and s1 = e^t. A season of length 4 with harmonics 1 and 2
// (states 0..2: the last harmonic has one state): Q = q on each. A local linear item
// (states 3, 4): Q = diag(q, s1). A white noise of two series (states 5, 6) with diagonal
// variances (q, 1), which is also its P0. A white noise of two series (states 7, 8) with the
// factor L = [[e^t, 0], [t, 2]]: Q = P0 = L L' = [[e^2t, t e^t], [t e^t, t^2 + 4]].
TEST(SsmParmDeriv, PredefinedItemsOnEveryCopy) {
  ParmModel m(
      "parms theta; q = exp(2*theta); s1 = exp(theta); one = 1; l11 = exp(theta); zero = 0;"
      "l21 = theta; two = 2; se = 0; ll = 0; wn = 0; wf = 0; c_se = 0; c_ll = 0; c_wn = 0;"
      "c_wf = 0; y = 0;");
  SspStateDecl& se = m.state("se", 1, kSspStateSeason);
  se.seasonLength = 4;
  se.harmonicCount = 2;
  se.highestHarmonic = 2;
  se.harmonics = m.intArray({1, 2});
  se.cov = ParmModel::cov(kSspFormIdentity, m.list({"q"}));
  SspStateDecl& ll = m.state("ll", 1, kSspStateLocalLinear);
  ll.cov = ParmModel::cov(kSspFormIdentity, m.list({"q"}));
  ll.slopeCov = ParmModel::cov(kSspFormIdentity, m.list({"s1"}));
  SspStateDecl& wn = m.state("wn", 2, kSspStateWhiteNoise);
  wn.cov = ParmModel::cov(kSspFormDiagonal, m.list({"q", "one"}));
  SspStateDecl& wf = m.state("wf", 2, kSspStateWhiteNoise);
  wf.cov = ParmModel::cov(kSspFormFull, m.list({"l11", "zero", "l21", "two"}));
  wf.cov.asFactor = 1;
  wf.cov.rank = 2;
  const std::vector<double> at = {-0.2};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.stateDim, 9);
  ASSERT_EQ(m.states[1].firstStateIndex, 3);
  ASSERT_EQ(m.states[3].firstStateIndex, 7);

  auto whiteNoise = [&](const std::vector<double>& v, Dense& out) {
    out[5][5] = std::exp(2 * v[0]);
    out[6][6] = 1.0;
    put2(out, 7, std::exp(2 * v[0]), v[0] * std::exp(v[0]), v[0] * v[0] + 4);
  };
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    for (int32_t i = 0; i < 4; ++i) out[i][i] = std::exp(2 * v[0]);
    out[4][4] = std::exp(v[0]);
    whiteNoise(v, out);
    return out;
  };
  auto P0 = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    whiteNoise(v, out);
    return out;
  };
  expectNear(m.derive(0, at, 0, 1.0), centralDifference(Q, at, 0));
  expectNear(m.derive(0, at, 1, 0.0), centralDifference(P0, at, 0));
}

// A response carried in the state (state form): a general item (states 0, 1) with
// T = [[tanh t, 0.3], [0, 0.5]] and Q = diag(e^t, 0.5), and the response's state d = 2 whose
// loading row on the item at the next observation is z = (1.5, -0.5). Its rows are z' T and
// z' Q over the item's states, and Q[d][d] = z' Q z.
TEST(SsmParmDeriv, ResponseCarriedInTheState) {
  ParmModel m(
      "parms theta; phi = tanh(theta); a = 0.3; zero = 0; b = 0.5; q = exp(theta); r = 0.5;"
      "g = 0; c_g = 0; y = 0;");
  SspStateDecl& g = m.state("g", 2, kSspStateGeneral);
  g.tForm = kSspFormFull;
  g.tSymbols = m.list({"phi", "a", "zero", "b"});
  g.tElementCount = 4;
  g.cov = ParmModel::cov(kSspFormDiagonal, m.list({"q", "r"}));
  m.stateForm = true;
  const std::vector<double> at = {0.8};
  m.build({"theta"}, at);
  ASSERT_EQ(m.context.model.baseStateDim, 2);
  ASSERT_EQ(m.context.model.stateDim, 3);
  const int32_t d = m.models[0].responseStateIndex;
  ASSERT_EQ(d, 2);
  const double z[2] = {1.5, -0.5};
  std::vector<double> loadings = {9.0, 9.0, z[0], z[1]};  // observations 0 and 1
  m.context.model.respStateLoading = loadings.data();
  m.context.data.nObs = 2;

  auto T = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[0][0] = std::tanh(v[0]);
    out[0][1] = 0.3;
    out[1][1] = 0.5;
    out[d][0] = z[0] * out[0][0];
    out[d][1] = z[0] * 0.3 + z[1] * 0.5;
    return out;
  };
  auto Q = [&](const std::vector<double>& v) {
    Dense out = m.zeros();
    out[0][0] = std::exp(v[0]);
    out[1][1] = 0.5;
    out[d][0] = out[0][d] = z[0] * std::exp(v[0]);
    out[d][1] = out[1][d] = z[1] * 0.5;
    out[d][d] = z[0] * z[0] * std::exp(v[0]) + z[1] * z[1] * 0.5;
    return out;
  };
  expectNear(m.derive(0, at, 0, 1.0), centralDifference(Q, at, 0));
  expectNear(m.dT(0), centralDifference(T, at, 0));
}

}  // namespace
