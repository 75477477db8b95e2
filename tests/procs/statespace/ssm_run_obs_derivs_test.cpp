// The stored-model path's observation-side derivatives against central differences of the rows
// themselves: the programmed COMP coefficients and observation variance of a model whose terms
// the programming statements compute from two named parameters, and an irregular whose own
// variance is an estimated parameter. The rows at a point come from the element evaluation and
// the per-time program evaluation; the differences perturb the parameter buffer (or the
// irregular's parameter value) and evaluate again.
#include "procs/statespace/stored/run_obs_derivs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/stored/run_dependencies.h"
#include "procs/statespace/stored/run_eval_elements.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "ssm_run_fixture.h"

namespace {

using namespace ssm;

// One response y with a data variable z: a COMP on a two-state block (states 0-1) with
// coefficients (exp(a) z, a b; the second missing for a > 1), a random walk at state 2 with the
// programmed loading 1 + a b z, an irregular with the programmed variance exp(b) + a^2 z and a
// second irregular whose variance is parameter 2.
struct Model {
  static constexpr int32_t kA = 3, kB = 1, kN = 6;
  ssm_run_test::LoadedProgram program{
      "parms a b; c1 = exp(a) * z; c2 = a * b; if a > 1 then c2 = .; v = exp(b) + a * a * z; w = 1 + a * b * z;"
      "in_ = y; in_ = z;"};
  HostPool* pool = host::createPool("run-obs-derivs-test");
  SspRunModel run{};
  SspElement block{};
  SspCompItem comp{};
  SspCompItem* compLink = &comp;
  SspTrend trend{};
  SspTrend* trendLink = &trend;
  SspIrregular irregs[2] = {};
  SspIrregular* irregLinks[2] = {&irregs[0], &irregs[1]};
  SspResponse response{};
  SspNamedParm named[2] = {};
  SspLayoutResponse layoutResponse{};
  SspLayoutIrregular layoutIrregs[2] = {};
  SspLayoutInputs layoutInputs{};
  SspRunLayout layout{};
  FilterData filterData{};
  std::vector<KinbexSymbolList> lists;
  std::vector<double> rows, input, parms, values, a1, A;
  SspProgramAtTimeSetup setup;

  KinbexSymbolList& list(const std::vector<const char*>& names) {
    lists.push_back(program.list(names));
    return lists.back();
  }

  Model() {
    lists.reserve(16);
    SspModelPart& m = run.model;
    run.byPool = run.parsePool = pool;
    run.program = program.program();
    run.inputVars = list({"y", "z"});
    input.assign(3, 0.0);
    run.inputBuffer = input.data();
    parms = {0.3, -0.6};
    run.parmBuffer = parms.data();
    const double y[kN] = {1.2, 0.7, 2.1, 1.5, 0.2, 1.9};
    const double z[kN] = {0.5, 1.0, 1.5, 0.8, 2.2, 1.1};
    for (int32_t t = 0; t < kN; ++t) rows.insert(rows.end(), {y[t], z[t]});
    run.data.rows = rows.data();
    run.data.rowWidth = 2;
    run.data.rowCount = kN;
    run.data.responseCount = 1;
    m.namedParmCount = 2;
    m.unnamedParmCount = 1;
    m.parmCount = 3;
    m.namedParmSymbols = list({"a", "b"});
    m.namedParmRecords = named;
    values = {0.0, 0.0, 0.45};
    m.parmValues = values.data();
    EXPECT_EQ(sspListInputVariables(run), 0);

    block.used = 1;
    block.width = 2;
    comp.blockIndex = 0;
    comp.blockWidth = 2;
    comp.coefficientCount = 2;
    comp.coefficientSymbols = list({"c1", "c2"});
    trend.used = 1;
    trend.kind = kSspTrendRandomWalk;
    trend.seriesCount = 1;
    trend.firstStateIndex = 2;
    trend.width = 1;
    trend.crossSymbols = list({"w"});
    irregs[0].used = irregs[1].used = 1;
    irregs[0].varianceSymbol = program.symbol("v");
    layoutIrregs[0] = {0, -1, -1, nullptr};
    layoutIrregs[1] = {0, -1, 2, &values[2]};
    m.stateCount = 1;
    m.stateRecords = &block;
    m.trendCount = 1;
    m.trendRecords = &trend;
    m.irregCount = 2;
    m.irregRecords = irregs;
    response.compCount = 1;
    response.comps = &compLink;
    response.trendCount = 1;
    response.trends = &trendLink;
    response.irregCount = 2;
    response.irregs = irregLinks;
    m.responseCount = 1;
    m.responses = &response;
    m.stateDim = kA;
    m.augmentedDim = kB;
    m.filterData = &filterData;
    layoutInputs.responses = &layoutResponse;
    layoutInputs.irregulars = layoutIrregs;
    a1.assign(kA, 0.0);
    A.assign(kA * kB, 0.0);
    layout.system.stateDim = kA;
    layout.system.diffuseCount = kB;
    layout.system.initialState = a1.data();
    layout.system.diffuseLoading = A.data();
    EXPECT_EQ(sspAnalyseDependencies(run), 0);
    run.model.groupCounters[1] = 1;  // the group's missing-value check is done
    setup.layout = &layoutInputs;
  }
  ~Model() { pool->release(pool); }

  // The rows at the current parameters.
  struct Rows {
    std::vector<double> loadings, variances, offsets;
  };
  Rows evaluate() {
    EXPECT_EQ(sspEvalProgramAtTime(run, 1, setup), 0);
    const SspRunObservations& obs = *run.observations;
    const int64_t n = int64_t{obs.timeCount} * obs.responseCount;
    return {{obs.stateRows, obs.stateRows + n * kA},
            {obs.variances, obs.variances + n},
            {obs.offsets, obs.offsets + n}};
  }
};

TEST(SsmRunObsDerivsTest, RowsAndVariancesMatchCentralDifferences) {
  Model model;
  ASSERT_EQ(sspEvalElements(model.run, {&model.layoutInputs, &model.layout}), 0);
  const SspRunObservations& obs = *model.run.observations;
  ASSERT_NE(obs.derivs, nullptr);
  const SspRunObsDerivs& d = *obs.derivs;
  EXPECT_EQ(d.parmCount, 3);
  // The filter sees one loading-derivative item per parameter; only the named ones have rows.
  EXPECT_EQ(obs.filterObs.derivativeItemCount, 3);
  EXPECT_NE(obs.filterObs.derivativeRows[0], nullptr);
  EXPECT_NE(obs.filterObs.derivativeRows[1], nullptr);
  EXPECT_EQ(obs.filterObs.derivativeRows[2], nullptr);
  EXPECT_NE(obs.filterObs.derivativeOutputs[0].covariance, nullptr);
  ASSERT_NE(d.varianceRows[0], nullptr);
  ASSERT_NE(d.varianceRows[1], nullptr);
  ASSERT_NE(d.varianceRows[2], nullptr);

  const int64_t n = Model::kN;
  constexpr double eps = 1e-6;
  for (int32_t j = 0; j < 3; ++j) {
    double& value = j < 2 ? model.parms[static_cast<size_t>(j)] : model.values[2];
    value += eps;
    const Model::Rows up = model.evaluate();
    value -= 2 * eps;
    const Model::Rows down = model.evaluate();
    value += eps;
    model.evaluate();
    int32_t moved = 0;
    for (int64_t r = 0; r < n; ++r) {
      for (int32_t s = 0; s < Model::kA; ++s) {
        const size_t k = static_cast<size_t>(r * Model::kA + s);
        const double numeric = (up.loadings[k] - down.loadings[k]) / (2 * eps);
        const double analytic = d.loadingRows[j] != nullptr ? d.loadingRows[j][k] : 0.0;
        EXPECT_NEAR(analytic, numeric, 1e-6 * (1 + std::fabs(numeric)))
            << "loading " << s << " row " << r << " parameter " << j;
        moved += std::fabs(numeric) > 1e-8;
      }
      const size_t k = static_cast<size_t>(r);
      const double numeric = (up.variances[k] - down.variances[k]) / (2 * eps);
      EXPECT_NEAR(d.varianceRows[j][k], numeric, 1e-6 * (1 + std::fabs(numeric)))
          << "variance row " << r << " parameter " << j;
      moved += std::fabs(numeric) > 1e-8;
      // The offsets do not move with the parameters in this model, and the filter takes no
      // offset derivative.
      EXPECT_EQ(up.offsets[k], down.offsets[k]) << r;
    }
    EXPECT_GT(moved, 0) << "parameter " << j;
  }
  // By hand at row 2 (z = 1.5, a = 0.3, b = -0.6): d c1/da = exp(a) z, d v/db = exp(b).
  EXPECT_NEAR(d.loadingRows[0][2 * Model::kA], std::exp(0.3) * 1.5, 1e-12);
  EXPECT_NEAR(d.varianceRows[1][2], std::exp(-0.6), 1e-12);
  EXPECT_EQ(d.varianceRows[2][2], 1.0);
}

// The element evaluation itself writes the derivative rows, so a pass that never refreshes
// (depth 2) still sees them; the per-time pass puts the moving variance pointers back.
TEST(SsmRunObsDerivsTest, ElementEvaluationWritesAndRewinds) {
  Model model;
  ASSERT_EQ(sspEvalElements(model.run, {&model.layoutInputs, &model.layout}), 0);
  SspRunObsDerivs& d = *model.run.observations->derivs;
  for (int32_t t = 0; t < Model::kN; ++t) {
    const double z = model.rows[static_cast<size_t>(2 * t + 1)];
    EXPECT_NEAR(d.loadingRows[0][t * Model::kA], std::exp(0.3) * z, 1e-12) << t;
    EXPECT_NEAR(d.loadingRows[0][t * Model::kA + 1], -0.6, 1e-12) << t;
    EXPECT_NEAR(d.loadingRows[1][t * Model::kA + 1], 0.3, 1e-12) << t;
    EXPECT_NEAR(d.loadingRows[0][t * Model::kA + 2], -0.6 * z, 1e-12) << t;
    EXPECT_NEAR(d.loadingRows[1][t * Model::kA + 2], 0.3 * z, 1e-12) << t;
    EXPECT_NEAR(d.varianceRows[0][t], 2 * 0.3 * z, 1e-12) << t;
  }
  d.varianceRowsWork[0] = d.varianceRows[0] + 4;
  model.setup.depth[1] = kSspDepthEveryTime;
  ASSERT_EQ(sspEvalProgramAtTime(model.run, 1, model.setup), 0);
  EXPECT_EQ(d.varianceRowsWork[0], d.varianceRows[0]);
}

// A missing value stops every refresh, also after the group's first missing value was counted
// (and told): none may reach the filter, where it would make the likelihood undefined. (A
// missing value that an operation generates makes the program ask for the check of every model
// value, which stops the pass before the refresh; one it assigns does not.)
TEST(SsmRunObsDerivsTest, AMissingValueStopsEveryRefresh) {
  Model model;
  ASSERT_EQ(sspEvalElements(model.run, {&model.layoutInputs, &model.layout}), 0);
  model.parms[0] = 2.0;  // the program leaves c2 missing at every row (and says nothing)
  for (int32_t told = 0; told < 2; ++told) {
    model.run.model.groupCounters[0] = told;
    EXPECT_EQ(sspEvalProgramAtTime(model.run, 1, model.setup), kSspAtTimeStopped) << told;
    EXPECT_EQ(model.run.model.groupCounters[0], 1) << told;
  }
}

// Without parameters that reach the observation side nothing is laid out.
TEST(SsmRunObsDerivsTest, NothingWithoutObservationDerivatives) {
  Model model;
  model.irregs[0].varianceSymbol = nullptr;
  model.irregs[0].varianceValue = 2.0;
  model.comp.coefficientSymbols = KinbexSymbolList{};
  const double ones[2] = {1.0, 1.0};
  model.comp.coefficientValues = const_cast<double*>(ones);
  model.comp.coefficientsConstant = 1;
  model.trend.crossSymbols = KinbexSymbolList{};
  model.layoutIrregs[1] = {0, -1, -1, nullptr};
  model.irregs[1].varianceValue = 1.0;
  SspNamedParm fresh[2] = {};
  model.run.model.namedParmRecords = fresh;
  ASSERT_EQ(sspAnalyseDependencies(model.run), 0);
  ASSERT_EQ(sspEvalElements(model.run, {&model.layoutInputs, &model.layout}), 0);
  EXPECT_EQ(model.run.observations->derivs, nullptr);
  EXPECT_EQ(model.run.observations->filterObs.derivativeItemCount, 0);
}

}  // namespace
