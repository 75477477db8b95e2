// The stored-model path's derivative terms by named and unnamed parameters against central
// differences of the system entries. The entries at a point come from closed forms written out
// here (the cycle rotation, the local linear and damped trends, programmed blocks, the
// stationary variances sigma / (1 - rho^2) and q / (1 - phi^2), the Ornstein-Uhlenbeck rate
// variance q (e^(2 R h) - 1) / (2 R)) and, for the continuous-time decay trend and the
// polynomial trend, from the main path's covariance routines at the perturbed values; spacings
// 1 and 0.7.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "host/platform/host.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/stored/run_dependencies.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "procs/statespace/stored/trend_entries.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_covariance.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "ssm_arma_trend_fixture.h"
#include "ssm_run_fixture.h"
#include "ssm_varma_fixture.h"
#include "statespace/sparse_rows.h"
#include "tidemark/host/creation_records.h"

namespace {

using ssm_run_test::LoadedProgram;

constexpr double kTwoPi = 6.283185307179586;

int64_t packed(int32_t i, int32_t j) {
  if (j > i) std::swap(i, j);
  return int64_t{i} * (i + 1) / 2 + j;
}

// The system at a point: T dense (m x m), Q and P* packed.
struct System {
  explicit System(int32_t m)
      : m(m), T(static_cast<size_t>(m) * m), Q(static_cast<size_t>(m) * (m + 1) / 2), P(Q.size()) {}
  int32_t m;
  std::vector<double> T, Q, P;
  double& t(int32_t i, int32_t j) { return T[static_cast<size_t>(i) * m + j]; }
  double& q(int32_t i, int32_t j) { return Q[static_cast<size_t>(packed(i, j))]; }
  double& p(int32_t i, int32_t j) { return P[static_cast<size_t>(packed(i, j))]; }
};

// A cycle's rotation rows at (f, f + 1).
void rotation(System& s, int32_t f, double rho, double period, bool continuous, double h) {
  const double w = kTwoPi / period * (continuous ? h : 1.0);
  const double r = continuous ? (rho < 1 ? std::pow(rho, h) : rho) : rho;
  s.t(f, f) = r * std::cos(w);
  s.t(f, f + 1) = r * std::sin(w);
  s.t(f + 1, f) = -r * std::sin(w);
  s.t(f + 1, f + 1) = r * std::cos(w);
}

// The derivative targets of a run with m states and their storage.
struct Targets {
  explicit Targets(int32_t m, int32_t capacity = 64)
      : block(static_cast<size_t>(ssnSparseRowsBlockBytes(m, capacity)) / 8 + 1),
        dQ(static_cast<size_t>(m) * (m + 1) / 2),
        dP(dQ.size()) {
    record.stateDim = m;
    record.covDeriv = dQ.data();
    record.initialDeriv = dP.data();
    record.transition = ssnLayoutSparseRows(block.data(), m, m, capacity);
    record.transitionCapacity = capacity;
  }
  std::vector<double> denseT() const {
    const SparseRows& dT = *record.transition;
    std::vector<double> out(static_cast<size_t>(dT.rows) * dT.columns, 0.0);
    for (int32_t i = 0; i < dT.rows; ++i)
      for (int32_t e = 0; e < dT.rowTable[i].count; ++e)
        out[static_cast<size_t>(i) * dT.columns + dT.rowTable[i].first[e].column] +=
            dT.rowTable[i].first[e].value;
    return out;
  }
  std::vector<double> block, dQ, dP;
  ssm::SspRunDerivTargets record{};
};

void expectNear(const std::vector<double>& analytic, const std::vector<double>& numeric,
                const char* what, int32_t parm, double h) {
  ASSERT_EQ(analytic.size(), numeric.size());
  for (size_t k = 0; k < analytic.size(); ++k)
    EXPECT_NEAR(analytic[k], numeric[k], 1e-6 * (1.0 + std::fabs(numeric[k])))
        << what << " entry " << k << ", parameter " << parm << ", spacing " << h;
}

// Central differences of the system by one coordinate, against the analytic terms.
void checkAgainstDifferences(const std::function<System(double)>& at,
                             const std::function<void(double)>& shift, Targets& targets,
                             const std::function<void(int32_t)>& derive, int32_t parm, double h) {
  constexpr double eps = 1e-5;
  shift(eps);
  const System up = at(h);
  shift(-2 * eps);
  const System down = at(h);
  shift(eps);
  const System base = at(h);
  targets.record.disturbanceCov = base.Q.data();
  System numeric(base.m);
  for (size_t k = 0; k < base.T.size(); ++k) numeric.T[k] = (up.T[k] - down.T[k]) / (2 * eps);
  for (size_t k = 0; k < base.Q.size(); ++k) {
    numeric.Q[k] = (up.Q[k] - down.Q[k]) / (2 * eps);
    numeric.P[k] = (up.P[k] - down.P[k]) / (2 * eps);
  }
  // Every parameter moves some entry, so that a silent zero cannot pass.
  const auto moved = [](const std::vector<double>& v) {
    return std::count_if(v.begin(), v.end(), [](double x) { return std::fabs(x) > 1e-8; });
  };
  EXPECT_GT(moved(numeric.T) + moved(numeric.Q) + moved(numeric.P), 0) << "parameter " << parm;
  derive(0);
  expectNear(targets.denseT(), numeric.T, "dT", parm, h);
  expectNear(targets.dQ, numeric.Q, "dQ", parm, h);
  derive(1);
  expectNear(targets.dP, numeric.P, "dP*", parm, h);
}

class SsmRunDerivTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    HostServices* services = host_->services();
    const HostPoolAttributes attributes = hostPoolAttributes();
    pool_ = services->createPool(services, &attributes, nullptr, "SSMPARSEPOOL");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    if (pool_ != nullptr && pool_->release != nullptr) pool_->release(pool_);
  }
  std::unique_ptr<host::Host> host_;
  HostPool* pool_ = nullptr;
};

// Named parameters through programming statements: a local linear trend (states 0-1), a cycle
// with programmed damping, period and variance (2-3), a damped trend with programmed damping
// (4-5), a general block with a programmed diagonal transition and full covariance (6-7), an
// irregular carried as a state (8), a decay trend with a programmed variance and rate (9-10), an
// order-2 polynomial trend (11-12), a continuous-time cycle (13-14), a local level (15), a
// programmed factor L L' (16-17) and programmed standard deviations (18-19).
TEST_F(SsmRunDerivTest, NamedParametersMatchCentralDifferences) {
  LoadedProgram p(
      "parms a b c;\n"
      "lv = exp(a); sv = exp(b); phi = 0.9/(1+exp(-c)); rho = 1/(1+exp(-b));\n"
      "per = 8 + a*a; cv = exp(a+b); tt1 = a/(1+a*a); tt2 = 0.3;\n"
      "g11 = exp(a); g21 = a*b; g12 = a*b; g22 = exp(b); iv = exp(c);\n"
      "crho = 1/(1+exp(-a-c)); cper = 5 + exp(c); ccv = exp(b - a); rr = -0.3 - exp(c);\n"
      "f00 = exp(a); f01 = 0.2*b; f10 = a*c; f11 = exp(c); s1 = exp(a/2); s2 = b;");
  constexpr int32_t m = 20;
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  run.program = p.program();
  ssm::SspModelPart& model = run.model;
  ssm::SspElement blocks[5] = {};
  ssm::SspElement& cycle = blocks[0];
  cycle.used = 1;
  cycle.kind = ssm::kSspStateCycle;
  cycle.seriesCount = 1;
  cycle.width = 2;
  cycle.firstStateIndex = 2;
  cycle.rhoSymbol = p.symbol("rho");
  cycle.periodSymbol = p.symbol("per");
  cycle.rhoParm = cycle.periodParm = -1;
  cycle.cov.form = ssm::kSspFormIdentity;
  cycle.cov.symbols = p.list({"cv"});
  ssm::SspElement& general = blocks[1];
  general.used = 1;
  general.kind = ssm::kSspStateGeneral;
  general.width = 2;
  general.firstStateIndex = 6;
  general.transition.form = ssm::kSspFormDiagonal;
  general.transition.symbols = p.list({"tt1", "tt2"});
  general.cov.form = ssm::kSspFormFull;
  general.cov.symbols = p.list({"g11", "g12", "g21", "g22"});
  ssm::SspElement& continuous = blocks[2];
  continuous = cycle;
  continuous.continuousTime = 1;
  continuous.firstStateIndex = 13;
  continuous.rhoSymbol = p.symbol("crho");
  continuous.periodSymbol = p.symbol("cper");
  continuous.cov.symbols = p.list({"ccv"});
  // A factor L L' (the 2 x 2 grid of L by rows, of which L is the lower triangle) and standard
  // deviations on a diagonal.
  for (int32_t b = 3; b < 5; ++b) {
    blocks[b].used = 1;
    blocks[b].width = 2;
    blocks[b].firstStateIndex = 16 + 2 * (b - 3);
    blocks[b].cov.asFactor = 1;
  }
  blocks[3].cov.form = ssm::kSspFormFull;
  blocks[3].cov.rank = 2;
  blocks[3].cov.symbols = p.list({"f00", "f01", "f10", "f11"});
  blocks[4].cov.form = ssm::kSspFormDiagonal;
  blocks[4].cov.symbols = p.list({"s1", "s2"});
  ssm::SspTrend trends[5] = {};
  const auto trend = [&](int32_t g, int32_t kind, int32_t first) {
    ssm::SspTrend& t = trends[g];
    t.used = 1;
    t.kind = kind;
    t.seriesCount = 1;
    t.firstStateIndex = first;
    t.variance.symbol = p.symbol("lv");
    t.variance.values = &p.value("lv");
    return &t;
  };
  ssm::SspTrend* level = trend(0, ssm::kSspTrendLocalLinear, 0);
  level->slopeVariance.symbol = p.symbol("sv");
  level->slopeVariance.values = &p.value("sv");
  ssm::SspTrend* damped = trend(1, ssm::kSspTrendDampedLocalLinear, 4);
  damped->slopeVariance.symbol = p.symbol("sv");
  damped->slopeVariance.values = &p.value("sv");
  damped->damping.symbol = p.symbol("phi");
  damped->damping.values = &p.value("phi");
  ssm::SspTrend* decay = trend(2, ssm::kSspTrendDecay, 9);
  decay->damping.symbol = p.symbol("rr");
  decay->damping.values = &p.value("rr");
  ssm::SspTrend* spline = trend(3, ssm::kSspTrendPolySpline, 11);
  spline->order = 2;
  trend(4, ssm::kSspTrendRandomWalk, 15);
  ssm::SspIrregular irreg{};
  irreg.used = 1;
  irreg.varianceSymbol = p.symbol("iv");
  model.stateRecords = blocks;
  model.stateCount = 5;
  model.trendRecords = trends;
  model.trendCount = 5;
  model.irregRecords = &irreg;
  model.irregCount = 1;
  ssm::SspNamedParm records[3] = {};
  model.namedParmSymbols = p.list({"a", "b", "c"});
  model.namedParmCount = 3;
  model.parmCount = 3;
  model.namedParmRecords = records;
  ASSERT_EQ(ssm::sspAnalyseDependencies(run), 0);

  Targets targets(m);
  const int32_t irregState[1] = {8};
  targets.record.irregularState = irregState;
  targets.record.irregularCount = 1;

  const auto value = [&](const char* name) { return p.value(name); };
  const auto at = [&](double h) {
    System s(m);
    const double lv = value("lv"), sv = value("sv"), phi = value("phi"), rho = value("rho");
    s.t(0, 0) = s.t(0, 1) = s.t(1, 1) = 1.0;
    s.q(0, 0) = lv;
    s.q(1, 1) = sv;
    rotation(s, 2, rho, value("per"), false, h);
    s.q(2, 2) = s.q(3, 3) = value("cv");
    s.p(2, 2) = s.p(3, 3) = value("cv") / (1 - rho * rho);
    s.t(4, 4) = s.t(4, 5) = 1.0;
    s.t(5, 5) = phi;
    s.q(4, 4) = lv;
    s.q(5, 5) = sv;
    s.p(5, 5) = sv / (1 - phi * phi);
    s.t(6, 6) = value("tt1");
    s.t(7, 7) = value("tt2");
    s.q(6, 6) = value("g11");
    s.q(7, 6) = value("g21");
    s.q(7, 7) = value("g22");
    s.q(8, 8) = s.p(8, 8) = value("iv");
    const double R = value("rr");
    s.t(9, 9) = 1.0;
    s.t(10, 10) = std::exp(R * h);
    ssm::sspContTrendCovariance({R, 1.0, 0, h, 0, 9, lv}, s.Q.data());
    ssm::sspContTrendCovariance({R, 1.0, 1, h, 0, 9, lv}, s.P.data());
    s.t(11, 11) = s.t(11, 12) = s.t(12, 12) = 1.0;
    ssm::sspIntegratedWienerCov(s.Q.data(), 11, 2, h, lv);
    // A continuous-time cycle: the integral of v rho^(2u) over [0, h], and its limit.
    const double crho = value("crho"), ccv = value("ccv");
    rotation(s, 13, crho, value("cper"), true, h);
    s.q(13, 13) = s.q(14, 14) = ccv * (std::pow(crho, 2 * h) - 1) / (2 * std::log(crho));
    s.p(13, 13) = s.p(14, 14) = -ccv / (2 * std::log(crho));
    s.t(15, 15) = 1.0;
    s.q(15, 15) = lv;
    // The builder keeps the factor's lower trapezoid: f01, above the diagonal, is no entry of L.
    const double f00 = value("f00"), f10 = value("f10"), f11 = value("f11");
    s.q(16, 16) = f00 * f00;
    s.q(17, 16) = f10 * f00;
    s.q(17, 17) = f10 * f10 + f11 * f11;
    s.q(18, 18) = value("s1") * value("s1");
    s.q(19, 19) = value("s2") * value("s2");
    return s;
  };
  const auto run0 = [&] { ASSERT_EQ(p.run(), 0); };
  p.value("a") = 0.3;
  p.value("b") = -0.4;
  p.value("c") = 0.8;
  run0();
  for (double h : {1.0, 0.7}) {
    for (int32_t j = 0; j < 3; ++j) {
      const char* names[3] = {"a", "b", "c"};
      const auto shift = [&](double d) {
        p.value(names[j]) += d;
        run0();
      };
      const auto derive = [&](int32_t initial) {
        EXPECT_EQ(ssm::sspNamedParmSystemDeriv(j, run, targets.record, initial, h, 0), 0);
      };
      checkAgainstDifferences(at, shift, targets, derive, j, h);
    }
  }
}

// Unnamed parameters numbered by the entry builders: a local linear trend's two variances
// (states 0-1), a damped trend's slope variance and damping (2-3), an Ornstein-Uhlenbeck rate
// trend's variance and rate (4-5), a decay trend's variance and rate (6-7), a cycle's damping,
// period and variance (8-9), an irregular variance carried as a state (10), a continuous-time
// cycle's damping, period and variance (11-12), a local linear block's two variances (13-14),
// a season's variance (15-17) and a local level's variance (18).
TEST_F(SsmRunDerivTest, UnnamedParametersMatchCentralDifferences) {
  constexpr int32_t m = 19;
  constexpr int32_t parms = 19;
  ssm::SspRunModel run{};
  ssm::SspModelPart& model = run.model;
  std::vector<double> values(parms, 0.0);
  std::vector<ssm::SspBuiltinParm> records(parms);
  model.parmValues = values.data();
  model.unnamedParmRecords = records.data();
  model.unnamedParmCount = parms;
  model.parmCount = parms;
  ssm::SspTrend trends[5] = {};
  const int32_t kinds[5] = {ssm::kSspTrendLocalLinear, ssm::kSspTrendDampedLocalLinear,
                            ssm::kSspTrendDecayOu, ssm::kSspTrendDecay, ssm::kSspTrendRandomWalk};
  for (int32_t g = 0; g < 5; ++g) {
    trends[g].used = 1;
    trends[g].kind = kinds[g];
    trends[g].seriesCount = 1;
    trends[g].firstStateIndex = g < 4 ? 2 * g : 18;
  }
  trends[1].variance.fixed = 1;
  trends[1].variance.value = 0.5;
  ssm::SspElement cycles[4] = {};
  ssm::SspElement& cycle = cycles[0];
  cycle.used = 1;
  cycle.kind = ssm::kSspStateCycle;
  cycle.seriesCount = 1;
  cycle.width = 2;
  cycle.firstStateIndex = 8;
  cycle.cov.form = ssm::kSspFormDiagonal;
  cycle.cov.freeElements = 1;
  cycle.cov.elementCount = 1;
  ssm::SspElement& continuous = cycles[1];
  continuous = cycle;
  continuous.continuousTime = 1;
  continuous.firstStateIndex = 11;
  model.trendRecords = trends;
  model.trendCount = 5;
  // A local linear block with its level and slope variances, and a season of length 4 whose
  // one variance serves its three states (two for harmonic 1, one for the Nyquist harmonic 2).
  ssm::SspElement& linear = cycles[2];
  linear.used = 1;
  linear.kind = ssm::kSspStateLocalLinear;
  linear.seriesCount = 1;
  linear.width = 2;
  linear.firstStateIndex = 13;
  linear.cov.form = linear.slopeCov.form = ssm::kSspFormDiagonal;
  linear.cov.freeElements = linear.slopeCov.freeElements = 1;
  linear.cov.elementCount = linear.slopeCov.elementCount = 1;
  ssm::SspElement& season = cycles[3];
  int32_t harmonics[2] = {1, 2};
  season.used = 1;
  season.kind = ssm::kSspStateSeason;
  season.seriesCount = 1;
  season.width = 3;
  season.firstStateIndex = 15;
  season.seasonLength = 4;
  season.harmonicCount = 2;
  season.highestHarmonic = 2;
  season.harmonics = harmonics;
  season.cov.form = ssm::kSspFormIdentity;
  season.cov.freeElements = 1;
  season.cov.elementCount = 1;
  model.stateRecords = cycles;
  model.stateCount = 4;
  int32_t k = 0;
  for (int32_t g = 0; g < 4; ++g) ASSERT_EQ(ssm::sspTrendParms(g, run, k), 0);
  std::vector<double> block(static_cast<size_t>(ssnSparseRowsBlockBytes(m, 64)) / 8 + 1);
  std::vector<double> q(static_cast<size_t>(m) * (m + 1) / 2), p0(q.size());
  ssm::SspRunSystem system{};
  system.stateDim = m;
  system.transition = ssnLayoutSparseRows(block.data(), m, m, 64);
  system.disturbanceCov = q.data();
  system.initialCov = p0.data();
  ASSERT_EQ(ssm::sspElementTransition(0, 8, system, k, model), 0);
  ASSERT_EQ(ssm::sspElementCovariance(0, 8, system, k, model), 0);
  records[static_cast<size_t>(k)] = ssm::SspBuiltinParm{{0, 2, 0, 0, 10, -1}, 0, 0};
  ++k;
  ASSERT_EQ(ssm::sspElementTransition(1, 11, system, k, model), 0);
  ASSERT_EQ(ssm::sspElementCovariance(1, 11, system, k, model), 0);
  for (int32_t b : {2, 3}) {
    const int32_t e = cycles[b].firstStateIndex;
    ASSERT_EQ(ssm::sspElementTransition(b, e, system, k, model), 0);
    ASSERT_EQ(ssm::sspElementCovariance(b, e, system, k, model), 0);
  }
  ASSERT_EQ(ssm::sspTrendParms(4, run, k), 0);
  ASSERT_EQ(k, parms);
  ASSERT_GE(cycle.rhoParm, 0);
  ASSERT_GE(cycle.periodParm, 0);

  // A point inside the stationary region of every coefficient.
  const double start[parms] = {0.7,  0.2,  0.3, 0.6, 0.9,  -0.4, 1.1,  -0.6, 0.85, 11.0,
                               0.45, 0.25, 0.8, 7.0, 0.35, 0.6,  0.15, 0.05, 0.55};
  std::copy(start, start + parms, values.begin());
  const auto at = [&](double h) {
    System s(m);
    const auto v = [&](const ssm::SspTrendParmSlot& slot) { return slot.values[0]; };
    s.t(0, 0) = s.t(0, 1) = s.t(1, 1) = 1.0;
    s.q(0, 0) = v(trends[0].variance);
    s.q(1, 1) = v(trends[0].slopeVariance);
    const double phi = v(trends[1].damping), sv = v(trends[1].slopeVariance);
    s.t(2, 2) = s.t(2, 3) = 1.0;
    s.t(3, 3) = phi;
    s.q(2, 2) = 0.5;
    s.q(3, 3) = sv;
    s.p(3, 3) = sv / (1 - phi * phi);
    // The rate state of an Ornstein-Uhlenbeck trend: the integral of q e^(2 R u) over [0, h].
    const double q1 = v(trends[2].variance), R = v(trends[2].damping);
    s.t(4, 4) = 1.0;
    s.t(5, 5) = std::exp(R * h);
    s.q(5, 5) = q1 * (std::exp(2 * R * h) - 1) / (2 * R);
    s.p(5, 5) = -q1 / (2 * R);
    const double q3 = v(trends[3].variance), R3 = v(trends[3].damping);
    s.t(6, 6) = 1.0;
    s.t(7, 7) = std::exp(R3 * h);
    ssm::sspContTrendCovariance({R3, 1.0, 0, h, 0, 6, q3}, s.Q.data());
    ssm::sspContTrendCovariance({R3, 1.0, 1, h, 0, 6, q3}, s.P.data());
    const double rho = values[static_cast<size_t>(cycle.rhoParm)];
    rotation(s, 8, rho, values[static_cast<size_t>(cycle.periodParm)], false, h);
    const double sigma = cycle.cov.values[0];
    s.q(8, 8) = s.q(9, 9) = sigma;
    s.p(8, 8) = s.p(9, 9) = sigma / (1 - rho * rho);
    s.q(10, 10) = s.p(10, 10) = values[11];
    // A continuous-time cycle: the integral of v rho^(2u) over [0, h], and its limit.
    const double crho = values[static_cast<size_t>(continuous.rhoParm)];
    const double cv = continuous.cov.values[0];
    rotation(s, 11, crho, values[static_cast<size_t>(continuous.periodParm)], true, h);
    s.q(11, 11) = s.q(12, 12) = cv * (std::pow(crho, 2 * h) - 1) / (2 * std::log(crho));
    s.p(11, 11) = s.p(12, 12) = -cv / (2 * std::log(crho));
    s.q(13, 13) = linear.cov.values[0];
    s.q(14, 14) = linear.slopeCov.values[0];
    for (int32_t i = 15; i < 18; ++i) s.q(i, i) = season.cov.values[0];
    s.t(18, 18) = 1.0;
    s.q(18, 18) = v(trends[4].variance);
    return s;
  };
  Targets targets(m);
  for (double h : {1.0, 0.7}) {
    for (int32_t j = 0; j < parms; ++j) {
      const auto shift = [&](double d) { values[static_cast<size_t>(j)] += d; };
      const auto derive = [&](int32_t initial) {
        EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(j, run, targets.record, initial, h, 0), 0);
      };
      checkAgainstDifferences(at, shift, targets, derive, j, h);
    }
  }
}

// A damped trend whose damping is fixed at or beyond 1: its slope state starts from the
// stationary variance q / (1 - 0.9999^2), the cap the builder takes for |phi| >= 1, so the
// slope variance's initial derivative is 1 / (1 - 0.9999^2) (by the unnamed parameter and by
// a named one), and the constant cap has none by the damping.
TEST_F(SsmRunDerivTest, DampedTrendBeyondUnitDampingKeepsTheCappedStationaryTerm) {
  const double capped = 1.0 / (1.0 - 0.9999 * 0.9999);
  for (const double phi : {1.0, 1.2, -1.5}) {
    SCOPED_TRACE(phi);
    ssm::SspRunModel run{};
    ssm::SspModelPart& model = run.model;
    std::vector<double> values(1, 0.3);
    std::vector<ssm::SspBuiltinParm> records(1);
    model.parmValues = values.data();
    model.unnamedParmRecords = records.data();
    model.unnamedParmCount = 1;
    model.parmCount = 1;
    ssm::SspTrend trend{};
    trend.used = 1;
    trend.kind = ssm::kSspTrendDampedLocalLinear;
    trend.seriesCount = 1;
    trend.variance.fixed = 1;
    trend.variance.value = 0.5;
    trend.damping.fixed = 1;
    trend.damping.value = phi;
    model.trendRecords = &trend;
    model.trendCount = 1;
    int32_t k = 0;
    ASSERT_EQ(ssm::sspTrendParms(0, run, k), 0);
    ASSERT_EQ(k, 1);
    Targets targets(2);
    EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(0, run, targets.record, 1, 0.0, 0), 0);
    EXPECT_NEAR(targets.dP[2], capped, 1e-9 * capped);
    EXPECT_EQ(targets.dP[0], 0.0);
    EXPECT_EQ(targets.dP[1], 0.0);
    EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(0, run, targets.record, 0, 1.0, 0), 0);
    EXPECT_EQ(targets.dQ[2], 1.0);
  }
}

// A damped trend with NODIFFUSE: its level starts from a variance of its own (a parameter), its
// slope still from the stationary q2 / (1 - phi^2), so the slope variance and the damping keep
// their initial terms. Against central differences of P* = diag(v0, q2 / (1 - phi^2)) and of
// Q = diag(q1, q2) in each of the four parameters.
TEST_F(SsmRunDerivTest, NoDiffuseDampedTrendKeepsTheStationarySlopeStart) {
  constexpr int32_t m = 2;
  ssm::SspRunModel run{};
  ssm::SspModelPart& model = run.model;
  std::vector<double> values(4, 0.0);
  std::vector<ssm::SspBuiltinParm> records(4);
  model.parmValues = values.data();
  model.unnamedParmRecords = records.data();
  model.unnamedParmCount = 4;
  model.parmCount = 4;
  ssm::SspTrend trend{};
  trend.used = 1;
  trend.kind = ssm::kSspTrendDampedLocalLinear;
  trend.seriesCount = 1;
  trend.initialVarianceGiven = 1;
  model.trendRecords = &trend;
  model.trendCount = 1;
  int32_t k = 0;
  ASSERT_EQ(ssm::sspTrendParms(0, run, k), 0);
  ASSERT_EQ(k, 4);
  const auto v = [](const ssm::SspTrendParmSlot& slot) { return slot.values[0]; };
  ASSERT_NE(trend.initialVariance.values, nullptr);
  *trend.variance.values = 0.2;
  *trend.initialVariance.values = 3.0;
  *trend.slopeVariance.values = 0.4;
  *trend.damping.values = 0.8;
  const auto at = [&](double) {
    System s(m);
    const double phi = v(trend.damping);
    s.t(0, 0) = s.t(0, 1) = 1.0;
    s.t(1, 1) = phi;
    s.q(0, 0) = v(trend.variance);
    s.q(1, 1) = v(trend.slopeVariance);
    s.p(0, 0) = v(trend.initialVariance);
    s.p(1, 1) = v(trend.slopeVariance) / (1 - phi * phi);
    return s;
  };
  Targets targets(m);
  for (int32_t j = 0; j < 4; ++j) {
    const auto shift = [&](double d) { values[static_cast<size_t>(j)] += d; };
    const auto derive = [&](int32_t initial) {
      EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(j, run, targets.record, initial, 1.0, 0), 0);
    };
    checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
  }
}

// An ARIMA-type trend (kind 109): an AR(1) with its difference carried in a state of its own,
// so the level row moves with the coefficient. Its variance is a named parameter through the
// statements, its AR coefficient an unnamed one; the reference system is the main path's
// element block at the perturbed variance and coefficient.
TEST_F(SsmRunDerivTest, ArimaTrendVarianceAndCoefficient) {
  using ssm_arma_test::Element;
  using ssm_arma_test::Transition;
  constexpr int32_t m = 2;
  Element element({.p = 1, .d = 1, .apart = true}, {0.5}, {}, {}, {}, true, 0);
  element.term.varianceDependsOnParameters = 1;
  LoadedProgram p("parms a;\nlv = exp(a);");
  p.value("a") = 0.2;
  ASSERT_EQ(p.run(), 0);
  Transition t(m, 8);
  {
    std::vector<double> Q(3), P0(3);
    int32_t cursor = 0, status = 0;
    ssm::sspArmaElementRows(0, 1, p.value("lv"), element.term, &t.rows, &cursor, Q.data(),
                            P0.data(), &status);
    ASSERT_EQ(status, 0);
  }
  ssm::SspArimaSeries series{element.term};
  ssm::SspTrend trend{};
  trend.used = 1;
  trend.kind = ssm::kSspTrendArma;
  trend.seriesCount = 1;
  trend.series = &series;
  trend.variance.symbol = p.symbol("lv");
  trend.variance.values = &p.value("lv");
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  run.program = p.program();
  ssm::SspModelPart& model = run.model;
  std::vector<double> values(2, 0.0);
  std::vector<ssm::SspBuiltinParm> records(1);
  ssm::SspNamedParm named[1] = {};
  model.trendRecords = &trend;
  model.trendCount = 1;
  model.namedParmSymbols = p.list({"a"});
  model.namedParmCount = 1;
  model.unnamedParmCount = 1;
  model.parmCount = 2;
  model.namedParmRecords = named;
  model.unnamedParmRecords = records.data();
  model.parmValues = values.data();
  int32_t k = 1;
  ASSERT_EQ(ssm::sspTrendParms(0, run, k), 0);
  ASSERT_EQ(k, 2);
  ASSERT_EQ(ssm::sspAnalyseDependencies(run), 0);
  values[1] = 0.5;  // the coefficient's parameter (its partial autocorrelation)

  // The main path's block at the element's parameter value and variance.
  const auto at = [&](double) {
    System s(m);
    std::vector<double> Q(3), P0(3);
    EXPECT_EQ(ssm::sspArmaBlockIndex(series.term, 1, &t.rows, nullptr, Q.data(), P0.data(),
                                     values.data(), p.value("lv")),
              0);
    for (int32_t i = 0; i < m; ++i)
      for (int32_t e = 0; e < t.rows.rowTable[i].count; ++e)
        s.t(i, t.rows.rowTable[i].first[e].column) = t.rows.rowTable[i].first[e].value;
    s.Q = Q;
    s.P = P0;
    return s;
  };
  Targets targets(m);
  const auto refresh = [&] {
    at(1.0);
    ASSERT_EQ(ssm::sspArmaElementMoments(series.term, p.value("lv"), values.data(), 1), 0);
  };
  const auto namedShift = [&](double d) {
    p.value("a") += d;
    ASSERT_EQ(p.run(), 0);
  };
  const auto namedDerive = [&](int32_t initial) {
    refresh();
    EXPECT_EQ(ssm::sspNamedParmSystemDeriv(0, run, targets.record, initial, 1.0, 0), 0);
  };
  checkAgainstDifferences(at, namedShift, targets, namedDerive, 0, 1.0);
  const auto unnamedShift = [&](double d) { values[1] += d; };
  const auto unnamedDerive = [&](int32_t initial) {
    refresh();
    EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(0, run, targets.record, initial, 1.0, 0), 0);
  };
  checkAgainstDifferences(at, unnamedShift, targets, unnamedDerive, 1, 1.0);
}

// The same trend with its variance a parameter of its own: the layout numbers the variance
// (built-in parameter 0) before the coefficient (1), and the variance's derivative is the
// block at unit variance, in Q and in the stationary P* of the ARMA state.
TEST_F(SsmRunDerivTest, ArimaTrendOwnVarianceAndCoefficient) {
  constexpr int32_t m = 2;
  ssm_arma_test::Element element({.p = 1, .d = 1, .apart = true}, {0.5}, {}, {}, {}, true, 0);
  element.term.varianceDependsOnParameters = 1;
  ssm_arma_test::Transition t(m, 8);
  {
    std::vector<double> Q(3), P0(3);
    int32_t cursor = 0, status = 0;
    ssm::sspArmaElementRows(0, 1, 1.0, element.term, &t.rows, &cursor, Q.data(), P0.data(),
                            &status);
    ASSERT_EQ(status, 0);
  }
  ssm::SspArimaSeries series{element.term};
  ssm::SspTrend trend{};
  trend.used = 1;
  trend.kind = ssm::kSspTrendArma;
  trend.seriesCount = 1;
  trend.series = &series;
  trend.variance.value = kRtMissing;
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  ssm::SspModelPart& model = run.model;
  std::vector<double> values(2, 0.0);
  std::vector<ssm::SspBuiltinParm> records(2);
  model.trendRecords = &trend;
  model.trendCount = 1;
  model.unnamedParmCount = 2;
  model.parmCount = 2;
  model.unnamedParmRecords = records.data();
  model.parmValues = values.data();
  int32_t k = 0;
  ASSERT_EQ(ssm::sspTrendParms(0, run, k), 0);
  ASSERT_EQ(k, 2);
  ASSERT_EQ(trend.variance.firstParm, 0);
  ASSERT_EQ(series.term.firstParm[0], 1);
  values = {1.7, 0.5};  // the variance and the coefficient's partial autocorrelation

  const auto at = [&](double) {
    System s(m);
    std::vector<double> Q(3), P0(3);
    EXPECT_EQ(ssm::sspArmaBlockIndex(series.term, 1, &t.rows, nullptr, Q.data(), P0.data(),
                                     values.data(), values[0]),
              0);
    for (int32_t i = 0; i < m; ++i)
      for (int32_t e = 0; e < t.rows.rowTable[i].count; ++e)
        s.t(i, t.rows.rowTable[i].first[e].column) = t.rows.rowTable[i].first[e].value;
    s.Q = Q;
    s.P = P0;
    return s;
  };
  Targets targets(m);
  for (int32_t parm = 0; parm < 2; ++parm) {
    const auto shift = [&](double d) { values[static_cast<size_t>(parm)] += d; };
    const auto derive = [&](int32_t initial) {
      at(1.0);
      ASSERT_EQ(ssm::sspArmaElementMoments(series.term, values[0], values.data(), 1), 0);
      EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(parm, run, targets.record, initial, 1.0, 0), 0);
    };
    checkAgainstDifferences(at, shift, targets, derive, parm, 1.0);
  }
}

// A response carried by state 2 over a damped trend (states 0-1): its row of T is z' T and its
// disturbance z' eta over the trend's, with a loading row z that changes with the time point.
// Named parameters (the trend's variance and damping through the statements) and unnamed ones
// (the trend's own three values), at time indexes 0 and 1.
TEST_F(SsmRunDerivTest, CarriedResponseRowsFollowTheirLoadings) {
  constexpr int32_t m = 3;
  const double loadings[3][2] = {{1.0, 0.0}, {1.0, 0.5}, {0.8, -0.3}};
  const auto carried = [&](System& s, int32_t t) {
    const double* z = loadings[t + 1];
    for (int32_t k = 0; k < 2; ++k) {
      s.t(2, k) = z[0] * s.t(0, k) + z[1] * s.t(1, k);
      s.q(2, k) = z[0] * s.q(0, k) + z[1] * s.q(1, k);
    }
    s.q(2, 2) = z[0] * s.q(2, 0) + z[1] * s.q(2, 1);
  };
  const auto dampedTrend = [](System& s, double q1, double q2, double phi) {
    s.t(0, 0) = s.t(0, 1) = 1.0;
    s.t(1, 1) = phi;
    s.q(0, 0) = q1;
    s.q(1, 1) = q2;
    s.p(1, 1) = q2 / (1 - phi * phi);
  };
  Targets targets(m);
  const int32_t carriedState[1] = {2};
  std::vector<double> work(m);
  targets.record.carriedStates = carriedState;
  targets.record.carriedCount = 1;
  targets.record.carriedLoadings = &loadings[0][0];
  targets.record.loadingWidth = 2;
  targets.record.timeCount = 3;
  targets.record.work = work.data();

  // Named.
  LoadedProgram p("parms a c;\nlv = exp(a); phi = 0.9/(1+exp(-c)); sv = 0.2;");
  ssm::SspTrend trend{};
  trend.used = 1;
  trend.kind = ssm::kSspTrendDampedLocalLinear;
  trend.seriesCount = 1;
  trend.variance.symbol = p.symbol("lv");
  trend.variance.values = &p.value("lv");
  trend.slopeVariance.symbol = p.symbol("sv");
  trend.slopeVariance.values = &p.value("sv");
  trend.damping.symbol = p.symbol("phi");
  trend.damping.values = &p.value("phi");
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  run.program = p.program();
  ssm::SspNamedParm named[2] = {};
  run.model.trendRecords = &trend;
  run.model.trendCount = 1;
  run.model.namedParmSymbols = p.list({"a", "c"});
  run.model.namedParmCount = 2;
  run.model.parmCount = 2;
  run.model.namedParmRecords = named;
  ASSERT_EQ(ssm::sspAnalyseDependencies(run), 0);
  p.value("a") = -0.2;
  p.value("c") = 1.1;
  ASSERT_EQ(p.run(), 0);
  for (int32_t t : {0, 1}) {
    const auto at = [&](double) {
      System s(m);
      dampedTrend(s, p.value("lv"), p.value("sv"), p.value("phi"));
      carried(s, t);
      return s;
    };
    for (int32_t j = 0; j < 2; ++j) {
      const char* names[2] = {"a", "c"};
      const auto shift = [&](double d) {
        p.value(names[j]) += d;
        ASSERT_EQ(p.run(), 0);
      };
      const auto derive = [&](int32_t initial) {
        EXPECT_EQ(ssm::sspNamedParmSystemDeriv(j, run, targets.record, initial, 1.0, t), 0);
      };
      checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
    }
  }

  // Unnamed.
  ssm::SspRunModel own{};
  ssm::SspTrend estimated{};
  estimated.used = 1;
  estimated.kind = ssm::kSspTrendDampedLocalLinear;
  estimated.seriesCount = 1;
  std::vector<double> values(3);
  std::vector<ssm::SspBuiltinParm> records(3);
  own.model.trendRecords = &estimated;
  own.model.trendCount = 1;
  own.model.parmValues = values.data();
  own.model.unnamedParmRecords = records.data();
  own.model.unnamedParmCount = 3;
  own.model.parmCount = 3;
  int32_t k = 0;
  ASSERT_EQ(ssm::sspTrendParms(0, own, k), 0);
  ASSERT_EQ(k, 3);
  values = {0.6, 0.25, 0.7};
  own.model.parmValues = values.data();
  for (int32_t t : {0, 1}) {
    const auto at = [&](double) {
      System s(m);
      dampedTrend(s, estimated.variance.values[0], estimated.slopeVariance.values[0],
                  estimated.damping.values[0]);
      carried(s, t);
      return s;
    };
    for (int32_t j = 0; j < 3; ++j) {
      const auto shift = [&](double d) { values[static_cast<size_t>(j)] += d; };
      const auto derive = [&](int32_t initial) {
        EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(j, own, targets.record, initial, 1.0, t), 0);
      };
      checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
    }
  }
}

// General blocks with estimated covariances: a 2 x 2 factor L L' (L lower triangular by rows)
// with a diagonal initial covariance (states 0-1), and standard deviations on a diagonal
// (states 2-3).
TEST_F(SsmRunDerivTest, FactorAndStandardDeviationForms) {
  constexpr int32_t m = 4;
  constexpr int32_t parms = 7;
  ssm::SspRunModel run{};
  ssm::SspModelPart& model = run.model;
  std::vector<double> values(parms, 0.0);
  std::vector<ssm::SspBuiltinParm> records(parms);
  model.parmValues = values.data();
  model.unnamedParmRecords = records.data();
  model.unnamedParmCount = parms;
  model.parmCount = parms;
  ssm::SspElement blocks[2] = {};
  for (int32_t b = 0; b < 2; ++b) {
    blocks[b].used = 1;
    blocks[b].width = 2;
    blocks[b].firstStateIndex = 2 * b;
  }
  blocks[0].cov.form = ssm::kSspFormFull;
  blocks[0].cov.asFactor = 1;
  blocks[0].cov.rank = 2;
  blocks[0].cov.freeElements = 3;
  blocks[0].cov1.form = ssm::kSspFormDiagonal;
  blocks[0].cov1.freeElements = 2;
  blocks[1].cov.form = ssm::kSspFormDiagonal;
  blocks[1].cov.asFactor = 1;
  blocks[1].cov.freeElements = 2;
  model.stateRecords = blocks;
  model.stateCount = 2;
  int32_t k = 0;
  std::vector<double> q(m * (m + 1) / 2), p0(q.size());
  ASSERT_EQ(ssm::sspElementCovBlock(0, 0, q.data(), 0, k, model), 0);
  ASSERT_EQ(ssm::sspElementCovBlock(0, 0, p0.data(), 1, k, model), 0);
  ASSERT_EQ(ssm::sspElementCovBlock(1, 2, q.data(), 0, k, model), 0);
  ASSERT_EQ(k, parms);
  values = {0.9, -0.4, 0.7, 1.2, 0.3, 0.8, -0.5};
  const auto at = [&](double) {
    System s(m);
    const double l00 = values[0], l10 = values[1], l11 = values[2];
    s.q(0, 0) = l00 * l00;
    s.q(1, 0) = l10 * l00;
    s.q(1, 1) = l10 * l10 + l11 * l11;
    s.p(0, 0) = values[3];
    s.p(1, 1) = values[4];
    s.q(2, 2) = values[5] * values[5];
    s.q(3, 3) = values[6] * values[6];
    return s;
  };
  Targets targets(m);
  for (int32_t j = 0; j < parms; ++j) {
    const auto shift = [&](double d) { values[static_cast<size_t>(j)] += d; };
    const auto derive = [&](int32_t initial) {
      EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(j, run, targets.record, initial, 1.0, 0), 0);
    };
    checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
  }
}

// Bad calls: a parameter number out of range leaves the targets alone, and a transition
// derivative that does not fit its storage is refused with a status instead of overrunning.
TEST(SsmRunDerivLimitsTest, OutOfRangeAndNoRoom) {
  constexpr int32_t m = 2;
  ssm::SspRunModel run{};
  ssm::SspElement cycle{};
  cycle.used = 1;
  cycle.kind = ssm::kSspStateCycle;
  cycle.seriesCount = 1;
  cycle.width = 2;
  cycle.rhoParm = 0;
  cycle.periodParm = -1;
  cycle.periodValue = 12.0;
  double values[1] = {0.8};
  ssm::SspBuiltinParm records[1] = {{{2, 0, 0, 0, 0, 0}, 0, 0}};
  run.model.stateRecords = &cycle;
  run.model.stateCount = 1;
  run.model.parmValues = values;
  run.model.parmCount = 1;
  run.model.unnamedParmCount = 1;
  run.model.unnamedParmRecords = records;
  Targets roomy(m), tight(m, 3);
  roomy.dQ.assign(roomy.dQ.size(), 7.0);
  EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(1, run, roomy.record, 0, 1.0, 0), 0);
  EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(-1, run, roomy.record, 0, 1.0, 0), 0);
  EXPECT_EQ(ssm::sspNamedParmSystemDeriv(0, run, roomy.record, 0, 1.0, 0), 0);
  for (double v : roomy.dQ) EXPECT_EQ(v, 7.0);
  // The damping's rotation needs four entries.
  EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(0, run, roomy.record, 0, 1.0, 0), 0);
  EXPECT_EQ(roomy.record.transition->entryCount, 4);
  EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(0, run, tight.record, 0, 1.0, 0), ssm::kSspDerivNoRoom);
  EXPECT_LE(tight.record.transition->entryCount, 3);
}

// A VARMA(1,1) block of two series (states 0-3): every AR and MA coefficient and the three
// entries of the innovation covariance against central differences of the main path's forward
// routines at the perturbed values.
TEST(SsmRunDerivVarmaTest, CoefficientsMatchCentralDifferences) {
  using ssm_varma_test::VarmaBlock;
  VarmaBlock b(ssm_varma_test::options(2, 1, 1), {0.7, -0.6, 0.4, -1.2, -0.5, 0.5, 0.8, 0.2});
  ssm::SspArmaSpec arma{b.spec};
  const int32_t m = arma.spec.width;
  ASSERT_EQ(m, 4);
  ssm::SspElement block{};
  block.used = 1;
  block.kind = ssm::kSspStateVarma;
  block.seriesCount = 2;
  block.width = m;
  block.arma = &arma;
  ssm::SspRunModel run{};
  std::vector<double> values = b.values;
  const int32_t coefficients = static_cast<int32_t>(values.size());
  // The innovation covariance's lower triangle (1.0, 0.3, 2.0) follows the coefficients.
  values.insert(values.end(), {1.0, 0.3, 2.0});
  const int32_t parms = static_cast<int32_t>(values.size());
  block.cov.form = ssm::kSspFormFull;
  block.cov.rank = 2;
  block.cov.values = values.data() + coefficients;
  std::vector<ssm::SspBuiltinParm> records(static_cast<size_t>(parms));
  const int32_t arRow = arma.spec.subKind >= 5 ? 2 : 0;
  const int32_t innovation[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (int32_t i = 0; i < 3; ++i)
    records[static_cast<size_t>(coefficients + i)] =
        ssm::SspBuiltinParm{{0, 0, 0, 1, innovation[i][0], innovation[i][1]}, 0, 0};
  // A coefficient's record: its AR rows and its index on its side (model/builtin_parms.h).
  for (int32_t j = 0; j < coefficients; ++j) {
    const bool ar = j < arma.spec.maFirstParm;
    records[static_cast<size_t>(j)] = ssm::SspBuiltinParm{
        {ar ? 2 : 0, 0, 0, ar ? 4 : 5, arRow, ar ? j : j - arma.spec.maFirstParm}, 0, 0};
  }
  run.model.stateRecords = &block;
  run.model.stateCount = 1;
  run.model.parmValues = values.data();
  run.model.parmCount = parms;
  run.model.unnamedParmCount = parms;
  run.model.unnamedParmRecords = records.data();
  const auto at = [&](double) {
    System s(m);
    EXPECT_EQ(ssm::sspArmaTransitionPart(arma.spec, values.data(), b.work.data()), 0);
    EXPECT_EQ(ssm::sspArmaCovariancePart(arma.spec, block.cov.values, s.Q.data(), 1, s.P.data(),
                                         b.work.data()),
              0);
    std::copy(arma.spec.transition, arma.spec.transition + m * m, s.T.begin());
    return s;
  };
  Targets targets(m);
  for (int32_t j = 0; j < parms; ++j) {
    const auto shift = [&](double d) { values[static_cast<size_t>(j)] += d; };
    const auto derive = [&](int32_t initial) {
      EXPECT_EQ(ssm::sspUnnamedParmSystemDeriv(j, run, targets.record, initial, 1.0, 0), 0);
    };
    checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
  }
}

// The same VARMA(1,1) block with its innovation covariance programmed from a named parameter.
TEST_F(SsmRunDerivTest, NamedVarmaInnovationCovariance) {
  using ssm_varma_test::VarmaBlock;
  VarmaBlock b(ssm_varma_test::options(2, 1, 1), {0.7, -0.6, 0.4, -1.2, -0.5, 0.5, 0.8, 0.2});
  ssm::SspArmaSpec arma{b.spec};
  const int32_t m = arma.spec.width;
  LoadedProgram p("parms a;\nv00 = exp(a); v10 = 0.3*a; v01 = 0.3*a; v11 = 2 + a*a;");
  ssm::SspElement block{};
  block.used = 1;
  block.kind = ssm::kSspStateVarma;
  block.seriesCount = 2;
  block.width = m;
  block.arma = &arma;
  block.cov.form = ssm::kSspFormFull;
  block.cov.symbols = p.list({"v00", "v01", "v10", "v11"});
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  run.program = p.program();
  ssm::SspNamedParm named[1] = {};
  run.model.stateRecords = &block;
  run.model.stateCount = 1;
  run.model.namedParmSymbols = p.list({"a"});
  run.model.namedParmCount = 1;
  run.model.parmCount = 1;
  run.model.namedParmRecords = named;
  ASSERT_EQ(ssm::sspAnalyseDependencies(run), 0);
  p.value("a") = 0.4;
  ASSERT_EQ(p.run(), 0);
  const auto at = [&](double) {
    System s(m);
    const double sigma[3] = {p.value("v00"), p.value("v10"), p.value("v11")};
    EXPECT_EQ(ssm::sspArmaTransitionPart(arma.spec, b.values.data(), b.work.data()), 0);
    EXPECT_EQ(
        ssm::sspArmaCovariancePart(arma.spec, sigma, s.Q.data(), 1, s.P.data(), b.work.data()), 0);
    std::copy(arma.spec.transition, arma.spec.transition + m * m, s.T.begin());
    return s;
  };
  Targets targets(m);
  const auto shift = [&](double d) {
    p.value("a") += d;
    ASSERT_EQ(p.run(), 0);
  };
  const auto derive = [&](int32_t initial) {
    EXPECT_EQ(ssm::sspNamedParmSystemDeriv(0, run, targets.record, initial, 1.0, 0), 0);
  };
  checkAgainstDifferences(at, shift, targets, derive, 0, 1.0);
}

// Named parameters in DEPLAG lag coefficients (response 0 with lag states 6-7, response 1 with
// lag state 8; response 0 takes its own lags 1 and 2 and lag 1 of response 1, response 1 lag 1
// of response 0), in a local linear STATE block's level and slope variances (states 4-5) and in
// the given initial variances of a two-series local linear TREND (states 0-3), against central
// differences of T(6, 6) = l1, T(6, 7) = l2, T(6, 8) = l3, T(8, 6) = l4, Q(4, 4) = lc,
// Q(5, 5) = sc and the initial variances iv1 (first state of each series) and iv2 (second).
TEST_F(SsmRunDerivTest, NamedLagCoefficientsSlopeBlockAndInitialVariances) {
  LoadedProgram p(
      "parms a b;\n"
      "l1 = 0.5 * a / (1 + a * a); l2 = a * b; l3 = a - b; l4 = b * b;\n"
      "lc = exp(a); sc = exp(b - a);\n"
      "iv1 = exp(2 * a); iv2 = 1 + b * b;");
  constexpr int32_t m = 9;
  ssm::SspRunModel run{};
  run.parsePool = pool_;
  run.program = p.program();
  ssm::SspModelPart& model = run.model;
  ssm::SspTrend trend{};
  trend.used = 1;
  trend.kind = ssm::kSspTrendLocalLinear;
  trend.seriesCount = 2;
  trend.width = 4;
  trend.variance.fixed = trend.slopeVariance.fixed = 1;
  trend.variance.value = 0.5;
  trend.slopeVariance.value = 0.1;
  trend.initialVarianceGiven = 1;
  trend.initialVariance.symbol = p.symbol("iv1");
  trend.secondInitialVariance.symbol = p.symbol("iv2");
  ssm::SspElement linear{};
  linear.used = 1;
  linear.kind = ssm::kSspStateLocalLinear;
  linear.seriesCount = 1;
  linear.width = 2;
  linear.firstStateIndex = 4;
  linear.cov.form = linear.slopeCov.form = ssm::kSspFormDiagonal;
  linear.cov.symbols = p.list({"lc"});
  linear.slopeCov.symbols = p.list({"sc"});
  // The lag table of two lagged responses, cell i * 2 + j for response i taking lags of j.
  int32_t takesPart[2] = {1, 1}, firstLag[2] = {6, 8}, lagCount[4] = {2, 1, 1, 0};
  int32_t symbolsGiven[4] = {1, 1, 1, 0};
  int32_t lags00[2] = {1, 2}, lags01[1] = {1}, lags10[1] = {1};
  int32_t states00[2] = {6, 7}, states01[1] = {8}, states10[1] = {6};
  int32_t* lagLists[4] = {lags00, lags01, lags10, nullptr};
  int32_t* lagStateIndices[4] = {states00, states01, states10, nullptr};
  KinbexSymbolList c00 = p.list({"l1", "l2"}), c01 = p.list({"l3"}), c10 = p.list({"l4"});
  ssm::SspExeSymbol** coefficientSymbols[4] = {c00.entries, c01.entries, c10.entries, nullptr};
  ssm::SspLagTable table{};
  table.n = 2;
  table.takesPart = takesPart;
  table.firstLagState = firstLag;
  table.lagCount = lagCount;
  table.lagLists = lagLists;
  table.lagStateIndices = lagStateIndices;
  table.symbolsGiven = symbolsGiven;
  table.coefficientSymbols = coefficientSymbols;
  model.trendRecords = &trend;
  model.trendCount = 1;
  model.stateRecords = &linear;
  model.stateCount = 1;
  model.deplagCount = 1;
  model.deplagStructure = &table;
  ssm::SspNamedParm records[2] = {};
  model.namedParmSymbols = p.list({"a", "b"});
  model.namedParmCount = 2;
  model.parmCount = 2;
  model.namedParmRecords = records;
  ASSERT_EQ(ssm::sspAnalyseDependencies(run), 0);
  EXPECT_EQ(records[0].deplagEntryCount, 3);
  EXPECT_EQ(records[1].deplagEntryCount, 3);

  const auto at = [&](double) {
    System s(m);
    s.t(6, 6) = p.value("l1");
    s.t(6, 7) = p.value("l2");
    s.t(6, 8) = p.value("l3");
    s.t(8, 6) = p.value("l4");
    s.q(4, 4) = p.value("lc");
    s.q(5, 5) = p.value("sc");
    for (int32_t series = 0; series < 2; ++series) {
      s.p(2 * series, 2 * series) = p.value("iv1");
      s.p(2 * series + 1, 2 * series + 1) = p.value("iv2");
    }
    return s;
  };
  p.value("a") = 0.4;
  p.value("b") = -0.7;
  ASSERT_EQ(p.run(), 0);
  Targets targets(m);
  const char* names[2] = {"a", "b"};
  for (int32_t j = 0; j < 2; ++j) {
    const auto shift = [&](double d) {
      p.value(names[j]) += d;
      ASSERT_EQ(p.run(), 0);
    };
    const auto derive = [&](int32_t initial) {
      EXPECT_EQ(ssm::sspNamedParmSystemDeriv(j, run, targets.record, initial, 1.0, 0), 0);
    };
    checkAgainstDifferences(at, shift, targets, derive, j, 1.0);
  }
}

}  // namespace
