// The filter runs from a saved state: a pass over the first part of a series that saves its
// predicted state, then a pass over the rest from that state, must give the one-step
// predictions, their variances and the likelihood sums of a single pass over the whole series.
// Reference: the Nile local level (variances 1469.1 and 15099) filtered by the plain scalar
// Kalman recursion written out in this file, with the exact diffuse start a_2 = y_1,
// P_2 = H + Q; and a local linear trend, checked against the shared filter's own single pass.
// Also the stored-model system table: a random-walk element laid out as a stored-model run,
// built by the system builder and pulled through the table, filters the Nile series as the
// scalar recursion does.
#include "procs/statespace/stored/run_filter_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/stored/run_system_ops.h"
#include "runtime/missing.h"
#include "ssm_final_runs_reference.h"
#include "ssm_run_layout_fixture.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"

namespace {

using namespace ssm;

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// A time-invariant system of m states and b diffuse columns observed one series at a time.
struct Model {
  int32_t m = 1, b = 1;
  std::vector<double> T, Tt, Q, Z, H, x0, P0, A0;
};

Model localLevel() {
  Model s;
  s.T = {1.0};
  s.Q = {1469.1};
  s.Z = {1.0};
  s.H = {15099.0};
  s.x0 = {0.0};
  s.P0 = {0.0};
  s.A0 = {1.0};
  s.Tt = s.T;
  return s;
}

Model localLinearTrend() {
  Model s;
  s.m = 2;
  s.b = 2;
  s.T = {1, 1, 0, 1};
  s.Tt = {1, 0, 1, 1};
  s.Q = {1200.0, 0.0, 35.0};
  s.Z = {1, 0};
  s.H = {14000.0};
  s.x0 = {0, 0};
  s.P0 = {0, 0, 0};
  s.A0 = {1, 0, 0, 1};
  return s;
}

// What a pass produced per time point.
struct Outputs {
  std::vector<double> prediction, variance, error;
};

// The filter records of one pass over `y` (missing values allowed).
class Pass {
 public:
  Pass(const Model& model, std::vector<double> y) : s_(model), y_(std::move(y)) {
    const int32_t n = static_cast<int32_t>(y_.size());
    scratch_.assign(static_cast<size_t>(packedSize(s_.m)), 0.0);
    layout_.n = n;
    layout_.constantCount = 1;
    status = ssnAllocFilterWorkspace(pool_, &layout_, s_.m, s_.b, kWorkspaceObservations, 0, 0,
                                     &workspace_);
    ops_.context = this;
    ops_.transitionTimesColumns = [](const StateSpaceSystemOps* o, const double* in, int32_t c,
                                     double* out) {
      const Pass& p = of(o);
      ssnMatMul(out, p.s_.T.data(), in, p.s_.m, p.s_.m, c);
    };
    ops_.transposedTimesColumns = [](const StateSpaceSystemOps* o, const double* in, int32_t c,
                                     double* out) {
      const Pass& p = of(o);
      ssnMatMul(out, p.s_.Tt.data(), in, p.s_.m, p.s_.m, c);
    };
    ops_.propagateCovariance = [](const StateSpaceSystemOps* o, const double* P, double* out,
                                  int32_t add) {
      Pass& p = of(o);
      ssnPackedSandwich(p.scratch_.data(), p.s_.T.data(), P, p.s_.T.data(), p.s_.m, p.s_.m);
      p.accumulate(out, add);
    };
    ops_.propagateTransposed = [](const StateSpaceSystemOps* o, const double* N, double* out,
                                  int32_t add) {
      Pass& p = of(o);
      ssnPackedSandwich(p.scratch_.data(), p.s_.Tt.data(), N, p.s_.Tt.data(), p.s_.m, p.s_.m);
      p.accumulate(out, add);
    };
    ops_.addDisturbanceCovariance = [](const StateSpaceSystemOps* o, const double* in,
                                       double* out) {
      const Pass& p = of(o);
      for (size_t i = 0; i < p.s_.Q.size(); ++i) out[i] = in[i] + p.s_.Q[i];
    };
    ops_.disturbanceCovariance = [](const StateSpaceSystemOps* o) -> const double* {
      return of(o).s_.Q.data();
    };
    system.stateDimension = s_.m;
    system.diffuseCount = s_.b;
    system.ops = &ops_;
    observations_.y = y_.data();
    observations_.noiseVariances = s_.H.data();
    observations_.rows = s_.Z.data();
    data.stateDimension = s_.m;
    data.diffuseCount = s_.b;
    data.layout = &layout_;
    data.observations = &observations_;
    data.system = &systemData_;
    data.initialState = s_.x0.data();
    data.initialCovariance = s_.P0.data();
    data.initialDiffuse = s_.A0.data();
    run.workspace = workspace_;
    run.collapseWhileFiltering = 1;
    run.userContext = &out;
    run.predictionOutput = [](FilterRun* r, const FilterStepData*, const FilterStepOutputs* o,
                              int32_t) {
      auto& got = *static_cast<Outputs*>(r->userContext);
      got.prediction.push_back(o->predictions[0]);
      got.variance.push_back(o->errorVariances[0]);
      got.error.push_back(o->errors[0]);
    };
  }
  ~Pass() { pool_->release(pool_); }

  // The filter state of the initial conditions, in a block of the stored layout.
  SspFilterState initialState() {
    const int32_t a = s_.m, b = s_.b;
    block_.assign(static_cast<size_t>(sspFilterBlockSize(a, b)), 0.0);
    SspFilterState st{};
    st.stateCount = a;
    st.augmentedCount = b;
    st.blockSize = static_cast<int32_t>(block_.size());
    st.diffuseCount = b;
    st.block = block_.data();
    st.stateCovariance = st.block + a;
    st.crossBlock = st.stateCovariance + packedSize(a);
    st.augmentedVector = st.crossBlock + a * b;
    st.augmentedCovariance = st.augmentedVector + b;
    st.secondAugVector = st.augmentedCovariance + packedSize(b);
    st.secondAugCovariance = st.secondAugVector + b;
    std::copy(s_.x0.begin(), s_.x0.end(), st.block);
    std::copy(s_.P0.begin(), s_.P0.end(), st.stateCovariance);
    std::copy(s_.A0.begin(), s_.A0.end(), st.crossBlock);
    return st;
  }

  const FilterTotals& totals() const { return workspace_->totals; }

  int32_t status = 0;
  FilterSystem system{};
  FilterData data{};
  FilterRun run{};
  Outputs out;

 private:
  static Pass& of(const StateSpaceSystemOps* o) { return *static_cast<Pass*>(o->context); }
  void accumulate(double* out, int32_t add) {
    for (size_t i = 0; i < scratch_.size(); ++i)
      out[i] = add != 0 ? out[i] + scratch_[i] : scratch_[i];
  }

  Model s_;
  std::vector<double> y_, scratch_, block_;
  HostPool* pool_ = host::createPool("filter-state-test");
  FilterObsLayout layout_{};
  FilterObsData observations_{};
  FilterSystemData systemData_{};
  FilterWorkspace* workspace_ = nullptr;
  StateSpaceSystemOps ops_{};
};

std::vector<double> nile(int32_t from, int32_t to) {
  return {std::begin(ssm_ref::kNile) + from, std::begin(ssm_ref::kNile) + to};
}

// The local level's one-step predictions and variances from time point 1 on, by the scalar
// recursion: a_2 = y_1, P_2 = H + Q; then F = P + H, K = P / F, a' = a + K v, P' = P (1 - K) + Q.
// A missing y only moves P on.
Outputs scalarLocalLevel(const std::vector<double>& y, double q, double h) {
  Outputs r;
  double a = y[0], P = h + q;
  for (size_t t = 1; t < y.size(); ++t) {
    const double F = P + h;
    r.prediction.push_back(a);
    r.variance.push_back(F);
    if (rtIsMissing(y[t])) {
      P += q;
      continue;
    }
    const double v = y[t] - a, K = P / F;
    a += K * v;
    P = P * (1.0 - K) + q;
  }
  return r;
}

void expectClose(double got, double want, double relative, const char* what, size_t t) {
  EXPECT_NEAR(got, want, relative * std::max(1.0, std::fabs(want))) << what << " at " << t;
}

TEST(SsmRunFilterStateTest, NileContinuationEqualsTheWholeSeries) {
  const Model model = localLevel();
  const Outputs reference = scalarLocalLevel(nile(0, 100), 1469.1, 15099.0);
  Pass whole(model, nile(0, 100));
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(ssnDiffuseFilter(&whole.system, &whole.data, &whole.run), 0);
  for (size_t t = 1; t < 100; ++t) {
    expectClose(whole.out.prediction[t], reference.prediction[t - 1], 1e-10, "whole a", t);
    expectClose(whole.out.variance[t], reference.variance[t - 1], 1e-10, "whole F", t);
  }

  // 1871-1950 saves the state at its end (an empty window); 1951-1970 goes on from it. With a
  // window of 5 the saved state is the one of 1946 and the window is filtered again.
  for (const int32_t window : {0, 5}) {
    SCOPED_TRACE(window);
    Pass fit(model, nile(0, 80));
    SspFilterState state = fit.initialState();
    ASSERT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, 80, window, &state), 0);
    EXPECT_EQ(state.diffuseCount, 0);
    Pass score(model, nile(80 - window, 100));
    ASSERT_EQ(sspFilterFromState(&score.system, &score.data, &score.run, 0, &state), 0);
    ASSERT_EQ(score.out.prediction.size(), static_cast<size_t>(20 + window));
    double sumSquares = 0.0, logDet = 0.0;
    for (size_t k = 0; k < score.out.prediction.size(); ++k) {
      const size_t t = 80 - window + k;
      expectClose(score.out.prediction[k], reference.prediction[t - 1], 1e-10, "a", t);
      expectClose(score.out.variance[k], reference.variance[t - 1], 1e-10, "F", t);
      const double v = ssm_ref::kNile[t] - reference.prediction[t - 1];
      sumSquares += v * v / reference.variance[t - 1];
      logDet += std::log(reference.variance[t - 1]);
    }
    // The continuation's likelihood sums are those of its own time points.
    expectClose(score.totals().sumSquaresAfter, sumSquares, 1e-10, "v'F^-1 v", 0);
    expectClose(score.totals().logDetAfter, logDet, 1e-10, "log F", 0);
  }
}

TEST(SsmRunFilterStateTest, ContinuationFlagMovesTheStateOneStep) {
  // The saved state of 1951 moved on by one transition is the prediction of 1952 with 1951
  // unobserved.
  const Model model = localLevel();
  std::vector<double> gap = nile(0, 100);
  gap[80] = kRtMissing;
  const Outputs reference = scalarLocalLevel(gap, 1469.1, 15099.0);
  Pass fit(model, nile(0, 80));
  SspFilterState state = fit.initialState();
  ASSERT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, 80, 0, &state), 0);
  const std::vector<double> saved(state.block, state.block + state.blockSize);
  Pass score(model, nile(81, 100));
  ASSERT_EQ(sspFilterFromState(&score.system, &score.data, &score.run, 1, &state), 0);
  for (size_t k = 0; k < score.out.prediction.size(); ++k) {
    expectClose(score.out.prediction[k], reference.prediction[80 + k], 1e-10, "a", 81 + k);
    expectClose(score.out.variance[k], reference.variance[80 + k], 1e-10, "F", 81 + k);
  }
  // The stored record itself is not moved.
  EXPECT_EQ(std::vector<double>(state.block, state.block + state.blockSize), saved);
}

TEST(SsmRunFilterStateTest, DiffuseStateCarriesItsCrossProducts) {
  // A local linear trend needs two observations to collapse: a state saved after the first
  // one is still diffuse and must carry its diffuse columns and cross products.
  const Model model = localLinearTrend();
  Pass whole(model, nile(0, 40));
  ASSERT_EQ(ssnDiffuseFilter(&whole.system, &whole.data, &whole.run), 0);
  for (const int32_t stop : {1, 2, 7}) {
    SCOPED_TRACE(stop);
    Pass fit(model, nile(0, stop));
    SspFilterState state = fit.initialState();
    ASSERT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, stop, 0, &state), 0);
    EXPECT_EQ(state.diffuseCount, stop < 2 ? 2 : 0);
    Pass score(model, nile(stop, 40));
    ASSERT_EQ(sspFilterFromState(&score.system, &score.data, &score.run, 0, &state), 0);
    // After the collapse of both passes the predictions agree.
    for (size_t t = 3; t < 40; ++t) {
      if (static_cast<int32_t>(t) < stop + 2) continue;
      const size_t k = t - stop;
      expectClose(score.out.prediction[k], whole.out.prediction[t], 1e-10, "a", t);
      expectClose(score.out.variance[k], whole.out.variance[t], 1e-10, "F", t);
    }
  }
}

TEST(SsmRunFilterStateTest, WindowAsLongAsTheDataLeavesTheStateAlone) {
  const Model model = localLevel();
  Pass fit(model, nile(0, 10));
  SspFilterState state = fit.initialState();
  const std::vector<double> before(state.block, state.block + state.blockSize);
  for (const int32_t window : {10, 12}) {
    ASSERT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, 10, window, &state), 0);
    EXPECT_EQ(std::vector<double>(state.block, state.block + state.blockSize), before);
    EXPECT_EQ(state.diffuseCount, 1);
  }
}

// The initial conditions are told from a state the filter has moved: after the prefix over
// the first time points the cross block and the augmented sums have changed; a state of other
// dimensions or without augmented columns is not taken for the start.
TEST(SsmRunFilterStateTest, TheInitialConditionsAreToldFromAMovedState) {
  const Model model = localLevel();
  Pass fit(model, nile(0, 10));
  SspFilterState state = fit.initialState();
  const double* loading = fit.data.initialDiffuse;
  EXPECT_TRUE(sspFilterStateAtStart(state, 1, 1, loading));
  EXPECT_FALSE(sspFilterStateAtStart(state, 2, 1, loading));
  EXPECT_FALSE(sspFilterStateAtStart(state, 1, 0, loading));
  for (const int32_t window : {9, 5}) {
    SspFilterState moved = fit.initialState();
    ASSERT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, 10, window, &moved), 0);
    EXPECT_FALSE(sspFilterStateAtStart(moved, 1, 1, loading)) << window;
  }
}

// A response on its own lags 1 to 3: three lag states, diffuse column 0 for its first
// observation and the pre-sample terms of time rows 1 and 2 in columns 1 and 2. A saved state
// tells how many time rows lie before it while a term is pending; a pattern no time row gives
// (a later term in, an earlier one not; every term pending past the start) is unclear.
TEST(SsmRunFilterStateTest, PendingPresampleTermsTellTheRowsBeforeAState) {
  const int32_t a = 3, c = 3;
  const int32_t takesPart[] = {1}, lagStates[] = {3}, lagCount[] = {3}, largestLag[] = {3};
  const SspLagShape shape{1, takesPart, lagStates, lagCount, largestLag};
  const int32_t firstLagColumns[] = {0};
  std::vector<double> loading(a * c, 0.0);
  loading[0] = 1.0;
  struct Case {
    const char* what;
    std::vector<int32_t> crossColumns;  // columns with a non-zero cross-block entry
    std::vector<int32_t> informed;      // columns with a non-zero diagonal of S
    int32_t diffuse;
    int32_t expected;
  };
  const Case cases[] = {
      {"the initial conditions", {0}, {}, c, 0},
      {"after time row 0", {0, 1}, {0}, c, 1},
      {"term 1 observed: its column left the cross block", {0}, {0, 1}, c, 1},
      {"both terms in", {0, 1, 2}, {0, 1}, c, kSspNoPendingTerms},
      {"collapsed", {0}, {0}, 0, kSspNoPendingTerms},
      {"term 2 in before term 1", {0, 2}, {0}, c, kSspPendingTermsUnclear},
      {"every term pending past the start", {0}, {0}, c, kSspPendingTermsUnclear},
  };
  for (const Case& k : cases) {
    std::vector<double> x(a, 0.0), P(6, 0.0), cross(a * c, 0.0), S(6, 0.0), zeros(6, 0.0);
    for (int32_t j : k.crossColumns) cross[j] = 1.0;  // row 0, column j
    for (int32_t j : k.informed) S[j * (j + 1) / 2 + j] = 0.5;
    SspFilterState state{};
    state.stateCount = a;
    state.augmentedCount = c;
    state.diffuseCount = k.diffuse;
    state.block = x.data();
    state.stateCovariance = P.data();
    state.crossBlock = cross.data();
    state.secondAugCovariance = S.data();
    state.secondAugVector = zeros.data();
    state.augmentedVector = zeros.data();
    state.augmentedCovariance = zeros.data();
    EXPECT_EQ(sspPresampleRowsBefore(state, shape, firstLagColumns, a, c, loading.data()),
              k.expected)
        << k.what;
  }
}

TEST(SsmRunFilterStateTest, StateOfOtherDimensionsIsRefused) {
  const Model model = localLevel();
  Pass fit(model, nile(0, 10));
  SspFilterState state = fit.initialState();
  SspFilterState wrong = state;
  wrong.stateCount = 2;
  EXPECT_EQ(sspFilterFromState(&fit.system, &fit.data, &fit.run, 0, &wrong),
            kSspFilterStateMismatch);
  wrong = state;
  wrong.blockSize = state.blockSize - 1;
  EXPECT_EQ(sspFilterPrefix(&fit.system, &fit.data, &fit.run, 0, 10, 2, &wrong),
            kSspFilterStateMismatch);
  wrong = state;
  wrong.block = nullptr;
  EXPECT_EQ(sspFilterFromState(&fit.system, &fit.data, &fit.run, 0, &wrong),
            kSspFilterStateMismatch);
}

TEST(SsmRunFilterStateTest, StoredRunTableFiltersTheNileLevel) {
  run_layout_test::RunCase c;
  SspElement& level = c.element(kSspStateRandomWalk, 1, 1);
  std::vector<double> variance{1469.1};
  level.cov.form = kSspFormIdentity;
  level.cov.elementCount = 1;
  level.cov.valuesFixed = 1;
  level.cov.values = variance.data();
  ASSERT_EQ(c.layOut(1, 1, 1, 0), 0);
  std::vector<double> scratch(static_cast<size_t>(sspBuildSystemScratch(c.run.model)));
  SspSystemBuilder builder;
  sspPrepareSystemBuilder(c.run, c.layout, c.inputs, scratch.data(),
                          static_cast<int64_t>(scratch.size()), builder);
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 0, c.run, builder), 0);

  SspRunSystemOpsContext context;
  context.run = &c.run;
  context.builder = &builder;
  StateSpaceSystemOps ops{};
  sspFillRunSystemOps(ops, context);
  const std::vector<double> y = nile(0, 100);
  const double H = 15099.0, Z = 1.0;
  FilterObsLayout layout{};
  layout.n = 100;
  layout.constantCount = 1;
  FilterObsData observations{};
  observations.y = y.data();
  observations.noiseVariances = &H;
  observations.rows = &Z;
  FilterSystemData systemData{};
  FilterSystem system{};
  system.stateDimension = 1;
  system.diffuseCount = 1;
  system.ops = &ops;
  FilterData data{};
  data.stateDimension = 1;
  data.diffuseCount = 1;
  data.layout = &layout;
  data.observations = &observations;
  data.system = &systemData;
  data.initialState = c.layout.system.initialState;
  data.initialCovariance = c.layout.system.initialCov;
  data.initialDiffuse = c.layout.system.diffuseLoading;
  FilterWorkspace* workspace = nullptr;
  ASSERT_EQ(
      ssnAllocFilterWorkspace(c.pool, &layout, 1, 1, kWorkspaceObservations, 0, 0, &workspace), 0);
  FilterRun run{};
  run.workspace = workspace;
  run.collapseWhileFiltering = 1;
  Outputs out;
  run.userContext = &out;
  run.predictionOutput = [](FilterRun* r, const FilterStepData*, const FilterStepOutputs* o,
                            int32_t) {
    auto& got = *static_cast<Outputs*>(r->userContext);
    got.prediction.push_back(o->predictions[0]);
    got.variance.push_back(o->errorVariances[0]);
  };
  ASSERT_EQ(ssnDiffuseFilter(&system, &data, &run), 0);
  EXPECT_EQ(context.status, 0);
  EXPECT_EQ(context.currentTime, 98);  // the last transition is the one into time point 99
  const Outputs reference = scalarLocalLevel(y, 1469.1, H);
  ASSERT_EQ(out.prediction.size(), 100u);
  for (size_t t = 1; t < 100; ++t) {
    expectClose(out.prediction[t], reference.prediction[t - 1], 1e-10, "a", t);
    expectClose(out.variance[t], reference.variance[t - 1], 1e-10, "F", t);
  }
}

}  // namespace
