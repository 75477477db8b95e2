// The stored-model objective, its sensitivity and adjoint gradients and the optimizer run, on
// hand-made time-invariant systems bound to the shared diffuse filter, smoother and gradient
// filter: the Nile local level (level variance from the smoother sums or the derivative
// recursions, irregular variance in the observation noise) and an AR(1) signal with a loading
// (loading, transition, disturbance and initial covariance, observation noise). Reference
// values: numpy filters and scipy, ssm_run_objective_reference.py (its output is
// ssm_run_objective_reference.h).
#include "procs/statespace/stored/run_objective.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_fixture.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/optimization/objective_source.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/stored/run_adjoint.h"
#include "procs/statespace/stored/run_block_ops.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_objective_setup.h"
#include "procs/statespace/stored/run_optimize.h"
#include "procs/statespace/stored/run_pools.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"
#include "ssm_final_runs_reference.h"
#include "ssm_run_objective_reference.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "tidemark/host/doltan_abi.h"

namespace {

using namespace ssm;
namespace ref = ssm_objective_ref;

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// A one-state model and its derivatives at the parameters: T, Q, Z, H, P0 (x0 = 0) and per
// parameter dT, dQ, dZ, dH, dP0.
struct Matrices {
  double T = 1, Q = 0, Z = 1, H = 0, P0 = 0;
  std::vector<double> dT, dQ, dZ, dH, dP0;
};

enum class Kind { Level, Ar };

Matrices matricesAt(Kind kind, const double* p) {
  Matrices m;
  if (kind == Kind::Level) {  // (q, h), diffuse level
    m.Q = p[0];
    m.H = p[1];
    m.dT = {0, 0};
    m.dQ = {1, 0};
    m.dZ = {0, 0};
    m.dH = {0, 1};
    m.dP0 = {0, 0};
    return m;
  }
  // (c, phi, q, h), stationary start
  const double c = p[0], phi = p[1], q = p[2], h = p[3], s = 1 - phi * phi;
  m.T = phi;
  m.Q = q;
  m.Z = c;
  m.H = h;
  m.P0 = q / s;
  m.dT = {0, 1, 0, 0};
  m.dQ = {0, 0, 1, 0};
  m.dZ = {1, 0, 0, 0};
  m.dH = {0, 0, 0, 1};
  m.dP0 = {0, 2 * phi * q / (s * s), 1 / s, 0};
  return m;
}

// One stored-model run over a hand-made system: the filter records with a workspace that keeps
// the states, derivative records for every parameter, the run model with its objective record,
// and the hooks that rebuild the system and give the covariance derivatives.
class HandObjective {
 public:
  HandObjective(HostServices* host, Kind kind, std::vector<double> y, std::vector<double> start)
      : kind_(kind), y_(std::move(y)), parms_(std::move(start)) {
    const int32_t p = static_cast<int32_t>(parms_.size()), n = static_cast<int32_t>(y_.size());
    const int32_t b = kind == Kind::Level ? 1 : 0;
    m_ = matricesAt(kind_, parms_.data());
    if (sspCreateRunPools(run, host) != 0) status = -1;
    layout_.n = n;
    layout_.constantCount = 1;
    if (status == 0)
      status =
          ssnAllocFilterWorkspace(run.byPool, &layout_, 1, b, kWorkspaceStates, 0, 0, &workspace_);

    systemTable_.owner = this;
    StateSpaceSystemOps& ops = systemTable_.ops;
    ops.context = &run;
    ops.transitionTimesColumns = [](const StateSpaceSystemOps* o, const double* in, int32_t c,
                                    double* out) {
      for (int32_t j = 0; j < c; ++j) out[j] = of(o).m_.T * in[j];
    };
    ops.transposedTimesColumns = ops.transitionTimesColumns;
    ops.propagateCovariance = [](const StateSpaceSystemOps* o, const double* P, double* out,
                                 int32_t add) {
      const double T = of(o).m_.T;
      out[0] = (add != 0 ? out[0] : 0.0) + T * P[0] * T;
    };
    ops.propagateTransposed = ops.propagateCovariance;
    ops.addDisturbanceCovariance = [](const StateSpaceSystemOps* o, const double* in, double* out) {
      out[0] = in[0] + of(o).m_.Q;
    };
    ops.disturbanceCovariance = [](const StateSpaceSystemOps* o) -> const double* {
      return &of(o).m_.Q;
    };

    // The derivative table's context leads to the run, as the engine's does.
    systemContext_.run = &run;
    blockContext_.system = &systemContext_;
    elementTable_.owner = this;
    StateBlockOps& e = elementTable_.ops;
    e.context = &blockContext_;
    e.derivativeTimesColumns = [](const StateBlockOps* o, int32_t j, const double* in, int32_t c,
                                  double* out, int32_t add) {
      const double dT = of(o).m_.dT[j];
      for (int32_t i = 0; i < c; ++i) out[i] = (add != 0 ? out[i] : 0.0) + dT * in[i];
    };
    e.firstDerivativeProduct = [](const StateBlockOps* o, int32_t j, const double* P, double* out,
                                  int32_t add) {
      const Matrices& m = of(o).m_;
      out[0] = (add != 0 ? out[0] : 0.0) + m.dT[j] * P[0] * m.T;
    };
    e.secondDerivativeProduct = [](const StateBlockOps* o, int32_t j, const double* P, double* out,
                                   int32_t add) {
      const Matrices& m = of(o).m_;
      out[0] = (add != 0 ? out[0] : 0.0) + m.T * P[0] * m.dT[j];
    };
    e.addDerivativeCovariance = [](const StateBlockOps* o, int32_t j, const double* in,
                                   double* out) { out[0] = in[0] + of(o).m_.dQ[j]; };

    system.stateDimension = 1;
    system.diffuseCount = b;
    system.ops = &systemTable_.ops;
    observations_.y = y_.data();
    observations_.noiseVariances = &m_.H;
    observations_.rows = &m_.Z;
    data.stateDimension = 1;
    data.diffuseCount = b;
    data.layout = &layout_;
    data.observations = &observations_;
    data.system = &systemData_;
    data.initialState = &x0_;
    data.initialCovariance = &m_.P0;
    data.initialDiffuse = b > 0 ? &a0_ : nullptr;
    filterRun.workspace = workspace_;

    // The loading derivative rows (one fixed row per parameter, null where Z does not move).
    dZRows_.assign(p, nullptr);
    dZWork_.assign(p, nullptr);
    dZOutputs_.assign(p, {});
    dZBuffers_.assign(static_cast<size_t>(p) * 2 * (2 + 1 + 2 * b), 0.0);
    for (int32_t j = 0; j < p; ++j) {
      if (m_.dZ[j] == 0.0) continue;
      dZRows_[j] = &m_.dZ[j];
      double* block = dZBuffers_.data() + static_cast<size_t>(j) * 2 * (3 + 2 * b);
      dZOutputs_[j] = {block, block + 1, block + 2, b > 0 ? block + 3 : nullptr,
                       b > 0 ? block + 4 : nullptr};
    }
    observations_.derivativeItemCount = p;
    observations_.derivativeRows = dZRows_.data();
    observations_.derivativeRowsWork = dZWork_.data();
    observations_.derivativeOutputs = dZOutputs_.data();

    // Derivative records and the model state.
    if (status == 0) status = ssnAllocRunRecords(run.byPool, 1, b, 1, 0, 2 * p + 2, &records_);
    active_.assign(p, 1);
    kinds_.assign(p, 2);
    for (auto* v : {&collapsed_, &diffuse_, &work_, &terms_[0], &terms_[1], &terms_[2], &terms_[3]})
      v->assign(p, 0.0);
    noise_.assign(p, {});
    noiseBase_.assign(p, nullptr);
    noiseMoving_.assign(p, nullptr);
    for (int32_t j = 0; j < p; ++j) {
      if (m_.dH[j] == 0.0) continue;
      noise_[j].assign(n, m_.dH[j]);
      noiseBase_[j] = noise_[j].data();
    }
    state_.owner = this;
    FilterModelState& s = state_.state;
    s.elementCount = p;
    s.elementActive = active_.data();
    s.elementKinds = kinds_.data();
    s.collapsedGradient = collapsed_.data();
    s.diffuseGradient = diffuse_.data();
    s.gradientWork = work_.data();
    s.diffuseLogDetTerms = terms_[0].data();
    s.collapsedLogDetTerms = terms_[1].data();
    s.diffuseQuadraticTerms = terms_[2].data();
    s.collapsedQuadraticTerms = terms_[3].data();
    s.noiseVarianceDerivatives = noiseMoving_.data();
    s.elementOps = &elementTable_.ops;
    if (records_ != nullptr) {
      for (int32_t j = 0; j < p; ++j) {
        records_[p + j].dS = records_[j].dS;
        records_[p + j].ds = records_[j].ds;
      }
      s.currentRecords = records_;
      s.previousRecords = records_ + p;
    }
    s.elementSwap = ssnElementSwap;
    s.passStart = passStart;
    system.modelState = &s;

    // The run model and its objective.
    lower_.assign(p, 1e-6);
    upper_.assign(p, std::numeric_limits<double>::max());  // the run model's "no bound"
    if (kind == Kind::Ar) lower_[0] = lower_[1] = -0.999, upper_[1] = 0.999;
    run.model.parmCount = p;
    run.model.namedParmCount = kind == Kind::Ar ? 1 : 0;
    run.model.unnamedParmCount = p - run.model.namedParmCount;
    run.model.parmValues = parms_.data();
    run.model.parmLower = lower_.data();
    run.model.parmUpper = upper_.data();
    run.model.filterSystem = &system;
    run.model.filterData = &data;
    run.model.filterRun = &filterRun;
    // The level variance belongs to a one-element STATE item with a diagonal covariance.
    item_.cov.form = kSspFormDiagonal;
    item_.firstStateIndex = 0;
    item_.width = 1;
    run.model.stateCount = 1;
    run.model.stateRecords = &item_;
    builtins_.assign(run.model.unnamedParmCount, SspBuiltinParm{});
    // IRREG or transition: no block
    for (SspBuiltinParm& parm : builtins_) parm.place.ownerKind = 2;
    if (kind == Kind::Level) builtins_[0].place.ownerKind = 0;      // the STATE item's variance
    run.model.unnamedParmRecords = builtins_.data();
    run.objective = &objective;

    covDeriv_.assign(1, 0.0);
    initialDeriv_.assign(1, 0.0);
    targets_.stateDim = 1;
    targets_.covDeriv = covDeriv_.data();
    targets_.initialDeriv = initialDeriv_.data();
    objective.targets = &targets_;
    objective.passes.user = this;
    objective.passes.buildSystem = [](void* user, SspRunModel& r, int32_t, double, int32_t,
                                      int32_t) {
      auto& self = *static_cast<HandObjective*>(user);
      self.update(matricesAt(self.kind_, r.model.parmValues));
      ++self.builds;
      return 0;
    };
    objective.derivs.user = this;
    objective.derivs.parmDeriv = [](void* user, SspRunModel&, int32_t j, int32_t initial, double,
                                    int32_t) {
      auto& self = *static_cast<HandObjective*>(user);
      if (initial != 0)
        self.initialDeriv_[0] = self.m_.dP0[j];
      else
        self.covDeriv_[0] = self.m_.dQ[j];
      return 0;
    };
    objective.derivs.familyScores = [](void* user, SspRunModel& r, const SspAdjointFamilyInputs& in,
                                       int32_t initial, double* gradient) {
      auto& self = *static_cast<HandObjective*>(user);
      for (int32_t j = 0; j < r.model.parmCount; ++j) {
        if (in.tracedElsewhere != nullptr && in.tracedElsewhere[j] != 0) continue;
        const double d = initial != 0 ? self.m_.dP0[j] : self.m_.dQ[j];
        gradient[j] += 0.5 * (initial != 0 ? in.initialAdjoint[0] : in.disturbanceAdjoint[0]) * d;
      }
    };
    terms.assign(p, SspAdjointParmTerms{});
    for (int32_t j = 0; j < p; ++j) {
      terms[j].entersNoise = m_.dH[j] != 0.0 ? 1 : 0;
      terms[j].entersLoading = m_.dZ[j] != 0.0 ? 1 : 0;
      terms[j].entersDisturbance = m_.dQ[j] != 0.0 ? 1 : 0;
      terms[j].entersInitial = kind == Kind::Ar && (j == 1 || j == 2) ? 1 : 0;
    }
    objective.parmTerms = terms.data();
    objective.noiseDerivatives = noiseBase_.data();
    for (auto* v : {&adjoint_, &initialAdjoint_, &inverse_}) v->assign(1, 0.0);
    stepWork_.assign(8, 0.0);
    scores_.assign(p, 0.0);
    finalGradient_.assign(p, 0.0);
    hessian_.assign(packedSize(p), 0.0);
    objective.disturbanceAdjoint = adjoint_.data();
    objective.initialAdjoint = initialAdjoint_.data();
    objective.disturbanceInverse = inverse_.data();
    objective.stepWork = stepWork_.data();
    objective.scores = scores_.data();
    objective.finalGradient = finalGradient_.data();
    objective.parmHessian = hessian_.data();
    for (int32_t slot = 0; slot < 4; ++slot) {
      checkValues_[slot].assign(2 * p, 0.0);
      checkIndexes_[slot].assign(p, -1);
      objective.checks[slot].values = checkValues_[slot].data();
      objective.checks[slot].indexes = checkIndexes_[slot].data();
    }
    objective.services = host;
    objective.journal = run.journal;
    run.estimates = &estimates;
  }
  ~HandObjective() {
    if (workspace_ != nullptr) ssnCloseRunStore(workspace_);
    sspReleaseRunPools(run);
    for (HostPool** pool : {&run.byPool, &run.parsePool})
      if (*pool != nullptr) (*pool)->release(*pool);
  }
  HandObjective(const HandObjective&) = delete;
  HandObjective& operator=(const HandObjective&) = delete;

  int32_t parmCount() const { return static_cast<int32_t>(parms_.size()); }
  void setParms(const double* p) { std::copy(p, p + parmCount(), parms_.begin()); }
  const std::vector<double>& parms() const { return parms_; }
  // Only these parameters run the derivative recursions.
  void forwardOnly(const std::vector<int32_t>& flags) {
    std::copy(flags.begin(), flags.end(), active_.begin());
  }

  double value() {
    double f = kRtMissing;
    EXPECT_EQ(sspObjectiveB(run, &f), 0);
    return f;
  }
  std::vector<double> sensitivity(double* f = nullptr) {
    std::vector<double> g(parmCount());
    double local = kRtMissing;
    EXPECT_EQ(sspObjectiveGradB(run, f != nullptr ? f : &local, g.data()), 0);
    return g;
  }
  std::vector<double> adjoint(double* f = nullptr) {
    std::vector<double> g(parmCount());
    double local = kRtMissing;
    EXPECT_EQ(sspObjectiveAdjointB(run, f != nullptr ? f : &local, g.data()), 0);
    return g;
  }

  int32_t status = 0;
  int32_t builds = 0;
  FilterSystem system{};
  FilterData data{};
  FilterRun filterRun{};
  SspRunModel run{};
  SspRunObjective objective{};
  SspRunEstimates estimates{};
  std::vector<SspAdjointParmTerms> terms;

 private:
  struct SystemTable {
    StateSpaceSystemOps ops;  // first: the table pointer is the object
    HandObjective* owner;
  };
  struct ElementTable {
    StateBlockOps ops;
    HandObjective* owner;
  };
  struct StateRecord {
    FilterModelState state;
    HandObjective* owner;
  };
  // The matrices in place: the filter records point into them.
  void update(const Matrices& m) {
    m_.T = m.T, m_.Q = m.Q, m_.Z = m.Z, m_.H = m.H, m_.P0 = m.P0;
    std::copy(m.dT.begin(), m.dT.end(), m_.dT.begin());
    std::copy(m.dQ.begin(), m.dQ.end(), m_.dQ.begin());
    std::copy(m.dZ.begin(), m.dZ.end(), m_.dZ.begin());
    std::copy(m.dH.begin(), m.dH.end(), m_.dH.begin());
    std::copy(m.dP0.begin(), m.dP0.end(), m_.dP0.begin());
  }
  static HandObjective& of(const StateSpaceSystemOps* ops) {
    return *reinterpret_cast<const SystemTable*>(ops)->owner;
  }
  static HandObjective& of(const StateBlockOps* ops) {
    return *reinterpret_cast<const ElementTable*>(ops)->owner;
  }
  // Every pass starts its derivative records and accumulators from zero, dP from dP0.
  static void passStart(FilterModelState* s) {
    HandObjective& h = *reinterpret_cast<StateRecord*>(s)->owner;
    const int32_t p = s->elementCount, b = h.system.diffuseCount;
    for (ElementFilterRecord* set : {s->currentRecords, s->previousRecords})
      for (int32_t j = 0; j < p; ++j) {
        ElementFilterRecord& e = set[j];
        e.dx[0] = 0.0;
        e.dP[0] = 0.0;
        e.dK[0] = 0.0;
        if (b > 0) e.dA[0] = e.dS[0] = e.ds[0] = e.dE[0] = 0.0;
      }
    for (int32_t j = 0; j < p; ++j) {
      s->currentRecords[j].dP[0] = h.m_.dP0[j];
      h.noiseMoving_[j] = h.noiseBase_[j];
    }
    for (auto* v :
         {&h.collapsed_, &h.diffuse_, &h.terms_[0], &h.terms_[1], &h.terms_[2], &h.terms_[3]})
      std::fill(v->begin(), v->end(), 0.0);
  }

  Kind kind_;
  std::vector<double> y_;
  std::vector<double> parms_, lower_, upper_;
  Matrices m_;
  double x0_ = 0.0, a0_ = 1.0;
  FilterWorkspace* workspace_ = nullptr;
  FilterObsLayout layout_{};
  FilterObsData observations_{};
  FilterSystemData systemData_{};
  SystemTable systemTable_{};
  ElementTable elementTable_{};
  StateRecord state_{};
  ElementFilterRecord* records_ = nullptr;
  std::vector<int32_t> active_, kinds_;
  std::vector<double> collapsed_, diffuse_, work_, terms_[4];
  std::vector<std::vector<double>> noise_;
  std::vector<const double*> noiseBase_, noiseMoving_;
  std::vector<const double*> dZRows_, dZWork_;
  std::vector<DerivativeItemOutputs> dZOutputs_;
  std::vector<double> dZBuffers_;
  SspRunSystemOpsContext systemContext_{};
  SspRunBlockOpsContext blockContext_{};
  SspElement item_{};
  std::vector<SspBuiltinParm> builtins_;
  std::vector<double> covDeriv_, initialDeriv_;
  SspRunDerivTargets targets_{};
  std::vector<double> adjoint_, initialAdjoint_, inverse_, stepWork_, scores_;
  std::vector<double> finalGradient_, hessian_;
  std::vector<double> checkValues_[4];
  std::vector<int32_t> checkIndexes_[4];
};

std::vector<double> nile() { return {std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile)}; }
std::vector<double> scaledNile() {
  std::vector<double> y = nile();
  for (double& v : y) v = (v - 900.0) / 100.0;
  return y;
}

std::vector<double> vec(const double* p, size_t n) { return {p, p + n}; }

// Each entry to `tolerance` relative, or absolute below `scale`.
void expectNear(const std::vector<double>& got, const double* want, double tolerance,
                const char* what, double scale = 1.0) {
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tolerance * std::max(scale, std::fabs(want[i])))
        << what << " entry " << i;
}

class RunObjectiveTest : public HostTest {};

constexpr double kTolerance = 1e-7;
constexpr double kScale = 1e-3;

// The value at two points of each model, against the numpy filters.
TEST_F(RunObjectiveTest, ValueIsHalfTheDiffuseDeviance) {
  struct Case {
    Kind kind;
    const double* point;
    size_t size;
    double value;
  } cases[] = {{Kind::Level, ref::kLevelPoint0, 2, ref::kLevelValue0[0]},
               {Kind::Level, ref::kLevelPoint1, 2, ref::kLevelValue1[0]},
               {Kind::Ar, ref::kArPoint0, 4, ref::kArValue0[0]},
               {Kind::Ar, ref::kArPoint1, 4, ref::kArValue1[0]}};
  for (const Case& c : cases) {
    HandObjective h(services_, c.kind, c.kind == Kind::Level ? nile() : scaledNile(),
                    vec(c.point, c.size));
    ASSERT_EQ(h.status, 0);
    EXPECT_NEAR(h.value(), c.value, 1e-10 * c.value);
    EXPECT_NEAR(h.objective.lastObjective, c.value, 1e-10 * c.value);
    EXPECT_GE(h.builds, 1);
  }
}

// Both gradients against the numpy differences; the adjoint with every flag combination the
// models allow: no parameter in the derivative recursions, and the transition parameter kept
// there (it reaches nothing the smoother forms score).
TEST_F(RunObjectiveTest, SensitivityAndAdjointGradientsEqualDifferences) {
  struct Case {
    Kind kind;
    const double* point;
    size_t size;
    const double* gradient;
    std::vector<int32_t> adjointForward;
  } cases[] = {{Kind::Level, ref::kLevelPoint0, 2, ref::kLevelGradient0, {0, 0}},
               {Kind::Level, ref::kLevelPoint1, 2, ref::kLevelGradient1, {0, 0}},
               {Kind::Level, ref::kLevelPoint1, 2, ref::kLevelGradient1, {1, 0}},
               {Kind::Ar, ref::kArPoint0, 4, ref::kArGradient0, {0, 1, 0, 0}},
               {Kind::Ar, ref::kArPoint1, 4, ref::kArGradient1, {0, 1, 0, 0}},
               {Kind::Ar, ref::kArPoint1, 4, ref::kArGradient1, {1, 1, 0, 1}}};
  for (const Case& c : cases) {
    HandObjective h(services_, c.kind, c.kind == Kind::Level ? nile() : scaledNile(),
                    vec(c.point, c.size));
    ASSERT_EQ(h.status, 0);
    double f = 0.0;
    // The extrapolated differences of the numpy function are good to about 1e-11 absolute;
    // near the level model's optimum the gradient is close to 0, so the comparison is
    // absolute below 1e-3 there.
    expectNear(h.sensitivity(&f), c.gradient, kTolerance, "sensitivity", kScale);
    EXPECT_NEAR(f, h.value(), 1e-12 * std::fabs(f));
    h.forwardOnly(c.adjointForward);
    expectNear(h.adjoint(&f), c.gradient, kTolerance, "adjoint", kScale);
    EXPECT_NEAR(f, h.value(), 1e-12 * std::fabs(f));
  }
}

// The level variance from the smoother sums (a diagonal STATE covariance): the smoothing pass
// replaces its entry, the irregular variance keeps the derivative recursions'. A STATE item
// whose covariance has the scalar form keeps the recursions' value.
TEST_F(RunObjectiveTest, SmootherParametersTakeTheSmootherSums) {
  const int32_t smootherParms[] = {0};
  for (const int32_t form : {kSspFormDiagonal, kSspFormFull, kSspFormIdentity}) {
    HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint1, 2));
    ASSERT_EQ(h.status, 0);
    h.run.model.stateRecords[0].cov.form = form;
    h.objective.smootherParmCount = 1;
    h.objective.smootherParms = smootherParms;
    // The scalar form: the derivative recursions still serve the parameter.
    h.forwardOnly({form == kSspFormIdentity ? 1 : 0, 1});
    expectNear(h.sensitivity(), ref::kLevelGradient1, kTolerance, "smoother sums", kScale);
  }
}

// Repeated evaluations start afresh: the accumulators, sums and scores of a pass do not carry
// into the next, and a point moved and moved back gives the same gradient.
TEST_F(RunObjectiveTest, EvaluationsDoNotAccumulate) {
  HandObjective h(services_, Kind::Ar, scaledNile(), vec(ref::kArPoint0, 4));
  ASSERT_EQ(h.status, 0);
  h.forwardOnly({0, 1, 0, 0});
  const std::vector<double> first = h.adjoint();
  h.setParms(ref::kArPoint1);
  h.adjoint();
  h.sensitivity();
  h.setParms(ref::kArPoint0);
  const std::vector<double> again = h.adjoint();
  for (size_t i = 0; i < first.size(); ++i) EXPECT_DOUBLE_EQ(again[i], first[i]);
}

// A failing builder ends every evaluation with its status and the missing value.
TEST_F(RunObjectiveTest, AFailedBuildGivesTheMissingValue) {
  HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint0, 2));
  ASSERT_EQ(h.status, 0);
  h.objective.passes.buildSystem = [](void*, SspRunModel&, int32_t, double, int32_t, int32_t) {
    return 77;
  };
  double f = 0.0;
  std::vector<double> g(2);
  EXPECT_EQ(sspObjectiveB(h.run, &f), 77);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_EQ(sspObjectiveGradB(h.run, &f, g.data()), 77);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_EQ(sspObjectiveAdjointB(h.run, &f, g.data()), 77);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_TRUE(rtIsMissing(h.objective.lastObjective));
}

// An overflow trap inside an evaluation (the builder's exponential past 709.78) ends it at its
// recovery point with the trap's code and the missing value; the next evaluation starts afresh
// and gives the value of the point, with the same gradients as before the trap.
TEST_F(RunObjectiveTest, ATrapEndsOneEvaluationOnly) {
  HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint1, 2));
  ASSERT_EQ(h.status, 0);
  const double before = h.value();
  const std::vector<double> sensitivity = h.sensitivity(), adjoint = h.adjoint();
  // The hand builder behind one that first takes an exponential out of range when asked.
  static bool overflow = false;
  static SspRunPassHooks kept;
  kept = h.objective.passes;
  h.objective.passes.buildSystem = [](void* user, SspRunModel& r, int32_t t, double spacing,
                                      int32_t first, int32_t derivatives) {
    if (overflow) rtExp(710.0);
    return kept.buildSystem(user, r, t, spacing, first, derivatives);
  };
  const int32_t trap = static_cast<int32_t>(kTrapFloatOverflow);
  std::vector<double> g(2);
  overflow = true;
  double f = 0.0;
  EXPECT_EQ(sspObjectiveB(h.run, &f), trap);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_TRUE(rtIsMissing(h.objective.lastObjective));
  EXPECT_EQ(sspObjectiveGradB(h.run, &f, g.data()), trap);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_EQ(sspObjectiveAdjointB(h.run, &f, g.data()), trap);
  EXPECT_TRUE(rtIsMissing(f));
  overflow = false;
  EXPECT_EQ(h.value(), before);
  EXPECT_EQ(h.objective.lastObjective, before);
  expectNear(h.sensitivity(), sensitivity.data(), 1e-13, "sensitivity after the trap");
  expectNear(h.adjoint(), adjoint.data(), 1e-13, "adjoint after the trap");
}

TEST(RunFilterOptions, ResetsKeepOnlyTheWorkspaceAndUnit) {
  FilterRun run{};
  auto* workspace = reinterpret_cast<FilterWorkspace*>(&run);
  run.workspace = workspace;
  run.varianceUnit = 4.0;
  run.collapseWhileFiltering = 1;
  run.smoothedState = 1;
  run.gradientRun = 1;
  run.smootherGradientRun = 1;
  run.userContext = &run;
  sspClearFilterRun(run);
  EXPECT_EQ(run.workspace, workspace);
  EXPECT_EQ(run.varianceUnit, 4.0);
  EXPECT_EQ(run.tolerance, 1.053671212772351e-8);
  EXPECT_EQ(run.collapseWhileFiltering, 0);
  EXPECT_EQ(run.smoothedState, 0);
  EXPECT_EQ(run.userContext, nullptr);
  EXPECT_EQ(run.gradientRun, 0);
  EXPECT_EQ(run.smootherGradientRun, 0);
}

// The Nile local level, in hundreds, estimated by both optimizers with both gradients: the
// estimates of the exact diffuse likelihood (scipy, on the series in its own units: the
// variances scale by 1e-4, the half deviance drops by 0.5 (n - 1) log 1e4), the Hessian and
// verdict in the estimates record; the extension also with its truncated Newton method
// (techniques 5 and 7) and multiple starts. (In its own units the likelihood is so flat in the
// variances that the extension's gradient criterion, relative to the objective, stops early.)
TEST_F(RunObjectiveTest, OptimizersFindTheNileEstimates) {
  struct Case {
    int32_t optimizer;
    int32_t adjoint;
    int32_t technique = 0;
    int32_t multiStart = 0;
  } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0, 7}, {1, 1, 5}, {1, 0, 0, 1}};
  std::vector<double> y = nile();
  for (double& v : y) v /= 100.0;
  const double estimates[] = {ref::kLevelEstimates[0] * 1e-4, ref::kLevelEstimates[1] * 1e-4};
  const double minimum = ref::kLevelMinimum[0] - 0.5 * (y.size() - 1) * std::log(1e4);
  for (const Case& c : cases) {
    HandObjective h(services_, Kind::Level, y, {0.1, 1.0});
    ASSERT_EQ(h.status, 0);
    h.objective.optimizerChoice = c.optimizer;
    h.objective.useAdjoint = c.adjoint;
    h.objective.technique = c.technique;
    h.objective.extOption7000 = h.objective.extOption7020 = c.multiStart;
    if (c.adjoint != 0) h.forwardOnly({0, 0});
    ASSERT_EQ(sspOptimizeB(h.run), 0) << c.optimizer << c.adjoint << c.technique;
    EXPECT_EQ(h.objective.optStatus, 0);
    // The optimizers stop at a gradient of about 1e-6 relative: the estimates to 1e-4.
    expectNear(h.parms(), estimates, 1e-4, "estimates");
    EXPECT_NEAR(h.objective.lastObjective, minimum, 1e-8 * std::fabs(minimum));
    EXPECT_GT(h.objective.optIterations, 0);
    EXPECT_EQ(h.estimates.optStatus, 0);
    EXPECT_EQ(h.estimates.parmHessian, h.objective.parmHessian);
    // The Hessian of half the deviance: positive definite at the optimum.
    const double* H = h.objective.parmHessian;
    EXPECT_GT(H[0], 0.0);
    EXPECT_GT(H[0] * H[2] - H[1] * H[1], 0.0);
  }
}

// The gradient checks at the start and at the solution: every parameter examined, the analytic
// gradient against the differences.
TEST_F(RunObjectiveTest, GradientChecksCompareWithDifferences) {
  HandObjective h(services_, Kind::Ar, scaledNile(), vec(ref::kArPoint1, 4));
  ASSERT_EQ(h.status, 0);
  for (const int32_t kind : {kSspCheckCentral, kSspCheckForward}) {
    SspGradCheckStore& store = h.objective.checks[0];
    ASSERT_EQ(sspGradientCheckB(h.run, kind, store), 0);
    ASSERT_EQ(store.count, 4);
    for (int32_t e = 0; e < 4; ++e) {
      EXPECT_EQ(store.indexes[e], e);
      EXPECT_NEAR(store.values[e], ref::kArGradient1[e], 2e-6 * std::fabs(ref::kArGradient1[e]));
      const double tolerance = kind == kSspCheckCentral ? 1e-6 : 1e-4;
      EXPECT_NEAR(store.values[4 + e], store.values[e], tolerance * std::fabs(store.values[e]));
    }
    for (int32_t e = 0; e < 4; ++e) EXPECT_EQ(h.parms()[e], ref::kArPoint1[e]);
  }
  // A parameter on its bound is left out of the central check and stepped inwards by the
  // forward one.
  std::vector<double> atBound = vec(ref::kArPoint1, 4);
  atBound[1] = 0.999;
  h.setParms(atBound.data());
  SspGradCheckStore& store = h.objective.checks[1];
  ASSERT_EQ(sspGradientCheckB(h.run, kSspCheckCentral, store), 0);
  EXPECT_EQ(store.count, 3);
  EXPECT_EQ(store.indexes[1], 2);
  ASSERT_EQ(sspGradientCheckB(h.run, kSspCheckForward, store), 0);
  EXPECT_EQ(store.count, 4);
}

TEST_F(RunObjectiveTest, OptimizerRunKeepsTheChecks) {
  HandObjective h(services_, Kind::Level, nile(), {1000.0, 10000.0});
  ASSERT_EQ(h.status, 0);
  h.objective.gradCheck = 1;
  h.objective.iterHistory = 1;
  ASSERT_EQ(sspOptimizeB(h.run), 0);
  for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(h.estimates.checks[slot].count, 2) << slot;
  EXPECT_NE(h.objective.iterationList, nullptr);
}

}  // namespace

namespace {

// An engine object that records the options it was given and answers its run with a fixed
// result, calling the value callback once so that the run model sees an evaluation.
struct FakeEngine {
  OptimizerObject object{};
  OptimizerMethods methods{};
  OptimizerOptions applied{};
  int32_t result = 0;
  int32_t finished = 0;
  void* model = nullptr;  // the model the callbacks' objective source names while it runs
  std::vector<double> gradient = std::vector<double>(2, 0.0);
  std::vector<double> second = {4.0, 1.0, 3.0};

  static FakeEngine& of(OptimizerObject* o) { return *static_cast<FakeEngine*>(o->implementation); }
  FakeEngine() {
    object.methods = &methods;
    object.implementation = this;
    object.result.gradient = gradient.data();
    methods.reset = [](OptimizerObject*) {};
    methods.applyOptions = [](OptimizerObject* o, const OptimizerOptions* given,
                              OptimizerOptions* kept, OptimizerMethods*) {
      of(o).applied = *given;
      *kept = *given;
      return 0;
    };
    methods.run = [](OptimizerObject* o) {
      of(o).model = static_cast<const SspObjectiveSource*>(o->options.context)->model;
      o->callbacks.objective(o);
      o->counters.iterations = 7.9;
      return of(o).result;
    };
    methods.finish = [](OptimizerObject* o) {
      FakeEngine& e = of(o);
      ++e.finished;
      o->secondDerivatives = {2, e.second.data()};
      e.gradient = {0.25, -0.5};
    };
  }
};

class RunEngineOptionsTest : public RunObjectiveTest {};

TEST_F(RunEngineOptionsTest, LimitsToleranceAndVerdict) {
  struct Case {
    int32_t maxIter, valueOnly;
    double storedTolerance;  // missing: no stored options
    int32_t result;
    double iterations, calls, tolerance;
    int32_t status, verdict, finished;
  } cases[] = {
      {-1, 0, kRtMissing, 0, 50, 1500, kRtMissing, 0, 0, 1},
      {120, 0, kRtMissing, 1, 120, 4500, kRtMissing, 0, 0, 1},
      {-1, 1, 1e-6, -5, 50, 1500, 1.053671212772351e-8, 0, 1, 1},
      {-1, 1, 1e-9, -8, 50, 1500, 1e-9, 0, 2, 1},
      {-1, 1, kRtMissing, -9, 50, 1500, 1.053671212772351e-8, 0, 2, 1},
      {-1, 0, kRtMissing, -12, 50, 1500, kRtMissing, -12, 3, 0},
  };
  for (const Case& c : cases) {
    HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint0, 2));
    ASSERT_EQ(h.status, 0);
    FakeEngine engine;
    engine.result = c.result;
    void* kept = h.run.optimizer;
    h.run.optimizer = &engine.object;
    OptimizerOptions stored{};
    sspDefaultOptimizerOptions(stored);
    if (!rtIsMissing(c.storedTolerance)) {
      stored.functionTolerance = c.storedTolerance;
      h.objective.storedOptions = &stored;
    }
    h.objective.maxIter = c.maxIter;
    h.objective.valueOnly = c.valueOnly;
    EXPECT_EQ(sspOptimizeB(h.run), c.status);
    h.run.optimizer = kept;
    EXPECT_EQ(engine.applied.maxIterations, c.iterations);
    EXPECT_EQ(engine.applied.maxFunctionCalls, c.calls);
    EXPECT_EQ(engine.model, &h.run);
    EXPECT_EQ(engine.applied.coordinates, h.run.model.parmValues);
    EXPECT_EQ(engine.applied.technique,
              c.valueOnly != 0 ? kOptimizerTechniqueNoGradient : kOptimizerTechniqueGradient);
    if (rtIsMissing(c.tolerance))
      EXPECT_TRUE(rtIsMissing(engine.applied.functionTolerance));
    else
      EXPECT_EQ(engine.applied.functionTolerance, c.tolerance);
    EXPECT_EQ(h.objective.optStatus, c.verdict);
    EXPECT_EQ(h.objective.optIterations, 7);
    EXPECT_EQ(h.objective.optFunctionCalls, 1);
    EXPECT_EQ(engine.finished, c.finished);
    // The covariance step's Hessian and gradient, and the callbacks removed again.
    if (c.finished != 0) {
      EXPECT_EQ(h.objective.parmHessian[0], 4.0);
      EXPECT_EQ(h.objective.parmHessian[2], 3.0);
      EXPECT_EQ(h.objective.finalGradient[1], -0.5);
    }
    EXPECT_EQ(engine.object.callbacks.objective, nullptr);
    EXPECT_EQ(engine.object.callbacks.gradient, nullptr);
  }
}

// An engine without a run operation.
TEST_F(RunEngineOptionsTest, MissingOperationsGiveTheirStatus) {
  HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint0, 2));
  ASSERT_EQ(h.status, 0);
  FakeEngine engine;
  engine.methods.run = nullptr;
  void* kept = h.run.optimizer;
  h.run.optimizer = &engine.object;
  EXPECT_EQ(sspOptimizeB(h.run), kSspRunOptNoOperation);
  h.run.optimizer = kept;
}

}  // namespace

namespace {

// The work arrays and the adjoint terms of the objective record from the run's parameter
// records: a named loading parameter, a STATE variance, an IRREG variance in the observation
// noise and one carried as a state.
TEST_F(RunObjectiveTest, PreparationClassifiesTheParameters) {
  SspRunModel run{};
  const char zeros[24] = {};
  HostPool* pool = services_->createPool(services_, zeros, nullptr, "objective-setup-test");
  SspBuiltinParm builtins[3] = {};
  builtins[0].place.ownerKind = 0;
  builtins[1].place.ownerKind = 2;
  builtins[1].place.owner = 0;
  builtins[2].place.ownerKind = 2;
  builtins[2].place.owner = 1;
  run.model.parmCount = 4;
  run.model.namedParmCount = 1;
  run.model.unnamedParmCount = 3;
  run.model.unnamedParmRecords = builtins;
  const double dZ = 1.0, dH[3] = {1, 1, 1};
  const double* rows[4] = {&dZ, nullptr, nullptr, nullptr};
  const double* noise[4] = {nullptr, nullptr, dH, nullptr};
  FilterObsLayout layout{};
  layout.n = 3;
  FilterObsData observations{};
  observations.derivativeItemCount = 4;
  observations.derivativeRows = rows;
  FilterData data{};
  data.layout = &layout;
  data.observations = &observations;
  const int32_t irregularState[2] = {-1, 4};
  SspRunDerivTargets targets{};
  targets.irregularState = irregularState;
  targets.irregularCount = 2;
  const double spacings[3] = {1.0, 1.0, 2.0};
  SspRunObjective objective{};
  objective.fitData = &data;
  objective.targets = &targets;
  objective.noiseDerivatives = noise;
  objective.spacings = spacings;
  SspAdjointParmTerms terms[4];
  ASSERT_EQ(sspPrepareRunObjectiveB(run, objective, pool, 5, terms), 0);
  EXPECT_EQ(objective.parmTerms, terms);
  const int expected[4][5] = {
      // noise, loading, disturbance, initial, per step
      {0, 1, 1, 1, 1},
      {0, 0, 1, 1, 1},
      {1, 0, 0, 0, 0},
      {0, 0, 1, 1, 1},
  };
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(terms[j].entersNoise, expected[j][0]) << j;
    EXPECT_EQ(terms[j].entersLoading, expected[j][1]) << j;
    EXPECT_EQ(terms[j].entersDisturbance, expected[j][2]) << j;
    EXPECT_EQ(terms[j].entersInitial, expected[j][3]) << j;
    EXPECT_EQ(terms[j].spacingDependent, expected[j][4]) << j;
  }
  for (const SspGradCheckStore& store : objective.checks) {
    EXPECT_NE(store.values, nullptr);
    EXPECT_NE(store.indexes, nullptr);
  }
  // Equal spacings: nothing traced per step.
  const double equal[3] = {1.0, 2.0, 2.0};
  objective.spacings = equal;
  sspRunParmTermsB(run, objective, terms);
  for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(terms[j].spacingDependent, 0) << j;
  pool->release(pool);
}

}  // namespace

namespace {

// Storage mode 3: the adjoint pass also leaves the blockwise inverse of Q (the level's 1 / q);
// the gradient is the same.
TEST_F(RunObjectiveTest, AdjointInStorageModeThreeFormsTheDisturbanceInverse) {
  HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint1, 2));
  ASSERT_EQ(h.status, 0);
  h.forwardOnly({0, 0});
  h.run.model.stateRecords[0].used = 1;
  std::vector<double> work(8, 0.0);
  h.objective.inverseWork = work.data();
  h.objective.smoothingStorageMode = 3;
  expectNear(h.adjoint(), ref::kLevelGradient1, kTolerance, "mode 3", kScale);
  EXPECT_NEAR(h.objective.disturbanceInverse[0], 1.0 / ref::kLevelPoint1[0], 1e-15);
}

TEST(RunObjectiveSettings, ComeFromTheRunOptions) {
  SspRunModel run{};
  run.procOptions[1] = 1;    // the engine object switched off
  run.procOptions[5] = 7;    // technique
  run.procOptions[6] = 120;  // iterations
  run.procOptions[7] = 1;    // multiple starts
  run.procOptions[9] = 5;    // their count
  run.procOptions[14] = 1;   // adjoint
  run.procOptions[18] = 1;   // gradient checks
  SspRunObjective o{};
  sspRunObjectiveSettingsB(run, o);
  EXPECT_EQ(o.optimizerChoice, 1);
  EXPECT_EQ(o.technique, 7);
  EXPECT_EQ(o.maxIter, 120);
  EXPECT_EQ(o.extOption7000, 1);
  EXPECT_EQ(o.extOption7020, 1);
  EXPECT_EQ(o.useAdjoint, 1);
  EXPECT_EQ(o.gradCheck, 1);
  EXPECT_EQ(o.storedOptions, nullptr);
  run.adjointDisabled = 1;
  sspRunObjectiveSettingsB(run, o);
  EXPECT_EQ(o.useAdjoint, 0);
}

}  // namespace

namespace {

// The chain rule of an ARMA TREND's AR coefficients: the entries of the two coefficients
// (after one named parameter and one unnamed one) become sum_j g_j dphi_j / dpacf_k. The layout
// numbers the coefficients among all parameters, named ones first: their first is number 2.
TEST(RunGradientTransform, ChainRuleOfTheArmaTrendCoefficients) {
  double row0[] = {1.0, 0.5}, row1[] = {-2.0, 3.0};
  double* rows[] = {row0, row1};
  double pacfWork[2] = {};
  SspArmaSlots slots{};
  slots.coefDerivs[0] = rows;
  slots.pacfWork = pacfWork;
  SspArimaSeries series{};
  series.term.p = 2;
  series.term.arEstimated = 1;
  series.term.firstParm[0] = 2;
  for (int32_t part = 1; part < 4; ++part) series.term.firstParm[part] = -1;
  series.term.slots = &slots;
  SspTrend trend{};
  trend.kind = kSspTrendArma;
  trend.used = 1;
  trend.seriesCount = 1;
  trend.series = &series;
  SspModelPart model{};
  model.namedParmCount = 1;
  model.trendCount = 1;
  model.trendRecords = &trend;
  double gradient[] = {9.0, 7.0, 2.0, 4.0};
  sspGradTrendTransformB(model, gradient);
  EXPECT_EQ(gradient[0], 9.0);
  EXPECT_EQ(gradient[1], 7.0);
  EXPECT_EQ(gradient[2], 2.0 * 1.0 + 4.0 * 0.5);
  EXPECT_EQ(gradient[3], 2.0 * -2.0 + 4.0 * 3.0);
  // An unused item is left alone.
  trend.used = 0;
  sspGradTrendTransformB(model, gradient);
  EXPECT_EQ(gradient[3], 8.0);
}

}  // namespace

namespace {

// Five missing values: their time points add nothing to the observation scores but their
// r r' - N still counts; both gradients against the numpy differences.
TEST_F(RunObjectiveTest, MissingValuesInBothGradients) {
  std::vector<double> y = nile();
  std::fill(y.begin() + 10, y.begin() + 15, kRtMissing);
  HandObjective h(services_, Kind::Level, y, vec(ref::kLevelPoint1, 2));
  ASSERT_EQ(h.status, 0);
  EXPECT_NEAR(h.value(), ref::kLevelGappyValue[0], 1e-10 * ref::kLevelGappyValue[0]);
  expectNear(h.sensitivity(), ref::kLevelGappyGradient, kTolerance, "sensitivity", kScale);
  h.forwardOnly({0, 0});
  expectNear(h.adjoint(), ref::kLevelGappyGradient, kTolerance, "adjoint", kScale);
}

}  // namespace

namespace {

// A set-time failure the engine's system table records (the filter cannot stop on it) fails
// the evaluation; the next evaluation clears it first.
TEST_F(RunObjectiveTest, ASetTimeFailureOfTheEngineFailsThePass) {
  HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint0, 2));
  ASSERT_EQ(h.status, 0);
  SspRunEngine engine;
  h.objective.engine = &engine;
  StateSpaceSystemOps& ops = *const_cast<StateSpaceSystemOps*>(h.system.ops);
  static SspRunEngine* failing = nullptr;
  failing = &engine;
  ops.timeVarying = 1;
  ops.setTime = [](const StateSpaceSystemOps*, FilterSystemStep* step, int32_t) {
    if (failing != nullptr && step->time == 3) failing->system.status = 5;
  };
  double f = 0.0;
  std::vector<double> g(2);
  EXPECT_EQ(sspObjectiveB(h.run, &f), 5);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_EQ(sspObjectiveAdjointB(h.run, &f, g.data()), 5);
  failing = nullptr;
  EXPECT_EQ(sspObjectiveB(h.run, &f), 0);
  EXPECT_NEAR(f, ref::kLevelValue0[0], 1e-10 * ref::kLevelValue0[0]);
}

}  // namespace

namespace {

// The optimizer extension as a recording stand-in: the options and the start it is given, a
// run that leaves the start as the solution, and a convergence code, gradient and covariance
// (or failures) chosen by the case. Its covariance is [[2, 0.5], [0.5, 1]], whose inverse
// [[1, -0.5], [-0.5, 2]] / 1.75 is the Hessian the run must report.
struct FakeDoltan {
  DoltanService service{};
  std::vector<std::pair<int32_t, int32_t>> options;
  std::vector<double> start;
  int32_t convergence = 10, gradientStatus = 0, covarianceStatus = 0;
  bool createFails = false, destroyed = false, released = false;
  int32_t problemDerivatives = 0, problemCount = 0;

  static FakeDoltan* self;
  static DoltanInstance* instance() { return reinterpret_cast<DoltanInstance*>(self); }

  FakeDoltan() {
    self = this;
    service.release = [](DoltanService*) { self->released = true; };
    service.createInstance = [](DoltanService*, int32_t mode, HostMessageSink*) {
      return self->createFails || mode != kDoltanModeMinimize ? nullptr : instance();
    };
    service.destroyInstance = [](DoltanService*, DoltanInstance*) { self->destroyed = true; };
    service.attachLog = [](DoltanInstance*, DoltanLogHandler*) { return int32_t{0}; };
    service.detachLog = [](DoltanInstance*) { return int32_t{0}; };
    service.defineProblem = [](DoltanInstance*, int32_t count, int32_t objectives,
                               int32_t derivatives, const double*, const double*) {
      self->problemCount = count;
      self->problemDerivatives = derivatives;
      return objectives == 1 ? int32_t{0} : int32_t{1};
    };
    service.setObjective = [](DoltanInstance*, DoltanObjective, void*) { return int32_t{0}; };
    service.setIntegerOption = [](DoltanInstance*, int32_t number, int32_t value) {
      self->options.emplace_back(number, value);
      return int32_t{0};
    };
    service.setArray = [](DoltanInstance*, int32_t number, const double* values, int32_t count) {
      if (number != kDoltanArrayStart) return int32_t{1};
      self->start.assign(values, values + count);
      return int32_t{0};
    };
    service.run = [](DoltanInstance*) { return int32_t{0}; };
    service.integerResult = [](DoltanInstance*, int32_t number, int32_t* value) {
      *value = number == kDoltanResultConvergence  ? self->convergence
               : number == kDoltanResultIterations ? 9
                                                   : 4;
      return int32_t{0};
    };
    service.getArray = [](DoltanInstance*, int32_t number, double* values, int32_t count) {
      if (number != kDoltanArraySolution || count != static_cast<int32_t>(self->start.size()))
        return int32_t{1};
      std::copy(self->start.begin(), self->start.end(), values);
      return int32_t{0};
    };
    service.fetchGradient = [](DoltanInstance*, double* gradient, int32_t count) {
      for (int32_t i = 0; i < count; ++i) gradient[i] = 0.25 * (i + 1);
      return self->gradientStatus;
    };
    service.fetchCovariance = [](DoltanInstance*, double* packed, int32_t count) {
      if (count != 2) return int32_t{1};
      packed[0] = 2.0;
      packed[1] = 0.5;
      packed[2] = 1.0;
      return self->covarianceStatus;
    };
  }
  int32_t option(int32_t number) const {
    for (const auto& [n, v] : options)
      if (n == number) return v;
    return -1;
  }
};
FakeDoltan* FakeDoltan::self = nullptr;

class RunExtensionBranchTest : public HostTest {};

// The options the extension branch sets by technique, limit and switches, its convergence
// codes mapped to the verdict, and the post-solution steps' statuses.
TEST_F(RunExtensionBranchTest, OptionsVerdictAndPostSolutionSteps) {
  struct Case {
    int32_t technique, maxIter, multiStart, startCount, history;
    int32_t convergence, gradientStatus, covarianceStatus;
    int32_t technique160, memory5060, multi7000, count7020, limit110, history150;
    int32_t verdict, status;
  } cases[] = {
      {7, -1, 1, 1, 1, 11, 0, 0, 11, 10, 1, 8, 200, 1, 11, 0},
      {5, 120, 1, 0, 0, 12, 0, 0, 11, 3, 1, -1, 120, 0, 0, 0},
      {0, 0, 0, 1, 0, 102, 0, 0, 10, 3, -1, -1, 0, 0, 0, 0},
      {2, 50, 0, 0, 0, 101, 1, 0, 10, 3, -1, -1, 50, 0, 3, kSspRunOptNoGradient},
      {1, 50, 0, 0, 0, 35, 0, 5, 10, 3, -1, -1, 50, 0, 2, kSspRunOptNoHessian},
      {3, 50, 0, 0, 0, 100, 1, 5, 10, 3, -1, -1, 50, 0, 2, kSspRunOptNoGradient},
      {3, 50, 0, 0, 0, 14, 0, 0, 10, 3, -1, -1, 50, 0, 3, 0},
      {3, 50, 0, 0, 0, 33, 0, 0, 10, 3, -1, -1, 50, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convergence);
    HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint1, 2));
    ASSERT_EQ(h.status, 0);
    FakeDoltan fake;
    fake.convergence = c.convergence;
    fake.gradientStatus = c.gradientStatus;
    fake.covarianceStatus = c.covarianceStatus;
    HostServices host = *services_;
    static DoltanService* served = nullptr;
    served = &fake.service;
    host.loadExtension = [](HostServices*, const char16_t* name, int64_t length,
                            HostMessageSink*) -> void* {
      return std::u16string_view(name, static_cast<size_t>(length)) == u"vxdoltan" ? served
                                                                                   : nullptr;
    };
    h.objective.services = &host;
    h.objective.optimizerChoice = 1;
    h.objective.technique = c.technique;
    h.objective.maxIter = c.maxIter;
    h.objective.extOption7000 = c.multiStart;
    h.objective.extOption7020 = c.startCount;
    h.objective.iterHistory = c.history;
    std::fill(h.objective.finalGradient, h.objective.finalGradient + 2, -7.0);
    EXPECT_EQ(sspOptimizeB(h.run), c.status);
    ASSERT_EQ(h.estimates.parmUnits, nullptr);  // the search runs in the model's units
    EXPECT_EQ(fake.problemCount, 2);
    EXPECT_EQ(fake.problemDerivatives, 3);
    EXPECT_EQ(fake.option(160), c.technique160);
    EXPECT_EQ(fake.option(5060), c.memory5060);
    EXPECT_EQ(fake.option(7000), c.multi7000);
    EXPECT_EQ(fake.option(7020), c.count7020);
    EXPECT_EQ(fake.option(110), c.limit110);
    EXPECT_EQ(fake.option(150), c.history150);
    ASSERT_EQ(fake.start.size(), 2u);
    EXPECT_EQ(fake.start[0], ref::kLevelPoint1[0]);
    EXPECT_EQ(fake.start[1], ref::kLevelPoint1[1]);
    EXPECT_EQ(h.objective.optStatus, c.verdict);
    EXPECT_EQ(h.objective.optIterations, 9);
    EXPECT_EQ(h.parms()[0], ref::kLevelPoint1[0]);
    // Both post-solution steps run whatever the first gives.
    if (c.gradientStatus == 0) {
      EXPECT_EQ(h.objective.finalGradient[0], 0.25);
      EXPECT_EQ(h.objective.finalGradient[1], 0.5);
    } else {
      EXPECT_EQ(h.objective.finalGradient[0], -7.0);
    }
    if (c.covarianceStatus == 0) {
      EXPECT_NEAR(h.objective.parmHessian[0], 1.0 / 1.75, 1e-14);
      EXPECT_NEAR(h.objective.parmHessian[1], -0.5 / 1.75, 1e-14);
      EXPECT_NEAR(h.objective.parmHessian[2], 2.0 / 1.75, 1e-14);
    }
    EXPECT_TRUE(fake.destroyed);
    EXPECT_TRUE(fake.released);
  }
  // No instance: -1, the extension released again; no extension at all: -1.
  {
    HandObjective h(services_, Kind::Level, nile(), vec(ref::kLevelPoint1, 2));
    ASSERT_EQ(h.status, 0);
    FakeDoltan fake;
    fake.createFails = true;
    HostServices host = *services_;
    static DoltanService* served = nullptr;
    served = &fake.service;
    host.loadExtension = [](HostServices*, const char16_t*, int64_t, HostMessageSink*) -> void* {
      return served;
    };
    h.objective.services = &host;
    h.objective.optimizerChoice = 1;
    EXPECT_EQ(sspOptimizeB(h.run), kSspRunOptUnavailable);
    EXPECT_TRUE(fake.released);
    EXPECT_FALSE(fake.destroyed);
    host.loadExtension = [](HostServices*, const char16_t*, int64_t, HostMessageSink*) -> void* {
      return nullptr;
    };
    EXPECT_EQ(sspOptimizeB(h.run), kSspRunOptUnavailable);
    EXPECT_GE(h.objective.optSeconds, 0.0);
  }
}

}  // namespace
