// Declared-name clashes, data sets named twice, and the widths of names and labels the output
// tables must hold (string lengths counted by hand in the comments).
#include <gtest/gtest.h>

#include <string>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/model_statement.h"
#include "procs/statespace/statements/name_checks.h"

namespace {

using ssm_test::endCode;
using ssm_test::Step;

TEST(SspNameChecksTest, AStateAndAComponentOfOneNameClashNamingTheState) {
  Step step;
  step.parse("proc ssm; run;");
  HostProgramSymbol* block = step.declare("blk", &step.context.stateNames, false);
  step.fake.ops.listAddVar(&step.context.compNames, block, &step.fake.compiler);
  step.declare("other", &step.context.trendNames, true);
  EXPECT_EQ(endCode([&] { ssm::sspCheckNameClashes(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(87, {"blk"}));
}

TEST(SspNameChecksTest, AProgramVariableNamedLikeATrendClashesButTheTrendItselfDoesNot) {
  Step alone;
  alone.parse("proc ssm; run;");
  alone.declare("lvl", &alone.context.trendNames, true);
  alone.declare("p", &alone.context.parmSymbols, false);
  alone.fake.symbol("x");  // an unrelated program variable
  EXPECT_EQ(ssm::sspCheckNameClashes(alone.context), 0);
  EXPECT_TRUE(alone.host.log.empty());

  Step step;
  step.parse("proc ssm; run;");
  step.declare("lvl", &step.context.trendNames, true);
  step.fake.extraSymbol("lvl");
  EXPECT_EQ(endCode([&] { ssm::sspCheckNameClashes(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(87, {"lvl"}));

  // An array of the same spelling is another kind of symbol.
  Step array;
  array.parse("proc ssm; run;");
  array.declare("lvl", &array.context.trendNames, true);
  array.fake.extraSymbol("lvl")->kind = 'a';
  EXPECT_EQ(ssm::sspCheckNameClashes(array.context), 0);
}

TEST(SspNameChecksTest, TwoDataSetsOfOneNameAreAWarningOnly) {
  Step step;
  step.parse("proc ssm data=a inparm$=work.A outparm$=lib.p; output outstate$=lib.p; run;");
  const ProcStatement& proc = *step.context.statements;
  step.context.inputData = {nullptr, static_cast<const ProcWord*>(proc.values[5].pointer), 1};
  step.context.parmInData = {nullptr, static_cast<const ProcWord*>(proc.values[12].pointer), 1};
  step.context.parmOutData = {nullptr, static_cast<const ProcWord*>(proc.values[11].pointer), 1};
  const ProcStatement& output = *step.second();
  step.context.outStateData = {nullptr, static_cast<const ProcWord*>(output.values[4].pointer), 1};
  EXPECT_EQ(ssm::sspCheckNameClashes(step.context), 0);
  EXPECT_TRUE(step.host.said(89, {"WORK.A"}));
  EXPECT_TRUE(step.host.said(89, {"LIB.P"}));
  EXPECT_EQ(step.host.log.size(), 2u);
  EXPECT_EQ(step.host.log[0].level, kProcWarning);
}

TEST(SspNameChecksTest, WidthsOfNamesAndLabels) {
  Step step;
  step.host.variables = {{"flow", "", "Annual flow", 0},
                         {"rain_total", "", "", 0},
                         {"y2", "", "Second series of data", 0}};
  step.fake.dataVariable("flow", 1);
  step.fake.dataVariable("rain_total", 2);
  step.fake.dataVariable("y2", 3);
  step.fake.symbol("zz9")->attribute25 = 0x80;  // a regressor the program computes
  ssm::SspContext& c = step.context;
  step.declare("level", &c.trendNames, true);
  step.declare("seasonal", &c.stateNames, false);
  step.declare("cycle2", &c.compNames, true);
  step.declare("e", &c.irregNames, true);
  step.declare("alpha", &c.parmSymbols, false);
  step.declare("b", &c.parmSymbols, false);
  step.declare("deplag_long_name", &c.deplagNames, true);  // not resolved: not counted
  step.parse("proc ssm data=a; model flow = level rain_total zz9; model y2 = level; run;");
  c.inputData.handle = reinterpret_cast<ProcDataSet*>(&step.host.table);
  ASSERT_EQ(ssm::sspHandleModel(c), 0);
  ssm::sspMeasureNames(c);
  EXPECT_EQ(c.maxParmNameLen, 5);          // alpha
  EXPECT_EQ(c.maxCompNameLen, 8);          // seasonal
  EXPECT_EQ(c.maxResponseNameWidth, 4);    // flow
  EXPECT_EQ(c.maxResponseLabelWidth, 21);  // "Second series of data"
  EXPECT_EQ(c.maxRegressorNameWidth, 10);  // rain_total
  EXPECT_EQ(c.maxRegressorLabelWidth, 0);  // rain_total has no label
  EXPECT_EQ(c.maxVarNameLen, 10);

  // A resolved DEPLAG counts among the component names.
  c.deplagDeclCount = 1;
  c.deplagDecls = ssm::sspStepArray<ssm::SspDeplagDecl>(c, 1);
  c.deplagDecls[0].resolved = 1;
  ssm::sspMeasureNames(c);
  EXPECT_EQ(c.maxCompNameLen, 16);  // deplag_long_name
}

TEST(SspNameChecksTest, WithoutRegressorsTheRegressorWidthsStayZero) {
  Step step;
  step.host.variables = {{"flow", "", "Annual flow", 0}};
  step.fake.dataVariable("flow", 1);
  step.declare("level", &step.context.trendNames, true);
  step.parse("proc ssm data=a; model flow = level; run;");
  step.context.inputData.handle = reinterpret_cast<ProcDataSet*>(&step.host.table);
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
  ssm::sspMeasureNames(step.context);
  EXPECT_EQ(step.context.maxRegressorNameWidth, 0);
  EXPECT_EQ(step.context.maxRegressorLabelWidth, 0);
  EXPECT_EQ(step.context.maxResponseLabelWidth, 11);  // "Annual flow"
}

TEST(SspNameChecksTest, ColumnNameAndLabelAreCountedAndBlankPadded) {
  ssm_test::TestHost host;
  host.variables = {{"x", "", "", 0}, {"flow", "", "Annual flow", 0}};
  ssm::SspNameBuffer name{};
  ssm::SspLabelBuffer label{};
  ssm::sspColumnNameAndLabel(&host.table, reinterpret_cast<ProcDataSet*>(&host.table), 2, &name,
                             &label);
  EXPECT_EQ(name.length, 4);
  EXPECT_EQ(std::string(name.text, 32), "flow" + std::string(28, ' '));
  EXPECT_EQ(label.length, 11);
  EXPECT_EQ(std::string(label.text, 12), "Annual flow ");
  EXPECT_EQ(label.text[255], ' ');
  ssm::sspColumnNameAndLabel(&host.table, reinterpret_cast<ProcDataSet*>(&host.table), 1, &name,
                             nullptr);
  EXPECT_EQ(name.length, 1);
}

}  // namespace
