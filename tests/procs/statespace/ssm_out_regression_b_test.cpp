// The regression estimate tables of the stored-model path, against the main path's tables for
// the same estimates, and the rule that makes a STATE item a fixed regression block.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_regression_tables.h"
#include "ssm_out_fixture.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Rows = std::vector<std::vector<std::string>>;

// The estimates of both fixtures: S's three diffuse elements (0..2, the last two its state
// regressions), the fixed regression block F (3, 4), y's regressors x1, x2 (5, 6), z's w (7).
const std::vector<double> kEstimates{0.1, 0.2, -0.8, 1.5, 4.0, 2.5, -3.2, 0.0};
const std::vector<double> kVariances{1, 1, 4.0, 0.25, 0.0, 0.64, 2.25, 1.0};

std::vector<double> packedCovariance() {
  std::vector<double> c;
  for (size_t i = 0; i < kVariances.size(); ++i) {
    for (size_t j = 0; j < i; ++j) c.push_back(0.01);
    c.push_back(kVariances[i]);
  }
  return c;
}

// The main path's declarations of that model.
struct MainModel : OutFixture {
  std::vector<double> estimates = kEstimates, covariance = packedCovariance();
  MainModel() {
    context.model.augDim = 8;
    context.estimation.diffuseEstimates = estimates.data();
    context.estimation.diffuseCovariance = covariance.data();
    context.decls.modelCount = 2;
    context.decls.modelDecls = arena.make<ssm::SspModelDecl>(2);
    context.decls.modelDecls[0].response = symbol("y");
    context.decls.modelDecls[0].regressionVariables = list({"x1", "x2"});
    context.decls.modelDecls[0].columnAfterLagStates = 5;
    context.decls.modelDecls[1].response = symbol("z");
    context.decls.modelDecls[1].regressionVariables = list({"w"});
    context.decls.modelDecls[1].columnAfterLagStates = 7;
    context.decls.maxResponseNameWidth = 1;
    context.decls.maxRegressorNameWidth = 2;
    context.decls.maxCompNameLen = 1;
    context.decls.stateDeclCount = 2;
    context.decls.stateDecls = arena.make<ssm::SspStateDecl>(2);
    ssm::SspStateDecl& s = context.decls.stateDecls[0];
    s.name = symbol("S");
    s.used = 1, s.width = 1, s.diffuseCount = 3, s.wColumns = 2;
    ssm::SspStateDecl& fixed = context.decls.stateDecls[1];
    fixed.name = symbol("F");
    fixed.used = 1, fixed.noStateElements = 1, fixed.width = fixed.diffuseCount = 2;
    fixed.firstAugmentationColumn = 3;
  }
};

// The stored-model path's records of the same model.
struct RunModel : OutFixture {
  std::vector<double> estimates = kEstimates, covariance = packedCovariance();
  std::deque<std::string> runNames;
  std::deque<KinbexSymbol> runSymbols;
  std::vector<const KinbexSymbol*> yRegressors, zRegressors;
  ssm::SspRunRegressionResponse responses[2]{};
  ssm::SspRunRegressionState states[2]{};
  ssm::SspRunRegressionLayout run{};

  const KinbexSymbol* name(const std::string& n) {
    runNames.push_back(n);
    runSymbols.push_back(KinbexSymbol{});
    runSymbols.back().name = runNames.back().c_str();
    runSymbols.back().length = static_cast<uint16_t>(n.size());
    return &runSymbols.back();
  }
  RunModel() {
    yRegressors = {name("x1"), name("x2")};
    zRegressors = {name("w")};
    responses[0] = {name("y"), 5, 5, 2, yRegressors.data(), 0, 0};
    responses[1] = {name("z"), 7, 7, 1, zRegressors.data(), 0, 0};
    // S: one state element, three diffuse columns of which two state regressions.
    states[0] = {name("S"), 1, 0, 1, 1, 3, 0, 2, 1, 0, 0, 0};
    // F: a kind-2 block whose two elements are all diffuse.
    states[1] = {name("F"), 1, 2, 2, 2, 2, 3, 0, 0, 0, 0, 0};
    run.responseCount = 2, run.responses = responses, run.regressionCount = 3;
    run.stateItemCount = 2, run.stateItems = states;
    run.regressionEstimate = estimates.data(), run.regressionCovariance = covariance.data();
    run.estimateCount = 8;
    run.maxItemNameLength = 1, run.maxVariableNameLength = 2;
  }
};

TEST(SsmOutRegressionBTest, TheSameTablesAsTheMainPathForTheSameEstimates) {
  MainModel main;
  RunModel stored;
  EXPECT_EQ(ssm::sspWriteRegressionTables(main.context, ssm::sspRegressionViewOf(main.context)), 0);
  EXPECT_EQ(ssm::sspWriteRegressionTables(stored.context, ssm::sspRunRegressionView(stored.run)),
            0);
  for (const char* name :
       {"RegressionEstimates", "FixedStateEstimates", "StateRegressionEstimates"}) {
    const host::ReportTable& a = main.table(name);
    const host::ReportTable& b = stored.table(name);
    EXPECT_EQ(b.title, a.title) << name;
    EXPECT_EQ(b.templateName, a.templateName) << name;
    EXPECT_EQ(b.columnNames, a.columnNames) << name;
    EXPECT_EQ(b.headers, a.headers) << name;
    EXPECT_EQ(b.rows, a.rows) << name;
  }
  // The values themselves: t = 2.5 / 0.8 = 3.125, which the t-value format shows as 3.12 on
  // both paths; scipy: 2 * norm.sf(3.125) = 0.001776, 2 * norm.sf(3) = 0.0026998.
  EXPECT_EQ(stored.table("RegressionEstimates").rows[0],
            (std::vector<std::string>{"y", "x1", "2.5", "0.8", "3.12", "0.0018"}));
  EXPECT_EQ(stored.table("FixedStateEstimates").rows,
            (Rows{{"F", "1", "1.5", "0.5", "3.00", "0.0027"}, {"F", "2", "4", ".", ".", "."}}));
  EXPECT_EQ(stored.table("StateRegressionEstimates").title, text(1171));
}

TEST(SsmOutRegressionBTest, WhichTablesAreWritten) {
  {  // No-print: nothing.
    RunModel f;
    f.context.options.noPrint = 1;
    EXPECT_EQ(ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run)), 0);
    EXPECT_TRUE(f.out.tables.empty());
  }
  {  // No regressors, no fixed block, no state regression: nothing.
    RunModel f;
    f.run.regressionCount = 0;
    f.states[0].active = f.states[1].active = 0;
    EXPECT_EQ(ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run)), 0);
    EXPECT_TRUE(f.out.tables.empty());
  }
  {  // A response without regressors has no rows; the table stands for the other one. A
     // block with a covariance form is no fixed regression block.
    RunModel f;
    f.responses[0].regressorCount = 0;
    f.states[1].covForm = 1;
    ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run));
    EXPECT_EQ(f.column("RegressionEstimates", "RegressionVariable"),
              (std::vector<std::string>{"w"}));
    EXPECT_FALSE(f.has("FixedStateEstimates"));
  }
  {  // Dependent lags: a lagged response's regressors start after its lag columns.
    RunModel f;
    f.run.depLagCount = 1, f.run.extraRegressionCount = 1;
    f.responses[1].lagResponse = 1;
    f.responses[1].regressionStart = 6;
    f.responses[1].regressionStartAfterLags = 7;
    f.responses[0].regressionStart = f.responses[0].regressionStartAfterLags = 5;
    ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run));
    EXPECT_EQ(f.column("RegressionEstimates", "Estimate"),
              (std::vector<std::string>{"2.5", "-3.2", "0"}));
    // Without dependent lags or shifted responses the same response starts at its first column.
    RunModel g;
    g.responses[1].lagResponse = 1;
    g.responses[1].regressionStart = 6;
    g.responses[1].regressionStartAfterLags = 7;
    ssm::sspWriteRegressionTables(g.context, ssm::sspRunRegressionView(g.run));
    EXPECT_EQ(g.column("RegressionEstimates", "Estimate"),
              (std::vector<std::string>{"2.5", "-3.2", "-3.2"}));
  }
  {  // An inactive item gives no row in either state table.
    RunModel f;
    f.states[0].active = 0;
    ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run));
    EXPECT_FALSE(f.has("StateRegressionEstimates"));
    EXPECT_TRUE(f.has("FixedStateEstimates"));
  }
}

TEST(SsmOutRegressionBTest, FixedRegressionBlockRule) {
  struct Case {
    int32_t kind, len, diffuse, transitionForm, covForm, stateRegressionValues, initValues;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {2, 3, 3, 0, 0, 0, 0, 1},    // kind 2, all diffuse
      {2, 3, 3, 0, 1, 0, 0, 0},    // a covariance form
      {2, 3, 2, 0, 0, 0, 0, 0},    // not all diffuse
      {2, 3, 3, 0, 0, 1, 0, 0},    // state-regression values given
      {2, 3, 3, 0, 0, 0, 2, 0},    // initial values given
      {0, 2, 2, 2, 0, 0, 0, 1},    // kind 0 with a scalar times identity transition
      {0, 2, 2, 1, 0, 0, 0, 0},    // kind 0 with a full transition
      {1, 2, 2, 2, 0, 0, 0, 0},    // another kind
      {2, 3, 3, 0, 0, -1, -1, 1},  // negative counts are no given values
  };
  for (const Case& c : cases) {
    ssm::SspRunRegressionState item{};
    item.kind = c.kind, item.len = c.len, item.diffuseCount = c.diffuse;
    item.transitionForm = c.transitionForm, item.covForm = c.covForm;
    item.stateRegressionValueCount = c.stateRegressionValues, item.initValueCount = c.initValues;
    EXPECT_EQ(ssm::sspIsSimpleRegressor(item), c.expected)
        << c.kind << " " << c.len << " " << c.diffuse << " " << c.transitionForm;
  }
}

TEST(SsmOutRegressionBTest, ProbabilityOfTheFivePercentPoint) {
  RunModel f;
  // scipy: 2 * norm.sf(1.959963984540054) = 0.05; t = -2 and 2 give 0.0455.
  f.estimates[5] = 1.959963984540054, f.covariance[5 * 6 / 2 + 5] = 1.0;
  f.estimates[6] = -2.0, f.covariance[6 * 7 / 2 + 6] = 1.0;
  f.estimates[7] = 2.0;
  ssm::sspWriteRegressionTables(f.context, ssm::sspRunRegressionView(f.run));
  EXPECT_EQ(f.column("RegressionEstimates", "Probt"),
            (std::vector<std::string>{"0.0500", "0.0455", "0.0455"}));
}

}  // namespace
