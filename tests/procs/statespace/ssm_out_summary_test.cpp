// Model summaries, convergence status and iteration history of the state space procedure:
// which declarations give rows of the state and diffuse summaries, the suffix of responses
// carried in the state, the reason texts of the convergence codes (or the log under the
// no-print option), and the change of the objective between iterations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_out_fixture.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Rows = std::vector<std::vector<std::string>>;

// A model of two responses, "flow" carried in the state with its own diffuse element and a
// regressor x, and y; a STATE block A (width 3, one diffuse element), a fixed-state block F (two
// diffuse elements), an unused block U, a TREND "level" (width 2, both diffuse) and an
// irregular "wn" carried in the state.
struct SummaryModel : OutFixture {
  SummaryModel() {
    context.decls.modelCount = 2;
    context.decls.modelDecls = arena.make<ssm::SspModelDecl>(2);
    context.decls.modelDecls[0].response = symbol("flow");
    context.decls.modelDecls[0].distribute = 1;
    context.decls.modelDecls[0].regressionVariables = list({"x"});
    context.decls.modelDecls[1].response = symbol("y");
    context.decls.stateFormResponseCount = 1;
    context.model.stateDim = 7;
    context.model.augDim = 7;
    context.model.totalParmCount = 4;
    context.decls.maxCompNameLen = 5;
    context.decls.maxResponseNameWidth = 4;
    context.decls.maxRegressorNameWidth = 1;
    context.decls.stateDeclCount = 3;
    context.decls.stateDecls = arena.make<ssm::SspStateDecl>(3);
    ssm::SspStateDecl* s = context.decls.stateDecls;
    s[0].name = symbol("A");
    s[0].used = 1;
    s[0].width = 3;
    s[0].diffuseCount = 1;
    s[1].name = symbol("F");
    s[1].used = 1;
    s[1].noStateElements = 1;
    s[1].width = s[1].diffuseCount = 2;
    s[2].name = symbol("U");
    s[2].width = 4;
    context.decls.trendDeclCount = 1;
    context.decls.trendDecls = arena.make<ssm::SspTrendDecl>(1);
    context.decls.trendDecls[0].name = symbol("level");
    context.decls.trendDecls[0].used = 1;
    context.decls.trendDecls[0].width = context.decls.trendDecls[0].diffuseCount = 2;
    context.decls.irregDeclCount = 1;
    context.decls.irregDecls = arena.make<ssm::SspIrregDecl>(1);
    context.decls.irregDecls[0].name = symbol("wn");
    context.decls.irregDecls[0].used = 1;
    context.decls.irregDecls[0].carriedInState = 1;
  }
};

TEST(SsmOutSummaryTest, ModelSummaryCountsAndTheStateAndDiffuseRows) {
  SummaryModel f;
  f.context.decls.lagFormResponseCount = 1;  // an accumulated response's own state is not counted
  EXPECT_EQ(ssm::sspTabModelSummary(f.context, ssm::sspSummaryViewOf(f.context)), 0);
  const host::ReportTable& m = f.table("ModelSummary");
  EXPECT_EQ(m.title, text(1300));
  EXPECT_EQ(m.templateName, "nuv.ssm.ModelSummary");
  EXPECT_EQ(m.columnNames, (std::vector<std::string>{"ModelProperty", "Value"}));
  EXPECT_EQ(m.rows,
            (Rows{{text(1301), "2"}, {text(1302), "6"}, {text(1303), "7"}, {text(1305), "4"}}));

  ssm::sspTabStateSummary(f.context, ssm::sspSummaryViewOf(f.context));
  const host::ReportTable& s = f.table("StateSummary");
  EXPECT_EQ(s.title, text(1450));
  EXPECT_EQ(s.columnNames, (std::vector<std::string>{"SubSection", "Dimension"}));
  EXPECT_EQ(s.rows, (Rows{{"A", "3"}, {"level", "2"}, {"wn", "1"}, {"flow_AGGR", "1"}}));
  const host::ReportTable& d = f.table("DiffuseStateSummary");
  EXPECT_EQ(d.title, text(1454));
  EXPECT_EQ(d.rows, (Rows{{"A", "1"}, {"level", "2"}, {"F", "2"}, {"x", "1"}, {"flow_AGGR", "1"}}));
}

TEST(SsmOutSummaryTest, WithoutDiffuseElementsOnlyTheStateSummaryAndNothingUnderNoPrint) {
  SummaryModel f;
  f.context.model.augDim = 0;
  ssm::sspTabStateSummary(f.context, ssm::sspSummaryViewOf(f.context));
  EXPECT_TRUE(f.has("StateSummary"));
  EXPECT_FALSE(f.has("DiffuseStateSummary"));
  SummaryModel quiet;
  quiet.context.options.noPrint = 1;
  ssm::sspTabStateSummary(quiet.context, ssm::sspSummaryViewOf(quiet.context));
  EXPECT_EQ(ssm::sspTabModelSummary(quiet.context, ssm::sspSummaryViewOf(quiet.context)), 0);
  EXPECT_TRUE(quiet.out.tables.empty());
}

TEST(SsmOutSummaryTest, AggregateSuffixTakesTheRoomLeftInThirtyTwoCharacters) {
  const struct {
    size_t length;
    std::string suffix;
  } cases[] = {{27, "_AGGR"}, {29, "_AG"}, {30, "_A"}, {32, ""}};
  for (const auto& c : cases) {
    const std::string name(c.length, 'n');
    EXPECT_EQ(ssm::sspAggregateRowName(name), name + c.suffix) << c.length;
  }
}

TEST(SsmOutConvergenceTest, ReasonOfEachStatusAndTheLogUnderNoPrint) {
  const struct {
    int32_t status;
    int32_t message;
    std::vector<std::string> arguments;
  } cases[] = {{0, 5001, {"14"}}, {1, 5003, {}}, {2, 5002, {"14"}}, {3, 5004, {}}, {9, 5004, {}}};
  for (const auto& c : cases) {
    OutFixture f;  // the catalogue texts are reached through its output system
    f.context.estimation.convergenceCode = c.status;
    f.context.estimation.iterationCount = 14;
    EXPECT_EQ(ssm::sspTabConvergenceStatus(f.context), 0);
    const host::ReportTable& t = f.table("ConvergenceStatus");
    EXPECT_EQ(t.title, text(5006));
    EXPECT_EQ(t.templateName, "nuv.SSM.ConvergenceStatus");
    EXPECT_EQ(t.columnNames, (std::vector<std::string>{"Reason", "Status"}));
    EXPECT_EQ(t.rows, (Rows{{text(c.message, c.arguments), std::to_string(c.status)}}));
    EXPECT_TRUE(f.out.notes.empty());
  }
  OutFixture quiet;
  quiet.context.options.noPrint = 1;
  quiet.context.estimation.iterationCount = 14;
  ssm::sspTabConvergenceStatus(quiet.context);
  EXPECT_TRUE(quiet.out.tables.empty());
  EXPECT_EQ(quiet.out.notes, (std::vector<std::string>{text(5001, {"14"})}));
}

TEST(SsmOutIterationTest, RowsInIterationOrderWithTheChangeOfTheObjective) {
  OutFixture f;
  f.context.options.noPrint = 1;  // the history is written all the same
  const double missing = kRtMissing;
  ssm::SspIterationNode nodes[5] = {};
  const double objective[] = {-100.0, -95.5, missing, -94.0, -93.75};
  for (int i = 0; i < 5; ++i) {
    nodes[i].iteration = i;
    nodes[i].functionCalls = 2 * i + 1;
    nodes[i].logLikelihood = objective[i];
    nodes[i].maxGradient = 5.0 / (i + 1);
    nodes[i].first = &nodes[0];
    nodes[i].next = i < 4 ? &nodes[i + 1] : nullptr;
    nodes[i].previous = i > 0 ? &nodes[i - 1] : nullptr;
  }
  f.context.estimation.iterationList = &nodes[0];
  ssm::sspTabIterationHistory(f.context);
  const host::ReportTable& t = f.table("IterationHistory");
  EXPECT_EQ(t.title, text(1350));
  EXPECT_EQ(t.templateName, "nuv.ssm.IterationHistory");
  EXPECT_EQ(t.columnNames,
            (std::vector<std::string>{"Iter", "NFun", "Objective", "DifCrit", "MaxGrad"}));
  EXPECT_EQ(f.column("IterationHistory", "Iter"),
            (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(f.column("IterationHistory", "NFun"),
            (std::vector<std::string>{"1", "3", "5", "7", "9"}));
  // A missing objective makes its own change and the next one missing.
  const std::vector<std::string> change = f.column("IterationHistory", "DifCrit");
  EXPECT_EQ(change[0], ".");
  EXPECT_DOUBLE_EQ(std::stod(change[1]), 4.5);
  EXPECT_EQ(change[2], ".");
  EXPECT_EQ(change[3], ".");
  EXPECT_DOUBLE_EQ(std::stod(change[4]), 0.25);
  // One node: one row, its change missing.
  OutFixture single;
  nodes[0].next = nullptr;
  single.context.estimation.iterationList = &nodes[0];
  ssm::sspTabIterationHistory(single.context);
  EXPECT_EQ(single.column("IterationHistory", "DifCrit"), (std::vector<std::string>{"."}));
}

}  // namespace
