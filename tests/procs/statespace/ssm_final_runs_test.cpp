// The stored-model path's final filter and smoother runs and the scoring run, on hand-made
// time-invariant systems bound to the shared diffuse filter and smoother: the Nile local level
// and a local linear trend with a regression column. Reference values: numpy and statsmodels,
// ssm_final_runs_reference.py (its output is ssm_final_runs_reference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/host_fixture.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_filter_state.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "runtime/missing.h"
#include "ssm_final_runs_reference.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"

namespace {

using namespace ssm;

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

struct SystemSpec {
  int32_t m = 0, k = 0;
  int32_t p = 1;  // series per time point
  std::vector<double> T, Q, Z, H, x0, P0, A0;
  std::vector<double> y;
  std::vector<double> X;  // k per observation, empty without augmented regression rows
};

SystemSpec nileLevel(const double* y, int32_t n, bool diffuse) {
  SystemSpec s;
  s.m = 1;
  s.k = diffuse ? 1 : 0;
  s.T = {1.0};
  s.Q = {1469.1};
  s.Z = {1.0};
  s.H = {15099.0};
  s.x0 = {0.0};
  s.P0 = {0.0};
  if (diffuse) s.A0 = {1.0};
  s.y.assign(y, y + n);
  return s;
}

// Level and slope with two diffuse columns and a third for the coefficient of x_t.
SystemSpec trendWithRegression() {
  SystemSpec s;
  s.m = 2;
  s.k = 3;
  s.T = {1, 1, 0, 1};
  s.Q = {1469.1, 0.0, 10.0};
  s.Z = {1, 0};
  s.H = {15099.0};
  s.x0 = {0, 0};
  s.P0 = {0, 0, 0};
  s.A0 = {1, 0, 0, 0, 1, 0};
  s.y.assign(std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile));
  for (double x : ssm_ref::kTrendX) s.X.insert(s.X.end(), {0.0, 0.0, x});
  return s;
}

// The records of one run: the system's operation table, the filter records with a workspace
// that keeps the states, the run model with its item model and results, one TREND item over
// the whole state (shape 101 for one state, 102 for level and slope) and one STATE item over
// the first element, both with their break checks.
class HandRun {
 public:
  HandRun(HostServices* host, SystemSpec spec) : s_(std::move(spec)) {
    const int32_t m = s_.m, n = static_cast<int32_t>(s_.y.size()) / s_.p;
    Tt_.assign(static_cast<size_t>(m) * m, 0.0);
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j < m; ++j) Tt_[static_cast<size_t>(j) * m + i] = s_.T[i * m + j];
    scratch_.assign(static_cast<size_t>(packedSize(m)) + 1, 0.0);
    const char zeros[24] = {};
    pool_ = host->createPool(host, zeros, nullptr, "final-runs-test");
    layout.n = n;
    layout.constantCount = s_.p;
    status = ssnAllocFilterWorkspace(pool_, &layout, m, s_.k, kWorkspaceStates, 0, 0, &workspace);

    table_.owner = this;
    StateSpaceSystemOps& ops = table_.ops;
    ops.transitionTimesColumns = [](const StateSpaceSystemOps* o, const double* in, int32_t c,
                                    double* out) {
      HandRun& h = of(o);
      ssnMatMul(out, h.s_.T.data(), in, h.s_.m, h.s_.m, c);
    };
    ops.transposedTimesColumns = [](const StateSpaceSystemOps* o, const double* in, int32_t c,
                                    double* out) {
      HandRun& h = of(o);
      ssnMatMul(out, h.Tt_.data(), in, h.s_.m, h.s_.m, c);
    };
    ops.propagateCovariance = [](const StateSpaceSystemOps* o, const double* P, double* out,
                                 int32_t add) {
      HandRun& h = of(o);
      ssnPackedSandwich(h.scratch_.data(), h.s_.T.data(), P, h.s_.T.data(), h.s_.m, h.s_.m);
      h.accumulate(out, add);
    };
    ops.propagateTransposed = [](const StateSpaceSystemOps* o, const double* N, double* out,
                                 int32_t add) {
      HandRun& h = of(o);
      ssnPackedSandwich(h.scratch_.data(), h.Tt_.data(), N, h.Tt_.data(), h.s_.m, h.s_.m);
      h.accumulate(out, add);
    };
    ops.addDisturbanceCovariance = [](const StateSpaceSystemOps* o, const double* in,
                                      double* out) {
      HandRun& h = of(o);
      for (size_t i = 0; i < h.s_.Q.size(); ++i) out[i] = in[i] + h.s_.Q[i];
    };
    ops.disturbanceCovariance = [](const StateSpaceSystemOps* o) -> const double* {
      return of(o).s_.Q.data();
    };

    system.stateDimension = m;
    system.diffuseCount = s_.k;
    system.ops = &table_.ops;
    observations.y = s_.y.data();
    observations.noiseVariances = s_.H.data();
    observations.rows = s_.Z.data();
    observations.regressors = s_.X.empty() ? nullptr : s_.X.data();
    data.stateDimension = m;
    data.diffuseCount = s_.k;
    data.layout = &layout;
    data.observations = &observations;
    data.system = &systemData;
    data.initialState = s_.x0.data();
    data.initialCovariance = s_.P0.data();
    data.initialDiffuse = s_.k > 0 ? s_.A0.data() : nullptr;
    filterRun.workspace = workspace;

    offsets.resize(static_cast<size_t>(n) + 1);
    for (int32_t t = 0; t <= n; ++t) offsets[t] = int64_t{t} * s_.p;
    items.stateDim = m;
    items.augDim = s_.k;
    items.responseCount = s_.p;
    items.timeCount = n;
    items.offsets = offsets.data();
    items.observationRows = s_.Z.data();
    items.designRows = s_.X.empty() ? nullptr : s_.X.data();
    trend.active = 1;
    trend.loading = {m == 1 ? 101 : 102, 1, 0, nullptr};
    trend.subBlocks = 1;
    trend.len = m;
    items.trendCount = 1;
    items.trends = &trend;
    stateRef = {1, 0, 0, 0};
    items.stateCount = 1;
    items.states = &stateRef;

    results.wantIrregular = 1;
    results.wantShockSummary = 1;
    results.wantBreakChecks = 1;
    trendBreak = {1, 1, 1};
    stateBreak = {1, 1, 1};
    results.trendItemCount = 1;
    results.trendBreaks = &trendBreak;
    results.stateItemCount = 1;
    results.stateBreaks = &stateBreak;

    model.model.filterSystem = &system;
    model.model.filterData = &data;
    model.model.filterRun = &filterRun;
    model.itemValues = &items;
    model.results = &results;
  }
  ~HandRun() {
    if (workspace != nullptr) ssnCloseRunStore(workspace);
    if (pool_ != nullptr) pool_->release(pool_);
  }
  HandRun(const HandRun&) = delete;
  HandRun& operator=(const HandRun&) = delete;

  HostPool* pool() { return pool_; }
  int32_t n() const { return layout.n; }

  int32_t status = 0;
  FilterWorkspace* workspace = nullptr;
  FilterSystem system{};
  FilterData data{};
  FilterRun filterRun{};
  FilterObsLayout layout{};
  FilterObsData observations{};
  FilterSystemData systemData{};
  std::vector<int64_t> offsets;
  SspRunTrendRows trend{};
  SspRunStateRef stateRef{};
  SspRunItemModel items{};
  SspRunBreakStats trendBreak{}, stateBreak{};
  SspRunResults results{};
  SspRunModel model{};

 private:
  struct Table {
    StateSpaceSystemOps ops;  // first: the table pointer is the object
    HandRun* owner;
  };
  static HandRun& of(const StateSpaceSystemOps* ops) {
    return *reinterpret_cast<const Table*>(ops)->owner;
  }
  void accumulate(double* out, int32_t add) {
    const int64_t count = packedSize(s_.m);
    for (int64_t i = 0; i < count; ++i) out[i] = (add != 0 ? out[i] : 0.0) + scratch_[i];
  }

  SystemSpec s_;
  std::vector<double> Tt_, scratch_;
  HostPool* pool_ = nullptr;
  Table table_{};
};

void expectClose(double actual, double expected, double relative, const char* what, int t) {
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)))
      << what << " at time " << t;
}

class FinalRunsTest : public HostTest {};

// Nile local level at the variances 15099 and 1469.1: predictions from the second time point
// (the first is diffuse), the smoothed signal, the additive-outlier estimates, the smoothed
// irregular and the shock and break statistics r^2 / N of the level.
TEST_F(FinalRunsTest, NileLocalLevelMatchesDurbinKoopmanRecursions) {
  HandRun h(services_, nileLevel(ssm_ref::kNile, 100, true));
  ASSERT_EQ(h.status, 0);
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  const SspRunResults& r = h.results;
  EXPECT_EQ(r.runStatus, 0);
  EXPECT_EQ(r.diffuseSteps, 0);
  EXPECT_EQ(r.valueCount, 100);
  EXPECT_TRUE(rtIsMissing(r.predictedValue[0]));
  EXPECT_TRUE(rtIsMissing(r.predictedVariance[0]));
  EXPECT_TRUE(rtIsMissing(r.residual[0]));
  EXPECT_TRUE(rtIsMissing(h.trend.filteredValue[0]));
  const double H = 15099.0;
  for (int t = 0; t < 100; ++t) {
    if (t >= 1) {
      expectClose(r.predictedValue[t], ssm_ref::kNilePrediction[t], 1e-10, "prediction", t);
      expectClose(r.predictedVariance[t], ssm_ref::kNileF[t], 1e-10, "variance", t);
      expectClose(r.residual[t], ssm_ref::kNileError[t], 1e-9, "error", t);
      // The level before the time point's observation.
      expectClose(h.trend.filteredValue[t], ssm_ref::kNilePrediction[t], 1e-10, "filtered", t);
      expectClose(h.trend.filteredVariance[t], ssm_ref::kNileF[t] - H, 1e-10, "filtered var", t);
    }
    expectClose(h.items.smoothedSignal[t], ssm_ref::kNileSignal[t], 1e-10, "signal", t);
    expectClose(h.items.smoothedSignalVariance[t], ssm_ref::kNileSignalVar[t], 1e-9,
                "signal variance", t);
    expectClose(h.trend.smoothedValue[t], ssm_ref::kNileSignal[t], 1e-10, "level", t);
    const double u = ssm_ref::kNileU[t], D = ssm_ref::kNileD[t];
    expectClose(r.aoEstimate[t], u / D, 1e-8, "outlier", t);
    expectClose(r.aoVariance[t], 1.0 / D, 1e-9, "outlier variance", t);
    expectClose(r.irregularValue[t], H * u, 1e-8, "irregular", t);
    expectClose(r.irregularVariance[t], H * (1.0 - D * H), 1e-8, "irregular variance", t);
    // The whole-state shock of time t is read before the smoother takes in the time point's
    // observation: it is the cumulant of the next time point (0 at the last).
    if (t < 99) {
      const double rn = ssm_ref::kNileR[t + 1], Nn = ssm_ref::kNileN[t + 1];
      expectClose(r.shockChiSq[t], rn * rn / Nn, 1e-8, "shock", t);
    }
    if (t >= 1) {
      const double rr = ssm_ref::kNileR[t], N = ssm_ref::kNileN[t];
      expectClose(h.trendBreak.overallChiSq[t], rr * rr / N, 1e-8, "trend chi-square", t);
      expectClose(h.trendBreak.elementZ[t], rr / std::sqrt(N), 1e-8, "trend z", t);
      expectClose(h.stateBreak.overallChiSq[t], rr * rr / N, 1e-8, "state chi-square", t);
      expectClose(h.stateBreak.elementZ[t], rr / std::sqrt(N), 1e-8, "state z", t);
    }
  }
  // The level shift after the Aswan dam: 1899 is time index 28, far above the 1% point 6.63.
  const double* chi = h.trendBreak.overallChiSq;
  EXPECT_EQ(std::max_element(chi + 1, chi + 100) - chi, 28);
  EXPECT_GT(chi[28], 6.6349);
}

// Level and slope with the coefficient of x_t among the augmented columns (two diffuse columns
// and a regression column): nothing is predicted until the three are identified; the smoothed
// signal carries the regression part; the break statistics use r + R g and N - R C R'.
TEST_F(FinalRunsTest, TrendWithRegressionMatchesExactDiffuseSmoother) {
  HandRun h(services_, trendWithRegression());
  ASSERT_EQ(h.status, 0);
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  const SspRunResults& r = h.results;
  EXPECT_EQ(r.diffuseSteps, ssm_ref::kTrendDiffuse - 1);
  for (int t = 0; t < 100; ++t) {
    if (t < ssm_ref::kTrendDiffuse) {
      EXPECT_TRUE(rtIsMissing(r.predictedValue[t])) << t;
      EXPECT_TRUE(rtIsMissing(r.residual[t])) << t;
    } else {
      expectClose(r.predictedValue[t], ssm_ref::kTrendPrediction[t], 1e-9, "prediction", t);
      expectClose(r.predictedVariance[t], ssm_ref::kTrendF[t], 1e-9, "variance", t);
      expectClose(r.residual[t], ssm_ref::kTrendError[t], 1e-8, "error", t);
    }
    expectClose(h.items.smoothedSignal[t], ssm_ref::kTrendSignal[t], 1e-9, "signal", t);
    expectClose(h.items.smoothedSignalVariance[t], ssm_ref::kTrendSignalVar[t], 1e-8,
                "signal variance", t);
    const double u = ssm_ref::kTrendU[t], D = ssm_ref::kTrendD[t];
    expectClose(r.aoEstimate[t], u / D, 1e-8, "outlier", t);
    expectClose(r.aoVariance[t], 1.0 / D, 1e-8, "outlier variance", t);
    // At time 1 the shock's variance is singular (rank 1: one combination of level and slope
    // is fixed by the first observations); every generalized inverse then gives the square of
    // the level's z value, where the reference's pseudo-inverse also drops its rounding off the
    // variance's range. From time 2 on the variance has full rank.
    const double chi1 = ssm_ref::kTrendZ[2] * ssm_ref::kTrendZ[2];
    if (t < 99)
      expectClose(r.shockChiSq[t], t == 0 ? chi1 : ssm_ref::kTrendChi[t + 1], 1e-7, "shock", t);
    if (t >= 1) {
      expectClose(h.trendBreak.overallChiSq[t], t == 1 ? chi1 : ssm_ref::kTrendChi[t], 1e-7,
                  "chi-square", t);
      for (int e = 0; e < 2; ++e)
        expectClose(h.trendBreak.elementZ[2 * t + e], ssm_ref::kTrendZ[2 * t + e], 1e-7, "z", t);
      expectClose(h.stateBreak.elementZ[t], ssm_ref::kTrendZ[2 * t], 1e-7, "state z", t);
    }
  }
}

// A common level seen by two series y = Nile +- 50 cos(t), each with irregular variance
// 2 * 15099: their mean is the Nile series with variance 15099 and their difference carries no
// information on the level, so the smoothed signal of both values of a time point and the
// level's break statistics are those of the Nile local level; the values of time t sit at
// 2t and 2t + 1.
TEST_F(FinalRunsTest, TwoValuesPerTimePointFillTheirOwnSlots) {
  SystemSpec spec = nileLevel(ssm_ref::kNile, 100, true);
  spec.p = 2;
  spec.Z = {1.0, 1.0};
  spec.H = {2 * 15099.0, 2 * 15099.0};
  spec.y.clear();
  for (int t = 0; t < 100; ++t) {
    const double d = 50.0 * std::cos(t);
    spec.y.insert(spec.y.end(), {ssm_ref::kNile[t] + d, ssm_ref::kNile[t] - d});
  }
  HandRun h(services_, spec);
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  const SspRunResults& r = h.results;
  EXPECT_EQ(r.valueCount, 200);
  for (int t = 0; t < 100; ++t) {
    for (int i = 0; i < 2; ++i) {
      expectClose(h.items.smoothedSignal[2 * t + i], ssm_ref::kNileSignal[t], 1e-9, "signal", t);
      expectClose(h.items.smoothedSignalVariance[2 * t + i], ssm_ref::kNileSignalVar[t], 1e-9,
                  "signal variance", t);
      EXPECT_FALSE(rtIsMissing(r.aoEstimate[2 * t + i])) << t;
    }
    // The first value's prediction is made before either value of the time point is seen.
    if (t >= 1)
      expectClose(r.predictedValue[2 * t], ssm_ref::kNilePrediction[t], 1e-9, "prediction", t);
    if (t >= 1) {
      const double rr = ssm_ref::kNileR[t], N = ssm_ref::kNileN[t];
      expectClose(h.trendBreak.overallChiSq[t], rr * rr / N, 1e-8, "chi-square", t);
    }
  }
  EXPECT_TRUE(rtIsMissing(r.predictedValue[0]));
  EXPECT_TRUE(rtIsMissing(r.predictedValue[1]));
}

// A regression column whose regressor is 0 throughout is never identified: the diffuse part
// stays rank deficient to the end, nothing is predicted, and the smoothed values go through the
// estimability test. The level and the signal do not load on the unidentified column, so they
// are stored and equal those of the Nile local level.
TEST_F(FinalRunsTest, RankDeficientToTheEndStoresTheEstimableValues) {
  SystemSpec spec = nileLevel(ssm_ref::kNile, 100, true);
  spec.k = 2;
  spec.A0 = {1.0, 0.0};
  spec.X.assign(200, 0.0);
  HandRun h(services_, spec);
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  ASSERT_NE(h.workspace, nullptr);
  EXPECT_EQ(h.workspace->finalDeficiency, 1);
  EXPECT_EQ(h.results.diffuseSteps, 99);
  for (int t = 0; t < 100; ++t) {
    EXPECT_TRUE(rtIsMissing(h.results.predictedValue[t])) << t;
    expectClose(h.items.smoothedSignal[t], ssm_ref::kNileSignal[t], 1e-9, "signal", t);
    expectClose(h.trend.smoothedValue[t], ssm_ref::kNileSignal[t], 1e-9, "level", t);
    expectClose(h.trend.smoothedVariance[t], ssm_ref::kNileSignalVar[t], 1e-9, "variance", t);
  }
}

// A time point without response values owns no slot of the per-value arrays: its first value
// index is the next time point's (or, at the last time point, one past the end). The shock
// statistic of such a time point is not stored, so nothing is overwritten.
TEST_F(FinalRunsTest, ShockOfATimePointWithoutValuesIsNotStored) {
  std::vector<int64_t> offsets{0, 1, 1};  // time 1 has no values
  SspRunItemModel items{};
  items.stateDim = 1;
  items.timeCount = 2;
  items.offsets = offsets.data();
  double shock[2] = {5.0, -1.0};  // the second double guards the end of the array
  double work[8] = {};
  char pivots[2] = {};
  SspRunResults results{};
  results.shockChiSq = shock;
  results.statisticWork = work;
  results.statisticPivots = pivots;
  SspRunModel model{};
  model.itemValues = &items;
  model.results = &results;
  FilterRun run{};
  run.userContext = &model;
  double r[1] = {2.0}, N[1] = {4.0};
  SmootherCumulants cumulants{1, 0, r, N, nullptr, nullptr, nullptr, nullptr};
  sspCbShockChiSqB(&run, 1, nullptr, nullptr, 0.0, &cumulants);
  EXPECT_EQ(shock[0], 5.0);
  EXPECT_EQ(shock[1], -1.0);
  // Time 0 has its value: r^2 / N.
  sspCbShockChiSqB(&run, 0, nullptr, nullptr, 0.0, &cumulants);
  EXPECT_DOUBLE_EQ(shock[0], 1.0);
}

// Without irregular, shock or break requests those arrays are not made, nor the value arrays of
// a COMP item that has none; the smoothed item values are still stored.
TEST_F(FinalRunsTest, UnrequestedResultsAreNotAllocated) {
  HandRun h(services_, nileLevel(ssm_ref::kNile, 100, true));
  h.results.wantIrregular = 0;
  h.results.wantShockSummary = 0;
  h.results.wantBreakChecks = 0;
  h.trendBreak = {};
  h.stateBreak = {};
  // A COMP item on a STATE item among the augmented columns gets no value arrays.
  const SspRunStateRef regressionState{1, 0, 0, 1};
  SspRunCompRows comp{};
  comp.item = 0;
  h.items.states = &regressionState;
  h.items.compCount = 1;
  h.items.comps = &comp;
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  EXPECT_EQ(comp.filteredValue, nullptr);
  EXPECT_EQ(comp.smoothedValue, nullptr);
  EXPECT_EQ(h.results.irregularValue, nullptr);
  EXPECT_EQ(h.results.shockChiSq, nullptr);
  EXPECT_EQ(h.results.statisticWork, nullptr);
  EXPECT_EQ(h.trendBreak.overallChiSq, nullptr);
  EXPECT_EQ(h.stateBreak.elementZ, nullptr);
  expectClose(h.trend.smoothedValue[28], ssm_ref::kNileSignal[28], 1e-10, "level", 28);
}

// The scoring run's filter variants, as a test binds them: a saved state without diffuse
// columns becomes the initial conditions of the shared filter; the continuation only records
// what it was handed and which callbacks the run record held.
struct ScoringLog {
  int32_t filterCalls = 0, extendCalls = 0;
  int32_t startMode = -1, count1 = -1, count2 = -1;
  FilterPredictionOutput prediction = nullptr;
  FilterSmootherOutput smoother = nullptr;
};

int32_t filterFromState(void* user, const FilterSystem* system, FilterData* data, FilterRun* run,
                        int32_t startMode, SspFilterState* state) {
  auto* log = static_cast<ScoringLog*>(user);
  ++log->filterCalls;
  log->startMode = startMode;
  if (state->diffuseCount != 0 || state->stateCount != system->stateDimension) return 99;
  data->initialState = state->block;
  data->initialCovariance = state->stateCovariance;
  return ssnDiffuseFilter(system, data, run);
}

int32_t recordExtension(void* user, const FilterSystem*, FilterData*, FilterRun* run,
                        int32_t startMode, int32_t count2, int32_t count1, SspFilterState*) {
  auto* log = static_cast<ScoringLog*>(user);
  ++log->extendCalls;
  log->startMode = startMode;
  log->count1 = count1;
  log->count2 = count2;
  log->prediction = run->predictionOutput;
  log->smoother = run->smootherOutput;
  return 0;
}

SspRunPassHooks scoringHooks(ScoringLog& log) {
  SspRunPassHooks hooks;
  hooks.user = &log;
  hooks.rangeFilter = filterFromState;
  hooks.rangeExtend = recordExtension;
  return hooks;
}

// Fit 1871-1970, keep the predicted state of 1951, and score 1951-1970 from it: the filter and
// smoother results equal those of the whole series (the saved state carries everything the
// first 80 years say about the level).
TEST_F(FinalRunsTest, ScoringFromSavedStateContinuesWholeSeriesRun) {
  HandRun whole(services_, nileLevel(ssm_ref::kNile, 100, true));
  ASSERT_EQ(sspFinalFilter(whole.model, whole.pool(), SspRunPassHooks{}), 0);
  const SspRunResults& w = whole.results;
  const int first = 80;
  double block[2] = {w.predictedValue[first], w.predictedVariance[first] - 15099.0};
  SspFilterState state{};
  state.stateCount = 1;
  state.blockSize = 2;
  state.block = block;
  state.stateCovariance = block + 1;

  for (const int32_t smoothing : {1, 0}) {
    HandRun scoring(services_, nileLevel(ssm_ref::kNile + first, 20, false));
    scoring.results.wantSmoothing = smoothing;
    ScoringLog log;
    const SspSmoothingRequest request{1, 7, 3, 5, &state};
    ASSERT_EQ(sspSmoothingRun(scoring.model, scoring.pool(), request, scoringHooks(log)), 0);
    EXPECT_EQ(log.filterCalls, smoothing != 0 ? 2 : 1);
    EXPECT_EQ(log.extendCalls, 1);
    EXPECT_EQ(log.startMode, 7);
    EXPECT_EQ(log.count1, 3);
    EXPECT_EQ(log.count2, 5);
    // After a smoothing run only the smoother's slots are filled; after a filter-only run the
    // first pass's callbacks store the continuation's time points too.
    EXPECT_EQ(log.prediction, smoothing != 0 ? nullptr : &sspCbPredictionsB);
    EXPECT_EQ(log.smoother, smoothing != 0 ? &sspCbSmoothedStepB : nullptr);
    const SspRunResults& s = scoring.results;
    for (int i = 0; i < 20; ++i) {
      const int t = first + i;
      expectClose(s.predictedValue[i], w.predictedValue[t], 1e-10, "prediction", i);
      expectClose(s.predictedVariance[i], w.predictedVariance[t], 1e-10, "variance", i);
      expectClose(s.residual[i], w.residual[t], 1e-10, "error", i);
      expectClose(scoring.trend.filteredValue[i], whole.trend.filteredValue[t], 1e-10, "level",
                  i);
      if (smoothing == 0) continue;
      expectClose(scoring.items.smoothedSignal[i], whole.items.smoothedSignal[t], 1e-10,
                  "signal", i);
      expectClose(scoring.items.smoothedSignalVariance[i], whole.items.smoothedSignalVariance[t],
                  1e-10, "signal variance", i);
      expectClose(s.aoEstimate[i], w.aoEstimate[t], 1e-10, "outlier", i);
      expectClose(s.aoVariance[i], w.aoVariance[t], 1e-10, "outlier variance", i);
      expectClose(s.shockChiSq[i], w.shockChiSq[t], 1e-10, "shock", i);
      expectClose(scoring.trendBreak.elementZ[i], whole.trendBreak.elementZ[t], 1e-10, "z", i);
    }
  }
}

// The store run of 1871-1950 saves the state after its last year through the bound prefix
// run; the scoring run of 1951-1970 from that state, through the bound filter-from-state run,
// gives the whole series' predictions and filtered levels (the system is built once, so the
// program and builder hooks stay empty).
TEST_F(FinalRunsTest, BoundRangeHooksStoreAndScoreTheNileLevel) {
  HandRun whole(services_, nileLevel(ssm_ref::kNile, 100, true));
  ASSERT_EQ(sspFinalFilter(whole.model, whole.pool(), SspRunPassHooks{}), 0);
  SspRunHookBinding binding;
  SspRunPassHooks hooks = sspBindRunPassHooks(binding);
  EXPECT_EQ(hooks.buildSystem, nullptr);
  EXPECT_EQ(hooks.evalAtTime, nullptr);
  hooks.evalProgram = nullptr;

  HandRun fit(services_, nileLevel(ssm_ref::kNile, 80, true));
  SspFilterState state{};
  ASSERT_EQ(sspSmoothingRun(fit.model, fit.pool(), {0, 0, 0, 80, &state}, hooks), 0);
  EXPECT_EQ(state.diffuseCount, 0);

  for (const int32_t smoothing : {0, 1}) {
    SCOPED_TRACE(smoothing);
    HandRun scoring(services_, nileLevel(ssm_ref::kNile + 80, 20, true));
    scoring.results.wantSmoothing = smoothing;
    SspFilterState scored = state;
    std::vector<double> block(state.block, state.block + state.blockSize);
    scored.block = block.data();
    scored.stateCovariance = block.data() + (state.stateCovariance - state.block);
    scored.crossBlock = block.data() + (state.crossBlock - state.block);
    scored.augmentedVector = block.data() + (state.augmentedVector - state.block);
    scored.augmentedCovariance = block.data() + (state.augmentedCovariance - state.block);
    scored.secondAugVector = block.data() + (state.secondAugVector - state.block);
    scored.secondAugCovariance = block.data() + (state.secondAugCovariance - state.block);
    ASSERT_EQ(sspSmoothingRun(scoring.model, scoring.pool(), {1, 0, 0, 20, &scored}, hooks), 0);
    for (int i = 0; i < 20; ++i) {
      const int t = 80 + i;
      expectClose(scoring.results.predictedValue[i], whole.results.predictedValue[t], 1e-10,
                  "prediction", i);
      expectClose(scoring.results.predictedVariance[i], whole.results.predictedVariance[t],
                  1e-10, "variance", i);
      expectClose(scoring.trend.filteredValue[i], whole.trend.filteredValue[t], 1e-10, "level",
                  i);
      if (smoothing == 0) continue;
      expectClose(scoring.items.smoothedSignal[i], whole.items.smoothedSignal[t], 1e-10,
                  "signal", i);
      expectClose(scoring.items.smoothedSignalVariance[i], whole.items.smoothedSignalVariance[t],
                  1e-10, "signal variance", i);
    }
  }
}

// Without the filter run the state is filled from the initial conditions, in the block order
// state, covariance, cross block, augmented vector and covariance, second vector and
// covariance, and only the continuation runs.
TEST_F(FinalRunsTest, StoreRunFillsStateFromInitialConditions) {
  HandRun h(services_, trendWithRegression());
  ScoringLog log;
  SspFilterState state{};
  const SspSmoothingRequest request{0, 2, 4, 9, &state};
  ASSERT_EQ(sspSmoothingRun(h.model, h.pool(), request, scoringHooks(log)), 0);
  EXPECT_EQ(log.filterCalls, 0);
  EXPECT_EQ(log.extendCalls, 1);
  EXPECT_EQ(h.results.predictedValue, nullptr);  // no pass ran, nothing was allocated
  EXPECT_EQ(state.stateCount, 2);
  EXPECT_EQ(state.augmentedCount, 3);
  EXPECT_EQ(state.diffuseCount, 3);
  // m + m(m+1)/2 + m k + 2k + k(k+1) = 2 + 3 + 6 + 6 + 12.
  EXPECT_EQ(state.blockSize, 29);
  EXPECT_EQ(state.stateCovariance - state.block, 2);
  EXPECT_EQ(state.crossBlock - state.block, 5);
  EXPECT_EQ(state.augmentedVector - state.block, 11);
  EXPECT_EQ(state.augmentedCovariance - state.block, 14);
  EXPECT_EQ(state.secondAugVector - state.block, 20);
  EXPECT_EQ(state.secondAugCovariance - state.block, 23);
  const std::vector<double> cross(state.crossBlock, state.crossBlock + 6);
  EXPECT_EQ(cross, (std::vector<double>{1, 0, 0, 0, 1, 0}));
}

int32_t failingBuild(void*, SspRunModel&, int32_t, double, int32_t, int32_t) { return 9; }

// A failing step ends the run with its status, kept in the results; the predictions stay as
// allocated (missing). Records that are not there give -1.
TEST_F(FinalRunsTest, FailuresEndTheRunWithTheirStatus) {
  HandRun h(services_, nileLevel(ssm_ref::kNile, 100, true));
  SspRunPassHooks hooks;
  hooks.buildSystem = failingBuild;
  EXPECT_EQ(sspFinalFilter(h.model, h.pool(), hooks), 9);
  EXPECT_EQ(h.results.runStatus, 9);
  ASSERT_NE(h.results.predictedValue, nullptr);
  EXPECT_TRUE(rtIsMissing(h.results.predictedValue[50]));

  // A filter run from a saved state without the filter variant bound.
  SspFilterState state{};
  EXPECT_EQ(sspSmoothingRun(h.model, h.pool(), {1, 0, 0, 0, &state}, SspRunPassHooks{}), -1);
  h.model.itemValues = nullptr;
  EXPECT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), -1);
  EXPECT_EQ(h.results.runStatus, -1);
}

// An observation that is missing has D = 0: no outlier estimate, but a prediction.
TEST_F(FinalRunsTest, MissingObservationHasNoOutlierEstimate) {
  std::vector<double> y(std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile));
  y[50] = kRtMissing;
  HandRun h(services_, nileLevel(y.data(), 100, true));
  ASSERT_EQ(sspFinalFilter(h.model, h.pool(), SspRunPassHooks{}), 0);
  EXPECT_TRUE(rtIsMissing(h.results.aoEstimate[50]));
  EXPECT_TRUE(rtIsMissing(h.results.aoVariance[50]));
  EXPECT_FALSE(rtIsMissing(h.results.aoEstimate[49]));
  EXPECT_FALSE(rtIsMissing(h.results.predictedValue[50]));
}

TEST_F(FinalRunsTest, FreeRunModelReleasesPoolsOnce) {
  SspRunModel run{};
  const char zeros[24] = {};
  run.byPool = services_->createPool(services_, zeros, nullptr, "by");
  run.parsePool = services_->createPool(services_, zeros, nullptr, "parse");
  sspFreeRunModel(run);
  EXPECT_EQ(run.byPool, nullptr);
  EXPECT_EQ(run.parsePool, nullptr);
  sspFreeRunModel(run);
}

}  // namespace
