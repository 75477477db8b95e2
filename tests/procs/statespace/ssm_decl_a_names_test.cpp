// Declared-name clashes, data sets named twice, and the widths of names and labels the output
// tables must hold (string lengths counted by hand in the comments).
#include <gtest/gtest.h>

#include <string>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/handlers/model_statement.h"
#include "procs/statespace/statements/name_checks.h"

namespace {

using ssm_test::endCode;
using ssm_test::Step;

// The name is put into two lists as one and the same symbol: declare makes blk a state, and
// listAddVar then adds that very pointer to the component names. The trend "other" is in one list
// only and must not be the name reported.
TEST(SspNameChecksTest, AStateAndAComponentOfOneNameClashNamingTheState) {
  Step step;
  step.parse("proc ssm; run;");
  HostProgramSymbol* block = step.declare("blk", &step.context.decls.stateNames, false);
  step.fake.ops.listAddVar(&step.context.decls.compNames, block, &step.fake.compiler);
  step.declare("other", &step.context.decls.trendNames, true);
  EXPECT_EQ(endCode([&] { ssm::sspCheckNameClashes(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(87, {"blk"}));
}

// Three separate steps mark the limits of the rule: a declared trend alone passes, a further
// symbol of the same spelling is refused, and the same symbol passes again once its kind is an
// array.
TEST(SspNameChecksTest, AProgramVariableNamedLikeATrendClashesButTheTrendItselfDoesNot) {
  Step alone;
  alone.parse("proc ssm; run;");
  alone.declare("lvl", &alone.context.decls.trendNames, true);
  alone.declare("p", &alone.context.decls.parmSymbols, false);
  alone.fake.symbol("x");  // an unrelated program variable
  EXPECT_EQ(ssm::sspCheckNameClashes(alone.context), 0);
  EXPECT_TRUE(alone.host.log.empty());

  Step step;
  step.parse("proc ssm; run;");
  step.declare("lvl", &step.context.decls.trendNames, true);
  // This adds a second symbol spelled lvl beside the declared one. Looking up the existing symbol
  // would give the trend itself, which is no clash.
  step.fake.extraSymbol("lvl");
  EXPECT_EQ(endCode([&] { ssm::sspCheckNameClashes(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(87, {"lvl"}));

  // An array of the same spelling is another kind of symbol.
  Step array;
  array.parse("proc ssm; run;");
  array.declare("lvl", &array.context.decls.trendNames, true);
  array.fake.extraSymbol("lvl")->kind = 'a';
  EXPECT_EQ(ssm::sspCheckNameClashes(array.context), 0);
}

TEST(SspNameChecksTest, TwoDataSetsOfOneNameAreAWarningOnly) {
  Step step;
  // The step holds two pairs. data=a and inparm$=work.A match only if a missing library counts as
  // WORK and case is ignored; lib.p is named once on PROC and once on OUTPUT, so the comparison
  // must reach across statements.
  step.parse("proc ssm data=a inparm$=work.A outparm$=lib.p; output outstate$=lib.p; run;");
  const ProcStatement& proc = *step.context.statements;
  // The data set records are filled by hand from the parsed words. The literal indexes are slots
  // of the grammar (5 for data=, 12 for inparm$=, 11 for outparm$=, 4 for outstate$= on OUTPUT)
  // and must follow it if slots move, since the cast does not check what the slot holds.
  step.context.data.inputData = {nullptr, static_cast<const ProcWord*>(proc.values[5].pointer), 1};
  step.context.options.parmInData = {nullptr, static_cast<const ProcWord*>(proc.values[12].pointer),
                                     1};
  step.context.options.parmOutData = {nullptr,
                                      static_cast<const ProcWord*>(proc.values[11].pointer), 1};
  const ProcStatement& output = *step.second();
  step.context.options.outStateData = {nullptr,
                                       static_cast<const ProcWord*>(output.values[4].pointer), 1};
  EXPECT_EQ(ssm::sspCheckNameClashes(step.context), 0);
  EXPECT_TRUE(step.host.said(89, {"WORK.A"}));
  EXPECT_TRUE(step.host.said(89, {"LIB.P"}));
  // Exactly one warning for each pair: neither pair may be reported again from its other side.
  EXPECT_EQ(step.host.log.size(), 2u);
  EXPECT_EQ(step.host.log[0].level, kProcWarning);
}

TEST(SspNameChecksTest, WidthsOfNamesAndLabels) {
  Step step;
  // The order matters: the numbers given to dataVariable below are positions in this list, counted
  // from 1.
  step.host.variables = {{"flow", "", "Annual flow", 0},
                         {"rain_total", "", "", 0},
                         {"y2", "", "Second series of data", 0}};
  step.fake.dataVariable("flow", 1);
  step.fake.dataVariable("rain_total", 2);
  step.fake.dataVariable("y2", 3);
  step.fake.symbol("zz9")->attribute25 = 0x80;  // a regressor the program computes
  ssm::SspContext& c = step.context;
  step.declare("level", &c.decls.trendNames, true);
  step.declare("seasonal", &c.decls.stateNames, false);
  step.declare("cycle2", &c.decls.compNames, true);
  step.declare("e", &c.decls.irregNames, true);
  step.declare("alpha", &c.decls.parmSymbols, false);
  step.declare("b", &c.decls.parmSymbols, false);
  step.declare("deplag_long_name", &c.decls.deplagNames, true);  // not resolved: not counted
  step.parse("proc ssm data=a; model flow = level rain_total zz9; model y2 = level; run;");
  c.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&step.host.table);
  // The MODEL handler has to run before the measuring, because it collects the responses and
  // regressors whose widths are taken.
  ASSERT_EQ(ssm::sspHandleModel(c), 0);
  ssm::sspMeasureNames(c);
  EXPECT_EQ(c.decls.maxParmNameLen, 5);          // alpha
  // State names count here along with components: seasonal (8) beats cycle2 (6) and level (5),
  // while the 16 characters of the unresolved deplag_long_name are left out.
  EXPECT_EQ(c.decls.maxCompNameLen, 8);          // seasonal
  EXPECT_EQ(c.decls.maxResponseNameWidth, 4);    // flow
  // Each maximum is taken by itself: the longest label belongs to y2, although flow has the longer
  // name.
  EXPECT_EQ(c.decls.maxResponseLabelWidth, 21);  // "Second series of data"
  EXPECT_EQ(c.decls.maxRegressorNameWidth, 10);  // rain_total
  EXPECT_EQ(c.decls.maxRegressorLabelWidth, 0);  // rain_total has no label
  // This equals the larger of the response width 4 and the regressor width 10.
  EXPECT_EQ(c.decls.maxVarNameLen, 10);

  // A resolved DEPLAG counts among the component names.
  c.decls.deplagDeclCount = 1;
  c.decls.deplagDecls = ssm::sspStepArray<ssm::SspDeplagDecl>(c, 1);
  // The flag is what lets the name in: the same deplag name was already declared during the first
  // measurement.
  c.decls.deplagDecls[0].resolved = 1;
  ssm::sspMeasureNames(c);
  EXPECT_EQ(c.decls.maxCompNameLen, 16);  // deplag_long_name
}

TEST(SspNameChecksTest, WithoutRegressorsTheRegressorWidthsStayZero) {
  Step step;
  step.host.variables = {{"flow", "", "Annual flow", 0}};
  step.fake.dataVariable("flow", 1);
  step.declare("level", &step.context.decls.trendNames, true);
  step.parse("proc ssm data=a; model flow = level; run;");
  step.context.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&step.host.table);
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
  ssm::sspMeasureNames(step.context);
  EXPECT_EQ(step.context.decls.maxRegressorNameWidth, 0);
  EXPECT_EQ(step.context.decls.maxRegressorLabelWidth, 0);
  EXPECT_EQ(step.context.decls.maxResponseLabelWidth, 11);  // "Annual flow"
}

TEST(SspNameChecksTest, ColumnNameAndLabelAreCountedAndBlankPadded) {
  ssm_test::TestHost host;
  host.variables = {{"x", "", "", 0}, {"flow", "", "Annual flow", 0}};
  ssm::SspNameBuffer name{};
  ssm::SspLabelBuffer label{};
  // Columns are counted from 1, so 2 asks for flow.
  ssm::sspColumnNameAndLabel(&host.table, reinterpret_cast<ProcDataSet*>(&host.table), 2, &name,
                             &label);
  EXPECT_EQ(name.length, 4);
  // The text is read with an explicit length because the buffer is filled with blanks to its end:
  // 4 characters and 28 blanks make 32.
  EXPECT_EQ(std::string(name.text, 32), "flow" + std::string(28, ' '));
  EXPECT_EQ(label.length, 11);
  EXPECT_EQ(std::string(label.text, 12), "Annual flow ");
  EXPECT_EQ(label.text[255], ' ');
  // The label may be null when only the name is wanted. The name buffer is used again, so the
  // length must drop from 4 to 1.
  ssm::sspColumnNameAndLabel(&host.table, reinterpret_cast<ProcDataSet*>(&host.table), 1, &name,
                             nullptr);
  EXPECT_EQ(name.length, 1);
}

}  // namespace
