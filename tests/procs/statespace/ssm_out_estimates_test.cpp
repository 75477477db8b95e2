// The estimation tables of the state space procedure: output groups, the statistics of an
// estimate, the regression estimates (response regressions, fixed-state blocks, state
// regressions) and the parameter estimates, read back from the captured output by table and
// column name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_out_fixture.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Rows = std::vector<std::vector<std::string>>;

TEST(SsmOutGroupsTest, OneGroupAtATimeAndClosingClosesWhateverIsOpen) {
  OutFixture f;
  ssm::sspOutputGroup(f.context, ssm::kSspGroupData, 0);
  EXPECT_NE(f.context.output.outputGroupSlots[ssm::kSspSlotData], nullptr);
  // A close call of another kind still closes DATA.
  ssm::sspOutputGroup(f.context, ssm::kSspGroupResults, 1);
  for (void* slot : f.context.output.outputGroupSlots) EXPECT_EQ(slot, nullptr);
  ssm::sspOutputGroup(f.context, ssm::kSspGroupDiagnostics, 0);
  void* diagnostics = f.context.output.outputGroupSlots[ssm::kSspSlotDiagnosticsResults];
  ASSERT_NE(diagnostics, nullptr);
  // Results takes the slot Diagnostics held.
  ssm::sspOutputGroup(f.context, ssm::kSspGroupResults, 0);
  EXPECT_NE(f.context.output.outputGroupSlots[ssm::kSspSlotDiagnosticsResults], nullptr);
  EXPECT_EQ(f.context.output.outputGroupSlots[ssm::kSspSlotData], nullptr);
  // A kind outside 0..3 closes everything and opens nothing.
  ssm::sspOutputGroup(f.context, 7, 0);
  for (void* slot : f.context.output.outputGroupSlots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(f.out.groups, (std::vector<std::string>{text(2600), text(2602), text(2603)}));
  EXPECT_TRUE(f.out.headings.empty());  // none got content
  // Without an output manager nothing is opened.
  ssm::SspContext bare{};
  ssm::sspOutputGroup(bare, ssm::kSspGroupEstimates, 0);
  EXPECT_EQ(bare.output.outputGroupSlots[ssm::kSspSlotEstimates], nullptr);
}

// Standard error, t value and p-value. References (python3, scipy.stats): se = sqrt(v),
// t = e / se, p = 2 * norm.sf(|t|), e.g. (2.5, 0.64): 0.0017780505982168643;
// (1.959964, 1): 0.049999998192884795; (-3.2, 2.25): 0.03289739164549066; (0, 1): 1.
TEST(SsmOutConventionsTest, EstimateStatisticsMatchTheNormalReference) {
  struct Case {
    double estimate, variance, stdErr, t, p;
  };
  const Case cases[] = {{2.5, 0.64, 0.8, 3.125, 0.0017780505982168643},
                        {1.959964, 1.0, 1.0, 1.959964, 0.049999998192884795},
                        {-3.2, 2.25, 1.5, -2.1333333333333333, 0.03289739164549066},
                        {0.0, 1.0, 1.0, 0.0, 1.0}};
  for (const Case& c : cases) {
    const ssm::SspEstimateStats s = ssm::sspEstimateStats(c.estimate, c.variance);
    EXPECT_DOUBLE_EQ(s.stdErr, c.stdErr);
    EXPECT_DOUBLE_EQ(s.tValue, c.t);
    EXPECT_NEAR(s.probT, c.p, 1e-14);
  }
  // A variance that is 0, negative or missing leaves all three missing.
  for (double v : {0.0, -1.0, kRtMissing}) {
    const ssm::SspEstimateStats s = ssm::sspEstimateStats(3.0, v);
    EXPECT_TRUE(rtIsMissing(s.stdErr) && rtIsMissing(s.tValue) && rtIsMissing(s.probT)) << v;
  }
}

// A model of two responses y (regressors x1, x2) and z (regressor w), a fixed-state block F
// of width 2 that no response uses, and a used block S with three diffuse elements of which the
// last two are state-regression coefficients. The diffuse vector: S's 3 elements (0..2), F (3,
// 4), y's regressors (5, 6), z's (7).
struct RegressionModel : OutFixture {
  std::vector<double> estimates{0.1, 0.2, -0.8, 1.5, 4.0, 2.5, -3.2, 0.0};
  std::vector<double> covariance;
  RegressionModel() {
    const std::vector<double> variances{1, 1, 4.0, 0.25, 0.0, 0.64, 2.25, 1.0};
    for (size_t i = 0; i < variances.size(); ++i) {
      for (size_t j = 0; j < i; ++j) covariance.push_back(0.01);  // ignored off the diagonal
      covariance.push_back(variances[i]);
    }
    context.model.augDim = 8;
    context.estimation.diffuseEstimates = estimates.data();
    context.estimation.diffuseCovariance = covariance.data();
    context.decls.modelCount = 2;
    context.decls.modelDecls = arena.make<ssm::SspModelDecl>(2);
    context.decls.modelDecls[0].response = symbol("y");
    context.decls.modelDecls[0].regressionVariables = list({"x1", "x2"});
    context.decls.modelDecls[0].firstAugColumn = context.decls.modelDecls[0].columnAfterLagStates =
        5;
    context.decls.modelDecls[1].response = symbol("z");
    context.decls.modelDecls[1].regressionVariables = list({"w"});
    context.decls.modelDecls[1].firstAugColumn = context.decls.modelDecls[1].columnAfterLagStates =
        7;
    context.decls.regressionColumnCount =
        5;  // as the layout counts: the regressors and F's elements
    context.decls.maxResponseNameWidth = 1;
    context.decls.maxRegressorNameWidth = 2;
    context.decls.maxCompNameLen = 1;
    context.decls.stateDeclCount = 2;
    context.decls.stateDecls = arena.make<ssm::SspStateDecl>(2);
    ssm::SspStateDecl& s = context.decls.stateDecls[0];
    s.name = symbol("S");
    s.used = 1;
    s.width = 1;
    s.diffuseCount = 3;
    s.wColumns = 2;
    s.firstAugmentationColumn = 0;
    ssm::SspStateDecl& fixed = context.decls.stateDecls[1];
    fixed.name = symbol("F");
    fixed.used = 0;
    fixed.noStateElements = 1;
    fixed.width = fixed.diffuseCount = 2;
    fixed.firstAugmentationColumn = 3;
  }
};

TEST(SsmOutRegressionTest, ThreeTablesWithTheirColumnsLabelsAndRows) {
  RegressionModel f;
  EXPECT_EQ(ssm::sspWriteRegressionTables(f.context, ssm::sspRegressionViewOf(f.context)), 0);
  // F is not used: no fixed-state count, so no FixedStateEstimates table.
  EXPECT_FALSE(f.has("FixedStateEstimates"));
  const host::ReportTable& r = f.table("RegressionEstimates");
  EXPECT_EQ(r.title, text(1130));
  EXPECT_EQ(r.templateName, "nuv.ssm.RegressionEstimates");
  EXPECT_EQ(r.columnNames, (std::vector<std::string>{"ResponseVariable", "RegressionVariable",
                                                     "Estimate", "StdErr", "tValue", "Probt"}));
  EXPECT_EQ(r.headers, (std::vector<std::string>{text(1138), text(1131), text(1104), text(1105),
                                                 text(1106), text(1107)}));
  EXPECT_EQ(f.column("RegressionEstimates", "ResponseVariable"),
            (std::vector<std::string>{"y", "y", "z"}));
  EXPECT_EQ(f.column("RegressionEstimates", "RegressionVariable"),
            (std::vector<std::string>{"x1", "x2", "w"}));
  // Estimates 2.5 (v 0.64), -3.2 (v 2.25), 0 (v 1): the references of the statistics test.
  EXPECT_NEAR(f.number("RegressionEstimates", 0, "StdErr"), 0.8, 1e-9);
  EXPECT_NEAR(f.number("RegressionEstimates", 0, "tValue"), 3.125, 0.0051);
  EXPECT_EQ(f.column("RegressionEstimates", "Probt"),
            (std::vector<std::string>{"0.0018", "0.0329", "1.0000"}));

  const host::ReportTable& s = f.table("StateRegressionEstimates");
  EXPECT_EQ(s.title, text(1171));
  EXPECT_EQ(s.columnNames, (std::vector<std::string>{"State", "ElementIndex", "Estimate", "StdErr",
                                                     "tValue", "Probt"}));
  // The state-regression coefficients are the block's second and third diffuse elements:
  // 0.2 (v 1) and -0.8 (v 4); p = 2 * norm.sf(0.2) = 0.8414805, 2 * norm.sf(0.4) = 0.6891565.
  EXPECT_EQ(s.rows, (Rows{{"S", "1", "0.2", "1", "0.20", "0.8415"},
                          {"S", "2", "-0.8", "2", "-0.40", "0.6892"}}));
}

TEST(SsmOutRegressionTest, FixedStateRowsAndMissingStatisticsOfAZeroVariance) {
  RegressionModel f;
  f.context.decls.stateDecls[1].used = 1;  // now F makes the fixed-state count 2
  // Without regressors the fixed-state table stands alone.
  f.context.decls.modelDecls[0].regressionVariables.count = 0;
  f.context.decls.modelDecls[1].regressionVariables.count = 0;
  ssm::sspWriteRegressionTables(f.context, ssm::sspRegressionViewOf(f.context));
  const host::ReportTable& t = f.table("FixedStateEstimates");
  EXPECT_EQ(t.title, text(1139));
  EXPECT_EQ(t.templateName, "nuv.ssm.FixedStateEstimates");
  // Element 2 has variance 0: its estimate is shown, its statistics are missing.
  // p of t = 1.5 / 0.5 = 3: 2 * norm.sf(3) = 0.0026997960632601866 (scipy).
  EXPECT_EQ(t.rows,
            (Rows{{"F", "1", "1.5", "0.5", "3.00", "0.0027"}, {"F", "2", "4", ".", ".", "."}}));
  EXPECT_FALSE(f.has("RegressionEstimates"));
  // Under the no-print option nothing is written.
  OutFixture quiet;
  quiet.context = f.context;
  quiet.context.output.outputRecord = &quiet.output;
  quiet.context.options.noPrint = 1;
  EXPECT_EQ(ssm::sspWriteRegressionTables(quiet.context, ssm::sspRegressionViewOf(quiet.context)),
            0);
  EXPECT_TRUE(quiet.out.tables.empty());
}

// Two named parameters and the component parameters of a general STATE block A of width 3
// (diagonal T: 3 free elements at 0..2; a full COV of rank 2 over width 2 is not allowed
// here, so a second block B of width 2 carries a full COV: 3 elements at 3..5), a TREND of
// three series (random walk, variance at 6..8) and an irregular (variance at 9).
struct ParameterModel : OutFixture {
  std::vector<double> values;
  std::vector<double> covariance;
  ParameterModel() {
    context.decls.parmSymbols = list({"phi", "sigma2"});
    context.estimation.parmsParmCount = 2;
    context.estimation.parmCount = 12;
    context.decls.maxParmNameLen = 6;
    for (int i = 0; i < 12; ++i) values.push_back(0.5 * (i + 1));
    // Variances (i + 1)^2 / 4: each standard error is the estimate, each t value 1.
    for (int i = 0; i < 12; ++i) {
      for (int j = 0; j < i; ++j) covariance.push_back(0.0);
      covariance.push_back((i + 1) * (i + 1) / 4.0);
    }
    covariance[0] = -1.0;  // phi: a negative variance
    context.estimation.parmValue = values.data();
    context.estimation.parmCovariance = covariance.data();
    context.decls.stateDeclCount = 2;
    context.decls.stateDecls = arena.make<ssm::SspStateDecl>(2);
    ssm::SspStateDecl& a = context.decls.stateDecls[0];
    a.name = symbol("A");
    a.used = 1;
    a.width = 3;
    a.kind = ssm::kSspStateGeneral;
    a.tForm = ssm::kSspFormDiagonal;
    a.tFreeElements = 3;
    a.tFirstElementParameter = 0;
    a.elementParameterCount = 3;
    ssm::SspStateDecl& b = context.decls.stateDecls[1];
    b.name = symbol("B");
    b.used = 1;
    b.width = 2;
    b.kind = ssm::kSspStateGeneral;
    b.cov.form = ssm::kSspFormFull;
    b.cov.freeElements = 3;
    b.cov.firstElementParameter = 3;
    b.elementParameterCount = 3;
    context.decls.trendDeclCount = 1;
    context.decls.trendDecls = arena.make<ssm::SspTrendDecl>(1);
    ssm::SspTrendDecl& t = context.decls.trendDecls[0];
    t.name = symbol("level");
    t.kind = ssm::kSspTrendRandomWalk;
    t.used = 1;
    t.seriesCount = 3;
    t.crossSymbols = list({"gdp", "cpi", "a_rather_long_variable_name_here"});
    t.varianceElementParameter = 6;
    context.decls.irregDeclCount = 1;
    context.decls.irregDecls = arena.make<ssm::SspIrregDecl>(1);
    context.decls.irregDecls[0].name = symbol("wn");
    context.decls.irregDecls[0].used = 1;
    context.decls.irregDecls[0].varianceElementParameter = 9;
  }
};

TEST(SsmOutParametersTest, NamedAndComponentTablesLabelEveryEstimatedParameter) {
  ParameterModel f;
  EXPECT_EQ(ssm::sspTabParameterEstimates(f.context), 0);
  const host::ReportTable& named = f.table("NamedParameterEstimates");
  EXPECT_EQ(named.title, text(1100));
  EXPECT_EQ(named.templateName, "nuv.ssm.ParameterEstimates");
  EXPECT_EQ(named.columnNames,
            (std::vector<std::string>{"Parameter", "Estimate", "StdErr", "tValue"}));
  EXPECT_EQ(named.rows, (Rows{{"phi", "0.5", ".", "."}, {"sigma2", "1", "1", "1.00"}}));

  const host::ReportTable& t = f.table("ParameterEstimates");
  EXPECT_EQ(t.title, text(1108));
  EXPECT_EQ(t.templateName, "nuv.ssm.ParameterEstimates1");
  EXPECT_EQ(t.columnNames, (std::vector<std::string>{"Component", "Type", "Parameter", "Estimate",
                                                     "StdErr", "tValue"}));
  const std::string level = text(1121);
  const std::vector<std::string> component{
      "A",
      "A",
      "A",
      "B",
      "B",
      "B",
      "level" + text(1145, {"gdp"}),
      "level" + text(1145, {"cpi"}),
      ("level" + text(1145, {"a_rather_long_variable_name_here"})).substr(0, 32),
      "wn"};
  EXPECT_EQ(f.column("ParameterEstimates", "Component"), component);
  const std::vector<std::string> parameter{text(1110, {"1", "1"}),
                                           text(1110, {"2", "2"}),
                                           text(1110, {"3", "3"}),
                                           text(1133, {"1", "1"}),
                                           text(1133, {"2", "1"}),
                                           text(1133, {"2", "2"}),
                                           text(1126),
                                           text(1126),
                                           text(1126),
                                           text(1113)};
  EXPECT_EQ(f.column("ParameterEstimates", "Parameter"), parameter);
  const std::vector<std::string> type{text(1115), text(1115), text(1115), text(1117), text(1117),
                                      text(1117), level,      level,      level,      text(1128)};
  EXPECT_EQ(f.column("ParameterEstimates", "Type"), type);
  // Component parameter x is parameter 2 + x: estimate 0.5 (x + 3), standard error the same.
  for (size_t x = 0; x < 10; ++x) {
    EXPECT_DOUBLE_EQ(f.number("ParameterEstimates", x, "Estimate"), 0.5 * (x + 3));
    EXPECT_DOUBLE_EQ(f.number("ParameterEstimates", x, "StdErr"), 0.5 * (x + 3));
  }
}

TEST(SsmOutParametersTest, OnlyNamedParametersAndNoPrint) {
  ParameterModel f;
  f.context.estimation.parmCount = 2;  // the component parameters are gone
  ssm::sspTabParameterEstimates(f.context);
  EXPECT_TRUE(f.has("NamedParameterEstimates"));
  EXPECT_FALSE(f.has("ParameterEstimates"));
  ParameterModel quiet;
  quiet.context.options.noPrint = 1;
  EXPECT_EQ(ssm::sspTabParameterEstimates(quiet.context), 0);
  EXPECT_TRUE(quiet.out.tables.empty());
}

TEST(SsmOutParametersTest, FactorRowsFollowTheAssemblyNumberingBelowFullRank) {
  // A full COV of width 3 and rank 2: 5 parameters, rows (1,1) (2,1) (2,2) (3,1) (3,2) at
  // consecutive positions, as the factor's elements are numbered.
  ParameterModel f;
  ssm::SspStateDecl& b = f.context.decls.stateDecls[1];
  b.width = 3;
  b.cov.rank = 2;
  b.cov.freeElements = 5;
  std::vector<std::string> labels;
  std::vector<int32_t> positions;
  for (const ssm::SspParmRow& row : ssm::sspComponentParmRows(f.context))
    if (row.component == "B") {
      labels.push_back(row.parameter);
      positions.push_back(row.position);
    }
  EXPECT_EQ(labels, (std::vector<std::string>{text(1133, {"1", "1"}), text(1133, {"2", "1"}),
                                              text(1133, {"2", "2"}), text(1133, {"3", "1"}),
                                              text(1133, {"3", "2"})}));
  EXPECT_EQ(positions, (std::vector<int32_t>{3, 4, 5, 6, 7}));
}

}  // namespace
